// The HUD's boxes: where each goes, the pips that give way to a count past twelve items, the
// banner that drops below its neighbours, the hint with and without a key cap, and texts from
// sessions and bindings that must stay inside their boxes at every window size.
#include <gtest/gtest.h>

#include <string>

#include "platform/Text.h"
#include "screens/HudScreen.h"
#include "support/ScreenMockups.h"
#include "ui/UIFaces.h"

namespace {

using Box = CHudScreen::Box;
using fyqtest::kScreenSizes;
using fyqtest::Rendered;

// The sink is a member, so each test starts with an empty one. Records then pile up until Clear,
// so a test that renders more than once has to clear it between renders.
class Hud : public ::testing::Test {
protected:
    // The layouts measure text, so they mean nothing without the faces. A fatal failure here keeps
    // the test's body from running.
    void SetUp() override { ASSERT_TRUE(InstallUIFaces()) << "the UI faces are missing from the test's resources"; }

    CUIRecordSink sink;
    // A kit at scale 1: design units are pixels.
    UIKit Kit() { return UIKit(sink, PixelRect{0, 0, 1280, 720}); }
};

// Boxes that only touch do not overlap, since the comparisons are strict: one ending at y 94 and
// one starting there pass. A box of zero width is one that is not shown, and it overlaps nothing.
bool Overlap(const UIRect& a, const UIRect& b) {
    return a.w > 0 && b.w > 0 && a.x < b.Right() && b.x < a.Right() && a.y < b.Bottom() && b.y < a.Bottom();
}

TEST_F(Hud, OnlyATimeIsOneBoxAtTheTopLeft) {
    CHudScreen hud;
    hud.timeText = u"12.3";
    const UIKit kit = Kit();
    const CHudScreen::Boxes boxes = hud.HudLayout(kit);
    EXPECT_EQ(boxes[Box::kTimeBox].x, 24);
    EXPECT_EQ(boxes[Box::kTimeBox].y, 24);
    EXPECT_EQ(boxes[Box::kTimeBox].h, 70);
    // The time is four characters and the sample five, so a box sized by the time itself would
    // come out narrower and fail here.
    EXPECT_NEAR(boxes[Box::kTimeBox].w, kit.MeasureDesign(KitStyleFigures, u"000.0") + 32, 1e-9)
        << "the box is sized by the sample, not by the time";
    // A width of 0 is how the layout says a box is absent. Overlap and the box search in the last
    // test both rely on it.
    for (const Box other : {Box::kItemsBox, Box::kBannerBox, Box::kFpsBox, Box::kHintBox})
        EXPECT_EQ(boxes[other].w, 0) << "box " << other << " shows without its text";
    hud.Render(kit);
    // The label "Time" is tracked (a call a letter), the time is not.
    int32_t texts = 0;
    // The kind is 1 for a text and 0 for a fill, so the sum of the kinds is the number of texts.
    for (const UIDrawRecord& r : sink.Records()) texts += r.kind;
    EXPECT_EQ(texts, 4 + 1) << "only the label and the time are drawn";
    EXPECT_EQ(fyqtest::TextsStartingWith(sink, u"12.3").size(), 1u);
}

TEST_F(Hud, TwelveItemsShowPipsAndThirteenOnlyTheCount) {
    struct Case {
        int32_t total;
        int32_t home;
        int32_t filled;
        int32_t empty;
    };
    // The pairs stand on both sides of the limit: 12 of 12 fills twelve pips, while 4 of 13 shows
    // none, filled or empty.
    const Case cases[] = {{5, 3, 3, 2}, {12, 12, 12, 0}, {12, 0, 0, 12}, {13, 4, 0, 0}, {40, 39, 0, 0}};
    for (const Case& c : cases) {
        CHudScreen hud;
        hud.itemsLabel = u"Items home";
        hud.itemsTotal = c.total;
        hud.itemsHome = c.home;
        sink.Clear();
        const UIKit kit = Kit();
        hud.Render(kit);
        const UIRect box = hud.HudLayout(kit)[Box::kItemsBox];
        // A pip is 18 square and centred 42 below the top of the box, so its top is 9 above that
        // centre. For a box at y 24 this is row 57.
        const int32_t pipTop = UIRound(box.y + 42 - 9);
        int32_t filled = 0, empty = 0;
        for (const UIDrawRecord& r : sink.Records()) {
            // Only fills of pip width that start on the pips' top row count. An empty pip is an
            // outline, and of its edges only the top one, 1 high, passes this filter, so each pip
            // counts once.
            if (r.kind != 0 || r.top != pipTop || r.right - r.left != 18) continue;
            if (r.colour == kUIAmber && r.bottom - r.top == 18) ++filled;
            if (r.colour == kUIOutlineGrey && r.bottom - r.top == 1) ++empty;
        }
        SCOPED_TRACE(::testing::Message() << c.home << " of " << c.total);
        EXPECT_EQ(filled, c.filled);
        EXPECT_EQ(empty, c.empty);
        const std::u16string count = plat::FormatW(u"%d / %d", c.home, c.total);
        const auto texts = fyqtest::TextsStartingWith(sink, count);
        ASSERT_EQ(texts.size(), 1u) << "the count is drawn once";
        // Each pip takes 26 across and the row 8 more: five items push the count 26 * 5 + 8 = 138
        // to the right. Past twelve the count starts at the box's own inset of 16.
        const double pips = c.total <= 12 ? 26.0 * c.total + 8 : 0;
        EXPECT_EQ(texts[0].left, UIRound(box.x + 16 + pips)) << "the count follows the pips";
        EXPECT_LE(texts[0].right, UIRound(box.Right())) << "the count fits its box";
    }
}

TEST_F(Hud, ALongBannerDropsBelowItsNeighbours) {
    CHudScreen hud;
    hud.timeText = u"1.0";
    hud.itemsLabel = u"Items home";
    hud.itemsTotal = 3;
    hud.banner = u"WAITING FOR PLAYER 2, PLAYER 3, PLAYER 4 AND PLAYER 5, WHOSE LINKS TO THIS MACHINE ARE ALL SLOW (ROUND TRIP 400 MS)";
    const UIKit kit = Kit();
    CHudScreen::Boxes boxes = hud.HudLayout(kit);
    // The banner must clear the taller neighbour. The time box ends at 24 + 70 = 94 and the items
    // box at 24 + 64 = 88, so the banner is expected at 104.
    const double lowest = std::max(boxes[Box::kTimeBox].Bottom(), boxes[Box::kItemsBox].Bottom());
    EXPECT_EQ(boxes[Box::kBannerBox].y, lowest + 10);
    for (const Box other : {Box::kTimeBox, Box::kItemsBox})
        EXPECT_FALSE(Overlap(boxes[Box::kBannerBox], boxes[other]));

    // The same screen is laid out again with only the banner changed, which shows that the drop
    // follows the text and does not stick.
    hud.banner = u"HOST PAUSED";
    boxes = hud.HudLayout(kit);
    EXPECT_EQ(boxes[Box::kBannerBox].y, 24) << "a short banner stays on the top line";
}

TEST_F(Hud, TheFrameRateSitsUnderTheItemsBoxOrAtTheTop) {
    CHudScreen hud;
    hud.fpsText = u"60 fps";
    const UIKit kit = Kit();
    EXPECT_EQ(hud.HudLayout(kit)[Box::kFpsBox].y, 24);
    EXPECT_EQ(hud.HudLayout(kit)[Box::kFpsBox].Right(), 1280 - 24);
    hud.itemsLabel = u"Items home";
    hud.itemsTotal = 2;
    // The items box starts at 24 and is 64 high, and the gap under it is 8, so the frame rate
    // moves from 24 to 96.
    EXPECT_EQ(hud.HudLayout(kit)[Box::kFpsBox].y, 24 + 64 + 8);
}

TEST_F(Hud, AHintWithoutAKeyCapStarts18IntoItsBox) {
    CHudScreen hud;
    hud.hint = u"Tow it back to the waste collector";
    const UIKit kit = Kit();
    UIRect box = hud.HudLayout(kit)[Box::kHintBox];
    // This style has to match the one the screen draws the hint in, or the widths below stop
    // agreeing. The 36 added to it is 18 on either side.
    const double width = kit.MeasureDesign(UIStyle{0, 22, 1.5, true}, hud.hint.View());
    EXPECT_NEAR(box.w, width + 36, 1e-9);
    EXPECT_EQ(box.y, 720 - 90);
    hud.Render(kit);
    const fyqtest::Extent e = fyqtest::TextExtent(sink, UIRound(box.y), UIRound(box.Bottom()), kUIText);
    EXPECT_EQ(e.left, UIRound(box.x + 18));
    EXPECT_EQ(e.right, UIRound(box.x + 18 + width)) << "the whole hint is drawn, not cut";

    hud.keyCap = u"Down";
    box = hud.HudLayout(kit)[Box::kHintBox];
    // The cap is its text plus 16, but never narrower than 30. With the gap of 12 after it, a key
    // cap widens the box by at least 42.
    const double cap = std::max(kit.MeasureDesign(UIStyle{5, 14, 0, true}, u"Down") + 16, 30.0);
    EXPECT_NEAR(box.w, width + cap + 12 + 36, 1e-9);
}

// Banners name players and hints name keys: long, foreign or empty, they stay in their boxes
// and the boxes stay apart and inside the window at every size.
TEST_F(Hud, TheMockHudAndUntrustedTextsStayInTheirBoxesAtEverySize) {
    const std::u16string texts[] = {
        u"",
        u"WAITING FOR PLAYER 2  (ROUND TRIP 40 MS)",
        u"Waiting for Ŝŧřåñğé Ĳłéñ ĝŕéâť ñåмé 名前の長いプレイヤー and for Ÿ Ž Ð Þ Ω ß Ø Æ Œ Ŧ Ŋ, and everyone else too",
        std::u16string(300, u'M'),
    };
    // One number on each side of the twelve-item limit, so that both the pips and the bare count
    // meet the long texts.
    for (const int32_t drums : {5, 13}) {
        for (const std::u16string& text : texts) {
            for (const fyqtest::WindowSize size : kScreenSizes) {
                CHudScreen hud;
                fyqtest::MockHud(hud, drums);
                hud.banner = CTString(text);
                // The empty text goes to the banner alone, and the hint keeps what the mock-up
                // gave it.
                if (!text.empty()) hud.hint = CTString(text);
                Rendered out;
                fyqtest::Render(hud, size, out);
                SCOPED_TRACE(::testing::Message() << size.width << "x" << size.height << ", " << drums << " drums, "
                                                  << text.size() << " characters");
                EXPECT_EQ(fyqtest::RecordsOutside(out.sink, size), 0);
                const UIKit kit(out.sink, PixelRect{0, 0, size.width, size.height});
                const CHudScreen::Boxes boxes = hud.HudLayout(kit);
                // Five boxes make ten pairs, each tried once. Hidden boxes drop out by their zero
                // width.
                for (int32_t a = 0; a < 5; ++a)
                    for (int32_t b = a + 1; b < 5; ++b)
                        EXPECT_FALSE(Overlap(boxes[a], boxes[b])) << "boxes " << a << " and " << b << " overlap";
                // Every text lies inside one of the boxes (the frame rate's box is its text).
                for (const UIDrawRecord& r : out.sink.Records()) {
                    if (r.kind != 1) continue;
                    bool inside = false;
                    for (const UIRect& box : boxes) {
                        if (box.w <= 0) continue;
                        // Boxes are in design units and records in pixels, so the edges are scaled
                        // and rounded before they are compared.
                        const int32_t l = UIRound(box.x * out.scale), t = UIRound(box.y * out.scale);
                        const int32_t rr = UIRound(box.Right() * out.scale), bb = UIRound(box.Bottom() * out.scale);
                        // The slack is 1 pixel at the sides and 4 above and below, so a text
                        // running out sideways is caught much sooner than a tall line.
                        if (r.left >= l - 1 && r.right <= rr + 1 && r.top >= t - 4 && r.bottom <= bb + 4) inside = true;
                    }
                    EXPECT_TRUE(inside) << "a text leaves its box at " << r.left << "," << r.top;
                }
            }
        }
    }
}

}  // namespace
