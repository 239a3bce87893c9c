/*
 * Shows a side panel of read-only text: paragraphs, key and value rows, notes, a status with an
 * optional progress bar, and up to two buttons. Build makes the widgets from the public fields and
 * lays them out; Layout wraps the texts and stores the heights, and Paint draws from those.
 * Changed paragraphs, values, notes or status therefore show only after another layout, while
 * Paint reads the title, keys, colours and progress directly. Layout and Paint walk down the panel
 * in the same steps, so a spacing changed in one must be changed in the other.
 */
#include "screens/InfoScreen.h"

#include <algorithm>
#include <cmath>

#include "screens/ScreenLook.h"
#include "ui/UIWidgets.h"

CInfoScreen AboutScreen;
CInfoScreen UpdateScreen;

namespace {

constexpr UIStyle kStyleParagraph{2, 16, 0, false};
constexpr uint32_t kDefaultValue = 0xFFE6EAEE;
constexpr double kLinePitch = 34.0;
// Values start at 182 and so end at 588; keys are cut at 138 from 32, which leaves 12 between the
// two.
constexpr double kValueRoom = 406.0;
constexpr double kValueLinePitch = 22.0;
constexpr int32_t kValueMostLines = 3;

// The height of a key/value line whose value takes n lines.
double LineHeight(size_t n) { return kLinePitch + kValueLinePitch * static_cast<double>(std::max<size_t>(n, 1) - 1); }

}  // namespace

CInfoScreen::CInfoScreen() {
    backdropTint_ = 0x50000000;
    viewShiftX_ = kSidePanelWidth / 2;
}

// A progress of -1 means no bar, whereas 0 shows an empty one; a statusColour of 0 means the
// default colour.
void CInfoScreen::Clear() {
    kicker.clear();
    title.clear();
    paragraphs.clear();
    lines.clear();
    notesHeading.clear();
    notes.clear();
    status.clear();
    statusColour = 0;
    progress = -1;
    actionLabel.clear();
    actionEnabled = false;
    prompts.clear();
}

void CInfoScreen::Build(int32_t focusId) {
    ClearWidgets();
    // Without a label there is no action button at all, and Layout then moves Back to the left
    // edge. The widgets must therefore exist before the layout below.
    if (!actionLabel.empty()) {
        auto action = std::make_unique<CUIButton>(kInfoAction, actionLabel, true);
        action->enabled = actionEnabled;
        AddWidget(std::move(action));
    }
    AddWidget(std::make_unique<CUIButton>(kInfoBack, u"Back"));
    AddWidget(MakePromptStrip(prompts));
    Relayout(layoutWidth_, layoutHeight_);
    // The wished focus comes first, then the action, then Back when the action is absent or cannot
    // take it.
    if (focusId != 0 && Focus(focusId)) return;
    if (!Focus(kInfoAction)) Focus(kInfoBack);
}

void CInfoScreen::Layout(double width, double height) {
    layoutWidth_ = width;
    layoutHeight_ = height;
    MeasuringKit measure(MeasureView());
    paragraphLines_.clear();
    double y = 104.0;
    for (const std::u16string& p : paragraphs) {
        paragraphLines_.push_back(measure->WrapText(kStyleParagraph, p, kSidePanelInner, 4));
        y += 24.0 * static_cast<double>(paragraphLines_.back().size()) + 10.0;
    }
    linesY_ = y + (paragraphs.empty() ? 0.0 : 8.0);
    statusLines_ =
        status.empty() ? std::vector<std::u16string>() : measure->WrapText(KitStyleBody, status, kSidePanelInner, 3);
    // The height the status and the bar will need, reckoned before the notes: they stand below the
    // notes, which get only what is left over.
    double e = statusLines_.empty() ? 0.0 : 22.0 * static_cast<double>(statusLines_.size()) + 18.0;
    if (progress >= 0) e += 18.0;
    valueLines_.clear();
    double f = linesY_;
    for (const InfoLine& line : lines) {
        // A value too long for its room goes on under itself rather than being cut.
        valueLines_.push_back(measure->WrapText(kStyleParagraph, line.value, kValueRoom, kValueMostLines));
        // One line of value, or none, takes 34; three take 34 + 44 = 78.
        f += LineHeight(valueLines_.back().size());
    }
    notesY_ = f + 18.0;
    notesLines_.clear();
    if (!notes.empty()) {
        // Keeps the text 16 above the footer rule at height - 100. At a height of 720, with
        // notesY_ at 394 and one status line (e = 40), 148 is left, so n = 6; the notes then end
        // at 548 and the status at 588, short of 604. One line is granted even when there is no
        // room.
        const int32_t n = std::clamp(static_cast<int32_t>(std::floor((height - 116 - e - (notesY_ + 22)) / 22)), 1, 8);
        notesLines_ = measure->WrapText(KitStyleBody, notes, kSidePanelInner, n);
        f = notesY_ + 22.0 + 22.0 * static_cast<double>(notesLines_.size());
    }
    // Without notes, f still stands at the end of the rows, so the status takes the place the
    // notes would have had.
    statusY_ = f + 18.0;
    const double g = statusY_ + 22.0 * static_cast<double>(statusLines_.size());
    // The bar is 8 high and starts 8 below the status, so it ends 2 above bottomY_.
    progressY_ = g + 8.0;
    bottomY_ = progress >= 0 ? g + 18.0 : g;
    // Beside an action, Back starts at 32 + 362.67 + 12 = 406.67; alone it takes the left edge.
    const bool hasAction = WidgetById(kInfoAction) != nullptr;
    for (int32_t i = 0; i < WidgetCount(); ++i) {
        CUIWidget& w = *WidgetAt(i);
        if (w.id == kInfoAction) w.rect = UIRect{32, height - 80, 362.6666666666667, 52};
        else if (w.id == kInfoBack && hasAction) w.rect = UIRect{406.6666666666667, height - 80, 181.33333333333331, 52};
        else if (w.id == kInfoBack) w.rect = UIRect{32, height - 80, 180, 52};
        else if (w.id == -1) w.rect = UIRect{640, height - 50, width - 672, 26};
    }
}

void CInfoScreen::Paint(const UIKit& kit) {
    const double H = kit.DesignHeight();
    PaintListPanel(kit, kSidePanelWidth);
    if (!kicker.empty())
        kit.Text(KitStyleLabel, 32, 22, kit.Ellipsize(KitStyleLabel, kicker, kSidePanelInner), kUIMutedText);
    // Lines were broken at scale 1; at other scales the glyphs' rounding may make one a little
    // wider, and it is cut rather than let past the panel.
    const UIStyle titleStyle = kit.ShrinkToFit(KitStyleScreenTitle, title, kSidePanelInner, 0.75);
    kit.Text(titleStyle, 32, 40, kit.Ellipsize(titleStyle, title, kSidePanelInner), kUINearWhite);
    double y = 104.0;
    for (const auto& para : paragraphLines_) {
        for (const std::u16string& line : para) {
            kit.Text(kStyleParagraph, 32, y, kit.Ellipsize(kStyleParagraph, line, kSidePanelInner), kUISoftText);
            y += 24.0;
        }
        y += 10.0;
    }
    double c = linesY_;
    // The second test guards against rows added since the last layout, which have no wrapped value
    // yet.
    for (size_t j = 0; j < lines.size() && j < valueLines_.size(); ++j) {
        const double height = LineHeight(valueLines_[j].size());
        kit.FillRect(32, c + height - 1, kSidePanelInner, 1, kUILineDark);
        // Centred in the first 34 of the row, so the key stays level with the value's first line.
        kit.TextMid(KitStyleLabel, 32, c + 17, kit.Ellipsize(KitStyleLabel, lines[j].key, 138), kUIMutedText);
        // Three lines are centred at 17, 39 and 61 of a row of 78, leaving 17 below as above.
        for (size_t k = 0; k < valueLines_[j].size(); ++k)
            kit.TextMid(kStyleParagraph, 182, c + 17 + kValueLinePitch * static_cast<double>(k),
                        kit.Ellipsize(kStyleParagraph, valueLines_[j][k], kValueRoom),
                        lines[j].colour ? lines[j].colour : kDefaultValue);
        c += height;
    }
    // The heading goes with the notes and is not drawn without them.
    if (!notesLines_.empty()) {
        kit.Text(KitStyleLabel, 32, notesY_, kit.Ellipsize(KitStyleLabel, notesHeading, kSidePanelInner), kUIMutedText);
        for (size_t j = 0; j < notesLines_.size(); ++j)
            kit.Text(KitStyleBody, 32, notesY_ + 22 + 22.0 * static_cast<double>(j),
                     kit.Ellipsize(KitStyleBody, notesLines_[j], kSidePanelInner), kUISoftText);
    }
    for (size_t j = 0; j < statusLines_.size(); ++j)
        kit.Text(KitStyleBody, 32, statusY_ + 22.0 * static_cast<double>(j),
                 kit.Ellipsize(KitStyleBody, statusLines_[j], kSidePanelInner),
                 statusColour ? statusColour : kUISoftText);
    if (progress >= 0) {
        kit.FillRect(32, progressY_, kSidePanelInner, 8, kUILine);
        // A progress above 100 fills the bar and no more.
        kit.FillRect(32, progressY_, kSidePanelInner * std::min(progress, 100) / 100.0, 8, kUIAmber);
    }
    kit.FillRect(0, H - 100, kSidePanelWidth, 1, kUILine);
}
