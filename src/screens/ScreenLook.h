// What the list screens share: the dark panel at the left with its edge and hazard band, the
// bulleted note line, and a kit for measuring wrapped text at scale 1 whatever the window.
#pragma once

#include <memory>
#include <string_view>

#include "ui/UIKit.h"
#include "ui/UISink.h"

inline constexpr UIStyle kStyleMonoSmall{4, 14, 0, false};
inline constexpr UIStyle kStylePlace{4, 16, 0, false};
inline constexpr UIStyle kStyleRowTime{4, 18, 0, false};
inline constexpr UIStyle kStyleBodySmall{2, 13, 0, false};
inline constexpr uint32_t kUICoopText = 0xFF8FD8FF;
inline constexpr uint32_t kUIBandMine = 0xFF1B2026;
// The 620-unit panel at the left of the field, info and run-over screens, and the width of what
// is written in it, 32 units in from either edge.
inline constexpr double kSidePanelWidth = 620.0;
inline constexpr double kSidePanelInner = 556.0;
// A name in a box of its own (a pack's in the library, a run's in a table).
inline constexpr UIStyle kStyleBoxName{1, 32, 1.5, true};

// A 1280 x 720 kit over a recording that nobody reads: line breaks measured with it do not
// follow the window's size.
class MeasuringKit {
public:
    MeasuringKit() : kit_(sink_, PixelRect{0, 0, 1280, 720}) {}
    // Measures as a kit over that window draws.
    explicit MeasuringKit(const PixelRect& view) : kit_(sink_, view) {}
    const UIKit& operator*() const { return kit_; }
    const UIKit* operator->() const { return &kit_; }

private:
    CUIRecordSink sink_;
    UIKit kit_;
};

// The panel of width w down the whole height, its 1-unit edge and the hazard band at its top.
void PaintListPanel(const UIKit& kit, double w);
// A note line: an amber square at x and the text cut to width, centred on y.
void PaintNoteLine(const UIKit& kit, double x, double y, std::u16string_view text, double width);
