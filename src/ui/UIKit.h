// The front end's drawing context: a design canvas of at least 1024 x 720 units scaled
// uniformly to the view, turned into pixel calls on a sink. Also the text operations the screens
// use to fit words into fixed boxes: measuring, cutting with an ellipsis, shrinking, wrapping.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "render/FontAtlas.h"
#include "ui/UISink.h"
#include "world/Surface.h"

using PixelRect = Rect;

struct UIRect {
    double x = 0.0;
    double y = 0.0;
    double w = 0.0;
    double h = 0.0;

    double Right() const { return x + w; }
    double Bottom() const { return y + h; }
    double CentreX() const { return x + w * 0.5; }
    double CentreY() const { return y + h * 0.5; }
    bool operator==(const UIRect&) const = default;
};

struct UIStyle {
    int32_t face = 0;       // 0..5, the UI faces
    double size = 0.0;      // design units
    double tracking = 0.0;  // design units between characters
    bool upper = false;     // drawn and measured upper-cased
};

// Kit text styles.
inline constexpr UIStyle KitStyleFigures{5, 30, 0, false};
inline constexpr UIStyle KitStyleLogo{1, 62, 1, true};
inline constexpr UIStyle KitStyleTag{4, 13, 0.5, true};
inline constexpr UIStyle KitStyleMenuRow{0, 30, 1.5, true};
inline constexpr UIStyle KitStyleTableRow{0, 24, 1, true};
inline constexpr UIStyle KitStyleLabel{4, 11, 2, true};
inline constexpr UIStyle KitStyleBody{2, 15, 0, false};
inline constexpr UIStyle KitStyleKeyCap{4, 12, 0, true};
inline constexpr UIStyle KitStyleValue{5, 20, 0, false};
inline constexpr UIStyle KitStyleButton{1, 22, 2, true};
inline constexpr UIStyle KitStyleTableRowFocused{1, 24, 1, true};
inline constexpr UIStyle KitStyleScreenTitle{1, 40, 1.5, true};
inline constexpr UIStyle KitStyleButtonOther{0, 22, 2, true};
inline constexpr UIStyle KitStyleMenuRowFocused{1, 30, 1.5, true};
inline constexpr UIStyle KitStyleTab{0, 20, 2, true};
inline constexpr UIStyle KitStyleTabSelected{1, 20, 2, true};

// The colours of the framework.
inline constexpr uint32_t kUIAmber = 0xFFF2B33D;
inline constexpr uint32_t kUIInk = 0xFF14110A;
inline constexpr uint32_t kUINearWhite = 0xFFF4F6F8;
inline constexpr uint32_t kUIText = 0xFFE6EAEE;
inline constexpr uint32_t kUILightText = 0xFFD7DCE1;
inline constexpr uint32_t kUISoftText = 0xFFC9D0D6;
inline constexpr uint32_t kUIMutedText = 0xFF9AA4AE;
inline constexpr uint32_t kUIDisabledText = 0xFF7F8993;
inline constexpr uint32_t kUIOutlineGrey = 0xFF8A949E;
inline constexpr uint32_t kUILine = 0xFF2B323A;
inline constexpr uint32_t kUILineDark = 0xFF20262C;
inline constexpr uint32_t kUIPanel = 0xFF262C33;
inline constexpr uint32_t kUIPanelDark = 0xF50D1013;
inline constexpr uint32_t kUIFieldGround = 0xFF14181D;
inline constexpr uint32_t kUIRefusal = 0xFFFF8A80;
inline constexpr uint32_t kUIGood = 0xFF8FE39A;

inline constexpr int32_t kUITextBufferChars = 512;  // at most 511 characters are measured or drawn

// Design units to pixels for a view: the design canvas is at least 1024 x 720 and grows in the
// longer direction; never below 0.125.
double UILayoutScale(double width, double height);

// floor(v + 0.5)
int32_t UIRound(double v);

// Measurements made since start-up (for the benchmarks of the binary searches).
uint64_t UIKitMeasureCount();

class UIKit {
public:
    // Advances the UI frame counter.
    UIKit(IUISink& sink, const PixelRect& view);

    double Scale() const { return scale_; }
    int32_t OriginX() const { return originX_; }
    int32_t OriginY() const { return originY_; }
    double DesignWidth() const { return designWidth_; }
    double DesignHeight() const { return designHeight_; }

    void FillRect(double x, double y, double w, double h, uint32_t argb) const;
    void StrokeRect(double x, double y, double w, double h, double lineWidth, uint32_t argb) const;
    void HazardStripes(double x, double y, double w, double h) const;
    void Ring(double cx, double cy, double radius, double thickness, uint32_t argb) const;

    // The face of a style at this scale (the HUD's 22-pixel atlas when the cache has none).
    const FontAtlas& Face(const UIStyle& style) const;
    int32_t MeasureText(const FontAtlas& face, const UIStyle& style, std::u16string_view text) const;
    void DrawTextPixels(const FontAtlas& face, const UIStyle& style, int32_t x, int32_t y, std::u16string_view text,
                        uint32_t argb) const;
    double MeasureDesign(const UIStyle& style, std::u16string_view text) const;
    // Align 2 right (x is the right edge), else left. Returns the design width.
    double Text(const UIStyle& style, double x, double y, std::u16string_view text, uint32_t argb,
                int32_t align = 0) const;
    // y is the line's vertical centre; align 0 left, 1 centred, 2 right.
    double TextMid(const UIStyle& style, double x, double y, std::u16string_view text, uint32_t argb,
                   int32_t align = 0) const;

    std::u16string Ellipsize(const UIStyle& style, std::u16string_view text, double maxWidth) const;
    std::u16string EllipsizeMiddle(const UIStyle& style, std::u16string_view text, double maxWidth) const;
    UIStyle ShrinkToFit(const UIStyle& style, std::u16string_view text, double maxWidth, double minFactor) const;
    std::vector<std::u16string> WrapText(const UIStyle& style, std::u16string_view text, double maxWidth,
                                         int32_t maxLines) const;

private:
    bool Fits(const UIStyle& style, std::u16string_view text, double maxWidth) const;
    int32_t PixelX(double x) const { return originX_ + UIRound(x * scale_); }
    int32_t PixelY(double y) const { return originY_ + UIRound(y * scale_); }

    IUISink* sink_;
    int32_t originX_;
    int32_t originY_;
    double scale_;
    double designWidth_;
    double designHeight_;
};

// The kept length of a cut at k code units, never splitting a surrogate pair.
size_t UITextCut(std::u16string_view text, size_t k);
