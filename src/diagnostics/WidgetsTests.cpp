/*
 * Drives the front end's screens in memory and checks focus, outcomes, layout and painted pixels.
 * TestFrontEndWidgets opens the shared report and runs seven checks in turn, each of which builds
 * its own board or list, so focus and widget values do not carry over between them. Input goes in
 * as actions, keys, characters or clicks, and the result is read back from the UIOutcome, the
 * widget's fields, recorded draw calls or the pixels of a Canvas. What the checks do share is
 * global: InputMode, UIFrameCounter and the cache of baked faces, so the order of steps matters
 * where those are read.
 */
#include "diagnostics/WidgetsTests.h"

#include <cmath>
#include <cstdarg>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "diagnostics/SelfTestReport.h"
#include "platform/Text.h"
#include "ui/InputMapping.h"
#include "ui/UIFaces.h"
#include "ui/UIKitScreen.h"
#include "ui/UIPrompts.h"
#include "ui/UIWidgets.h"

namespace {

// The one tally the checks write to. TestFrontEndWidgets begins it before the first check and
// returns its failure count.
SelfTestReport g_WidgetsReport;

// A list longer than its scroll region: twenty rows of 50 units in a view 250 high, so five fit at
// a time. CheckList's expected numbers all follow from these sizes.
class CUITestList : public CUIScreen {
public:
    // Ids are the row index plus one, which leaves 0 free for FocusId to mean no focus. Layout has
    // to run before focus is set, because following the focus with the scroll needs the rows'
    // places.
    void Build() {
        ClearWidgets();
        const int32_t region = AddRegion(ScrollRegion{UIRect{100, 100, 400, 250}, 0});
        for (int32_t i = 0; i < 20; ++i) {
            const std::string label = "Row " + std::to_string(i);
            auto* row = AddWidget(std::make_unique<CUIRow>(i + 1, plat::Utf8ToUtf16(label)));
            row->valueColour = kUIMutedText;
            row->region = region;
        }
        Relayout(1280, 720);
        FocusFirst();
    }
    // Rows are placed as if nothing were scrolled: row i starts at 100 + 50 * i, so the last ends
    // at 1100, far below the region's bottom edge at 350. The region's scroll is taken off later,
    // when a row's place in the view is worked out.
    void Layout(double, double) override {
        for (int32_t i = 0; i < WidgetCount(); ++i) WidgetAt(i)->rect = UIRect{100, 100 + 50.0 * i, 400, 50};
    }
};

// A block of 32-bit pixels with a Surface laid over it. The surface uses the vector's own storage,
// so words must not be resized, nor the Canvas copied, while the surface is in use.
struct Canvas {
    std::vector<uint32_t> words;
    Surface surface;
    // The last argument is the pitch in bytes: four per pixel, with no padding between rows.
    Canvas(int32_t w, int32_t h) : words(size_t(w) * size_t(h), 0) { surface.Init(words.data(), w, h, w * 4); }
    void Clear() { std::fill(words.begin(), words.end(), 0u); }
};

// Gives a pixel as 0xRRGGBB whatever the surface's own layout, so it can be compared with a plain
// colour constant. A point outside the surface gives 0, the same as a black pixel.
uint32_t SurfacePixelRGB(const Surface& s, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= s.width || y >= s.height) return 0;
    uint32_t r = 0, g = 0, b = 0;
    s.UnmapPixel(s.ReadRaw(x, y), r, g, b);
    return (r << 16) | (g << 8) | b;
}

// Finds the view pixel at the middle of a widget. The two edges are scaled and rounded first and
// then averaged, so the result lies between whole-pixel edges; edges rounding to 101 and 140 give
// 120. An id that is not on the screen leaves the view's top left corner in x and y.
void WidgetCentrePixel(const CUIScreen& screen, int32_t id, const Rect& view, int32_t& x, int32_t& y) {
    x = view.left;
    y = view.top;
    const CUIWidget* w = nullptr;
    for (int32_t i = 0; i < screen.WidgetCount() && !w; ++i)
        if (screen.WidgetAt(i)->id == id) w = screen.WidgetAt(i);
    if (!w) return;
    const double s = UILayoutScale(view.Width(), view.Height());
    const UIRect r = screen.DisplayRect(*w);
    x = (UIRound(r.x * s) + UIRound(r.Right() * s)) / 2 + view.left;
    y = (UIRound(r.y * s) + UIRound(r.Bottom() * s)) / 2 + view.top;
}

int32_t FocusId(const CUIScreen& s) { return s.FocusedWidget() ? s.FocusedWidget()->id : 0; }

// Renders one frame into the sink. The frame counter goes up first, so that each call counts as a
// frame of its own; code here that calls DrawCanvas directly does the same by hand.
void Paint(CUIScreen& screen, IUISink& sink, const Rect& view) {
    ++UIFrameCounter;
    const UIKit kit(sink, view);
    screen.Render(kit);
}

// Moves by hand over the board's known places first, then searches the whole board for widgets the
// directions cannot reach. Ids 1 to 6 are the slab's rows, 7 to 9 the buttons beside them, of
// which 9 is not available.
void CheckFocus() {
    CUIKitScreen board;
    board.Build(false);
    g_WidgetsReport.ExpectInt("the kit opens on Play", FocusId(board), 1);
    UIOutcome out = board.Act(kActionDown);
    g_WidgetsReport.ExpectBool("down is the row below, and says it moved",
                               out.kind == kOutcomeFocusMoved && FocusId(board) == 2, 1);
    board.Focus(1);
    board.Act(kActionUp);
    g_WidgetsReport.ExpectInt("up from the top comes round to Quit", FocusId(board), 6);
    board.Act(kActionDown);
    g_WidgetsReport.ExpectInt("  and down from Quit to Play", FocusId(board), 1);
    board.Focus(2);
    board.Act(kActionRight);
    g_WidgetsReport.ExpectInt("right from a row is the button beside it", FocusId(board), 7);
    board.Act(kActionRight);
    g_WidgetsReport.ExpectInt("  right again, the next button", FocusId(board), 8);
    board.Act(kActionRight);
    g_WidgetsReport.ExpectInt("  and a button not available is passed by", FocusId(board), 8);
    board.Act(kActionDown);
    // Two ids are accepted because either widget may count as the one underneath.
    g_WidgetsReport.ExpectBool("down from a button is what is under it", FocusId(board) == 10 || FocusId(board) == 11,
                               1);
    board.Focus(7);
    board.Act(kActionLeft);
    g_WidgetsReport.ExpectBool("left from a button is back into the slab", FocusId(board) >= 1 && FocusId(board) <= 6,
                               1);

    // A flood fill over the focus moves, starting from Play. Each id goes on the to-do list the
    // first time it is reached, so the search ends once no direction leads anywhere new.
    std::set<int32_t> reached;
    std::vector<int32_t> todo{1};
    reached.insert(1);
    while (!todo.empty()) {
        const int32_t from = todo.back();
        todo.pop_back();
        // Steps through the directions by number, so the four direction actions must stay
        // consecutive, with Up first and Right last.
        for (int32_t action = kActionUp; action <= kActionRight; ++action) {
            // Act may have moved the focus, so it is put back on the starting widget before each
            // direction is tried.
            board.Focus(from);
            board.Act(action);
            if (reached.insert(FocusId(board)).second) todo.push_back(FocusId(board));
        }
    }
    // Disabled widgets are left out of the count, since the focus passes them by. One more enabled
    // widget that no direction leads to would make this larger than the set and fail the check.
    int32_t focusable = 0;
    for (int32_t i = 0; i < board.WidgetCount(); ++i)
        focusable += board.WidgetAt(i)->IsFocusable() && board.WidgetAt(i)->enabled;
    g_WidgetsReport.ExpectInt("every widget is reached with four directions", static_cast<int32_t>(reached.size()),
                              focusable);
}

// Checks the outcome each action reports along with the state it leaves. The steps build on each
// other: the switch is turned on before right is tried on it, and the slider's later checks start
// from the 80 left by the first.
void CheckActions() {
    CUIKitScreen board;
    board.Build(false);
    UIOutcome out = board.Act(kActionAccept);
    g_WidgetsReport.ExpectBool("accept on a row chooses it", out.kind == kOutcomeAccepted && out.id == 1, 1);
    g_WidgetsReport.ExpectBool("  and a pad's Start is accept here", board.Act(kActionStart).kind == kOutcomeAccepted,
                               1);
    g_WidgetsReport.ExpectBool("back is back", board.Act(kActionBack).kind == kOutcomeBack, 1);
    out = board.Act(kActionPageForward);
    g_WidgetsReport.ExpectBool("the next page is a page on", out.kind == kOutcomePage && out.step == 1, 1);
    auto* sw = static_cast<CUISwitch*>(board.WidgetById(11));
    board.Focus(11);
    out = board.Act(kActionAccept);
    g_WidgetsReport.ExpectBool("accept flips a switch", out.kind == kOutcomeChanged && sw->on, 1);
    out = board.Act(kActionRight);
    g_WidgetsReport.ExpectBool("  right on a switch that is on keeps it, and the focus",
                               out.kind == kOutcomeNothing && sw->on && FocusId(board) == 11, 1);
    auto* slider = static_cast<CUISlider*>(board.WidgetById(12));
    board.Focus(12);
    out = board.Act(kActionRight);
    g_WidgetsReport.ExpectBool("right steps a slider", out.kind == kOutcomeChanged && slider->value == 80, 1);
    // From 80, the last of three more steps must find the slider already at 100, so it reports
    // nothing. Left and right belong to the slider while it has the focus, which is why the focus
    // stays put even at the end of its range.
    board.Act(kActionRight);
    board.Act(kActionRight);
    out = board.Act(kActionRight);
    g_WidgetsReport.ExpectBool("  and stops at the top, keeping the focus",
                               slider->value == 100 && out.kind == kOutcomeNothing && FocusId(board) == 12, 1);
    board.Act(kActionAccept);
    g_WidgetsReport.ExpectInt("  accept at the top comes round", slider->value, 0);
}

// Follows one field through a whole edit. KeyDown carries key codes (13 is Enter, 8 is Backspace,
// 83 is the S key) and Char carries the letters, so a key press alone adds no text.
void CheckTyping() {
    CUIKitScreen board;
    board.Build(false);
    board.Focus(13);
    auto* field = static_cast<CUIField*>(board.WidgetById(13));
    g_WidgetsReport.ExpectBool("a field is not typed into until asked", field->IsEditing(), 0);
    board.KeyDown(13);
    g_WidgetsReport.ExpectBool("  Enter starts the typing", field->IsEditing(), 1);
    board.KeyDown(83);
    g_WidgetsReport.ExpectInt("  a key that is a direction does not move off it", FocusId(board), 13);
    // Two Backspaces leave the first three characters of the sample code, and the q makes four.
    board.KeyDown(8);
    board.KeyDown(8);
    board.Char(u'q');
    g_WidgetsReport.ExpectBool("  Backspace takes the last off, and a letter goes on",
                               field->text == std::u16string(kSampleRoomCode).substr(0, 3) + u"q", 1);
    // The z brings the text to five characters, which is the limit, so the y is refused.
    board.Char(u'z');
    board.Char(u'y');
    g_WidgetsReport.ExpectInt("  no further than its length", static_cast<int32_t>(field->text.size()), 5);
    const UIOutcome out = board.KeyDown(13);
    g_WidgetsReport.ExpectBool("  Enter again is done, and it changed",
                               out.kind == kOutcomeChanged && !field->IsEditing(), 1);
    // Typing has to be started again here, because the Enter above ended it and the check would
    // otherwise pass with nothing to end.
    board.KeyDown(13);
    board.Act(kActionDown);
    board.Focus(1);
    g_WidgetsReport.ExpectBool("moving off a field ends its typing", field->editing, 0);
}

// Walks the focus down past the bottom of the view, then round to the top, checking the scroll
// each time.
void CheckList() {
    CUITestList list;
    list.Build();
    for (int32_t i = 0; i < 7; ++i) list.Act(kActionDown);
    g_WidgetsReport.ExpectInt("seven rows down a list of twenty", FocusId(list), 8);
    const ScrollRegion* region = list.Region(0);
    const CUIWidget* focused = list.FocusedWidget();
    // The hundredth of a unit on either edge keeps rounding in the scroll from failing a row that
    // sits exactly on the edge.
    const bool inView = focused && focused->visible &&
                        focused->rect.y - region->scroll >= region->viewport.y - 0.01 &&
                        region->viewport.Bottom() + 0.01 >= focused->rect.Bottom() - region->scroll;
    g_WidgetsReport.ExpectBool("  the focused row is in view", inView, 1);
    // Row 8 ends at 100 + 50 * 8 = 500 and the view ends at 350, so 150 is the least scroll that
    // shows the whole row.
    g_WidgetsReport.ExpectReal("  scrolled just far enough", std::abs(region->scroll - 150.0) <= 1e-9, region->scroll,
                               150.0);
    int32_t drawn = 0;
    for (int32_t i = 0; i < list.WidgetCount(); ++i) drawn += list.IsInView(*list.WidgetAt(i));
    g_WidgetsReport.ExpectInt("  five rows are drawn, the view's worth", drawn, 5);
    // Twelve moves go from row 8 to row 20, and the thirteenth wraps to row 1.
    for (int32_t i = 0; i < 13; ++i) list.Act(kActionDown);
    g_WidgetsReport.ExpectInt("  down from the last comes round to the first", FocusId(list), 1);
    g_WidgetsReport.ExpectReal("  and scrolls back to the top", std::abs(region->scroll) <= 1e-9, region->scroll, 0.0);
    CUIRecordSink sink;
    Paint(list, sink, Rect{0, 0, 1280, 720});
    // With the scroll back at 0, row 6 lies from 350 to 400, so y 375 would hit it if clicks were
    // not clipped to the region.
    const UIOutcome out = list.Click(300, 375);
    g_WidgetsReport.ExpectBool("a click below the view hits nothing", out.kind == kOutcomeNothing && FocusId(list) == 1,
                               1);
}

// Sends clicks to places worked out from the layout, at a view size other than the 1280 x 720
// design. The view is drawn 40 pixels into the canvas, but click positions are relative to the
// view and leave that offset out.
void CheckPointer() {
    Canvas canvas(1000, 680);
    CUIKitScreen board;
    board.Build(false);
    const Rect view{0, 0, 960, 640};
    ++UIFrameCounter;
    board.DrawCanvas(canvas.surface, view, 40, 40);
    int32_t x = 0, y = 0;
    WidgetCentrePixel(board, 8, view, x, y);
    UIOutcome out = board.Click(x, y);
    g_WidgetsReport.ExpectBool("a click on the pixel a button is painted at is that button",
                               out.kind == kOutcomeAccepted && out.id == 8, 1);
    WidgetCentrePixel(board, 4, view, x, y);
    if (!board.FocusedIsEditing()) board.Hover(x, y);
    g_WidgetsReport.ExpectBool("the pointer over a row moves the focus to it", FocusId(board) == 4, 1);
    WidgetCentrePixel(board, 9, view, x, y);
    out = board.Click(x, y);
    g_WidgetsReport.ExpectBool("a click on a button not available does nothing",
                               out.kind == kOutcomeNothing && FocusId(board) == 4, 1);
    const double s = UILayoutScale(view.Width(), view.Height());
    auto* slider = static_cast<CUISlider*>(board.WidgetById(12));
    const UIRect track = slider->Track(slider->rect);
    // The point is 77% along the track and the expected value is 80, so a click lands on the
    // nearest step and not on the raw position.
    board.Click(UIRound((track.x + 0.77 * track.w) * s), UIRound(track.CentreY() * s));
    g_WidgetsReport.ExpectInt("a click on a slider's track sets it", slider->value, 80);

    // Where the strip lays out its Esc prompt, in unscaled design units.
    CUIPrompts* strip = nullptr;
    for (int32_t i = 0; i < board.WidgetCount(); ++i)
        if (auto* p = dynamic_cast<CUIPrompts*>(board.WidgetAt(i))) strip = p;
    bool back = false;
    if (strip) {
        CUIRecordSink sink;
        const UIKit kit(sink, PixelRect{0, 0, 1280, 720});
        std::vector<UIPromptBox> boxes;
        // The boxes Measure fills run parallel to the entries Fit returned, so one index serves
        // both. The click goes 4 units inside the back entry's box, scaled to this view; with no
        // strip or no such entry, back stays false and the check fails.
        const std::vector<UIPromptEntry> shown = strip->Fit(kit, strip->rect.w);
        CUIPrompts::Measure(kit, shown, 0, 0, false, &boxes);
        for (size_t i = 0; i < shown.size(); ++i) {
            if (shown[i].action != kActionBack) continue;
            const double px = strip->rect.x + boxes[i].x + 4;
            back = board.Click(UIRound(px * s), UIRound(strip->rect.CentreY() * s)).kind == kOutcomeBack;
        }
    }
    g_WidgetsReport.ExpectBool("a click on the Esc prompt is back", back, 1);
    board.Focus(1);
    canvas.Clear();
    ++UIFrameCounter;
    board.DrawCanvas(canvas.surface, view, 40, 40);
    // Here the 40 pixel offset does count, since canvas pixels are read: the sample is 4 pixels in
    // from the view's left edge and 3 below design height 306 once scaled.
    g_WidgetsReport.ExpectInt("the focused row is painted the accent",
                              static_cast<int32_t>(SurfacePixelRGB(canvas.surface, 44, 43 + UIRound(306 * s))),
                              0xF2B33D);
}

// Looks for a whole text record equal to the given word, so a lone A is not found inside a longer
// label. The bounds keep the search to the prompt strip's part of a 1280 x 720 view and do not
// suit other sizes.
bool HasText(const CUIRecordSink& sink, std::u16string_view text) {
    for (const UIDrawRecord& r : sink.Records())
        if (r.kind == 1 && r.left >= 450 && r.top >= 600 && r.top <= 660 && r.Text() == text) return true;
    return false;
}

// Paints one board under both devices without rebuilding it, so the prompts must follow InputMode
// at the time of painting. The sweep then paints a new board for each of six sizes and two
// devices.
void CheckPromptsAndSweep() {
    CUIRecordSink keys, pad;
    {
        CUIKitScreen board;
        board.Build(false);
        InputMode = kInputKeyboard;
        Paint(board, keys, Rect{0, 0, 1280, 720});
        InputMode = kInputController;
        Paint(board, pad, Rect{0, 0, 1280, 720});
    }
    g_WidgetsReport.ExpectBool("a keyboard is shown Enter", HasText(keys, u"ENTER") && !HasText(keys, u"A"), 1);
    g_WidgetsReport.ExpectBool("a pad is shown A, and not Enter", HasText(pad, u"A") && !HasText(pad, u"ENTER"), 1);

    static constexpr int32_t kSizes[6][2] = {{1280, 720}, {960, 640}, {1024, 768}, {800, 600}, {1920, 1080}, {2560, 1440}};
    for (int32_t device : {kInputKeyboard, kInputController}) {
        InputMode = device;
        for (const auto& size : kSizes) {
            CUIKitScreen board;
            board.Build(true);
            board.Focus(9);
            board.Focus(8);
            CUIRecordSink sink;
            Paint(board, sink, Rect{0, 0, size[0], size[1]});
            int32_t outside = 0, empty = 0;
            for (const UIDrawRecord& r : sink.Records()) {
                // Right and bottom edges are exclusive, so a record may end exactly at the view's
                // size.
                outside += r.left < 0 || r.top < 0 || r.right > size[0] || r.bottom > size[1];
                empty += r.left >= r.right || r.top >= r.bottom;
            }
            const char* word = device == kInputKeyboard ? "keys" : "pad ";
            g_WidgetsReport.ExpectInt(
                plat::FormatA("%s %dx%d: nothing leaves the view", word, size[0], size[1]).c_str(), outside, 0);
            g_WidgetsReport.ExpectInt(
                plat::FormatA("%s %dx%d: nothing drawn with no size", word, size[0], size[1]).c_str(), empty, 0);
        }
    }
    InputMode = kInputKeyboard;
    CUIKitScreen board;
    board.Build(true);
    // The sweep has already painted this board at this size, so the faces it needs should be in
    // the cache and the count should stay as it is.
    const int32_t faces = UIFaceCacheCount();
    CUIRecordSink sink;
    Paint(board, sink, Rect{0, 0, 1280, 720});
    g_WidgetsReport.ExpectInt("painting a size again bakes no new face", UIFaceCacheCount(), faces);
}

// Reads real pixels at the design size. The canvas is 1280 x 720 with 64 spare pixels on each
// side, so design point (8, 312) is canvas pixel (72, 376).
void CheckLargeCanvas() {
    Canvas canvas(1408, 848);
    {
        CUIKitScreen board;
        board.Build(true);
        ++UIFrameCounter;
        board.DrawCanvas(canvas.surface, Rect{0, 0, 1280, 720}, 64, 64);
    }
    const Surface& s = canvas.surface;
    g_WidgetsReport.ExpectInt("the selected row is the accent", static_cast<int32_t>(SurfacePixelRGB(s, 72, 376)),
                              0xF2B33D);
    // The upper limit on each channel allows for a slab that is blended, while the test against 0
    // rules out a pixel that was not painted.
    const uint32_t slab = SurfacePixelRGB(s, 72, 432);
    g_WidgetsReport.ExpectBool(
        "the row below it is the slab",
        slab != 0 && (slab >> 16) <= 0x0D && ((slab >> 8) & 0xFF) <= 0x10 && (slab & 0xFF) <= 0x13, 1);
    g_WidgetsReport.ExpectInt("nothing is painted where the view is not",
                              static_cast<int32_t>(SurfacePixelRGB(s, 8, 8)), 0);
    g_WidgetsReport.ExpectInt("nor past its far corner", static_cast<int32_t>(SurfacePixelRGB(s, 1400, 840)), 0);
    int32_t amber = 0;
    // The stripe sampled is 420 pixels wide and 10 high, 4200 in all; the tolerance of 0.03 allows
    // 126 pixels either side of 2100.
    for (int32_t y = 64; y <= 73; ++y)
        for (int32_t x = 64; x <= 483; ++x) amber += SurfacePixelRGB(s, x, y) == 0xF2B33D;
    const double share = amber / 4200.0;
    g_WidgetsReport.ExpectReal("the hazard stripe is half amber", std::abs(share - 0.5) <= 0.03, share, 0.5);
    int32_t askew = 0;
    // A pattern at forty-five degrees repeats one pixel right and one up. The loops start a row
    // late and stop a column early so that the neighbour stays within the stripe.
    for (int32_t y = 65; y <= 73; ++y)
        for (int32_t x = 64; x <= 482; ++x) askew += SurfacePixelRGB(s, x, y) != SurfacePixelRGB(s, x + 1, y - 1);
    g_WidgetsReport.ExpectInt("and runs at forty-five degrees", askew, 0);
    int32_t title = 0;
    // Counts exact matches in a box of 360 x 170, so edge pixels blended with the background do
    // not count towards the 2000.
    for (int32_t y = 134; y <= 303; ++y)
        for (int32_t x = 104; x <= 463; ++x) title += SurfacePixelRGB(s, x, y) == 0xF4F6F8;
    g_WidgetsReport.ExpectBool("the title is written", title > 2000, 1);

    canvas.Clear();
    InputMode = kInputController;
    CUIRecordSink sink;
    const UIKit recorded(sink, PixelRect{0, 0, 1280, 720});
    recorded.Ring(200, 200, 13, 1.0, 0xFFFFFFFF);
    CUICanvasSink canvasSink(canvas.surface, 0, 0);
    const UIKit painted(canvasSink, PixelRect{0, 0, 1280, 720});
    painted.Ring(200, 200, 13, 1.0, 0xFFFFFFFF);
    int32_t uneven = 0, lit = 0;
    for (int32_t y = 180; y <= 219; ++y) {
        for (int32_t x = 180; x <= 219; ++x) {
            // The mirror of x is 399 - x, which pairs 199 with 200 and 180 with 219: the middle
            // lies on the line between two pixels, not on a pixel.
            uneven += SurfacePixelRGB(s, x, y) != SurfacePixelRGB(s, 399 - x, y);
            lit += SurfacePixelRGB(s, x, y) != 0;
        }
    }
    g_WidgetsReport.ExpectInt("a ring is symmetric about its middle", uneven, 0);
    // An outline one pixel wide at radius 13 covers about 82 pixels and a filled disc about 531,
    // so the range accepts a thin ring and refuses a disc.
    g_WidgetsReport.ExpectBool("  and is drawn", lit >= 61 && lit <= 199, 1);
    g_WidgetsReport.ExpectInt("  and is hollow", static_cast<int32_t>(SurfacePixelRGB(s, 200, 200)), 0);
}

}  // namespace

int TestFrontEndWidgets(std::FILE* report) {
    if (!g_WidgetsReport.Begin(report, "the front end's widgets", false)) return 0;
    // The checks switch InputMode, and the last one leaves it on the controller, so the caller's
    // mode is kept here and put back at the end.
    const int32_t savedMode = InputMode;
    InputMode = kInputKeyboard;
    CheckFocus();
    CheckActions();
    CheckTyping();
    CheckList();
    CheckPointer();
    CheckPromptsAndSweep();
    CheckLargeCanvas();
    InputMode = savedMode;
    return g_WidgetsReport.failures;
}
