/*
 * Fills a slab menu's card from the global backdrop: hidden when the backdrop is inactive,
 * otherwise a heading, the level's name and pack, and the ghost's time if that run finished.
 */
#include "frontend/NowShowingCaption.h"

#include "app/Backdrop.h"
#include "content/Catalogue.h"
#include "platform/Text.h"
#include "screens/SlabMenuScreen.h"

void SetNowShowingCaption(CSlabMenuScreen& menu) {
    const Backdrop& b = TheBackdrop;
    menu.showCard = b.active ? 1 : 0;
    if (!b.active) return;
    const bool flown = !b.ghost.poses.empty();
    menu.cardHead = !flown ? u"Now showing" : (b.isBest ? u"Now showing / your best run" : u"Now showing / one of your runs");
    Catalogue& catalogue = TheCatalogue();
    CLevelObject* level = catalogue.FindLevel(b.level.c_str());
    menu.cardTitle = level ? level->name : b.level;
    menu.cardNote = level ? catalogue.PackAt(level->pack).title : CTString();
    menu.cardValue = CTString();
    if (!flown || b.ghost.finish < 0) return;
    // The stored time counts tenths, so 123 reads 12.3s; when it is 0 the milliseconds from
    // FinishMs() serve instead.
    if (b.ghost.time != 0) menu.cardValue = CTString(plat::FormatW(u"%.1fs", b.ghost.time / 10.0));
    else if (b.ghost.FinishMs() > 0) menu.cardValue = CTString(plat::FormatW(u"%.1fs", b.ghost.FinishMs() / 1000.0));
}
