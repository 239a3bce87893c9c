/*
 * Shows a side panel for typing one line of text, with wrapped notes around the field and two
 * buttons at the bottom. A caller fills the public fields and calls Build, which makes the widgets
 * from them; later changes to the error, hint, status or accept button go through Refresh, which
 * keeps the widgets. Both lay the panel out again, and Layout stores the wrapped lines and heights
 * that Paint and ContentBottom read. Typed characters live in the field widget, so Text asks that
 * widget first.
 */
#include "screens/FieldScreen.h"

#include <memory>

#include "screens/ScreenLook.h"
#include "ui/UIWidgets.h"

CFieldScreen JoinScreen;
CFieldScreen OnlineNameScreen;

namespace {

constexpr UIStyle kTitleStyle{1, 40, 1.5, true};
constexpr UIStyle kDescriptionStyle{2, 16, 0, false};
constexpr UIStyle kSmallStyle{2, 15, 0, false};
constexpr uint32_t kStatusColour = 0xFF8FE39A;

// Judges one UTF-16 unit at a time, so both halves of a surrogate pair pass, while tab (9) and
// line feed (10) do not.
bool PlainCharacter(char16_t c) { return c >= 32 && c != 127; }

}  // namespace

CFieldScreen::CFieldScreen() { Clear(); }

// Resets the inputs only: widgets and lines already wrapped stay until the next Build replaces
// them.
void CFieldScreen::Clear() {
    title.clear();
    description.clear();
    status.clear();
    label.clear();
    text.clear();
    limit = 16;
    filter = nullptr;
    fieldStyle = UIStyle{0, 30.0, 1.5, false};
    editAtOnce = false;
    error.clear();
    hint.clear();
    acceptLabel.clear();
    acceptEnabled = true;
    prompts.clear();
    editingPrompts.clear();
    layoutWidth_ = 1280.0;
    layoutHeight_ = 720.0;
    backdropTint_ = 0x50000000;
    // The centre of the space beside the panel lies half a panel's width from the centre of the
    // screen.
    viewShiftX_ = kSidePanelWidth * 0.5;
}

// The new field starts from text, not from what an earlier field held. To keep typed characters
// over a rebuild, put them into text first.
void CFieldScreen::Build(int32_t focusId) {
    ClearWidgets();
    auto field = std::make_unique<CUIField>(kFieldWidget, text, limit);
    field->filter = filter ? filter : PlainCharacter;
    field->style = fieldStyle;
    field->refused = !error.empty();
    AddWidget(std::move(field));
    auto accept = std::make_unique<CUIButton>(kFieldAccept, acceptLabel, true);
    accept->enabled = acceptEnabled;
    AddWidget(std::move(accept));
    AddWidget(std::make_unique<CUIButton>(kFieldBack, u"Back"));
    // Empty for now: UpdatePrompts fills it at the end, once it is settled whether the field is
    // being edited.
    AddWidget(MakePromptStrip({}));
    Relayout(layoutWidth_, layoutHeight_);
    auto* typed = static_cast<CUIField*>(WidgetById(kFieldWidget));
    // editAtOnce wins over focusId. Otherwise the focus is offered to focusId (0 means no wish),
    // then to the accept button, then to the field, stopping at the first that takes it.
    if (editAtOnce && Focus(kFieldWidget)) {
        typed->editing = true;
    } else if (!(focusId != 0 && Focus(focusId)) && !Focus(kFieldAccept)) {
        Focus(kFieldWidget);
    }
    if (FocusIndex() >= 0) ScrollIntoView(FocusIndex());
    UpdatePrompts();
}

// Keeps the focus and the typed text, as no widget is made anew. A changed limit, filter, style or
// text is not taken over here; that needs Build.
void CFieldScreen::Refresh() {
    if (auto* field = dynamic_cast<CUIField*>(WidgetById(kFieldWidget))) field->refused = !error.empty();
    if (auto* accept = dynamic_cast<CUIButton*>(WidgetById(kFieldAccept))) {
        accept->label = acceptLabel;
        accept->enabled = acceptEnabled;
    }
    Relayout(layoutWidth_, layoutHeight_);
    if (FocusIndex() >= 0) ScrollIntoView(FocusIndex());
    UpdatePrompts();
}

std::u16string CFieldScreen::Text() const {
    const CUIWidget* widget = WidgetById(kFieldWidget);
    if (const auto* field = dynamic_cast<const CUIField*>(widget); field && field->IsFocusable()) return field->text;
    return text;
}

// Writes both copies, so that Text and a later Build agree.
void CFieldScreen::SetText(const std::u16string& newText) {
    text = newText;
    if (auto* field = dynamic_cast<CUIField*>(WidgetById(kFieldWidget))) field->text = newText;
}

// Must add up the same steps as Paint: with errorY_ at 290, one error line and two hint lines it
// gives 290 + 66 + 6 = 362.
double CFieldScreen::ContentBottom() const {
    const double lines = static_cast<double>(errorLines_.size() + hintLines_.size());
    return errorY_ + 22.0 * lines + (errorLines_.empty() ? 0.0 : 6.0);
}

void CFieldScreen::UpdatePrompts() {
    const bool typing = IsEditing();
    ShowPromptEntries(typing ? editingPrompts : prompts);
}

void CFieldScreen::Layout(double width, double height) {
    layoutWidth_ = width;
    layoutHeight_ = height;
    const MeasuringKit measure(MeasureView());
    descriptionLines_ = measure->WrapText(kDescriptionStyle, description, kSidePanelInner, 4);
    errorLines_ =
        error.empty() ? std::vector<std::u16string>() : measure->WrapText(kSmallStyle, error, kSidePanelInner, 2);
    hintLines_ =
        hint.empty() ? std::vector<std::u16string>() : measure->WrapText(kSmallStyle, hint, kSidePanelInner, 3);
    // Two description lines and a status give c = 144, the status at 152, then c = 174, the label
    // at 198, the field at 220 and the errors at 290, which is 10 below the field's 60. Without a
    // status the rest moves up by 30.
    double c = 96.0 + 24.0 * static_cast<double>(descriptionLines_.size());
    statusY_ = c + 8.0;
    if (!status.empty()) c += 30.0;
    labelY_ = c + 24.0;
    fieldY_ = c + 46.0;
    errorY_ = c + 116.0;
    // Accept and Back share 556 units two to one around a gap of 12: 362.67 + 12 + 181.33.
    for (int32_t i = 0; i < WidgetCount(); ++i) {
        CUIWidget& w = *WidgetAt(i);
        if (w.id == kFieldWidget)
            w.rect = UIRect{32, fieldY_, kSidePanelInner, 60};
        else if (w.id == kFieldAccept) w.rect = UIRect{32, height - 80, 544.0 * 2.0 / 3.0, 52};
        else if (w.id == kFieldBack) w.rect = UIRect{32 + 544.0 * 2.0 / 3.0 + 12.0, height - 80, 544.0 / 3.0, 52};
        else if (w.id == -1) w.rect = UIRect{640, height - 50, width - 672, 26};
    }
}

void CFieldScreen::Paint(const UIKit& kit) {
    const double H = kit.DesignHeight();
    kit.FillRect(0, 0, kSidePanelWidth, H, kUIPanelDark);
    kit.FillRect(kSidePanelWidth, 0, 1, H, kUILine);
    kit.HazardStripes(0, 0, kSidePanelWidth, 10);
    const UIStyle titleStyle = kit.ShrinkToFit(kTitleStyle, title, kSidePanelInner, 0.75);
    kit.Text(titleStyle, 32, 34, kit.Ellipsize(titleStyle, title, kSidePanelInner), kUINearWhite);
    for (size_t i = 0; i < descriptionLines_.size(); ++i) {
        kit.Text(kDescriptionStyle, 32, 96.0 + 24.0 * static_cast<double>(i), descriptionLines_[i], kUISoftText);
    }
    if (!status.empty())
        kit.Text(kSmallStyle, 32, statusY_, kit.Ellipsize(kSmallStyle, status, kSidePanelInner), kStatusColour);
    kit.Text(KitStyleLabel, 32, labelY_, label, kUIMutedText);
    double y = errorY_;
    for (const std::u16string& line : errorLines_) {
        kit.Text(kSmallStyle, 32, y, line, kUIRefusal);
        y += 22.0;
    }
    if (!errorLines_.empty()) y += 6.0;
    for (const std::u16string& line : hintLines_) {
        kit.Text(kSmallStyle, 32, y, line, kUIMutedText);
        y += 22.0;
    }
    kit.FillRect(0, H - 100, kSidePanelWidth, 1, kUILine);
}

// While the field is edited it keeps its keys, so nothing is handled here. False leaves the action
// to the caller.
bool CFieldScreen::OnAction(int32_t action, UIOutcome& out) {
    const CUIWidget* focused = FocusedWidget();
    if (!focused || focused->IsEditing()) return false;
    if (action == kActionDown && focused->id == kFieldWidget) {
        // Back is the fallback when accept cannot take the focus. The action counts as handled
        // even if neither does, but then out stays untouched.
        if (Focus(kFieldAccept) || Focus(kFieldBack)) {
            out.kind = kOutcomeFocusMoved;
            out.id = FocusedWidget()->id;
        }
        return true;
    }
    if (action == kActionUp && (focused->id == kFieldAccept || focused->id == kFieldBack)) {
        if (Focus(kFieldWidget)) {
            out.kind = kOutcomeFocusMoved;
            out.id = kFieldWidget;
        }
        return true;
    }
    return false;
}
