// The overlay menu and the fireworks.
#include <gtest/gtest.h>

#include "support/SurfaceBlock.h"
#include "ui/Fireworks.h"
#include "ui/UIMenu.h"

namespace {

using test_support::SurfaceBlock;

// The tests below measure with HudFont and HudSmallFont, so the HUD atlases must be there before a
// menu is laid out or a label is fitted.
struct MenuFixture : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(LoadGameFonts()) << "the HUD atlases did not bake"; }
};

// Selection starts at row 0. Moving down passes the disabled row 1 to reach 2, then wraps to 0; a
// step of 0 counts as up and wraps back to 2.
TEST_F(MenuFixture, SelectionSkipsDisabledRowsAndWraps) {
    CUIMenu menu;
    menu.AddItem(u"One", 1, 11);
    menu.AddItem(u"Caption", 0, 0)->enabled = 0;
    menu.AddItem(u"Two", 2, 22);
    menu.MoveSelection(1);
    EXPECT_EQ(menu.selected, 2);
    menu.MoveSelection(1);
    EXPECT_EQ(menu.selected, 0);
    menu.MoveSelection(0);
    EXPECT_EQ(menu.selected, 2) << "step 0 moves up";
    EXPECT_TRUE(menu.SelectByParam(22));
    // A search without a match leaves the selection alone, as the Enter key below shows by still
    // choosing row 2.
    EXPECT_FALSE(menu.SelectByParam(99));
    UIMenuChoice choice;
    // The keys are virtual key codes: 13 is Enter, 37 Left and 39 Right. Enter gives step 0, while
    // the arrows give -1 or 1, and only on an adjustable row.
    ASSERT_TRUE(menu.Key(13, choice));
    EXPECT_EQ(choice.action, 2);
    EXPECT_EQ(choice.param, 22u);
    EXPECT_EQ(choice.step, 0);
    EXPECT_FALSE(menu.Key(39, choice)) << "Right on a plain row gives nothing";
    menu.Item(2)->adjustable = 1;
    ASSERT_TRUE(menu.Key(39, choice));
    EXPECT_EQ(choice.step, 1);
    ASSERT_TRUE(menu.Key(37, choice));
    EXPECT_EQ(choice.step, -1);
    EXPECT_EQ(menu.selected, 2);

    // With no enabled row the search must still come to an end, and the selection stays where it
    // was.
    CUIMenu dead;
    dead.AddItem(u"A", 1, 1)->enabled = 0;
    dead.AddItem(u"B", 1, 2)->enabled = 0;
    dead.MoveSelection(1);
    dead.MoveSelection(-1);
    EXPECT_EQ(dead.selected, 0);
    CUIMenu empty;
    // There is no row to step to; the call only has to return.
    empty.MoveSelection(1);
}

TEST_F(MenuFixture, LongMenusScrollToTheSelectionAndClicksUseTheLayout) {
    CUIMenu menu;
    for (int32_t i = 0; i < 40; ++i) menu.AddItem(u"Row", 1, uint64_t(i));
    const Rect view{0, 0, 640, 480};  // (480 - 160) / 30 = 10 rows
    menu.Layout(view);
    // Ten rows fit, so rows 0 to 9 get a rectangle. A row that is scrolled out has an empty one,
    // which is how the checks here tell the two apart.
    EXPECT_FALSE(menu.Item(9)->rect.IsEmpty());
    EXPECT_TRUE(menu.Item(10)->rect.IsEmpty());
    EXPECT_EQ(menu.Item(0)->rect, (Rect{40, 90, 600, 120}));
    // Moving the selection doesn't lay anything out here; the drawing below does, and it scrolls.
    for (int32_t i = 0; i < 25; ++i) menu.MoveSelection(1);
    SurfaceBlock block(640, 480);
    menu.DrawCanvas(block.surface, view, 0, 0);
    const Rect r = menu.Item(25)->rect;
    ASSERT_FALSE(r.IsEmpty());
    EXPECT_EQ(menu.RowAt(r.left + 5, r.top + 5), 25);
    // Scrolling goes only as far as needed: row 25 becomes the last of ten, so the first is 25 - 9
    // = 16.
    EXPECT_EQ(menu.firstVisible, 16);
    // Set directly and not through MoveSelection, so the layout itself must notice that the
    // selection lies above the first visible row.
    menu.selected = 0;
    menu.Layout(view);
    EXPECT_FALSE(menu.Item(0)->rect.IsEmpty());
    EXPECT_EQ(menu.firstVisible, 0);
}

// Row rectangles stay in the view's own coordinates while the paint is shifted by (30, 20). A
// caller that draws at an offset has to subtract it from a click before asking for the row.
TEST_F(MenuFixture, DrawingAtAnOffsetMovesThePaintNotTheRows) {
    CUIMenu menu;
    menu.AddItem(u"One", 1, 1);
    const Rect view{0, 0, 320, 240};
    SurfaceBlock block(400, 300, 0xFF000000u);
    menu.DrawCanvas(block.surface, view, 30, 20);
    const Rect r = menu.Item(0)->rect;
    EXPECT_EQ(r.left, 20);
    // The edge at the row's left, 4 pixels of (255, 200, 90), at the offset.
    EXPECT_EQ(block.At(r.left + 30 + 1, r.top + 20 + 2) & 0xFFFFFF, 0xFFC85Au);
    // The same spot without the offset must not have the edge's colour; otherwise the check above
    // would prove nothing about the shift.
    EXPECT_NE(block.At(r.left + 1, r.top + 2) & 0xFFFFFF, 0xFFC85Au);
}

TEST_F(MenuFixture, RowLabelsShrinkThenCut) {
    const Rect row{0, 0, 400, 30};
    std::u16string shown;
    const std::u16string detail = u"99";
    // The width left for a label: the row less the detail text and 48 pixels of margin.
    const int32_t room = 400 - HudFont.MeasureText(detail) - 48;
    EXPECT_EQ(FitMenuRowLabel(row, u"Short", detail, shown), &HudFont);
    EXPECT_EQ(shown, u"Short");
    // Grows the label until it is just too wide for the large font, which makes it likely to fit
    // the small one; the ASSERT below confirms that.
    std::u16string mid = u"a";
    while (HudFont.MeasureText(mid) <= room) mid += u'a';
    ASSERT_LE(HudSmallFont.MeasureText(mid), room) << "the fixture needs a label only the small atlas fits";
    EXPECT_EQ(FitMenuRowLabel(row, mid, detail, shown), &HudSmallFont);
    EXPECT_EQ(shown, mid);
    const std::u16string longLabel(200, u'm');
    EXPECT_EQ(FitMenuRowLabel(row, longLabel, detail, shown), &HudSmallFont);
    EXPECT_EQ(shown.substr(shown.size() - 3), u"...");
    EXPECT_LE(HudSmallFont.MeasureText(shown), room);
    // One more letter would not fit, so the cut is as late as it can be.
    EXPECT_GT(HudSmallFont.MeasureText(shown + u"m"), room);
    // Without a detail text the label is returned whole in the large font, however long it is.
    EXPECT_EQ(FitMenuRowLabel(row, longLabel, u"", shown), &HudFont);
    EXPECT_EQ(shown, longLabel);
}

TEST(Fireworks, RocketsRiseBurstAndStayWithinTheirRoom) {
    Fireworks fw;
    EXPECT_EQ(fw.count, 0);
    const Rect view{0, 0, 320, 240};
    // An empty view or a step of no time must change nothing, not even the random state, which
    // still has its starting value.
    fw.Step(16, Rect{0, 0, 0, 240});
    fw.Step(16, Rect{0, 0, 320, 0});
    fw.Step(0, view);
    EXPECT_EQ(fw.count, 0);
    EXPECT_EQ(fw.random, 0x1234ABCDu);
    bool rocketUp = false;
    for (int32_t t = 0; t < 1000; t += 16) {
        fw.Step(16, view);
        // Collects over the whole second whether a rocket was seen above the bottom edge, as it
        // may be gone by the time the loop ends.
        for (int32_t i = 0; i < fw.count; ++i) rocketUp |= fw.particles[i].rocket && fw.particles[i].y < 240;
    }
    EXPECT_TRUE(rocketUp);
    int32_t most = 0;
    for (int32_t t = 1000; t < 3000; t += 16) {
        fw.Step(16, view);
        most = std::max(most, fw.count);
        ASSERT_LE(fw.count, kFireworksCapacity);
    }
    int32_t sparks = 0;
    for (int32_t i = 0; i < fw.count; ++i) sparks += !fw.particles[i].rocket;
    EXPECT_GT(sparks, 0);
    fw.Step(100, view);
    // 100 seconds in a much larger view, in steps of 5, press on the particle limit; the count is
    // checked after each step.
    for (int32_t i = 0; i < 20000; ++i) {
        fw.Step(5, Rect{0, 0, 2000, 2000});
        ASSERT_LE(fw.count, kFireworksCapacity);
    }
    SurfaceBlock block(320, 240, 0);
    fw.Step(16, view);
    fw.Draw(block.surface, 0, 0);
}

TEST(Fireworks, SparksCarryTheRocketsVelocity) {
    Fireworks fw;
    FireworkParticle rocket;
    rocket.x = 100;
    rocket.y = 50;
    rocket.vx = 5;
    rocket.vy = -3;
    rocket.red = 1;
    rocket.rocket = 1;
    // A burst gives 30 to 49 sparks. Each keeps the rocket's colour and its velocity plus a small
    // push.
    fw.Burst(rocket);
    ASSERT_GE(fw.count, 30);
    ASSERT_LE(fw.count, 49);
    double sx = 0, sy = 0;
    for (int32_t i = 0; i < fw.count; ++i) {
        EXPECT_NEAR(fw.particles[i].vx, 5, 0.21);
        sx += fw.particles[i].vx;
        sy += fw.particles[i].vy;
        EXPECT_EQ(fw.particles[i].rocket, 0);
        EXPECT_EQ(fw.particles[i].red, 1);
    }
    // The pushes point all round and nearly cancel out, so the average velocity of the sparks is
    // that of the rocket.
    EXPECT_NEAR(sx / fw.count, 5, 0.05);
    EXPECT_NEAR(sy / fw.count, -3, 0.05);
}

// A rocket blown more than 8 px off either side, or fallen more than 8 px below the bottom, goes
// as a spark would, without a burst; one just inside those limits flies on.
TEST(Fireworks, ARocketOffTheViewGoesWithoutBursting) {
    // With this view the limits are x -8, x 328 and y 248. A start at -9.5 is past the left one,
    // one at -7.5 isn't.
    const Rect view{0, 0, 320, 240};
    const struct {
        const char* where;
        double x, y, vx, vy;
        bool kept;
    } cases[] = {
        {"off the left", -9.5, 120, -0.01, -0.01, false},
        {"off the right", 329.5, 120, 0.01, -0.01, false},
        {"below the bottom", 160, 249.5, 0, 0.01, false},
        {"8 px off the left", -7.5, 120, 0, 0, true},
        {"8 px off the right", 327.5, 120, 0, 0, true},
        {"8 px below the bottom", 160, 247.9, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        Fireworks fw;
        fw.countdown = 1e9;  // no new rocket
        fw.count = 1;
        // After position and velocity come the age and the lifetime, then the colour, the size and
        // the rocket flag. At age 0 of 5000 the rocket can't go merely from old age.
        fw.particles[0] = FireworkParticle{c.x, c.y, c.vx, c.vy, 0, 5000, 255, 90, 90, 2, 1};
        fw.Step(1, view);
        if (c.kept) {
            ASSERT_EQ(fw.count, 1);
            EXPECT_EQ(fw.particles[0].rocket, 1);
        } else {
            // Zero rules out both wrong endings: a surviving rocket would leave one particle, a
            // burst at least 30 sparks.
            EXPECT_EQ(fw.count, 0) << "the rocket lives on off the view, or burst there";
        }
    }
}

// Brightness is full until 40 % of the life is left and then falls evenly to nothing. With 20 %
// left it is 20 / 40, half of 255, or about 127.
TEST(Fireworks, FadeInTheLastFortyPercentOfLife) {
    Fireworks fw;
    fw.count = 2;
    fw.particles[0] = FireworkParticle{10, 10, 0, 0, 50, 100, 255, 255, 255, 2, 0};  // half left: full
    fw.particles[1] = FireworkParticle{20, 10, 0, 0, 80, 100, 255, 255, 255, 2, 0};  // 20 % left: half
    SurfaceBlock block(40, 20, 0);
    fw.Draw(block.surface, 0, 0);
    EXPECT_EQ(block.At(10, 10) & 0xFF, 255u);
    EXPECT_NEAR(double(block.At(20, 10) & 0xFF), 127.0, 2.0);
    EXPECT_EQ(block.At(12, 10), 0u) << "size 2";
}

}  // namespace
