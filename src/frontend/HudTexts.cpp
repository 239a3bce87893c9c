#include "frontend/HudTexts.h"

#include <algorithm>

#include "app/Entry.h"
#include "app/GameView.h"
#include "app/MainLoop.h"
#include "app/MainWindow.h"
#include "app/RunRoster.h"
#include "app/Settings.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/MenuBuilders.h"
#include "net/NetplaySession.h"
#include "platform/Clock.h"
#include "screens/HudScreen.h"
#include "ui/InputMapping.h"
#include "world/ShipSprite.h"
#include "world/TowObject.h"
#include "world/World.h"

CUIScreen* HudOverlayScreen = nullptr;
CTString SessionStatusText;

namespace {

int32_t g_framesAtStart = 0;
uint32_t g_clockStart = 0;
uint32_t g_frameRate = 0;
const CRotatableSprite* g_lastHooked = nullptr;

// The roster's drum the sprite is, or null: the item last hooked is looked up among the run's
// drums rather than trusted, as the rod may be long gone.
const CTowObject* RosterDrum(const CRotatableSprite* item) {
    if (!item) return nullptr;
    for (int32_t i = 0; i < g_RunRoster.ItemCount(); ++i)
        if (g_RunRoster.Item(i) == item) return g_RunRoster.Item(i);
    for (const RunSeat& seat : g_RunRoster.seats)
        if (seat.towed == item) return seat.towed;
    return nullptr;
}

}  // namespace

CTString HudTimeText(int32_t endStep, int32_t clockStart) {
    const uint32_t steps = endStep > clockStart ? static_cast<uint32_t>(endStep - clockStart) : 0;
    const uint64_t ms = static_cast<uint64_t>(steps) * 8;
    CTString text;
    text.Format(u"%lu.%lu", static_cast<uint32_t>(ms / 1000), static_cast<uint32_t>((ms / 100) % 10));
    return text;
}

void ResetHudTexts() {
    g_framesAtStart = 0;
    g_clockStart = 0;
    g_frameRate = 0;
    g_lastHooked = nullptr;
}

void UpdateHudScreen() {
    // The session's own line (waiting for a player, out of step, paused by someone), rewritten
    // every frame; nothing without a session.
    CLockstep* session = NetplaySession();
    SessionStatusText = session ? session->GetStatusText(plat::TimeMs()) : CTString();
    CHudScreen& hud = HudScreen;
    hud.Clear();
    if (g_RunRoster.SeatCount() > 0) {
        // The run clock: it stops with the run (at the finish, or out of time) while the world
        // flies on under the banner.
        const int32_t finish = g_RunRoster.FinishStep();
        const int32_t end = g_RunClock.end >= 0 ? g_RunClock.end
                            : finish >= 0      ? finish
                                               : static_cast<int32_t>(g_World.GetStep());
        hud.timeText = HudTimeText(end, g_RunClock.start);
    } else {
        hud.timeText = u"0.0";
    }
    if (g_RunRoster.coop) {
        hud.itemsLabel = u"Items home";
        hud.itemsTotal = g_RunRoster.ItemCount();
        for (int32_t i = 0; i < g_RunRoster.ItemCount(); ++i)
            if (const CTowObject* item = g_RunRoster.Item(i); item && item->IsDone()) ++hud.itemsHome;
    }
    hud.banner = SessionStatusText;
    if (g_Settings.showFrameRate && !UISampleData) {
        // Frames that reached the window: a pass that drew nothing new is no frame.
        const uint32_t now = plat::TimeMs();
        const int32_t presented = FramesPresented();
        if (g_clockStart == 0) {
            g_clockStart = now ? now : 1;
            g_framesAtStart = presented;
        } else if (now - g_clockStart >= 1000) {
            g_frameRate = static_cast<uint32_t>(std::max(presented - g_framesAtStart, 0)) * 1000 / (now - g_clockStart);
            g_framesAtStart = presented;
            g_clockStart = now ? now : 1;
        }
        if (g_frameRate != 0) hud.fpsText.Format(u"%lu fps", g_frameRate);
    }
    UpdateHudHints();
    // There is no menu to carry Centre on Player's check mark: a view held still says so, and
    // which key has it follow the ship again.
    if (InPlay && g_RunRoster.LocalShip() && !CameraFollowsShip()) {
        hud.viewNote = u"View held";
        if (const int32_t key = ViewHoldKey(); key != 0) hud.viewKey = CTString(KeyName(key));
    }
    HudOverlayScreen = &hud;
}

void UpdateHudHints() {
    if (g_RunRoster.SeatCount() == 0 || FrontEndState != kStateFlying || !InPlay) return;
    CShipSprite* ship = g_RunRoster.LocalShip();
    if (!ship) return;
    CHudScreen& hud = HudScreen;
    const CRotatableSprite* onRod = ship->RodObject();
    const bool hooked = onRod != nullptr;
    if (hooked) g_lastHooked = onRod;
    // The world lets go of the rod as the drum starts home: the drum last towed is what counts.
    const CTowObject* towed = RosterDrum(g_lastHooked);
    const bool done = towed && towed->IsDone();
    if (UISampleData) {
        if (!ForceHints) return;
    } else {
        if (hooked && g_Settings.hintGrapple) g_Settings.hintGrapple = 0;
        if (done && g_Settings.hintTow) g_Settings.hintTow = 0;
    }
    const bool coop = g_RunRoster.coop != 0;
    if (hooked) {
        if (!UISampleData && !g_Settings.hintTow) return;
        hud.hint = coop ? u"Tow it back to a waste collector" : u"Tow it back to the waste collector";
        return;
    }
    if (!UISampleData && !g_Settings.hintGrapple) return;
    std::u16string cap;
    if (UISampleData) {
        cap = KeyName(DefaultKeyBindings().primary[kControlGrapple]);
    } else if (InputMode == kInputController) {
        cap = PadControlName(g_Settings.padBindings[kControlGrapple][0]);
    } else {
        cap = KeyName(g_Settings.keyBindings[kControlGrapple][0]);
    }
    if (!cap.empty() && cap != u"None") {
        hud.keyCap = CTString(cap);
        hud.hint = coop ? u"Hold to reach for a drum" : u"Hold to reach for the drum";
    }
}
