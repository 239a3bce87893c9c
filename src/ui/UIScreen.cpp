/*
 * Keeps a flat list of widgets and one focus index, and turns input into outcomes. Keys outside an
 * edit go to Act, which asks OnAction, then the focused widget, and only then moves the focus or
 * reports back, page or select. Render lays out again when size or scale changed, stores the
 * pixel-to-design mapping and paints in list order; Click, Hover and Wheel do nothing before a
 * first Render has stored that mapping. Widget rects stay unscrolled, and DisplayRect subtracts
 * the region's scroll for painting, hit testing and neighbour search.
 */
#include "ui/UIScreen.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "ui/InputMapping.h"
#include "ui/UIFaces.h"
#include "ui/UIPrompts.h"

namespace {

// Slack in design units for IsInView: a row scrolled exactly to a viewport edge may miss it by a
// rounding error, and would then be neither painted nor hit.
constexpr double kViewTolerance = 0.01;

// The gap between two extents on one axis, 0 when they overlap or touch.
double AxisGap(double aLow, double aHigh, double bLow, double bHigh) {
    // Spans 10 to 20 and 26 to 40 give 6 in either order.
    if (bLow >= aHigh) return bLow - aHigh;
    if (aLow >= bHigh) return aLow - bHigh;
    return 0.0;
}

}  // namespace

// A disabled widget leaves accept unhandled; CUIScreen::Act then reaches its own switch, which has
// no case for accept, and reports nothing.
bool CUIWidget::Act(int32_t action, UIOutcome& out) {
    if (action == kActionAccept && enabled) {
        out.kind = kOutcomeAccepted;
        out.id = id;
        return true;
    }
    return false;
}

// The position is ignored, so a click anywhere on the widget acts as accept; a widget with several
// targets must override this.
bool CUIWidget::Click(double, double, const UIRect&, UIOutcome& out) { return Act(kActionAccept, out); }

CUIScreen::~CUIScreen() = default;

// A last size of zero matches no real design size, so the next Render runs Layout again. Pointers
// kept from AddWidget dangle after this.
void CUIScreen::ClearWidgets() {
    widgets_.clear();
    regions_.clear();
    lastWidth_ = 0.0;
    lastHeight_ = 0.0;
    focus_ = -1;
}

// No layout is requested here: the new widgets keep the rects they came with until the next
// Relayout.
void CUIScreen::ReplaceWidgets(int32_t first, int32_t count, std::vector<std::unique_ptr<CUIWidget>> widgets) {
    // first is clamped before count, whose limit depends on it: with 5 widgets, first 4 and count
    // 3, count becomes 1.
    first = std::clamp(first, 0, WidgetCount());
    count = std::clamp(count, 0, WidgetCount() - first);
    // Focus behind the replaced span moves with its widget: focus 7, with 2 widgets from index 3
    // replaced by 5, becomes 10.
    if (focus_ >= first + count) {
        focus_ += static_cast<int32_t>(widgets.size()) - count;
    } else if (focus_ >= first) {
        // Blurred before the erase below destroys it.
        widgets_[focus_]->OnBlur();
        focus_ = -1;
    }
    const auto at = widgets_.erase(widgets_.begin() + first, widgets_.begin() + first + count);
    widgets_.insert(at, std::make_move_iterator(widgets.begin()), std::make_move_iterator(widgets.end()));
}

int32_t CUIScreen::AddRegion(const ScrollRegion& region) {
    regions_.push_back(region);
    return static_cast<int32_t>(regions_.size()) - 1;
}

// The pointer goes into a vector, so a later AddRegion or ClearWidgets may leave it dangling.
ScrollRegion* CUIScreen::Region(int32_t index) {
    return index >= 0 && index < static_cast<int32_t>(regions_.size()) ? &regions_[index] : nullptr;
}

const ScrollRegion* CUIScreen::RegionOf(const CUIWidget& widget) const {
    const int32_t index = widget.region;
    return index >= 0 && index < static_cast<int32_t>(regions_.size()) ? &regions_[index] : nullptr;
}

CUIWidget* CUIScreen::WidgetAt(int32_t index) const {
    return index >= 0 && index < WidgetCount() ? widgets_[index].get() : nullptr;
}

// Unfocusable widgets are passed over, while disabled or hidden ones are still found. With
// duplicate ids the first in the list wins.
CUIWidget* CUIScreen::WidgetById(int32_t id) const {
    for (const auto& widget : widgets_)
        if (widget->id == id && widget->IsFocusable()) return widget.get();
    return nullptr;
}

bool CUIScreen::CanFocus(int32_t index) const {
    const CUIWidget* widget = WidgetAt(index);
    return widget && widget->IsFocusable() && widget->enabled && widget->visible;
}

// The old widget is blurred while focus_ still names it, and OnFocusChanged runs once the new
// index is in place. An index outside the list leaves nothing focused.
void CUIScreen::ChangeFocus(int32_t index) {
    if (CUIWidget* old = FocusedWidget()) old->OnBlur();
    focus_ = index;
    OnFocusChanged();
    ScrollIntoView(index);
}

// True also when the widget already has the focus, in which case no hook runs. A widget with the
// id that cannot take the focus is skipped, and a later one with the same id may get it.
bool CUIScreen::Focus(int32_t id) {
    for (int32_t i = 0; i < WidgetCount(); ++i) {
        if (widgets_[i]->id != id || !CanFocus(i)) continue;
        if (i != focus_) ChangeFocus(i);
        return true;
    }
    return false;
}

void CUIScreen::FocusFirst() {
    for (int32_t i = 0; i < WidgetCount(); ++i) {
        if (!CanFocus(i)) continue;
        if (i != focus_) ChangeFocus(i);
        return;
    }
    focus_ = -1;
}

// Does not ask CanFocus: the caller must have made sure that the widget may take the focus.
void CUIScreen::SetFocusIndex(int32_t index) {
    if (index != focus_) ChangeFocus(index);
}

void CUIScreen::ScrollIntoView(int32_t index) {
    const CUIWidget* widget = WidgetAt(index);
    if (!widget) return;
    ScrollRegion* region = Region(widget->region);
    if (!region) return;
    const UIRect& r = widget->rect;
    // Scrolls the least that brings the row in. With a viewport from 100 to 300 and scroll 0, a
    // row from 350 to 400 sets the scroll to 100, so its foot meets the viewport's.
    if (r.y - region->scroll < region->viewport.y) region->scroll = r.y - region->viewport.y;
    else if (r.Bottom() - region->scroll > region->viewport.Bottom()) region->scroll = r.Bottom() - region->viewport.Bottom();
    // A row laid out above the viewport's top would ask for a negative scroll.
    if (region->scroll < 0.0) region->scroll = 0.0;
}

UIRect CUIScreen::DisplayRect(const CUIWidget& widget) const {
    UIRect r = widget.rect;
    if (const ScrollRegion* region = RegionOf(widget)) r.y -= region->scroll;
    return r;
}

// Only rows that fit whole count, and only vertically. Render and HitTest both rely on this, so a
// row cut by the viewport's edge is neither drawn nor clickable.
bool CUIScreen::IsInView(const CUIWidget& widget) const {
    if (!widget.visible) return false;
    const ScrollRegion* region = RegionOf(widget);
    if (!region) return true;
    const UIRect r = DisplayRect(widget);
    return r.y >= region->viewport.y - kViewTolerance && r.Bottom() <= region->viewport.Bottom() + kViewTolerance;
}

// The size is stored after Layout, so LastDesignWidth and LastDesignHeight still give the previous
// one inside it. The focused row is brought into view last, since its rect may have moved.
void CUIScreen::Relayout(double designWidth, double designHeight) {
    Layout(designWidth, designHeight);
    lastWidth_ = designWidth;
    lastHeight_ = designHeight;
    ScrollIntoView(focus_);
}

// Asks the focusable widget of id 1 whether or not it has the focus; FocusedIsEditing asks the
// focused one.
bool CUIScreen::IsEditing() const {
    const CUIWidget* field = WidgetById(1);
    return field && field->IsEditing();
}

bool CUIScreen::FocusedIsEditing() const {
    const CUIWidget* widget = FocusedWidget();
    return widget && widget->IsEditing();
}

// Picks the lowest-scoring widget on the asked side, or -1. The range check needs the four
// direction values to stay consecutive, from up to right.
int32_t CUIScreen::FindNeighbour(int32_t direction) const {
    const CUIWidget* focused = FocusedWidget();
    if (!focused || direction < kActionUp || direction > kActionRight) return -1;
    const UIRect f = DisplayRect(*focused);
    const bool vertical = direction == kActionUp || direction == kActionDown;
    int32_t best = -1;
    double bestScore = 0.0;
    for (int32_t i = 0; i < WidgetCount(); ++i) {
        // Rows scrolled out of view are candidates too; ChangeFocus scrolls to them afterwards.
        if (i == focus_ || !CanFocus(i)) continue;
        const UIRect w = DisplayRect(*widgets_[i]);
        // The candidate's near edge is held against the focused widget's centre, not its edge, so
        // neighbours that overlap a little still count.
        bool side = false;
        switch (direction) {
            case kActionUp: side = w.Bottom() <= f.CentreY(); break;
            case kActionDown: side = w.y >= f.CentreY(); break;
            case kActionLeft: side = w.Right() <= f.CentreX(); break;
            default: side = w.x >= f.CentreX(); break;
        }
        if (!side) continue;
        const double verticalGap = AxisGap(f.y, f.Bottom(), w.y, w.Bottom());
        const double horizontalGap = AxisGap(f.x, f.Right(), w.x, w.Right());
        const double primary = vertical ? verticalGap : horizontalGap;
        const double secondary = vertical ? horizontalGap : verticalGap;
        // Drops what lies more sideways than ahead, with 24 units of slack: at 10 ahead, a
        // sideways gap of 34 passes and 35 does not.
        if (secondary > primary + 24.0) continue;
        const double across = vertical ? std::fabs(w.CentreX() - f.CentreX()) : std::fabs(w.CentreY() - f.CentreY());
        // Sideways distance costs double. A widget 20 ahead, overlapping sideways but 50 off
        // centre, scores (5 + 0) * 2 + 20 = 30 and loses to one straight ahead at 28. On a tie the
        // earlier widget stays.
        const double score = (across * 0.1 + secondary) * 2.0 + primary;
        if (best < 0 || score < bestScore) {
            best = i;
            bestScore = score;
        }
    }
    if (best >= 0 || !vertical) return best;
    // Up and down wrap round within the column.
    for (int32_t i = 0; i < WidgetCount(); ++i) {
        if (i == focus_ || !CanFocus(i)) continue;
        const UIRect w = DisplayRect(*widgets_[i]);
        if (AxisGap(f.x, f.Right(), w.x, w.Right()) != 0.0) continue;
        if (best < 0) {
            best = i;
            continue;
        }
        const double bestY = DisplayRect(*widgets_[best]).CentreY();
        // Down goes to the topmost widget of the column, up to the lowest.
        if (direction == kActionDown ? w.CentreY() < bestY : w.CentreY() > bestY) best = i;
    }
    return best;
}

// Start becomes accept before anything else is asked, so neither OnAction nor the widget is handed
// start from here.
UIOutcome CUIScreen::Act(int32_t action) {
    UIOutcome out;
    if (action == kActionStart) action = kActionAccept;
    if (OnAction(action, out)) return out;
    // A handler that returned false may have written into out; the reset keeps that from leaking
    // into the result.
    out = UIOutcome{};
    if (CUIWidget* widget = FocusedWidget()) {
        if (widget->Act(action, out)) return out;
        out = UIOutcome{};
    }
    switch (action) {
        case kActionUp:
        case kActionDown:
        case kActionLeft:
        case kActionRight: {
            const int32_t n = FindNeighbour(action);
            // With no neighbour the outcome stays kOutcomeNothing.
            if (n >= 0 && n != focus_) {
                ChangeFocus(n);
                out.kind = kOutcomeFocusMoved;
                out.id = widgets_[n]->id;
            }
            break;
        }
        case kActionBack: out.kind = kOutcomeBack; break;
        case kActionPageBack:
            out.kind = kOutcomePage;
            out.step = -1;
            break;
        case kActionPageForward:
            out.kind = kOutcomePage;
            out.step = 1;
            break;
        case kActionSelect:
            if (const CUIWidget* widget = FocusedWidget(); widget && widget->enabled) {
                out.kind = kOutcomeSelect;
                out.id = widget->id;
            }
            break;
        default: break;
    }
    return out;
}

// While a widget edits, it gets every key, and even one it refuses does not fall through to Act.
// Arrows therefore cannot move the focus out of the edit.
UIOutcome CUIScreen::KeyDown(int32_t virtualKey) {
    CUIWidget* widget = FocusedWidget();
    if (widget && widget->IsEditing()) {
        UIOutcome out;
        widget->Key(virtualKey, out);
        return out;
    }
    return Act(ActionForKey(virtualKey));
}

UIOutcome CUIScreen::Char(char16_t c) {
    UIOutcome out;
    CUIWidget* widget = FocusedWidget();
    if (widget && widget->IsEditing()) widget->Char(c, out);
    return out;
}

int32_t CUIScreen::HitTest(double x, double y) const {
    // Walks backwards because Render paints in list order, so the topmost widget is hit first.
    // Right and bottom edges are exclusive, so a shared edge belongs to one widget.
    for (int32_t i = WidgetCount() - 1; i >= 0; --i) {
        const CUIWidget& widget = *widgets_[i];
        if (!widget.visible || !IsInView(widget)) continue;
        const UIRect r = DisplayRect(widget);
        if (x >= r.x && x < r.Right() && y >= r.y && y < r.Bottom()) return i;
    }
    return -1;
}

UIOutcome CUIScreen::Click(int32_t pixelX, int32_t pixelY) {
    // Written as a negated comparison so that a NaN scale is refused too.
    if (!mappingValid_ || !(mappingScale_ > 0.0)) return {};
    // With origin 100 and scale 2, pixel 300 becomes design position 100.
    const double x = (pixelX - mappingX_) / mappingScale_;
    const double y = (pixelY - mappingY_) / mappingScale_;
    const int32_t hit = HitTest(x, y);
    if (hit < 0) return {};
    CUIWidget* widget = widgets_[hit].get();
    if (widget->IsFocusable()) {
        // A disabled widget swallows the click; nothing beneath it is tried.
        if (!widget->enabled) return {};
        SetFocusIndex(hit);
    }
    UIOutcome out;
    widget->Click(x, y, DisplayRect(*widget), out);
    // The prompt strip is unfocusable, so the focus has not moved and the action reaches the
    // focused widget as a key press would. The rest of out is dropped.
    if (out.action != 0) return Act(out.action);
    return out;
}

bool CUIScreen::Hover(int32_t pixelX, int32_t pixelY) {
    // Moving the focus would blur the field being typed in.
    if (FocusedIsEditing()) return false;
    if (!mappingValid_ || !(mappingScale_ > 0.0)) return false;
    const int32_t hit = HitTest((pixelX - mappingX_) / mappingScale_, (pixelY - mappingY_) / mappingScale_);
    if (hit < 0 || hit == focus_ || !CanFocus(hit)) return false;
    SetFocusIndex(hit);
    return true;
}

bool CUIScreen::ScrollRegionBy(int32_t index, double by) {
    ScrollRegion* region = Region(index);
    if (!region) return false;
    // Starting from the viewport's foot makes the limit 0 when the rows do not fill it. With the
    // foot at 300 and the last row ending at 420 the limit is 120: scroll 100 moved by 60 stops
    // there, and a further move down returns false.
    double bottom = region->viewport.Bottom();
    for (const auto& widget : widgets_)
        if (widget->region == index && widget->visible) bottom = std::max(bottom, widget->rect.Bottom());
    const double most = bottom - region->viewport.Bottom();
    const double scroll = std::clamp(region->scroll + by, 0.0, std::max(0.0, most));
    if (scroll == region->scroll) return false;
    region->scroll = scroll;
    return true;
}

bool CUIScreen::Wheel(int32_t pixelX, int32_t pixelY, int32_t notches) {
    if (!mappingValid_ || !(mappingScale_ > 0.0) || notches == 0) return false;
    const double x = (pixelX - mappingX_) / mappingScale_;
    const double y = (pixelY - mappingY_) / mappingScale_;
    for (int32_t index = 0; index < static_cast<int32_t>(regions_.size()); ++index) {
        const UIRect& view = regions_[static_cast<size_t>(index)].viewport;
        if (x < view.x || x >= view.Right() || y < view.y || y >= view.Bottom()) continue;
        // Screens may keep regions of rows not shown in one place (the level select's other packs).
        double row = 0.0;
        for (const auto& widget : widgets_)
            if (widget->region == index && widget->visible) {
                row = widget->rect.h;
                break;
            }
        // A positive notch over rows 40 high scrolls by -120, towards the top. A region with no
        // visible row is passed over, and a later one under the pointer gets its turn.
        if (row > 0.0) return ScrollRegionBy(index, -3.0 * row * notches);
    }
    return false;
}

void CUIScreen::Render(const UIKit& kit) {
    // Letters measure differently at each pixel size: a window of the same design size but another
    // scale is laid out again too. Exact comparison: a NaN counts as a change.
    const int32_t pixelWidth = UIRound(kit.DesignWidth() * kit.Scale());
    const int32_t pixelHeight = UIRound(kit.DesignHeight() * kit.Scale());
    const bool rescaled = pixelWidth != measureWidth_ || pixelHeight != measureHeight_;
    // Stored before Relayout, because Layout measures its texts through MeasureView.
    measureWidth_ = pixelWidth;
    measureHeight_ = pixelHeight;
    if (rescaled || relayoutDue_ || !(kit.DesignWidth() == lastWidth_) || !(kit.DesignHeight() == lastHeight_))
        Relayout(kit.DesignWidth(), kit.DesignHeight());
    relayoutDue_ = false;
    mappingValid_ = true;
    mappingScale_ = kit.Scale();
    mappingX_ = kit.OriginX();
    mappingY_ = kit.OriginY();
    Paint(kit);
    for (int32_t i = 0; i < WidgetCount(); ++i) {
        CUIWidget& widget = *widgets_[i];
        if (widget.visible && IsInView(widget)) widget.Paint(kit, DisplayRect(widget), i == focus_);
    }
    PaintOver(kit);
}

// The canvas origin goes only to the sink; the mapping for clicks comes from the kit and does not
// include it.
void CUIScreen::DrawCanvas(Surface& surface, const Rect& view, int32_t originX, int32_t originY) {
    CUICanvasSink sink(surface, originX, originY);
    const UIKit kit(sink, view);
    Render(kit);
}

void CUIScreen::DrawQuadsAt(QuadBatch* const* currentBatch, const Rect& view) {
    CUIQuadSink sink(currentBatch);
    const UIKit kit(sink, view);
    Render(kit);
}

// Runs a full Render, so layout, paint hooks and the stored mapping change as in a real draw. The
// flag is set afterwards because Render clears it.
void CUIScreen::Rehearse(const Rect& view, const UIFaceNeeds& needs) {
    class NoSink final : public IUISink {
    public:
        void FillRect(int32_t, int32_t, int32_t, int32_t, uint32_t) override {}
        void DrawText(const FontAtlas&, int32_t, int32_t, std::u16string_view, uint32_t) override {}
    } sink;
    const UIKit kit(sink, view);
    Render(kit);
    // Laid out here or before with stand-ins for some faces: laid out again when they are there.
    if (!needs.Missing().empty()) relayoutDue_ = true;
}

void CUIScreen::BakeFaces(const Rect& view, const UIFaceNeeds& needs) {
    Rehearse(view, needs);
    BakeUIFaces(needs.Missing());
    // A stand-in measures a text to fit otherwise than its face does: a pass with the faces baked
    // may choose other sizes. Two more passes settle what a layout and its fitting can ask.
    for (int32_t pass = 0; pass < 2 && !needs.Missing().empty(); ++pass) {
        // A fresh collector for each pass, so the early exit depends on what this rehearsal lacks
        // and not on what was baked before. At most three rehearsals run in all.
        UIFaceNeeds more;
        Rehearse(view, more);
        if (more.Missing().empty()) break;
        BakeUIFaces(more.Missing());
    }
}

void CUIScreen::DrawQuads(const QuadTarget& target, const Rect& view) { DrawQuadsAt(&target.batch, view); }

void CUIScreen::ShowPromptEntries(const std::vector<UIPromptEntry>& entries) {
    for (int32_t i = 0; i < WidgetCount(); ++i) {
        CUIWidget* w = WidgetAt(i);
        if (w->id != -1 || w->IsFocusable()) continue;
        // The id and focus tests alone do not prove the type, so the cast decides. Each strip
        // found gets its own copy.
        if (auto* strip = dynamic_cast<CUIPrompts*>(w)) strip->entries = entries;
    }
}

void CUIScreen::ShowPromptEntries(const std::vector<UIPromptEntry>& entries, bool enterActs,
                                  std::u16string_view acceptLabel) {
    // Order is kept. A new label replaces only the text of the accept entry, whose two actions
    // stay, so a click on it still does the same.
    std::vector<UIPromptEntry> shown;
    for (const UIPromptEntry& entry : entries) {
        if (entry.action != kActionAccept) shown.push_back(entry);
        else if (enterActs)
            shown.push_back(acceptLabel.empty() ? entry
                                                : UIPromptEntry{entry.action, entry.secondAction, std::u16string(acceptLabel)});
    }
    ShowPromptEntries(shown);
}
