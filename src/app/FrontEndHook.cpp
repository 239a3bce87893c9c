/*
 * Keeps the state words of menus and runs, and supplies the plain hook FrontEnd() returns until
 * SetFrontEnd connects another. SetState derives InPlay from the state, and Pause and Resume act
 * on the RunPaused flag that leaving play also clears.
 */
#include "app/FrontEndHook.h"

#include "app/MainWindow.h"
#include "platform/Clock.h"
#include "render/FontAtlas.h"
#include "world/World.h"

int32_t FrontEndState = kStateMainMenu;
uint32_t StateEnteredAt = 0;
int32_t InPlay = 0;
int32_t RunPaused = 0;
int32_t LastFlownLevel = 0;

void IFrontEnd::SetState(int32_t state) {
    FrontEndState = state;
    StateEnteredAt = plat::TimeMs();
    InPlay = (state == kStateFlying || state == kStateBanner) ? 1 : 0;
    if (!InPlay) RunPaused = 0;
}

void IFrontEnd::Pause() {
    if (!InPlay || RunPaused) return;
    RunPaused = 1;
    SetPausedTitle(true);
}

void IFrontEnd::Resume() {
    if (!RunPaused) return;
    RunPaused = 0;
    SetPausedTitle(false);
    // The world must not make up the time spent paused.
    g_World.ResetClock();
}

const WorldFont* IFrontEnd::WorldText(int32_t slot) const {
    // Slot 1 and any number outside 0 to 2 get HudFont, so no slot yields null.
    if (slot == 0) return &UiFont;
    return slot == 2 ? &HudSmallFont : &HudFont;
}

namespace {

IFrontEnd g_bare;
IFrontEnd* g_frontEnd = nullptr;

}  // namespace

void SetFrontEnd(IFrontEnd* frontEnd) { g_frontEnd = frontEnd; }
IFrontEnd& FrontEnd() { return g_frontEnd ? *g_frontEnd : g_bare; }
