// The heads-up display over a flown level: the time box at the top left, the items box with pips
// at the top right in co-operative runs, the frame rate under it, the session banner at the top
// centre, a hint with a key cap at the bottom centre, and under the time box a note while the view
// is held still instead of following the ship. No widgets, no input: its texts are set every frame
// and its boxes worked out afresh at every paint.
#pragma once

#include <array>
#include <cstdint>

#include "foundation/TString.h"
#include "ui/UIScreen.h"

inline constexpr int32_t kHudMostPips = 12;

class CHudScreen : public CUIScreen {
public:
    CTString timeText;
    CTString itemsLabel;
    int32_t itemsTotal = 0;
    int32_t itemsHome = 0;
    CTString banner;
    CTString fpsText;
    CTString keyCap;
    CTString hint;
    // The view held still (not following the ship): the note, and the key that follows again.
    CTString viewNote;
    CTString viewKey;

    // The boxes in order: time, items, banner, frame rate, hint, view (a width of 0: not shown).
    enum Box { kTimeBox = 0, kItemsBox = 1, kBannerBox = 2, kFpsBox = 3, kHintBox = 4, kViewBox = 5 };
    using Boxes = std::array<UIRect, 6>;

    CHudScreen();
    void Clear();
    Boxes HudLayout(const UIKit& kit) const;
    void Paint(const UIKit& kit) override;
};

extern CHudScreen HudScreen;
