/*
 * Turns a filled-in run result into widgets and paints the panel around them. Build reads the
 * public fields to create the name field, buttons and prompt strip, then lays them out, sets the
 * focus and fills the strip, in that order. Paint reads the texts and table lines afresh, while
 * the name field stays where Layout last put it. Both walk the table with the same line heights
 * and the same cap, so a change to the lines needs a new layout.
 */
#include "screens/RunOverScreen.h"

#include <algorithm>

#include "platform/Text.h"
#include "screens/ScreenLook.h"
#include "ui/UIWidgets.h"

CRunOverScreen RunOverScreen;

namespace {

constexpr double kRight = 588.0;
constexpr double kFirstLine = 196.0;
constexpr int32_t kLinesShown = 5;
constexpr UIStyle kStyleHeadline{1, 56, 1.5, true};
constexpr UIStyle kStyleBigTime{5, 58, 0, false};
constexpr UIStyle kStyleName{0, 24, 1.0, true};
// Wide enough for the longest name a run is kept under, set as small as a field sets it.
constexpr double kNameFieldWidth = 300.0;

// The run's own line is taller so that the 44-unit name field fits with 10 units above and below
// it.
double LineHeight(const LabelValue& line) { return line.highlight ? 64.0 : 54.0; }

}  // namespace

CRunOverScreen::CRunOverScreen() {
    backdropTint_ = 0x50000000;
    viewShiftX_ = kSidePanelWidth * 0.5;
}

void CRunOverScreen::Clear() {
    title.clear();
    headline.clear();
    detail.clear();
    timeText.clear();
    tableHeading.clear();
    nameText.clear();
    teamNote.clear();
    worldNote.clear();
    notice.clear();
    lines.clear();
    nameFieldShown = false;
    nameEditing = true;
    offerFlyAgain = false;
    offerWorldTable = false;
    prompts.clear();
    editingPrompts.clear();
}

void CRunOverScreen::Build() {
    ClearWidgets();
    if (nameFieldShown) {
        // The field starts from nameText on each Build. Text typed since then lives in the widget,
        // so copy Text() into nameText before a rebuild that should keep it.
        auto field = std::make_unique<CUIField>(kResultNameField, nameText, nameLimit);
        field->editing = nameEditing;
        AddWidget(std::move(field));
    }
    AddWidget(std::make_unique<CUIButton>(kResultDone, u"Done", true));
    if (offerFlyAgain) AddWidget(std::make_unique<CUIButton>(kResultFlyAgain, u"Fly it again"));
    if (offerWorldTable) AddWidget(std::make_unique<CUIButton>(kResultWorldTable, u"World table"));
    AddWidget(MakePromptStrip({}));
    Relayout(layoutWidth_, layoutHeight_);
    // Done takes the focus when there is no field, when the field is not being edited, or when the
    // field refuses it.
    if (!(nameFieldShown && nameEditing && Focus(kResultNameField))) Focus(kResultDone);
    SyncPrompts();
}

std::u16string CRunOverScreen::Text() const {
    if (const auto* field = dynamic_cast<const CUIField*>(WidgetById(kResultNameField))) return field->text;
    return nameText;
}

// Reads the editing state once, at the call, so it has to run again after editing starts or ends.
void CRunOverScreen::SyncPrompts() {
    const CUIWidget* field = WidgetById(kResultNameField);
    const bool typing = field && field->IsEditing();
    ShowPromptEntries(typing ? editingPrompts : prompts);
}

void CRunOverScreen::Layout(double width, double height) {
    layoutWidth_ = width;
    layoutHeight_ = height;
    linesTop_ = kFirstLine;
    double y = kFirstLine;
    double runTop = kFirstLine;
    for (size_t i = 0; i < lines.size() && i < kLinesShown; ++i) {
        // Remembers the top of the run's line for the field: with the run third, after two 54-unit
        // lines, runTop is 196 + 108 = 304 and the field goes to 314.
        if (lines[i].highlight) runTop = y;
        y += LineHeight(lines[i]);
    }
    int32_t buttons = 0;
    for (int32_t i = 0; i < WidgetCount(); ++i) {
        const int32_t id = WidgetAt(i)->id;
        buttons += id >= kResultDone && id <= kResultWorldTable ? 1 : 0;
    }
    // The buttons share 556 units with gaps of 12: one gets 556, two get 272 each, three about
    // 177.
    const double b = buttons > 0 ? (kSidePanelInner - 12.0 * (buttons - 1)) / buttons : kSidePanelInner;
    int32_t n = 0;
    for (int32_t i = 0; i < WidgetCount(); ++i) {
        CUIWidget& w = *WidgetAt(i);
        if (w.id == kResultNameField) w.rect = UIRect{102, runTop + 10, kNameFieldWidth, 44};
        else if (w.id >= kResultDone && w.id <= kResultWorldTable) w.rect = UIRect{32 + n++ * (b + 12), height - 80, b, 52};
        else if (w.id == -1) w.rect = UIRect{640, height - 50, width - 672, 26};
    }
}

void CRunOverScreen::Paint(const UIKit& kit) {
    const double H = kit.DesignHeight();
    PaintListPanel(kit, kSidePanelWidth);
    const double timeW = timeText.empty() ? 0.0 : kit.MeasureDesign(kStyleBigTime, timeText);
    // The headline and detail give way to the time at the right, with 20 units between; without a
    // time they have the full 556.
    const double room = kSidePanelInner - (timeW > 0 ? timeW + 20 : 0.0);
    kit.Text(KitStyleLabel, 32, 38, kit.Ellipsize(KitStyleLabel, title, kSidePanelInner), kUIMutedText);
    const UIStyle headStyle = kit.ShrinkToFit(kStyleHeadline, headline, room, 0.7);
    kit.Text(headStyle, 32, 56, kit.Ellipsize(headStyle, headline, room), kUINearWhite);
    kit.Text(KitStyleBody, 32, 125, kit.Ellipsize(KitStyleBody, detail, room), kUISoftText);
    if (!timeText.empty()) kit.TextMid(kStyleBigTime, kRight, 96, timeText, kUIAmber, 2);

    if (!lines.empty()) {
        kit.FillRect(0, 160, kSidePanelWidth, 1, kUILine);
        kit.FillRect(0, 195, kSidePanelWidth, 1, kUILine);
        kit.TextMid(KitStyleLabel, 32, 178, u"Place", kUIMutedText, 0);
        kit.TextMid(KitStyleLabel, 102, 178, tableHeading, kUIMutedText, 0);
        kit.TextMid(KitStyleLabel, kRight, 178, u"Time", kUIMutedText, 2);
    }
    double y = linesTop_;
    for (size_t i = 0; i < lines.size() && i < kLinesShown; ++i) {
        const LabelValue& line = lines[i];
        const double height = LineHeight(line);
        if (line.highlight) kit.FillRect(0, y, kSidePanelWidth, height, kUIBandMine);
        const double c = y + height * 0.5;
        kit.FillRect(0, y + height - 1, kSidePanelWidth, 1, kUILineDark);
        const uint32_t colour = line.highlight ? kUIAmber : kUILightText;
        kit.TextMid(kStylePlace, 32, c, plat::Utf8ToUtf16(std::to_string(line.id)), colour, 0);
        const double valueW = kit.TextMid(kStyleRowTime, kRight, c, line.value, colour, 2);
        if (!line.highlight || !nameFieldShown) {
            // The name starts at 102 and ends at least 16 short of the time: a time 90 wide leaves
            // 588 - 90 - 118 = 380, so the name stops by 482 and the time starts at 498.
            kit.TextMid(kStyleName, 102, c, kit.Ellipsize(kStyleName, line.label, kRight - valueW - 118),
                        line.highlight ? kUINearWhite : kUILightText, 0);
        } else {
            double x = 102 + kNameFieldWidth + 12;
            if (!teamNote.empty()) x += kit.TextMid(kStyleName, x, c, teamNote, kUILightText, 0) + 12;
            kit.TextMid(KitStyleLabel, x, c, u"New", kUIAmber, 0);
        }
        y += height;
    }
    // A full table with the run in it ends at 196 + 4 * 54 + 64 = 476, which puts the world note
    // at 503 and the notice at 531.
    double noteY = y + 27;
    if (!worldNote.empty()) {
        PaintNoteLine(kit, 32, noteY, worldNote, 534);
        noteY += 28;
    }
    if (!notice.empty()) {
        // Read whole: the cause is what the player can act on.
        kit.FillRect(32, noteY - 5, 10, 10, kUIRefusal);
        const std::vector<std::u16string> wrapped = kit.WrapText(KitStyleBody, notice, 534, 3);
        for (size_t i = 0; i < wrapped.size(); ++i)
            kit.TextMid(KitStyleBody, 54, noteY + 22.0 * static_cast<double>(i), wrapped[i], kUISoftText, 0);
    }
    kit.FillRect(0, H - 100, kSidePanelWidth, 1, kUILine);
}

bool CRunOverScreen::OnAction(int32_t action, UIOutcome& out) {
    const CUIWidget* focused = FocusedWidget();
    // Handles one case, down from the name field while it is not being edited; everything else
    // returns false with out untouched.
    if (action != kActionDown || !focused || focused->id != kResultNameField || focused->IsEditing()) return false;
    if (!Focus(kResultDone)) return false;
    out.kind = kOutcomeFocusMoved;
    out.id = kResultDone;
    return true;
}
