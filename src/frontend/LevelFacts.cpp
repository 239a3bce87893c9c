/*
 * Answers small questions about catalogue levels; the local score entry and the world table's key
 * both come from the catalogue's one score key, so they agree on which level is meant.
 */
#include "frontend/LevelFacts.h"

#include "app/HighScoreTable.h"
#include "app/Settings.h"
#include "content/Catalogue.h"

std::u16string PackNameAt(int32_t packIndex) {
    const PackRecord& pack = TheCatalogue().ListedPackAt(packIndex);
    return std::u16string(pack.title.IsEmpty() ? pack.id.View() : pack.title.View());
}

std::u16string PackNameOf(const CLevelObject& level) { return PackNameAt(level.pack); }

CHighScoreLevel* LocalRunsOf(const CLevelObject* level) {
    return FindMergedScoreLevel(g_Settings.scores, TheCatalogue().ScoreKeyOf(level));
}

std::vector<CLevelObject*> CatalogueLevels() {
    std::vector<CLevelObject*> list;
    // The pointers are the catalogue's own objects, good only while it keeps them.
    for (CLinkedListObject* o = TheCatalogue().levels.GetHead(); o; o = o->next) list.push_back(static_cast<CLevelObject*>(o));
    return list;
}

std::u16string TableKeyOf(const CLevelObject* level) {
    return std::u16string(TheCatalogue().ScoreKeyOf(level).KeyText().View());
}
