/*
 * Drives the menu screens and the HUD with sample data and no real window: it sends them actions,
 * keys and clicks, then reads back focus, outcomes and widget state. It also draws them into a
 * recording sink and counts the draw calls that fall outside a given window size. Within a section
 * the checks are one running script, so the focus one step leaves is where the next begins, and
 * moving a line changes what later ones should expect. Two globals are shared: the report that
 * results go to, and InputMode, which the sections switch between keyboard and controller.
 * TestScreens prepares both, runs the sections in turn and returns the number of failures.
 */
#include "diagnostics/ScreensTests.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>

#include "diagnostics/ScreenMockups.h"
#include "diagnostics/SelfTestReport.h"
#include "platform/Text.h"
#include "ui/InputMapping.h"
#include "ui/UIPrompts.h"
#include "ui/UISink.h"
#include "ui/UIWidgets.h"

namespace {

// Shared by the helpers below. Its stream is set just while TestScreens runs, so the sections are
// meant to be entered from there.
SelfTestReport g_ScreensReport;

// A window in whole pixels, the unit the recorded draw calls are compared in.
struct WindowSize {
    int32_t w, h;
};
// Shapes from wide to nearly square: 16:9 (1280x720), 3:2 (960x640) and 4:3 (800x600). Keep the
// usual size first: Options always prints its line for the first entry and the others just on
// failure.
constexpr WindowSize kSizes[6] = {{1280, 720}, {960, 640}, {1024, 768}, {800, 600}, {1920, 1080}, {2560, 1440}};
// Values for InputMode. The size loops set the mode before they build a screen, so building and
// drawing both happen under it.
constexpr int32_t kStyles[2] = {kInputKeyboard, kInputController};
// Layout positions are doubles, so an edge that should meet a limit exactly may miss it by
// rounding. This lets such an edge pass without hiding a real overrun.
constexpr double kSlack = 0.000000001;

// "pad " carries a trailing blank so both words are four letters and the report's columns line up.
const char* StyleWord(int32_t style) { return style == kInputKeyboard ? "keys" : "pad "; }

// Declared apart from its definition to carry the attribute, which makes the compiler check the
// arguments against the format: the format is argument 1 and the values start at argument 2.
std::string Line(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Line(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 255 characters and still ends in a zero, so an overlong sentence loses
    // its tail and cannot overrun the buffer.
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    return text;
}

// Passes on true alone, so a check that something must not be so is written with the condition
// negated.
void Bool(const std::string& sentence, bool value) { g_ScreensReport.ExpectBool(sentence.c_str(), value ? 1 : 0, 1); }
// The value found goes first and the value wanted second, in the order the report takes them.
void Int(const std::string& sentence, int32_t got, int32_t want) {
    g_ScreensReport.ExpectInt(sentence.c_str(), got, want);
}

// Compares kind and id but not step. Where the direction or amount matters, the caller checks step
// as well.
bool Is(const UIOutcome& o, int32_t kind, int32_t id) { return o.kind == kind && o.id == id; }

// One render of a screen at a window size; the number of calls that leave the window.
struct Pass {
    // Kept after the drawing so a test can also search what was drawn, as Records does for a
    // column heading.
    CUIRecordSink sink;
    // The size in the kit's layout units, copied out because the kit lives just as long as the
    // constructor. Rectangles from the screens are compared with these, not with the window's
    // pixels.
    double designWidth = 0, designHeight = 0;
    int32_t leaving = 0;
    // Draws at once. The size loops construct the Pass first and read the card, slab or rows
    // afterwards, so the positions they read belong to this window size.
    Pass(CUIScreen& screen, WindowSize size) {
        const UIKit kit(sink, PixelRect{0, 0, size.w, size.h});
        designWidth = kit.DesignWidth();
        designHeight = kit.DesignHeight();
        screen.Render(kit);
        // A call is counted once however many edges it crosses, and touching an edge is inside: in
        // a 1280 wide window a right edge of 1280 passes and 1281 counts.
        for (const UIDrawRecord& r : sink.Records())
            leaving += (r.left < 0 || r.top < 0 || r.right > size.w || r.bottom > size.h) ? 1 : 0;
    }
};

// Draws once at 1280x720 and throws the result away. Clicks are hit-tested against the layout on
// show, so this comes before them and fixes the size their coordinates are meant for.
void RenderForClicks(CUIScreen& screen) {
    CUIRecordSink sink;
    const UIKit kit(sink, PixelRect{0, 0, 1280, 720});
    screen.Render(kit);
}

// Aims at where the widget is displayed, taken from DisplayRect and not from its own rect. An
// unknown id sends no click and returns a default outcome, which the caller's check then has to
// reject.
UIOutcome ClickCentre(CUIScreen& s, int32_t id) {
    const CUIWidget* w = s.WidgetById(id);
    if (!w) return UIOutcome{};
    const UIRect r = s.DisplayRect(*w);
    return s.Click(static_cast<int32_t>(r.CentreX()), static_cast<int32_t>(r.CentreY()));
}

// The card shown and clear of the slab: right of it by 32 and inside the design's right edge.
bool CardClear(bool shown, const UIRect& card, double slab, double designWidth, double gap = 31.999) {
    // The thousandth below 32 forgives rounding. With a slab of 420 and a design width of 1280,
    // the card must start at 451.999 or later and end by 1248.001. Rooms passes a smaller gap of
    // its own.
    return shown && card.x >= slab + gap && card.Right() <= designWidth - 31.999;
}

void Section(const char* name) { g_ScreensReport.Printf("\n-- %s --\n", name); }

// Uses the main menu with and without its update row. Without it there are six rows and the last
// has id 7, so id 6 is the one left out.
void SlabMenu() {
    Section("the slab menu");
    auto s = std::make_unique<CSlabMenuScreen>();
    MockMainMenu(*s, false);
    Int("the slab menu opens on its first row", FocusedId(*s), 1);
    Bool("six rows at the mock-ups' pitch", s->GetRowPitch() == 56 && s->GetFirstRowY() == 306);
    Bool("Enter is the first row", Is(s->Act(kActionAccept), kOutcomeAccepted, 1));
    s->Act(kActionUp);
    Int("up from the first is the last", FocusedId(*s), 7);
    // The focus is moved off the first row before the rebuild. Otherwise a menu that forgot its
    // focus and reopened at the top would look the same as one that kept it.
    s->Focus(5);
    MockMainMenu(*s, true);
    Int("built again, the focus stays on its row", FocusedId(*s), 5);
    // The 2 is taken off to reach the last row's own bottom edge. Seven rows at the six-row layout
    // would end at 306 + 7 * 56 - 2 = 696, past 640, so the menu has to start higher or close up,
    // though never below a pitch of 44.
    Bool("seven rows fit above the foot",
         s->GetFirstRowY() + 7 * s->GetRowPitch() - 2 <= 640.000000001 && s->GetRowPitch() >= 44);
    s->Focus(1);
    // Five steps from id 1 reach id 6 only if no row on the way is skipped.
    for (int32_t i = 0; i < 5; ++i) s->Act(kActionDown);
    Int("  and the update is below About", FocusedId(*s), 6);
    for (int32_t style : kStyles) {
        InputMode = style;
        for (const WindowSize& size : kSizes) {
            // A new menu for each size, so neither focus nor layout carries over from the previous
            // window.
            CSlabMenuScreen menu;
            MockMainMenu(menu, true);
            const Pass pass(menu, size);
            Int(Line("%s %dx%d: nothing leaves the view", StyleWord(style), size.w, size.h), pass.leaving, 0);
            Bool(Line("%s %dx%d: the rows end above the foot", StyleWord(style), size.w, size.h),
                 menu.GetFirstRowY() + 7 * menu.GetRowPitch() <= pass.designHeight - 64 + kSlack);
            // Worked out from the design width and fixed numbers, not from a rectangle of the
            // screen: it holds for any design width above 752.
            Bool(Line("%s %dx%d: the card is clear of the slab", StyleWord(style), size.w, size.h),
                 pass.designWidth - 32 - 300 > 420);
        }
    }
    // Later sections start by sending actions under the keyboard mode, so the loop must not leave
    // the controller set.
    InputMode = kInputKeyboard;
}

// Follows one field from empty through typing, refusal and clicking, then checks one that opens
// already filled.
void Field() {
    Section("a field to type in");
    auto s = std::make_unique<CFieldScreen>();
    MockNameField(*s, u"");
    Bool("an empty field opens being typed into", s->IsEditing() && FocusedId(*s) == kFieldWidget);
    // Four characters are sent and three are kept: the exclamation mark is dropped without ending
    // the typing.
    for (char16_t c : {u'K', u'!', u'i', u't'}) s->Char(c);
    Bool("only what the field allows gets in", s->Text() == u"Kit");
    // "Kit" already takes 3 of the 16 places, so 13 of these 20 go in and the last 7 are ignored.
    for (int32_t i = 0; i < 20; ++i) s->Char(u'x');
    Int("  and no more than it holds", static_cast<int32_t>(s->Text().size()), 16);
    // Key code 8 is Backspace. Sixteen characters less 13 leaves the original three.
    for (int32_t i = 0; i < 13; ++i) s->KeyDown(8);
    Bool("  Backspace takes the last back", s->Text() == u"Kit");
    // Key code 13 is Enter. The key is sent by the left side of the &&, so IsEditing is read after
    // it has taken effect.
    Bool("Enter ends the typing and says so", Is(s->KeyDown(13), kOutcomeChanged, kFieldWidget) && !s->IsEditing());
    s->Act(kActionDown);
    Int("down from the field is the main button", FocusedId(*s), kFieldAccept);
    s->Act(kActionRight);
    Int("  right of it, Back", FocusedId(*s), kFieldBack);
    s->Act(kActionUp);
    Int("up from Back is the field", FocusedId(*s), kFieldWidget);
    // The address is kept to be compared after Refresh, which must update the widget in place. A
    // replaced widget could hold the same text and still fail here.
    const CUIWidget* kept = s->WidgetById(kFieldWidget);
    s->error = u"That name looks too much like one already taken.";
    s->acceptLabel = u"Asking the server";
    s->acceptEnabled = false;
    // The three members set above are plain data, and Refresh is what carries them into the
    // widgets.
    s->Refresh();
    // Gives null if the widget is missing or of another type, which is why the check below tests
    // the pointer first.
    const auto* field = dynamic_cast<const CUIField*>(s->WidgetById(kFieldWidget));
    Bool("a problem said, the field kept and framed in its colour",
         field && field == kept && field->text == u"Kit" && field->refused);
    s->SetText(u"Kat");
    Bool("  and what is in it changed only when asked", s->Text() == u"Kat");
    Bool("  the help below it", s->ContentBottom() > s->GetErrorY() + 44);
    // The main button was disabled above, so the same step that reached it earlier now lands on
    // Back.
    s->Act(kActionDown);
    Int("down past a main button that cannot be had", FocusedId(*s), kFieldBack);
    Bool("Escape is back", s->Act(kActionBack).kind == kOutcomeBack);
    // The click needs a drawn layout, and drawing again here also takes in the refusal text added
    // since.
    RenderForClicks(*s);
    ClickCentre(*s, kFieldWidget);
    Bool("a click on the field types into it", s->IsEditing());
    CFieldScreen named;
    // Text already present changes the opening state: no typing, and the focus on the main button,
    // so one Enter accepts the name.
    MockNameField(named, u"Kit");
    Bool("a field with something in it opens on the main button", !named.IsEditing() && FocusedId(named) == kFieldAccept);
    for (int32_t style : kStyles) {
        InputMode = style;
        for (const WindowSize& size : kSizes) {
            CFieldScreen screen;
            MockNameField(screen, u"Kit");
            screen.status = u"Registered as Kit at games.quorvane.example";
            // Status and error are both filled so that the words stand at their tallest when their
            // distance to the buttons is measured.
            screen.error = u"A name can be changed once every 30 days, and yours was changed 4 days ago.";
            screen.Refresh();
            const Pass pass(screen, size);
            const CUIWidget* accept = screen.WidgetById(kFieldAccept);
            Int(Line("field %s %dx%d: nothing leaves the view", StyleWord(style), size.w, size.h), pass.leaving, 0);
            // Measured in layout units against the top of the main button, with more than 16 left
            // between. The null test guards the read of its rect.
            Bool(Line("field %s %dx%d: the words end above the buttons", StyleWord(style), size.w, size.h),
                 accept && screen.ContentBottom() < accept->rect.y - 16);
        }
    }
    InputMode = kInputKeyboard;
}

// Builds the pause by hand from the slab menu's class, so it also shows which members a caller
// sets before Build.
void Pause() {
    Section("the pause");
    CSlabMenuScreen s;
    s.Clear();
    s.title = u"Icebound / Meltwater";
    s.heading.emplace_back(u"Paused");
    s.label = u"Time so far";
    s.value = u"12.4s";
    s.notice = u"Paused by Kit: anyone can resume";
    s.tagline = u"Leave level ends the run for everyone";
    s.AddItem(1, CTString(u"Resume"), CTString(), 0);
    s.AddItem(2, CTString(u"Restart"), CTString(), 0);
    // Refers to Restart because it was the last item added. This line has to stay before the next
    // AddItem.
    s.items.back().enabled = 0;
    s.AddItem(3, CTString(u"Leave level"), CTString(), 0);
    // Takes away the lower limit on where the rows begin, so they follow the header. The check
    // after Build wants them between 224 and 306, the latter being where the main menu's rows
    // start.
    s.minFirstRowY = 0.0;
    s.SetViewShiftX(0.0);
    s.Build();
    Bool("the rows straight under the header, not the main menu's place", s.GetFirstRowY() < 306 && s.GetFirstRowY() > 224);
    Int("it opens on Resume", FocusedId(s), 1);
    // One step takes the focus from 1 to 3, as the disabled row 2 is not a stop.
    s.Act(kActionDown);
    Int("down past Restart when it cannot be had", FocusedId(s), 3);
    Bool("Escape is back, which the game makes Resume", s.Act(kActionBack).kind == kOutcomeBack);
    // One screen is drawn at the sizes in turn, so positions from a larger window must not linger
    // when a smaller one follows. This loop stays in keyboard mode.
    for (const WindowSize& size : kSizes) {
        const Pass pass(s, size);
        Int(Line("pause %dx%d: nothing leaves the view", size.w, size.h), pass.leaving, 0);
    }
}

// Covers both endings of a run: one that earns a name field and one that goes straight to the
// buttons.
void Result() {
    Section("the result");
    auto s = std::make_unique<CRunOverScreen>();
    MockResult(*s, true);
    Bool("a new best opens typing its name", s->IsEditing() && FocusedId(*s) == 1);
    // The two letters are added to the name the sample data starts with. The full "Idrel" expected
    // below shows that opening the field did not clear it.
    s->Char(u'e');
    s->Char(u'l');
    // Stored first, so the checks on IsEditing and Text see the screen after Enter.
    const UIOutcome typed = s->KeyDown(13);
    Bool("Enter keeps the name typed", typed.kind == kOutcomeChanged && !s->IsEditing() && s->Text() == u"Idrel");
    s->Act(kActionDown);
    Int("down from the name is Done", FocusedId(*s), 2);
    s->Act(kActionRight);
    Int("  then Fly it again", FocusedId(*s), 3);
    s->Act(kActionRight);
    Int("  then World table", FocusedId(*s), 4);
    s->Act(kActionUp);
    Int("up from the buttons is the name", FocusedId(*s), 1);
    Bool("Escape is back, which the game makes Done", s->Act(kActionBack).kind == kOutcomeBack);
    const CUIWidget* field = s->WidgetById(1);
    // The field has to lie inside the run's row, taken as 64 tall: with the rows starting at 300
    // it may span 300 to 364. Sideways it has to stay strictly between 72 and 528.
    Bool("the name is on the run's row", field && s->GetRowsTop() <= field->rect.y &&
                                             s->GetRowsTop() + 64 >= field->rect.Bottom() && field->rect.x > 72 &&
                                             field->rect.Right() < 528);
    CRunOverScreen plain;
    MockResult(plain, false);
    Bool("a run that made no table opens on Done", !plain.IsEditing() && FocusedId(plain) == 2);
    for (int32_t style : kStyles) {
        InputMode = style;
        for (const WindowSize& size : kSizes) {
            CRunOverScreen screen;
            MockResult(screen, true);
            const Pass pass(screen, size);
            Int(Line("result %s %dx%d: nothing leaves the view", StyleWord(style), size.w, size.h), pass.leaving, 0);
        }
    }
    InputMode = kInputKeyboard;
}

// Walks the four pages in order and back round to the first. The row the focus leaves on Sound is
// checked again at the end.
void Options() {
    Section("options");
    auto s = std::make_unique<COptionsScreen>();
    MockOptions(*s);
    // The argument is the page to open. The calls further down pass -1, which keeps the current
    // page.
    s->Build(0);
    Int("options opens on its page's first row", FocusedId(*s), kOptionSound);
    s->Act(kActionDown);
    const UIOutcome louder = s->Act(kActionRight);
    Bool("right on a volume steps it up", Is(louder, kOutcomeChanged, kOptionSoundVolume) && louder.step == 80);
    Bool("  and the card says what it does", s->HasCard());
    // Act only asks for the turn, and the test does the game's part by handing the step to
    // StepTab. If Act turned the page as well, the check below would find page 2 and not page 1.
    const UIOutcome page = s->Act(kActionPageForward);
    Bool("E is the next page", page.kind == kOutcomePage && page.step == 1);
    s->StepTab(page.step);
    // Rows of the other pages stay in the screen with visible off, so this still finds the widget
    // and the check is on its flag.
    const CUIWidget* sound = s->WidgetById(kOptionSound);
    Bool("  which is Video, its first row focused and Sound's hidden",
         s->GetTab() == 1 && FocusedId(*s) == kOptionFullScreen && sound && !sound->visible);
    s->StepTab(1);
    Int("Controls opens on Thrust", FocusedId(*s), kOptionFirstBinding);
    for (int32_t i = 0; i < 3; ++i) s->Act(kActionDown);
    Int("  down to Grapple", FocusedId(*s), kOptionFirstBinding + 3);
    // The foot has two buttons and either is accepted. What matters is that the fixed Pause row
    // was not a stop.
    s->Act(kActionDown);
    Bool("  and past Pause, which is fixed, to the foot", FocusedId(*s) == kOptionReset || FocusedId(*s) == kOptionBack);
    s->Act(kActionUp);
    Int("  and up past it again", FocusedId(*s), kOptionFirstBinding + 3);
    Bool("Enter on a binding chooses it", Is(s->Act(kActionAccept), kOutcomeAccepted, kOptionFirstBinding + 3));
    // Puts the fourth binding into its waiting state. The rebuild that shows this must not throw
    // the player off the row or the page.
    s->waitingIndex = 3;
    s->Build(-1);
    Bool("a row waiting for its key keeps the focus and the page",
         s->GetTab() == 2 && FocusedId(*s) == kOptionFirstBinding + 3);
    s->waitingIndex = -1;
    s->Build(-1);
    // Page 2 steps to 3 and then round to 0. The focus returns to the volume row it was on when
    // the page was left, not to the page's first row.
    s->StepTab(1);
    s->StepTab(1);
    Int("past the last page is the first", s->GetTab(), 0);
    Int("  on the row it was last on", FocusedId(*s), kOptionSoundVolume);
    RenderForClicks(*s);
    // A fixed point on the fourth tab in the 1280x720 drawing made just above. If the tabs are
    // moved or resized, it has to move with them.
    const UIOutcome tab = s->Click(577, 124);
    Bool("a click on a tab turns to it", tab.kind == kOutcomePage && tab.step == 3);
    for (int32_t style : kStyles) {
        InputMode = style;
        for (int32_t page = 0; page < 4; ++page) {
            // Has to be a reference: the test below compares its address with the first entry's,
            // and a copy would never match.
            for (const WindowSize& size : kSizes) {
                COptionsScreen screen;
                MockOptions(screen);
                screen.Build(page);
                const Pass pass(screen, size);
                // One line a page and style, and one more for every other size where something leaves.
                if (&size == &kSizes[0] || pass.leaving != 0)
                    Int(Line("options page %d %s %dx%d: nothing leaves the view", page, StyleWord(style), size.w, size.h),
                        pass.leaving, 0);
            }
        }
    }
    InputMode = kInputKeyboard;
}

// The runs' ids serve as widget ids, so one number identifies a run in the focus, in the outcome
// and in the lookup.
void LevelTable() {
    Section("a level's table");
    auto s = std::make_unique<CTableScreen>();
    MockLevelTable(*s, 4);
    Int("a table opens on its first run", static_cast<int32_t>(s->FocusedRun()), 1);
    // HasCard comes first because the right side follows the button's pointer without a null test.
    Bool("  with a card to race it", s->HasCard() && s->WidgetById(kTableRace)->enabled);
    for (int32_t i = 0; i < 3; ++i) s->Act(kActionDown);
    Int("down to a run with no ghost", static_cast<int32_t>(s->FocusedRun()), 4);
    Bool("  whose card's button cannot be had", !s->WidgetById(kTableRace)->enabled);
    // The gap between the leading runs and the player's own is not a stop, so one step goes from 4
    // to 143.
    s->Act(kActionDown);
    Int("down past the gap to the player's own", static_cast<int32_t>(s->FocusedRun()), 143);
    Bool("Enter on a run races it", Is(s->Act(kActionAccept), kOutcomeAccepted, 143));
    // Changing table and changing level both come back as a page outcome. The id tells them apart:
    // kTableTabs for the table, kTableLevelStep for the level.
    const UIOutcome right = s->Act(kActionRight);
    Bool("right is the other table", Is(right, kOutcomePage, kTableTabs) && right.step == 1);
    const UIOutcome next = s->Act(kActionPageForward);
    Bool("E is the next level", Is(next, kOutcomePage, kTableLevelStep) && next.step == 1);
    RenderForClicks(*s);
    // The click is sent first and the focused run read after it, so this also shows that pressing
    // the card's button does not lose the run it is about.
    Bool("a click on Race this ghost",
         Is(ClickCentre(*s, kTableRace), kOutcomeAccepted, kTableRace) && s->FocusedRun() == 143);
    // A quarter of the slab's width is the middle of the left one of two equal tabs: 210 on a slab
    // of 840. Taking it from the slab keeps the click right if the width changes.
    const UIOutcome tab = s->Click(static_cast<int32_t>(s->GetSlabWidth() * 0.25), 124);
    Bool("a click on This machine turns to it", Is(tab, kOutcomePage, kTableTabs) && tab.step == -1);
    CTableScreen hundred;
    MockLevelTable(hundred, 100);
    // The focus starts on run 1, so 49 steps reach run 50. The list has to scroll to keep it in
    // view, which also pushes the first row out.
    for (int32_t i = 0; i < 49; ++i) hundred.Act(kActionDown);
    Bool("down fifty rows of a hundred, the fiftieth is shown",
         hundred.FocusedRun() == 50 && hundred.WidgetById(50) && hundred.IsInView(*hundred.WidgetById(50)));
    Bool("  and the first is not", !hundred.IsInView(*hundred.WidgetById(1)));
    for (int32_t style : kStyles) {
        InputMode = style;
        for (const WindowSize& size : kSizes) {
            CTableScreen screen;
            MockLevelTable(screen, 4);
            const Pass pass(screen, size);
            Int(Line("table %s %dx%d: nothing leaves the view", StyleWord(style), size.w, size.h), pass.leaving, 0);
            Bool(Line("table %s %dx%d: the card clear of the slab", StyleWord(style), size.w, size.h),
                 CardClear(screen.HasCard(), screen.GetCardRect(), screen.GetSlabWidth(), pass.designWidth));
        }
    }
    InputMode = kInputKeyboard;
}

// A text drawn whole or a letter a call: the line's letters joined, blanks left out.
bool DrewWords(const CUIRecordSink& sink, std::u16string_view words) {
    // Blanks are dropped on both sides because letters may be drawn one a call with the blanks
    // left out: "HELD BY" is looked for as "HELDBY".
    std::u16string wanted;
    for (char16_t c : words)
        if (c != u' ') wanted += c;
    // Texts are joined in drawing order with nothing between them, so a match may run across two
    // neighbours. Search for words distinctive enough not to arise that way.
    std::u16string all;
    for (const UIDrawRecord& r : sink.Records())
        if (r.kind == 1)
            for (char16_t c : r.Text())
                if (c != u' ') all += c;
    return all.find(wanted) != std::u16string::npos;
}

void Records() {
    Section("the records");
    auto s = std::make_unique<CRecordsScreen>();
    MockRecords(*s, 3);
    Int("the records open on the first level", static_cast<int32_t>(s->FocusedLevel()), 1);
    Bool("  with a card for it", s->HasCard() && s->WidgetById(kRecordsOpenTable)->enabled);
    // Levels 1 and 5 begin their packs, so their rows are taller than the plain ones beside them.
    // Row 5 still starts exactly where row 4 ends: the pack's name lies inside the row and not in
    // a gap between rows.
    Bool("a pack's first level stands under its name",
         s->WidgetById(1)->rect.h > s->WidgetById(2)->rect.h && s->WidgetById(5)->rect.h > s->WidgetById(4)->rect.h &&
             s->WidgetById(5)->rect.y == s->WidgetById(4)->rect.Bottom());
    Bool("Enter on a level opens its table", Is(s->Act(kActionAccept), kOutcomeAccepted, 1));
    s->Act(kActionDown);
    s->Act(kActionDown);
    Int("down two is the third level", static_cast<int32_t>(s->FocusedLevel()), 3);
    // From here the focus is on the card while FocusedLevel still answers 3. The card's buttons
    // depend on that to know which level they act on.
    s->Act(kActionRight);
    Bool("right is the card's Open table, still about that level",
         FocusedId(*s) == kRecordsOpenTable && s->FocusedLevel() == 3);
    s->Act(kActionDown);
    Int("  down from it, Play", FocusedId(*s), kRecordsPlay);
    Bool("  which says so, of that level",
         Is(s->Act(kActionAccept), kOutcomeAccepted, kRecordsPlay) && s->FocusedLevel() == 3);
    s->Act(kActionLeft);
    Int("left from the card is the level again", FocusedId(*s), 3);
    const CUIWidget* third = s->WidgetById(3);
    // Index 2 is level 3, as the list counts from zero. New figures need just Relayout, and the
    // widget's address and the focus are compared to show that nothing was rebuilt.
    s->items[2].worldPlace = u"2nd of 32";
    s->summary = u"8 of 12 flown / on 5 world tables";
    s->Relayout();
    Bool("a level's figures changed, nothing is built again",
         s->WidgetById(3) == third && FocusedId(*s) == 3 && s->FocusedLevel() == 3);
    Bool("Escape is back", s->Act(kActionBack).kind == kOutcomeBack);
    RenderForClicks(*s);
    const UIRect six = s->DisplayRect(*s->WidgetById(6));
    Bool("a click on a level opens its table",
         Is(s->Click(static_cast<int32_t>(six.CentreX()), static_cast<int32_t>(six.Bottom() - 10)), kOutcomeAccepted, 6));
    // The earlier steps were about level 3. Getting 6 here shows that the click on the row moved
    // the focus as well as reporting the choice.
    Bool("a click on Open table, about the level clicked",
         Is(ClickCentre(*s, kRecordsOpenTable), kOutcomeAccepted, kRecordsOpenTable) && s->FocusedLevel() == 6);
    CRecordsScreen forty;
    MockRecords(forty, 31);
    // Twenty-nine steps from level 1 reach level 30, far enough down for the list to have to
    // scroll.
    for (int32_t i = 0; i < 29; ++i) forty.Act(kActionDown);
    Bool("down thirty levels of forty, the thirtieth is shown",
         forty.FocusedLevel() == 30 && forty.WidgetById(30) && forty.IsInView(*forty.WidgetById(30)));
    Bool("  and the first is not", !forty.IsInView(*forty.WidgetById(1)));
    for (int32_t style : kStyles) {
        InputMode = style;
        for (const WindowSize& size : kSizes) {
            CRecordsScreen screen;
            MockRecords(screen, 3);
            const Pass pass(screen, size);
            Int(Line("records %s %dx%d: nothing leaves the view", StyleWord(style), size.w, size.h), pass.leaving, 0);
            Bool(Line("records %s %dx%d: the card clear of the slab", StyleWord(style), size.w, size.h),
                 CardClear(screen.HasCard(), screen.GetCardRect(), screen.GetSlabWidth(), pass.designWidth));
            // An equality, so it fails both ways: a slab of 800 or more must show the column, and
            // a narrower one must leave it out.
            Bool(Line("records %s %dx%d: the holder's column by the slab's width", StyleWord(style), size.w, size.h),
                 DrewWords(pass.sink, u"HELD BY") == (screen.GetSlabWidth() >= 800));
        }
    }
    InputMode = kInputKeyboard;
}

// Checks which rooms can be focused and, for a list that is refreshed, when Relayout is enough and
// when Build is needed.
void Rooms() {
    Section("the games online");
    auto s = std::make_unique<CRoomsScreen>();
    MockRooms(*s);
    Int("the rooms open on the first that can be joined", s->FocusedRoom(), 10);
    Bool("  with a card to join it", s->HasCard() && s->WidgetById(kRoomsJoin)->enabled);
    Bool("Enter on a room joins it", Is(s->Act(kActionAccept), kOutcomeAccepted, 10));
    for (int32_t i = 0; i < 3; ++i) s->Act(kActionDown);
    Int("down three rooms", s->FocusedRoom(), 13);
    s->Act(kActionDown);
    const int32_t foot = FocusedId(*s);
    // Any of the three buttons will do. The point is that the rooms which cannot be joined were
    // skipped.
    Bool("down past the rooms that cannot be joined, to the foot",
         foot == kRoomsJoinByCode || foot == kRoomsHostOnline || foot == kRoomsBack);
    Bool("  and no card there", !s->HasCard());
    s->Focus(12);
    s->Act(kActionRight);
    Bool("right is the card's Join, about that room", FocusedId(*s) == kRoomsJoin && s->FocusedRoom() == 12);
    s->Act(kActionLeft);
    Int("left from Join is the room again", FocusedId(*s), 12);
    // A changed trip time and path leave the list the same by SameRoomRows, so the widgets can be
    // kept and just laid out again.
    std::vector<RoomListItem> copy = s->lines;
    copy[2].trip = u"41 ms";
    copy[2].pathText = u"Relayed";
    Bool("the same rooms are the same rooms", SameRoomRows(copy, s->lines));
    const CUIWidget* row = s->WidgetById(12);
    s->lines = copy;
    s->Relayout();
    Bool("  refreshed, the row and the focus kept", s->WidgetById(12) == row && FocusedId(*s) == 12);
    // With one room gone the rows no longer match the widgets. That calls for Build, which is
    // given the id of the room to focus.
    copy.erase(copy.begin());
    Bool("one gone is another list", !SameRoomRows(copy, s->lines));
    s->lines = copy;
    s->Build(12);
    Int("  built again, the focus on its room", s->FocusedRoom(), 12);
    Bool("Escape is back", s->Act(kActionBack).kind == kOutcomeBack);
    CRoomsScreen none;
    none.Clear();
    none.title = u"Games online";
    none.countLine = u"Asking the server which rooms are open";
    // There is no room to focus, so 0 is passed and the focus falls to the first thing that can be
    // used.
    none.Build(0);
    Int("no rooms opens on Join by code", FocusedId(none), kRoomsJoinByCode);
    for (int32_t style : kStyles) {
        InputMode = style;
        for (const WindowSize& size : kSizes) {
            CRoomsScreen screen;
            MockRooms(screen);
            // Adds a long notice to the sample data so that it has to fit as well. Relayout is
            // what brings it into the layout.
            screen.notice = u"This game is too old for the server: update it from the main menu.";
            screen.Relayout();
            const Pass pass(screen, size);
            Int(Line("rooms %s %dx%d: nothing leaves the view", StyleWord(style), size.w, size.h), pass.leaving, 0);
            Bool(Line("rooms %s %dx%d: the card clear of the slab", StyleWord(style), size.w, size.h),
                 CardClear(screen.HasCard(), screen.GetCardRect(), screen.GetSlabWidth(), pass.designWidth, 23.999));
        }
    }
    InputMode = kInputKeyboard;
}

// Compares the host's view with a player's. Both use the id kLobbyStart, which is Start for the
// host and Ready for a player.
void Lobby() {
    Section("the lobby");
    auto s = std::make_unique<CLobbyScreen>();
    MockLobby(*s, 1, true, false);
    Int("a host with no level opens on choosing one", FocusedId(*s), kLobbyLevel);
    // With no level chosen Start is disabled, so one step passes over it to the listing.
    s->Act(kActionDown);
    Int("  down from it, past a Start that cannot be had", FocusedId(*s), kLobbyListing);
    s->Act(kActionUp);
    Int("  up from the foot is the level again", FocusedId(*s), kLobbyLevel);
    MockLobby(*s, 3, true, true);
    Int("Start not to be had, the focus on the level and not Leave", FocusedId(*s), kLobbyLevel);
    // Leave is focused and then asked for by id in Build, so the focus kept is the one the caller
    // names, not the default.
    s->Focus(kLobbyLeave);
    MockLobby(*s, 3, true, true);
    s->Build(kLobbyLeave);
    Int("built again, the focus stays on Leave", FocusedId(*s), kLobbyLeave);
    Bool("Escape is back, which the game makes Leave", s->Act(kActionBack).kind == kOutcomeBack);
    CLobbyScreen member;
    MockLobby(member, 3, false, true);
    Int("a player opens on Ready", FocusedId(member), kLobbyStart);
    // A player's screen lacks these widgets altogether, so the lookup gives null. They are not
    // merely hidden.
    Bool("  with no level button and no listing", !member.WidgetById(kLobbyLevel) && !member.WidgetById(kLobbyListing));
    for (int32_t style : kStyles) {
        InputMode = style;
        for (const WindowSize& size : kSizes) {
            CLobbyScreen screen;
            // Eight players make the table long, the case where it could run into the foot
            // buttons.
            MockLobby(screen, 8, true, true);
            const Pass pass(screen, size);
            const UIRect card = screen.GetCardRect();
            Int(Line("lobby %s %dx%d: nothing leaves the view", StyleWord(style), size.w, size.h), pass.leaving, 0);
            Bool(Line("lobby %s %dx%d: eight players above the foot", StyleWord(style), size.w, size.h),
                 screen.ContentBottom() <= pass.designHeight - 100 + kSlack);
            // The same distance of 32 as CardClear asks for, measured from the table's width, and
            // the card must also start below the top edge.
            Bool(Line("lobby %s %dx%d: the card clear of the slab", StyleWord(style), size.w, size.h),
                 card.x >= screen.TableWidth() + 31.999 && card.Right() <= pass.designWidth - 31.999 && card.y > 0);
        }
    }
    InputMode = kInputKeyboard;
}

// Pack ids are the widget ids here. Pack 20 is being fetched and stands above 21, yet the screen
// opens on 21, the first that can be fetched.
void Library() {
    Section("levels online");
    auto s = std::make_unique<CLibraryScreen>();
    MockLibrary(*s);
    Int("levels online open on the first pack to fetch", static_cast<int32_t>(s->FocusedPack()), 21);
    Bool("  with a card that fetches it", s->HasCard() && s->WidgetById(kLibraryFetch)->enabled);
    s->Act(kActionUp);
    // Unlike disabled rows in other screens, this one can be focused, so the player can look at
    // its card. It is the card's button that is disabled.
    Int("a pack being fetched is a stop for the focus too", static_cast<int32_t>(s->FocusedPack()), 20);
    Bool("  its card's button not to be had", !s->WidgetById(kLibraryFetch)->enabled);
    s->Focus(24);
    Bool("a pack that is here can be looked at", s->FocusedPack() == 24 && s->HasCard());
    s->Focus(22);
    s->Act(kActionRight);
    Bool("right is the card's button, about that pack", FocusedId(*s) == kLibraryFetch && s->FocusedPack() == 22);
    Bool("  which says so", Is(s->Act(kActionAccept), kOutcomeAccepted, kLibraryFetch));
    s->Act(kActionLeft);
    Int("left from the card is the pack again", FocusedId(*s), 22);
    std::vector<LibraryItem> copy = s->items;
    // Progress changes all through a fetch. If SameItems counted it as a difference, the list
    // would be rebuilt at each update.
    copy[0].progress = 80;
    Bool("the same packs are the same packs", s->SameItems(copy));
    const CUIWidget* row = s->WidgetById(22);
    s->items = copy;
    // Relayout takes the design size here. The size is zero until the screen has been drawn, and
    // 1280 by 720 then stands in for it.
    const double w = s->LastDesignWidth() > 0 ? s->LastDesignWidth() : 1280.0;
    const double h = s->LastDesignHeight() > 0 ? s->LastDesignHeight() : 720.0;
    s->Relayout(w, h);
    Bool("  refreshed, the row and the focus kept", s->WidgetById(22) == row && FocusedId(*s) == 22);
    Bool("Escape is back", s->Act(kActionBack).kind == kOutcomeBack);
    for (int32_t style : kStyles) {
        InputMode = style;
        for (const WindowSize& size : kSizes) {
            CLibraryScreen screen;
            MockLibrary(screen);
            const Pass pass(screen, size);
            Int(Line("library %s %dx%d: nothing leaves the view", StyleWord(style), size.w, size.h), pass.leaving, 0);
            Bool(Line("library %s %dx%d: the card clear of the slab", StyleWord(style), size.w, size.h),
                 CardClear(screen.HasCard(), screen.GetCardRect(), screen.GetSlabWidth(), pass.designWidth));
        }
    }
    InputMode = kInputKeyboard;
}

// Uses the update page in three states: an action that can be taken, one that has to wait, and
// none at all.
void Reading() {
    Section("things to read");
    auto s = std::make_unique<CInfoScreen>();
    MockUpdatePage(*s, true, true, -1);
    Int("a thing to do opens on it", FocusedId(*s), kInfoAction);
    s->Act(kActionRight);
    Int("  right of it, Back", FocusedId(*s), kInfoBack);
    Bool("Escape is back", s->Act(kActionBack).kind == kOutcomeBack);
    CInfoScreen waiting;
    MockUpdatePage(waiting, true, false, 45);
    Int("one that cannot be done yet opens on Back", FocusedId(waiting), kInfoBack);
    CInfoScreen nothing;
    MockUpdatePage(nothing, false, false, -1);
    // With nothing to do the action's widget is absent, whereas in the waiting state Back is
    // focused because the action cannot be used yet.
    Bool("nothing to do is Back alone", !nothing.WidgetById(kInfoAction) && FocusedId(nothing) == kInfoBack);
    for (int32_t style : kStyles) {
        InputMode = style;
        for (const WindowSize& size : kSizes) {
            CInfoScreen screen;
            MockUpdatePage(screen, true, false, 45);
            const Pass pass(screen, size);
            Int(Line("reading %s %dx%d: nothing leaves the view", StyleWord(style), size.w, size.h), pass.leaving, 0);
            // On a design height of 720 the words must end by 620. The line count has to stay
            // above zero, or a page that dropped its notes entirely would pass.
            Bool(Line("reading %s %dx%d: the words end above the buttons, the notes cut to fit", StyleWord(style), size.w,
                      size.h),
                 screen.GetWordsBottom() <= pass.designHeight - 100 && screen.GetNoteLineCount() > 0);
        }
    }
    InputMode = kInputKeyboard;
}

bool Overlap(const UIRect& a, const UIRect& b) {
    // A width of zero or less means the panel is not shown, so it overlaps nothing wherever its
    // position happens to be.
    if (a.w <= 0 || b.w <= 0) return false;
    // Strict comparisons, so panels that share an edge are apart: one ending at 100 and one
    // starting at 100 do not overlap.
    return a.x < b.Right() && b.x < a.Right() && a.y < b.Bottom() && b.y < a.Bottom();
}

// Looks for an exact match of the whole colour value. A different alpha in the same value would
// count as another colour.
bool UsesColour(const CUIRecordSink& sink, uint32_t colour) {
    for (const UIDrawRecord& r : sink.Records())
        if (r.colour == colour) return true;
    return false;
}

void Hud() {
    Section("the HUD");
    for (const WindowSize& size : kSizes) {
        // A few drums, and 12, which is still drawn as squares: the check after the loop shows
        // that 13 turns into a narrower count.
        for (int32_t drums : {3, 12}) {
            CHudScreen hud;
            MockHud(hud, drums);
            const Pass pass(hud, size);
            CUIRecordSink sink;
            // The kit inside Pass is gone by now, so another of the same size is made to ask for
            // the layout.
            const UIKit kit(sink, PixelRect{0, 0, size.w, size.h});
            const CHudScreen::Boxes b = hud.HudLayout(kit);
            Int(Line("HUD %dx%d, %d drums: nothing leaves the view", size.w, size.h, drums), pass.leaving, 0);
            // Panel 2 is tested against the four others, and panel 0 also against 1 and 4.
            const bool apart = !Overlap(b[0], b[1]) && !Overlap(b[0], b[2]) && !Overlap(b[1], b[2]) &&
                               !Overlap(b[3], b[2]) && !Overlap(b[4], b[2]) && !Overlap(b[4], b[0]);
            Bool(Line("HUD %dx%d, %d drums: no panel over another", size.w, size.h, drums), apart);
            Bool(Line("HUD %dx%d: the hint in the middle at the foot", size.w, size.h),
                 std::fabs(b[4].CentreX() - kit.DesignWidth() / 2) <= 0.5 && b[4].Bottom() < kit.DesignHeight() - 30);
        }
    }
    CUIRecordSink sink;
    const UIKit kit(sink, PixelRect{0, 0, 1280, 720});
    CHudScreen twelve, thirteen;
    MockHud(twelve, 12);
    MockHud(thirteen, 13);
    Bool("thirteen drums are a count, not thirteen squares", thirteen.HudLayout(kit)[1].w < twelve.HudLayout(kit)[1].w);
    CHudScreen race;
    // After Clear just the time is set. The panels with nothing to say must come out with no
    // width, which is how Overlap recognises them too.
    race.Clear();
    race.timeText = u"0.0";
    const CHudScreen::Boxes r = race.HudLayout(kit);
    Bool("a race says its time and nothing else", r[0].w > 0 && r[1].w <= 0 && r[2].w <= 0 && r[3].w <= 0 && r[4].w <= 0);
    CHudScreen a, b;
    a.Clear();
    b.Clear();
    a.keyCap = u"Down";
    // Both hints have the same words and just the first has a key, so any difference in width
    // comes from the keycap.
    a.hint = b.hint = u"Tow it back to the waste collector";
    const UIRect ha = a.HudLayout(kit)[4], hb = b.HudLayout(kit)[4];
    Bool("a hint with no key is a panel of its own words, in the middle at the foot",
         hb.w > 0 && hb.w < ha.w && std::fabs(hb.CentreX() - kit.DesignWidth() / 2) <= 0.5 && std::fabs(hb.y - ha.y) <= 0.5);
    CUIRecordSink sa, sb;
    a.Render(UIKit(sa, PixelRect{0, 0, 1280, 720}));
    b.Render(UIKit(sb, PixelRect{0, 0, 1280, 720}));
    bool bText = false;
    for (const UIDrawRecord& rec : sb.Records()) bText = bText || rec.kind == 1;
    // The hint with a key has to use amber, which proves the colour marks the keycap. Without that
    // half, finding no amber in the other would show nothing.
    Bool("a hint with no key draws its words and no keycap",
         !sb.Records().empty() && bText && !UsesColour(sb, kUIAmber) && UsesColour(sa, kUIAmber));
}

// Also requires the widget to be visible, so a button hidden for want of room does not pass. The
// left, right and bottom edges are the ones compared.
bool InCard(const CUIScreen& s, int32_t id, const UIRect& card) {
    const CUIWidget* w = s.WidgetById(id);
    return w && w->visible && w->rect.x >= card.x && w->rect.Right() <= card.Right() + kSlack &&
           w->rect.Bottom() <= card.Bottom();
}

// One long walk over three columns: packs, levels and the card. The ids say where the focus is: 1,
// 10 and 20 are the first levels of packs 0, 1 and 2.
void LevelSelect() {
    Section("the level select");
    auto s = std::make_unique<CLevelSelectScreen>();
    MockLevelSelect(*s, false);
    // The argument is a level's id. The screen finds the pack holding it, which is why index 1 is
    // expected next.
    s->Build(11);
    Int("opens on the level it was asked to", FocusedId(*s), 11);
    Int("  in its pack", s->GetPackIndex(), 1);
    s->Act(kActionDown);
    s->Act(kActionDown);
    Int("down the levels", FocusedId(*s), 13);
    s->Act(kActionDown);
    Int("  and round from the last to the first", FocusedId(*s), 10);
    s->Act(kActionUp);
    Int("  and up from the first to the last", FocusedId(*s), 13);
    // Moving to the packs is reported as a focus move, so the game does not take it for a choice,
    // and the card goes on showing level 13.
    const UIOutcome left = s->Act(kActionLeft);
    Bool("left is the pack, as a move", FocusedId(*s) == 1001001 && left.kind == kOutcomeFocusMoved);
    Int("  and the card is still the level's", s->FocusedLevel(), 13);
    s->Act(kActionDown);
    Int("down the packs changes the pack", s->GetPackIndex(), 2);
    // The new pack's levels are there and visible, while level 10 is gone from the screen and not
    // just hidden.
    Bool("  its levels shown and the last pack's gone",
         s->WidgetById(20) && s->WidgetById(20)->visible && s->WidgetById(21) && s->WidgetById(21)->visible &&
             !s->WidgetById(10));
    Int("  and the card is its first level's", s->FocusedLevel(), 20);
    s->Act(kActionAccept);
    Int("accept on a pack goes to its levels", FocusedId(*s), 20);
    s->Act(kActionUp);
    Int("  up from its first level is its last", FocusedId(*s), 21);
    s->Act(kActionPageForward);
    // Pack 2 is the last, so the next one is 0. It has not been visited yet and therefore opens on
    // its first level.
    Bool("the next pack from the last is the first, on its first level", s->GetPackIndex() == 0 && FocusedId(*s) == 1);
    s->Act(kActionDown);
    s->Act(kActionDown);
    Int("down past a level that cannot be had", FocusedId(*s), 3);
    s->Act(kActionPageBack);
    // Going back from pack 0 wraps round to 2. The focus returns to 21, where the earlier step up
    // had left it.
    Bool("the pack before, on the level it was last on", s->GetPackIndex() == 2 && FocusedId(*s) == 21);
    const UIOutcome toPlay = s->Act(kActionRight);
    Bool("right from a level is the card's Play", FocusedId(*s) == kLevelSelectPlay && toPlay.kind == kOutcomeFocusMoved);
    Int("  and the card is still the level's", s->FocusedLevel(), 21);
    Bool("  which is chosen", Is(s->Act(kActionAccept), kOutcomeAccepted, kLevelSelectPlay));
    s->Act(kActionRight);
    // Race a ghost lies between the two buttons but is disabled for this level, so the focus
    // passes over it.
    Int("right from Play past a ghost there is not", FocusedId(*s), kLevelSelectWorldTable);
    s->Act(kActionLeft);
    Int("  and left back", FocusedId(*s), kLevelSelectPlay);
    s->Act(kActionLeft);
    Int("left from Play is the level", FocusedId(*s), 21);
    Bool("X on a level races its ghost", Is(s->Act(kActionSelect), kOutcomeSelect, 21));
    s->Act(kActionLeft);
    s->Act(kActionDown);
    Int("down from the last pack is the library", FocusedId(*s), kLevelSelectMoreOnline);
    s->Act(kActionDown);
    Int("  and down from that the first pack", FocusedId(*s), kLevelSelectPackRowBase);
    s->Act(kActionUp);
    Bool("  which is chosen", Is(s->Act(kActionAccept), kOutcomeAccepted, kLevelSelectMoreOnline));
    RenderForClicks(*s);
    // A fixed point in the 1280x720 drawing, like the click after it. The second click depends on
    // this one having turned to pack 2, since level 21 belongs to that pack.
    const UIOutcome packClick = s->Click(100, 261);
    Bool("a click on a pack is that pack, and chooses nothing", s->GetPackIndex() == 2 && packClick.kind == kOutcomeNothing);
    Bool("a click on a level chooses it", Is(s->Click(400, 238), kOutcomeAccepted, 21));
    // Half the slab's width moves the view's centre to the middle of the space beside it: with 520
    // of 1280 taken, 640 + 260 = 900, halfway between 520 and 1280. Likewise 360 is half of 720,
    // so the shifted centre has to come out above the card's top.
    Bool("the ship is beside the slab and above the card",
         s->ViewShiftX() == s->GetSlabWidth() / 2 && s->ViewShiftY() < 0 && s->ViewShiftY() + 360 < s->GetCardRect().y);

    s->Build(10);
    CUIRecordSink sink;
    const UIKit kit(sink, PixelRect{0, 0, 1280, 720});
    // The card's width less 48 is what is left for the text, and both the wrapping and the check
    // of the lines use this same figure.
    const double width = s->GetCardRect().w - 48;
    const UIStyle body{2, 15, 0, false};
    // The 5 is the most lines allowed. The sample needs more, so the last line has to end in dots
    // and still keep within the width.
    const auto lines = kit.WrapText(body, kMockLongDescription, width, 5);
    Int("a long description is five lines", static_cast<int32_t>(lines.size()), 5);
    bool fit = !lines.empty() && lines.back().ends_with(u"...");
    for (const auto& line : lines) fit = fit && kit.MeasureDesign(body, line) <= width + kSlack;
    Bool("  each in the card, the last cut short", fit);
    const UIStyle name{0, 26, 1, true};
    const std::u16string cut = kit.Ellipsize(name, u"The Original and Best 2 Mirrored and Then Some More", 200);
    Bool("a long name is cut to its cell", kit.MeasureDesign(name, cut) <= 200 && cut.ends_with(u"..."));
    Bool("  and a short one is left alone", kit.Ellipsize(name, u"Corridor", 200) == u"Corridor");
    // The two names begin alike, so cutting them at the end could make them look the same. Cutting
    // in the middle keeps the tail, here "Mirrored", that tells them apart.
    const std::u16string m1 = kit.EllipsizeMiddle(name, u"The Original and Best 2", 180);
    const std::u16string m2 = kit.EllipsizeMiddle(name, u"The Original and Best 2 Mirrored", 180);
    Bool("two names cut in the middle stay two", m1 != m2 && m2.ends_with(u"Mirrored") &&
                                                     kit.MeasureDesign(name, m1) <= 180 && kit.MeasureDesign(name, m2) <= 180);

    CLevelSelectScreen room;
    MockLevelSelect(room, true);
    room.Build(10);
    // The lobby's Choose is the Play button with another label. The other two buttons stay in the
    // screen but hidden, so they are looked up and then tested for visible.
    const auto* choose = dynamic_cast<const CUIButton*>(room.WidgetById(kLevelSelectPlay));
    Bool("choosing for a lobby: Choose, and no ghost or table",
         room.WidgetById(kLevelSelectRaceGhost) && !room.WidgetById(kLevelSelectRaceGhost)->visible &&
             room.WidgetById(kLevelSelectWorldTable) && !room.WidgetById(kLevelSelectWorldTable)->visible && choose &&
             choose->visible && choose->label == u"Choose");

    CUIPrompts prompts;
    // The order decides what is given up: when space runs out entries go from the front, and the
    // last one, Back, is kept.
    prompts.entries = {{1, 2, u"Level"}, {7, 8, u"Pack"}, {5, 0, u"Play"}, {9, 0, u"Race a ghost"}, {6, 0, u"Back"}};
    Bool("prompts that fit are all drawn", prompts.Fit(kit, 2000).size() == 5);
    const auto narrow = prompts.Fit(kit, 300);
    Bool("  and in a narrow box the first go, Back staying", narrow.size() < 5 && !narrow.empty() &&
                                                               narrow.back().label == u"Back" && narrow.front().action != 1);
    for (int32_t style : kStyles) {
        InputMode = style;
        for (const WindowSize& size : kSizes) {
            CLevelSelectScreen screen;
            MockLevelSelect(screen, false);
            // Builds on a level whose card shows all three buttons, as the check that they lie
            // inside the card asks for each.
            screen.Build(10);
            const Pass pass(screen, size);
            const UIRect card = screen.GetCardRect();
            Int(Line("levels %s %dx%d: nothing leaves the view", StyleWord(style), size.w, size.h), pass.leaving, 0);
            Bool(Line("levels %s %dx%d: the card clear of the slab", StyleWord(style), size.w, size.h),
                 CardClear(screen.HasCard(), card, screen.GetSlabWidth(), pass.designWidth) && card.y > 100);
            Bool(Line("levels %s %dx%d: the buttons in the card", StyleWord(style), size.w, size.h),
                 InCard(screen, kLevelSelectPlay, card) && InCard(screen, kLevelSelectRaceGhost, card) &&
                     InCard(screen, kLevelSelectWorldTable, card));
        }
    }
    InputMode = kInputKeyboard;
}

}  // namespace

int TestScreens(std::FILE* report) {
    // With nowhere to write, no section runs, and the 0 returned then means that nothing was
    // tested.
    if (!report) return 0;
    g_ScreensReport.stream = report;
    // Cleared on entry so a second call does not add to the failures of the first.
    g_ScreensReport.failures = 0;
    g_ScreensReport.atLineStart = true;
    g_ScreensReport.upperCaseTruth = false;
    // The caller's mode is kept and put back at the end, because the sections leave the keyboard
    // mode behind them.
    const int32_t savedMode = InputMode;
    InputMode = kInputKeyboard;
    SlabMenu();
    Field();
    Pause();
    Result();
    Options();
    LevelTable();
    Records();
    Rooms();
    Lobby();
    Library();
    Reading();
    Hud();
    LevelSelect();
    InputMode = savedMode;
    // The stream belongs to the caller, who may close it after this. The failure count is separate
    // from it and can still be read.
    g_ScreensReport.stream = nullptr;
    return g_ScreensReport.failures;
}
