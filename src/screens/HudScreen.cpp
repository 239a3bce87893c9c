/*
 * Draws small boxes of text over the running game, each shown only while its text or total is set.
 * HudLayout measures the current texts and gives back the rectangles; Paint calls it with the same
 * kit and draws into them, so no layout is kept between frames. The two must agree on paddings,
 * gaps and cap heights, because Paint cuts texts to the room that HudLayout reserved. Within
 * HudLayout the order counts, as later boxes are placed by the ones already worked out.
 */
#include "screens/HudScreen.h"

#include <algorithm>
#include <string>

#include "platform/Text.h"
#include "ui/UIKit.h"

CHudScreen HudScreen;

namespace {

constexpr const UIStyle& kTimeStyle = KitStyleFigures;
constexpr const UIStyle& kCountStyle = KitStyleValue;
constexpr UIStyle kFpsStyle{4, 12, 0.5, false};
constexpr const UIStyle& kBannerStyle = KitStyleTag;
constexpr UIStyle kKeyCapStyle{5, 14, 0, true};
constexpr UIStyle kHintStyle{0, 22, 1.5, true};
constexpr uint32_t kBoxFill = 0xE00D1013;
constexpr uint32_t kGood = 0xFF8FE39A;

// Used for measuring and for drawing alike, so the room reserved fits the text shown, such as "3 /
// 7".
std::u16string CountText(int32_t home, int32_t total) { return plat::FormatW(u"%d / %d", home, total); }

void DrawBox(const UIKit& kit, const UIRect& r) {
    kit.FillRect(r.x, r.y, r.w, r.h, kBoxFill);
    kit.StrokeRect(r.x, r.y, r.w, r.h, 1.0, kUILine);
}

// A key cap of the HUD: as wide as its name needs, never narrower than it is high; none for no key.
double CapWidth(const UIKit& kit, const CTString& key, double height) {
    return key.IsEmpty() ? 0.0 : std::max(kit.MeasureDesign(kKeyCapStyle, key.View()) + 16.0, height);
}

}  // namespace

// No panel covers a side of the view here, so it is not shifted as on the panel screens.
CHudScreen::CHudScreen() {
    backdropTint_ = 0;
    viewShiftX_ = 0.0;
    viewShiftY_ = 0.0;
}

// With empty texts and a total of 0, HudLayout leaves each box at width 0 and Paint draws nothing.
void CHudScreen::Clear() {
    timeText = CTString();
    itemsLabel = CTString();
    itemsTotal = 0;
    itemsHome = 0;
    banner = CTString();
    fpsText = CTString();
    keyCap = CTString();
    hint = CTString();
    viewNote = CTString();
    viewKey = CTString();
}

CHudScreen::Boxes CHudScreen::HudLayout(const UIKit& kit) const {
    const double W = kit.DesignWidth();
    const double H = kit.DesignHeight();
    // Starts all widths at 0, which the tests below read as "not there" when they place one box by
    // another.
    Boxes boxes{};
    UIRect& time = boxes[kTimeBox];
    UIRect& items = boxes[kItemsBox];
    UIRect& fps = boxes[kFpsBox];
    if (!timeText.IsEmpty()) {
        // Sized by a fixed sample so the box does not jump as the digits change.
        const double w =
            std::max(kit.MeasureDesign(KitStyleLabel, u"Time"), kit.MeasureDesign(kTimeStyle, u"000.0")) + 32.0;
        time = UIRect{24, 24, w, 70};
    }
    if (itemsTotal > 0) {
        double t = kit.MeasureDesign(kCountStyle, CountText(itemsHome, itemsTotal));
        // A pip takes 26 (18 and a gap of 8), and 8 more stand before the count: 5 items add 138.
        // Above kHudMostPips the count stands alone.
        if (itemsTotal <= kHudMostPips) t += 26.0 * itemsTotal + 8.0;
        const double w = std::max(t, kit.MeasureDesign(KitStyleLabel, itemsLabel.View())) + 32.0;
        items = UIRect{W - 24.0 - w, 24, w, 64};
    }
    if (!fpsText.IsEmpty()) {
        const double f = kit.MeasureDesign(kFpsStyle, fpsText.View());
        // Under the items box, which ends at 88, this starts at 96; without that box it moves up
        // to 24. It has no frame, so no padding is added.
        fps = UIRect{W - 24.0 - f, items.w > 0 ? items.y + 64.0 + 8.0 : 24.0, f, 16};
    }
    UIRect& view = boxes[kViewBox];
    // A key without a note shows nothing. Under the time box, which ends at 94, the note starts at
    // 104.
    if (!viewNote.IsEmpty()) {
        const double c = CapWidth(kit, viewKey, 26.0);
        const double w = 14.0 + (c > 0 ? c + 10.0 : 0.0) + kit.MeasureDesign(kBannerStyle, viewNote.View()) + 16.0;
        view = UIRect{24, time.w > 0 ? time.Bottom() + 10.0 : 24.0, std::min(w, W - 48.0), 40};
    }
    // Comes last of the top boxes because it may have to move below them. It stays centred at 24
    // if it keeps 16 clear of the time box and of the items box, or of the frame rate when there
    // are no items. Otherwise it goes 10 below the lowest box: with a time box to 94, items to 88,
    // a frame rate to 112 and a view note to 144, it lands at 154.
    if (!banner.IsEmpty()) {
        const double w = std::min(kit.MeasureDesign(kBannerStyle, banner.View()) + 32.0, W - 48.0);
        const double x = (W - w) / 2.0;
        const double left = time.w > 0 ? time.Right() + 16.0 : 24.0;
        const double right = items.w > 0 ? items.x - 16.0 : fps.w > 0 ? fps.x - 16.0 : W - 24.0;
        double y = 24.0;
        if (x < left || x + w > right) {
            double lowest = time.w > 0 ? time.Bottom() : 24.0;
            if (items.w > 0) lowest = std::max(lowest, items.Bottom());
            if (fps.w > 0) lowest = std::max(lowest, fps.Bottom());
            if (view.w > 0) lowest = std::max(lowest, view.Bottom());
            y = 10.0 + lowest;
        }
        boxes[kBannerBox] = UIRect{x, y, w, 40};
    }
    // The 36 is 18 of padding on each side. A key cap without a hint is not shown.
    if (!hint.IsEmpty()) {
        double c = 0.0;
        double gap = 0.0;
        if (!keyCap.IsEmpty()) {
            c = CapWidth(kit, keyCap, 30.0);
            gap = 12.0;
        }
        const double w = std::min(W - 48.0, kit.MeasureDesign(kHintStyle, hint.View()) + c + gap + 36.0);
        boxes[kHintBox] = UIRect{(W - w) / 2.0, H - 90.0, w, 50};
    }
    return boxes;
}

void CHudScreen::Paint(const UIKit& kit) {
    const Boxes boxes = HudLayout(kit);
    if (const UIRect& r = boxes[kTimeBox]; r.w > 0) {
        DrawBox(kit, r);
        kit.Text(KitStyleLabel, r.x + 16, r.y + 10, u"Time", kUIMutedText);
        // The box is sized for "000.0", so a longer time may run to 8 from the right edge before
        // it is cut.
        kit.Text(kTimeStyle, r.x + 16, r.y + 28, kit.Ellipsize(kTimeStyle, timeText.View(), r.w - 24), kUINearWhite);
    }
    if (const UIRect& r = boxes[kItemsBox]; r.w > 0) {
        DrawBox(kit, r);
        kit.Text(KitStyleLabel, r.x + 16, r.y + 10, itemsLabel.View(), kUIMutedText);
        const double b = r.y + 42.0;
        double px = r.x + 16.0;
        // Same condition and same steps as in HudLayout, or the count would run out of its box.
        if (itemsTotal <= kHudMostPips) {
            for (int32_t i = 0; i < itemsTotal; ++i) {
                // With 3 of 5 home, three pips are filled and two outlined. A count above the
                // total just fills them all.
                if (i < itemsHome) kit.FillRect(px, b - 9, 18, 18, kUIAmber);
                else kit.StrokeRect(px, b - 9, 18, 18, 1.0, kUIOutlineGrey);
                px += 26.0;
            }
            px += 8.0;
        }
        kit.TextMid(kCountStyle, px, b, CountText(itemsHome, itemsTotal), kUINearWhite);
    }
    // The last argument goes with the x given: 2 for a right edge, 1 for a centre, 0 for a left
    // edge.
    if (const UIRect& r = boxes[kFpsBox]; r.w > 0) kit.TextMid(kFpsStyle, r.Right(), r.CentreY(), fpsText.View(), kGood, 2);
    if (const UIRect& r = boxes[kBannerBox]; r.w > 0) {
        DrawBox(kit, r);
        kit.TextMid(kBannerStyle, r.CentreX(), r.CentreY(), kit.Ellipsize(kBannerStyle, banner.View(), r.w - 32.0),
                    kUIAmber, 1);
    }
    if (const UIRect& r = boxes[kViewBox]; r.w > 0) {
        DrawBox(kit, r);
        const double m = r.CentreY();
        double x0 = r.x + 14.0;
        // The height of 26 must be the one HudLayout measured with, as the cap is never narrower
        // than that.
        if (const double c = CapWidth(kit, viewKey, 26.0); c > 0) {
            kit.StrokeRect(x0, m - 13, c, 26, 1.0, kUIAmber);
            kit.TextMid(kKeyCapStyle, x0 + c / 2.0, m, viewKey.View(), kUIAmber, 1);
            x0 += c + 10.0;
        }
        // The room left is just the note's measured width, hence the 0.01 against rounding. Only a
        // box held to the screen's width cuts the note.
        kit.TextMid(kBannerStyle, x0, m, kit.Ellipsize(kBannerStyle, viewNote.View(), r.Right() - 16.0 - x0 + 0.01),
                    kUIAmber, 0);
    }
    if (const UIRect& r = boxes[kHintBox]; r.w > 0) {
        DrawBox(kit, r);
        const double m = r.y + 25.0;
        double x0 = r.x + 18.0;
        if (!keyCap.IsEmpty()) {
            const double c = CapWidth(kit, keyCap, 30.0);
            kit.StrokeRect(x0, m - 15, c, 30, 1.0, kUIAmber);
            kit.TextMid(kKeyCapStyle, x0 + c / 2.0, m, keyCap.View(), kUIAmber, 1);
            x0 += c + 12.0;
        }
        // The box was sized to the hint's own width: a hair of tolerance keeps rounding from cutting it.
        kit.TextMid(kHintStyle, x0, m, kit.Ellipsize(kHintStyle, hint.View(), r.x + r.w - 18.0 - x0 + 0.01), kUIText);
    }
}
