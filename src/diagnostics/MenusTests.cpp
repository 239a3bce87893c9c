/*
 * Drives the overlay menu, the fitting of row labels and the fireworks without a window, by
 * sending key codes, drawing into a block of memory and reading back rectangles and pixels. The
 * checks build their own menus and surfaces; what they share is the global fonts and one report,
 * which must be begun before the first of them because it counts their failures. Row rectangles
 * are read after a draw, since drawing is what lays the rows out.
 */
#include "diagnostics/MenusTests.h"

#include <algorithm>
#include <array>
#include <vector>

#include "diagnostics/SelfTestReport.h"
#include "platform/Clock.h"
#include "platform/Text.h"
#include "render/FontAtlas.h"
#include "ui/Fireworks.h"
#include "ui/UIMenu.h"

namespace {

SelfTestReport g_MenusReport;

constexpr int32_t kEnter = 13, kLeft = 37, kRight = 39;

// A surface over memory the test can read. The surface points into words, so a copy of this struct
// would still draw into the original's pixels. Rows are packed without padding, which is why At
// can index by y * width + x.
struct TestSurface {
    std::vector<uint32_t> words;
    Surface surface;
    TestSurface(int32_t w, int32_t h) : words(size_t(w) * size_t(h), 0) { surface.Init(words.data(), w, h, w * 4); }
    void Clear() { std::fill(words.begin(), words.end(), 0u); }
    uint32_t At(int32_t x, int32_t y) const {
        // A point off the surface reads as 0, the same as an unpainted pixel.
        if (x < 0 || y < 0 || x >= surface.width || y >= surface.height) return 0;
        return words[size_t(y) * size_t(surface.width) + size_t(x)];
    }
    int32_t Lit() const {
        return static_cast<int32_t>(std::count_if(words.begin(), words.end(), [](uint32_t w) { return w != 0; }));
    }
};

// The action and parameter of the first enabled row holding the point (0: none).
int32_t ClickAction(CUIMenu& menu, int32_t x, int32_t y, uint64_t* param = nullptr) {
    // Right and bottom edges lie outside a rectangle, so a point on the border of two touching
    // rows belongs to the lower one. Rows out of sight have empty rectangles and cannot be hit.
    // param is left untouched when nothing matches.
    for (int32_t i = 0; i < menu.Count(); ++i) {
        CUIItem* item = menu.Item(i);
        const Rect& r = item->rect;
        if (item->enabled && !r.IsEmpty() && x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
            if (param) *param = item->param;
            return item->action;
        }
    }
    return 0;
}

// Counts the rows in sight from first on, going by a non-empty rectangle; a range that runs past
// the end of the menu is cut short.
int32_t Shown(CUIMenu& menu, int32_t first, int32_t count) {
    int32_t n = 0;
    for (int32_t i = first; i < first + count && i < menu.Count(); ++i) n += !menu.Item(i)->rect.IsEmpty();
    return n;
}

// The middle row is disabled, so a step down from row 0 has to land on 2, and another has to pass
// the end and come back to 0.
void CheckRows() {
    CUIMenu menu;
    menu.AddItem(u"One", 1, 11);
    menu.AddItem(u"a caption, not a choice", 0, 0)->enabled = 0;
    menu.AddItem(u"Two", 2, 22);
    g_MenusReport.ExpectInt("three rows", menu.Count(), 3);
    menu.selected = 0;
    menu.MoveSelection(1);
    g_MenusReport.ExpectInt("the selection skips a disabled row", menu.selected, 2);
    menu.MoveSelection(1);
    g_MenusReport.ExpectInt("and wraps back to the first enabled one", menu.selected, 0);
    menu.SelectByParam(22);
    g_MenusReport.ExpectInt("SelectByParam finds a row by its id", menu.selected, 2);
    UIMenuChoice choice;
    const bool chose = menu.Key(kEnter, choice);
    g_MenusReport.ExpectBool("Enter returns the chosen row's action", chose && choice.action == 2, 1);
    g_MenusReport.ExpectBool("and its parameter", chose && choice.param == 22, 1);

    // With no enabled row, a search for the next one could go round for ever. Coming back from
    // MoveSelection is what matters; the line after it records that it was reached.
    CUIMenu dead;
    for (int32_t i = 0; i < 4; ++i) dead.AddItem(u"text", 0, 0)->enabled = 0;
    dead.MoveSelection(1);
    g_MenusReport.ExpectBool("a menu with no enabled row does not hang", 1, 1);
}

void CheckMenuKeys() {
    CUIMenu menu;
    menu.AddItem(u"Volume", 7, 70)->adjustable = 1;
    menu.AddItem(u"Back", 8, 80);
    menu.selected = 0;
    // Starts from a new choice for each key, so the step of one press cannot leak into the next.
    // Key's result is ignored: a key that does nothing shows as action 0.
    const auto press = [&](int32_t key) {
        UIMenuChoice c;
        menu.Key(key, c);
        return c;
    };
    UIMenuChoice c = press(kRight);
    g_MenusReport.ExpectInt("Right on an adjustable row is its action", c.action, 7);
    g_MenusReport.ExpectInt("asked for with a step of one", c.step, 1);
    c = press(kLeft);
    g_MenusReport.ExpectInt("Left is the action too", c.action, 7);
    g_MenusReport.ExpectInt("with a step of minus one", c.step, -1);
    c = press(kEnter);
    g_MenusReport.ExpectInt("Enter is the action", c.action, 7);
    g_MenusReport.ExpectInt("with no step", c.step, 0);
    menu.selected = 1;
    c = press(kRight);
    g_MenusReport.ExpectInt("Right on a plain row does nothing", c.action, 0);
    g_MenusReport.ExpectInt("and leaves the selection where it was", menu.selected, 1);
}

// Follows a label through the outcomes of the fitting: whole in the HUD's font, whole in the small
// font, and cut short in the small font. The fonts are global, so they are loaded here if they
// were missing and released in that case alone; fonts already in use stay loaded.
void CheckTeamNames() {
    const bool loaded = HudFont.HasGlyphs();
    if (!loaded) LoadGameFonts();
    const Rect row{40, 100, 680, 130};
    std::u16string shown;
    const std::u16string fits = u"2.  Kit & Joan";
    const FontAtlas* font = FitMenuRowLabel(row, fits, u"24.02s  ghost", shown);
    g_MenusReport.ExpectBool("a row that fits keeps the HUD's font", font == &HudFont, 1);
    g_MenusReport.ExpectBool("and its text", shown == fits, 1);

    const std::u16string detail = u"25.80s  ghost";
    // The space left for the name: 640 px of row less 48 leaves 592, and the detail's width in the
    // HUD's font comes off that. Both "and fits" checks measure against it.
    const int32_t room = row.Width() - 48 - HudFont.MeasureText(detail);
    // The game's HUD face gives every character 0.6 em, so the team is one whose name the small
    // atlas holds whole beside this detail (44 characters would not).
    const std::u16string four = u"3.  Constantine, Bartholomew, Wilma + 1";
    g_MenusReport.Note("room %d px: a team of four %d px in the HUD's font, %d in the small\n", room,
                       HudFont.MeasureText(four), HudSmallFont.MeasureText(four));
    font = FitMenuRowLabel(row, four, detail, shown);
    g_MenusReport.ExpectBool("a team too wide for the HUD's font is drawn in the small", font == &HudSmallFont, 1);
    g_MenusReport.ExpectBool("whole", shown == four, 1);
    g_MenusReport.ExpectBool("and fits", room >= HudSmallFont.MeasureText(shown), 1);

    const std::u16string eight =
        u"1.  Constantinople-7, Bartholomew_K, Wilhelmina.J, Andromeda-Nine, Theodosia-Rex, Maximilian_Q, "
        u"Persephone.X & Octavian-Rook";
    font = FitMenuRowLabel(row, eight, detail, shown);
    g_MenusReport.Note("a team of eight, cut to: \"%S\"\n", shown.c_str());
    g_MenusReport.ExpectBool("a team too wide for either is the small font", font == &HudSmallFont, 1);
    // Longer than three characters, so that some of the name is left in front of the dots.
    g_MenusReport.ExpectBool("cut short where it says so", shown.size() > 3 && shown.ends_with(u"..."), 1);
    g_MenusReport.ExpectBool("and fits", room >= HudSmallFont.MeasureText(shown), 1);
    // The same text that was just cut: with an empty detail beside it, it is expected back
    // unshortened.
    font = FitMenuRowLabel(row, eight, u"", shown);
    g_MenusReport.ExpectBool("a long row with no detail keeps the HUD's font, whole",
                             font == &HudFont && shown == eight, 1);
    if (!loaded) {
        HudFont.Release();
        UiFont.Release();
        HudSmallFont.Release();
    }
}

// Runs one set of fireworks through about twelve and a half seconds of 16 ms steps, looking at it
// along the way, then a second set for drawing and cost.
void CheckFireworks() {
    Fireworks fw;
    const Rect view{0, 0, 640, 480};
    g_MenusReport.ExpectInt("a fresh set of fireworks is empty", fw.count, 0);
    // 60 x 16 ms is 960 ms; the 120 steps further down bring it to 2880.
    for (int32_t i = 0; i < 60; ++i) fw.Step(16, view);
    g_MenusReport.Note("after 1s: %d live\n", fw.count);
    g_MenusReport.ExpectBool("a rocket has gone up within a second", fw.count > 0, 1);
    for (int32_t i = 0; i < 120; ++i) fw.Step(16, view);
    g_MenusReport.Note("after 3s: %d live\n", fw.count);
    g_MenusReport.ExpectBool("rockets have burst into sparks", fw.count > 20, 1);
    int32_t over = 0;
    double least = 1e9, most = -1e9, climb = 0.0;
    for (int32_t i = 0; i < 600; ++i) {
        fw.Step(16, view);
        // Looked at after each step, because a count that ran over and fell back would be missed
        // at the end.
        over += fw.count > kFireworksCapacity;
        for (int32_t p = 0; p < fw.count; ++p) {
            const FireworkParticle& s = fw.particles[p];
            // Rockets are left out, as their own climb would hide what the sparks do.
            if (s.rocket) continue;
            least = std::min(least, s.y);
            most = std::max(most, s.y);
            // y grows downwards, so climbing is a negative vy and the sign is turned.
            climb = std::max(climb, -s.vy);
        }
    }
    g_MenusReport.ExpectInt("the count never exceeds the array", over, 0);
    g_MenusReport.Note("after 13s: %d live (ceiling %d)\n", fw.count, kFireworksCapacity);
    g_MenusReport.Note("sparks spanned y %.0f..%.0f of a %d-high view\n", least, most, view.Height());
    g_MenusReport.Note("fastest spark climbing %.4f px/ms (a spark's own is 0.20)\n", climb);
    // A spark's own speed is 0.20, so a climb above 0.21 has to include some of the rocket's.
    g_MenusReport.ExpectBool("sparks carry the rocket's velocity out of the burst", climb > 0.21, 1);
    fw.Reset();
    g_MenusReport.ExpectInt("Reset clears it", fw.count, 0);
    fw.Step(100, view);
    g_MenusReport.ExpectBool("one long step is survivable", fw.count >= 0, 1);
    // Rect{} has neither width nor height, and returning from the call is what is being checked.
    fw.Step(16, Rect{});
    g_MenusReport.ExpectBool("an empty view is ignored rather than divided by", 1, 1);

    Fireworks lit;
    TestSurface surface(320, 240);
    const Rect small{0, 0, 320, 240};
    for (int32_t i = 0; i < 200; ++i) lit.Step(16, small);
    lit.Draw(surface.surface, 0, 0);
    g_MenusReport.Note("%d sparks lit %d pixels\n", lit.count, surface.Lit());
    g_MenusReport.ExpectBool("fireworks put pixels on the surface", surface.Lit() > 0, 1);
    // Each pass timed on its own, and the middle one taken: a busy machine takes the processor
    // away for some passes, and what they then read is the machine's, not the fireworks' cost.
    std::array<int64_t, 200> passes{};
    for (int64_t& pass : passes) {
        const int64_t start = plat::PerfCounter();
        lit.Step(16, small);
        lit.Draw(surface.surface, 0, 0);
        pass = plat::PerfCounter() - start;
    }
    // Puts the middle value of the 200 in its place without sorting the rest; a few slow passes
    // cannot move it the way they would move an average.
    std::nth_element(passes.begin(), passes.begin() + passes.size() / 2, passes.end());
    const double ms = double(passes[passes.size() / 2]) * 1000.0 / double(plat::PerfFrequency());
    g_MenusReport.Note("%.4f ms per frame of fireworks (%.2f%% of 16.7ms)\n", ms, ms * 100.0 / 16.7);
    g_MenusReport.ExpectBool("a frame of fireworks costs under a millisecond", ms < 1.0, 1);
}

// Draws a menu in place and then shifted by (24, 18), to show that the shift moves the picture
// while the rectangles stay where the layout put them. The second half is about menus longer than
// the view.
void CheckOffsetAndLayout() {
    TestSurface surface(320, 240);
    CUIMenu menu;
    menu.AddItem(u"Resume", 1, 0);
    menu.AddItem(u"Restart", 2, 0);
    menu.AddItem(u"Back", 3, 0);
    menu.selected = 0;
    const Rect view{0, 0, 320, 240};
    menu.DrawCanvas(surface.surface, view, 0, 0);
    const Rect first = menu.Item(0)->rect;
    // Without this the bar from the first draw would still be there, and the check for an
    // unpainted old place would fail.
    surface.Clear();
    menu.DrawCanvas(surface.surface, view, 24, 18);
    const Rect second = menu.Item(0)->rect;
    const int32_t middle = second.top + second.Height() / 2;
    g_MenusReport.ExpectBool("the offset does not move the row's rectangle", first == second, 1);
    // The shifted bar starts at left + 24, so left + 26 is 2 px inside it, while left + 2 is
    // inside the old place and still left of the new one.
    g_MenusReport.ExpectBool("and the bar IS painted at the offset", surface.At(second.left + 26, middle + 18) != 0, 1);
    g_MenusReport.ExpectBool("and is not painted where it was laid out", surface.At(second.left + 2, middle) == 0, 1);
    g_MenusReport.ExpectInt("a click chooses the row it is over", ClickAction(menu, second.left + 20, middle), 1);
    // This is the first row's click moved along with the picture. Against the unmoved rectangles
    // it falls in the second row, so the offset has to come off a point before it is matched.
    g_MenusReport.ExpectInt("a click at the painted position is a different row",
                            ClickAction(menu, second.left + 44, middle + 18), 2);

    TestSurface big(640, 480);
    const Rect bigView{0, 0, 640, 480};
    CUIMenu five;
    for (int32_t i = 1; i <= 5; ++i) five.AddItem(u"row", 1, uint64_t(i));
    five.DrawCanvas(big.surface, bigView, 0, 0);
    g_MenusReport.ExpectInt("a menu that fits shows every row", Shown(five, 0, 5), 5);
    CUIMenu many;
    // Parameters start at 1 and rows at 0, so row 110 carries 111. The rows share one action,
    // which leaves the parameter to tell them apart.
    for (int32_t i = 1; i <= 120; ++i) many.AddItem(u"row", 7, uint64_t(i));
    many.selected = 0;
    many.DrawCanvas(big.surface, bigView, 0, 0);
    g_MenusReport.ExpectInt("a long one shows as many as fit, from the top", Shown(many, 0, 10), 10);
    // Setting selected is a plain assignment; the draw that follows is what brings the row into
    // sight.
    many.selected = 110;
    many.DrawCanvas(big.surface, bigView, 0, 0);
    const Rect r = many.Item(110)->rect;
    g_MenusReport.ExpectBool("the selection far down it is in sight once drawn",
                             !r.IsEmpty() && r.top >= 90 && r.bottom <= 440, 1);
    uint64_t param = 0;
    g_MenusReport.ExpectInt("and a click on it chooses it", ClickAction(many, r.left + 20, r.top + 10, &param), 7);
    g_MenusReport.ExpectBool("the row it is, by its parameter", param == 111, 1);
    many.selected = 0;
    many.DrawCanvas(big.surface, bigView, 0, 0);
    g_MenusReport.ExpectBool("and back to the top, the first row is in sight again", !many.Item(0)->rect.IsEmpty(), 1);
}

}  // namespace

// Returns the failures counted in the shared report. If the report does not begin, nothing runs
// and the answer is 0, so 0 also stands for a script that was not run.
int TestFrontEndMenus(std::FILE* report) {
    if (!g_MenusReport.Begin(report, "menus", false)) return 0;
    CheckRows();
    CheckMenuKeys();
    CheckTeamNames();
    CheckFireworks();
    CheckOffsetAndLayout();
    g_MenusReport.Printf("  menus: %d failure(s)\n", g_MenusReport.failures);
    return g_MenusReport.failures;
}
