// The kit board: one screen that shows the panel and title treatment, the palette, every kit
// text style and one of every widget in each of its states. Rebuilt each time it is shown.
#pragma once

#include "ui/UIScreen.h"

inline constexpr char16_t kProductTitle[] = u"Quorvane";
inline constexpr char16_t kProductTagline[] = u"Grapple the drum, tow it home through the cave.";
inline constexpr char16_t kSampleRoomCode[] = u"PZVHQ";
inline constexpr char16_t kSamplePlayerName[] = u"Idrel";

class CUIKitScreen : public CUIScreen {
public:
    CUIKitScreen();
    // typing: the second field is shown being typed in.
    void Build(bool typing);
    void Layout(double designWidth, double designHeight) override;
    void Paint(const UIKit& kit) override;

    double LaidOutHeight() const { return height_; }

private:
    double height_ = 720.0;
};

// The one board the flow, the captures and the self-tests show.
extern CUIKitScreen KitScreen;
