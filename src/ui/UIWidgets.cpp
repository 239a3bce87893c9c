/*
 * Paints the stock widgets and turns actions, clicks and typed characters into changes of their
 * state. Paint works from the widget's own fields, the rectangle and the focus flag, and keeps no
 * layout, so Click works out its geometry again from the rectangle it is given. Input handlers
 * return true when they have taken the input, and fill the outcome only when there is something to
 * report; input taken without effect leaves the outcome as it was. Text that has to fit is
 * measured first, then set smaller down to a limit, and only then cut.
 */
#include "ui/UIWidgets.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/Text.h"

namespace {

// Amber fill when highlighted, else a thin line along the bottom edge.
void PaintRowGround(const UIKit& kit, const UIRect& r, bool highlighted) {
    if (highlighted) kit.FillRect(r.x, r.y, r.w, r.h, kUIAmber);
    else kit.FillRect(r.x, r.Bottom() - 1, r.w, 1, kUILineDark);
}

// Callers pass highlighted only for an enabled widget, so testing it before enabled never hides
// the disabled grey. The label is drawn at its full length from 32 units inside the left edge.
void PaintRowLabel(const UIKit& kit, const UIRect& r, const std::u16string& label, bool highlighted, bool enabled) {
    const uint32_t colour = highlighted ? kUIInk : enabled ? kUILightText : kUIDisabledText;
    kit.TextMid(highlighted ? KitStyleTableRowFocused : KitStyleTableRow, r.x + 32, r.CentreY(), label, colour, 0);
}

void FocusOutline(const UIKit& kit, double x, double y, double w, double h) {
    kit.StrokeRect(x, y, w, h, 2, kUINearWhite);
}

constexpr double kRowTextGap = 16.0;
// A row label may go down to three quarters of its size before it is cut.
constexpr double kRowLabelLeastShrink = 0.75;

// The widths a row's label and value may take on one line: both whole when they fit; else the
// shorter keeps what it needs up to half the room and the other has the rest.
void ShareRowRoom(double room, double labelWidth, double valueWidth, double& labelRoom, double& valueRoom) {
    // These widths stand when both texts and the gap fit in the room, and the code below replaces
    // at least one of them when they do not.
    labelRoom = labelWidth;
    valueRoom = valueWidth;
    if (labelWidth + kRowTextGap + valueWidth <= room) return;
    // A room narrower than the gap gives widths of zero, not negative ones.
    const double shared = std::max(0.0, room - kRowTextGap);
    const double half = shared / 2;
    // With a room of 400, a label of 300 and a value of 150 need 466 with the gap, so 384 is
    // shared: the value is within half (192) and stays whole, and the label gets 234. With both at
    // 300, each gets 192.
    if (valueWidth <= half) labelRoom = shared - valueWidth;
    else if (labelWidth <= half) valueRoom = shared - labelWidth;
    else labelRoom = valueRoom = half;
}

}  // namespace

void CUIRow::Paint(const UIKit& kit, const UIRect& r, bool focused) {
    const bool highlighted = focused && enabled;
    // A menu row has no line along its bottom, unlike the rows that go through PaintRowGround, so
    // an unlit one paints only its text.
    if (highlighted) kit.FillRect(r.x, r.y, r.w, r.h, kUIAmber);
    const UIStyle& labelStyle = highlighted ? focusedStyle : style;
    const double room = r.w - 2 * indent;
    // Measured at this scale, where the glyphs' rounding may make the two wider than at another.
    double labelRoom = room, valueRoom = 0;
    // Without a value the label keeps the whole room between the two indents.
    if (!value.empty())
        ShareRowRoom(room, kit.MeasureDesign(labelStyle, label), kit.MeasureDesign(valueStyle, value), labelRoom, valueRoom);
    // A label that would be cut beside its value is set smaller first: a fixed label and a name
    // beside it both read whole.
    const UIStyle fitted = kit.ShrinkToFit(labelStyle, label, labelRoom, kRowLabelLeastShrink);
    const uint32_t labelColour = highlighted ? kUIInk : enabled ? kUILightText : kUIDisabledText;
    kit.TextMid(fitted, r.x + indent, r.CentreY(), kit.Ellipsize(fitted, label, labelRoom), labelColour, 0);
    if (!value.empty()) {
        const uint32_t colour = highlighted ? kUIInk : enabled ? valueColour : kUIDisabledText;
        // The value is cut but never set smaller, and is anchored by its right end, so it grows
        // towards the label.
        kit.TextMid(valueStyle, r.x + r.w - indent, r.CentreY(), kit.Ellipsize(valueStyle, value, valueRoom), colour, 2);
    }
}

// Settles the text first (style, size, one line or two), then the ground and colour, and draws the
// lines last so that they lie on top of the fill.
void CUIButton::Paint(const UIKit& kit, const UIRect& r, bool focused) {
    // A disabled button is never filled amber, not even a main one with the focus.
    const bool filled = enabled && (main || focused);
    const UIStyle base = (enabled && !filled) ? KitStyleButtonOther : KitStyleButton;
    const double box = r.w - 16;
    const UIStyle style = kit.ShrinkToFit(base, label, box, 7.0 / 11.0);
    // The face gives its line height in scaled pixels; dividing by the scale makes it comparable
    // with r.h.
    const double lineGap = kit.Face(style).LineHeight() / kit.Scale();
    std::vector<std::u16string> lines;
    // A second line is tried only when the label is still too wide after shrinking and the height
    // holds two: a line gap of 20 needs a button at least 40 high.
    if (twoLines && r.h >= 2 * lineGap && kit.MeasureDesign(style, label) > box)
        lines = kit.WrapText(style, label, box, 2);
    // Anything but exactly two lines, including no wrapping at all, ends as one line cut to the
    // box.
    if (lines.size() != 2) lines = {kit.Ellipsize(style, label, box)};
    uint32_t colour = kUIText;
    if (filled) {
        kit.FillRect(r.x, r.y, r.w, r.h, kUIAmber);
        colour = kUIInk;
        // A main button is filled with or without the focus, so only the outline tells the two
        // apart.
        if (focused) FocusOutline(kit, r.x - 5, r.y - 5, r.w + 10, r.h + 10);
    } else if (enabled) {
        kit.StrokeRect(r.x, r.y, r.w, r.h, 1, kUIOutlineGrey);
    } else {
        kit.FillRect(r.x, r.y, r.w, r.h, kUIPanel);
        colour = kUIMutedText;
    }
    // Centres the block of lines: with a gap of 20, two lines stand 10 above and 10 below the
    // middle, and a single one stands on it.
    const double top = r.CentreY() - lineGap * 0.5 * static_cast<double>(lines.size() - 1);
    for (size_t i = 0; i < lines.size(); ++i)
        kit.TextMid(style, r.CentreX(), top + lineGap * static_cast<double>(i), lines[i], colour, 1);
}

// Accept flips the switch, while left and right set a fixed side. Left on a switch already off is
// still taken, but reports nothing, because only a real change fills the outcome.
bool CUISwitch::Act(int32_t action, UIOutcome& out) {
    if (!enabled) return false;
    bool next = on;
    switch (action) {
        case kActionAccept: next = !on; break;
        case kActionLeft: next = false; break;
        case kActionRight: next = true; break;
        default: return false;
    }
    if (next != on) {
        on = next;
        out.kind = kOutcomeChanged;
        out.id = id;
        out.step = on ? 1 : 0;
    }
    return true;
}

void CUISwitch::Paint(const UIKit& kit, const UIRect& r, bool focused) {
    const bool highlighted = focused && enabled;
    const bool compact = label.empty();
    const bool dark = highlighted && !compact;  // the compact form never takes the highlighted colours
    // Half the track's height of 26 is taken off so that it stands centred. The compact form
    // starts at the left edge of r.
    double tx = r.x, ty = r.CentreY() - 13;
    if (!compact) {
        PaintRowGround(kit, r, highlighted);
        PaintRowLabel(kit, r, label, highlighted, enabled);
        // The track is 52 wide, so this leaves 32 units to the right edge, the same margin the
        // label has on the left.
        tx = r.x + r.w - 84;
    }
    if (on) {
        kit.FillRect(tx, ty, 52, 26, dark ? kUIInk : kUIAmber);
        // The 20-unit knob ends 3 units short of the track's right end (29 + 20 + 3 = 52),
        // mirroring its place when off.
        kit.FillRect(tx + 29, ty + 3, 20, 20, dark ? kUIAmber : kUIInk);
    } else {
        const uint32_t colour = dark ? kUIInk : kUIOutlineGrey;
        kit.StrokeRect(tx, ty, 52, 26, 1, colour);
        kit.FillRect(tx + 3, ty + 3, 20, 20, colour);
    }
    const std::u16string_view state = on ? u"On" : u"Off";
    const uint32_t stateColour = on ? kUIText : kUIMutedText;
    if (!compact) {
        kit.TextMid(KitStyleTag, tx - 12, r.CentreY(), state, dark ? kUIInk : stateColour, 2);
    } else {
        kit.TextMid(KitStyleTag, r.x + 62, r.CentreY(), state, stateColour, 0);
        // Encloses the 52 by 26 track with 5 units on each side and leaves the state word outside.
        if (focused) FocusOutline(kit, r.x - 5, r.CentreY() - 18, 62, 36);
    }
}

// Used by both Paint and Click, so a click lands on the value drawn under it. The row form ends
// the track 102 units before the right edge, which leaves 70 for the value text inside the 32-unit
// margin; the compact form keeps 62 for it.
UIRect CUISlider::Track(const UIRect& r) const {
    if (!label.empty()) return UIRect{r.x + r.w - 342, r.CentreY() - 4, 240, 8};
    return UIRect{r.x, r.CentreY() - 4, r.w - 62, 8};
}

bool CUISlider::SetValue(int32_t newValue, UIOutcome& out) {
    // std::clamp needs an upper bound no lower than the lower one, so a maximum below the minimum
    // is raised to it.
    newValue = std::clamp(newValue, minimum, std::max(minimum, maximum));
    if (newValue != value) {
        value = newValue;
        out.kind = kOutcomeChanged;
        out.id = id;
        // The outcome carries the new value itself, not the distance moved.
        out.step = value;
    }
    return true;
}

bool CUISlider::Act(int32_t action, UIOutcome& out) {
    if (!enabled) return false;
    switch (action) {
        case kActionLeft: return SetValue(value - step, out);
        case kActionRight: return SetValue(value + step, out);
        // Accept climbs and then starts over, so one key reaches the whole range: from 0 to 100 by
        // 10, 90 goes to 100 and 100 to 0. A step past the maximum is clamped by SetValue.
        case kActionAccept: return SetValue(value < maximum ? value + step : minimum, out);
        default: return false;
    }
}

// A click on the track, or within 8 units of either end, sets the value there; anywhere else in
// the widget it counts as Accept. The height of the click is not looked at.
bool CUISlider::Click(double x, double, const UIRect& r, UIOutcome& out) {
    if (!enabled) return false;
    const UIRect track = Track(r);
    // An empty range, a step of zero or a track without width would make the divisions below
    // meaningless, so those cases fall through to Accept.
    if (x >= track.x - 8 && x <= track.Right() + 8 && minimum < maximum && step > 0 && track.w > 0) {
        const double t = std::clamp((x - track.x) / track.w, 0.0, 1.0);
        // Rounds to the nearest step: on a 240-unit track from 0 to 100 by 10, a click 100 units
        // in gives 4.17 steps, hence 4 and a value of 40.
        const double steps = std::floor(t * (maximum - minimum) / step + 0.5);
        // Rounding can overshoot when the range is not a whole number of steps: 0 to 25 by 10
        // clicked at its end gives 3 steps, and 30 is brought back to 25.
        return SetValue(std::min(maximum, minimum + static_cast<int32_t>(steps) * step), out);
    }
    return Act(kActionAccept, out);
}

void CUISlider::Paint(const UIKit& kit, const UIRect& r, bool focused) {
    // Only the row form is filled amber with the focus, and so drawn in ink: the compact form
    // stands on the dark ground and shows its focus by the outline, as a compact switch does.
    const bool highlighted = focused && enabled && !label.empty();
    if (!label.empty()) {
        PaintRowGround(kit, r, highlighted);
        PaintRowLabel(kit, r, label, highlighted, enabled);
    }
    const UIRect track = Track(r);
    // The filled share of the track; an empty range shows as zero and avoids dividing by it.
    const double f = maximum > minimum ? std::clamp(double(value - minimum) / (maximum - minimum), 0.0, 1.0) : 0.0;
    kit.FillRect(track.x, track.y, track.w, track.h, highlighted ? 0x4714110Au : kUILine);
    kit.FillRect(track.x, track.y, track.w * f, track.h, highlighted ? kUIInk : kUISoftText);
    // The knob is 14 wide and centred on the end of the fill, so at either limit half of it stands
    // beyond the track.
    kit.FillRect(track.x + f * track.w - 7, track.y - 8, 14, 24, highlighted ? kUIInk : kUINearWhite);
    const std::u16string text = plat::Utf8ToUtf16(std::to_string(value)) + suffix;
    const double right = r.x + r.w - (label.empty() ? 0 : 32);
    kit.TextMid(KitStyleValue, right, r.CentreY(), text, highlighted ? kUIInk : kUIText, 2);
    if (label.empty() && focused) FocusOutline(kit, track.x - 12, r.y - 5, track.w + 24, r.h + 10);
}

// At rest only Accept is taken, and it starts the editing; other actions return false so that the
// caller can act on them.
bool CUIField::Act(int32_t action, UIOutcome& out) {
    if (!enabled) return false;
    if (!editing) {
        if (action != kActionAccept) return false;
        editing = true;
        return true;
    }
    // Back ends the editing just as Accept does: the typed text is kept, and the outcome is
    // reported even if nothing was altered.
    if (action == kActionAccept || action == kActionBack) {
        editing = false;
        out.kind = kOutcomeChanged;
        out.id = id;
        out.step = 0;
    }
    // Everything else is swallowed: the focus cannot leave a field being typed in.
    return true;
}

bool CUIField::Click(double, double, const UIRect&, UIOutcome&) {
    if (!enabled) return false;
    editing = true;
    return true;
}

// Expects a field that is being edited: Enter (13) and Escape (27) are passed on as Accept, which
// on a field at rest would start the editing and not end it.
bool CUIField::Key(int32_t virtualKey, UIOutcome& out) {
    if (virtualKey == 8) {
        if (!text.empty()) {
            // A surrogate pair goes as one character.
            const size_t n = text.size();
            // Both halves must be there; a stray half on its own is removed as one unit.
            const bool pair = n >= 2 && text[n - 1] >= 0xDC00 && text[n - 1] <= 0xDFFF && text[n - 2] >= 0xD800 &&
                              text[n - 2] <= 0xDBFF;
            text.resize(n - (pair ? 2 : 1));
        }
    } else if (virtualKey == 13 || virtualKey == 27) {
        Act(kActionAccept, out);
    }
    return true;
}

bool CUIField::Char(char16_t c, UIOutcome&) {
    // Control characters are taken but not stored; Backspace and Enter do their work in Key.
    if (c < 32 || c == 127) return true;
    const auto isHigh = [](char16_t u) { return u >= 0xD800 && u <= 0xDBFF; };
    const bool low = c >= 0xDC00 && c <= 0xDFFF;
    // A character outside the basic plane comes as two units: kept whole or not at all.
    const bool waiting = !text.empty() && isHigh(text.back());
    if (low) {
        // The limit is not tested again here, since room for both halves was asked for when the
        // high one was let in.
        if (waiting) text.push_back(c);
        return true;
    }
    if (waiting) text.pop_back();  // its low half never came
    // The filter is given one UTF-16 unit, so for a pair it judges the high half alone.
    if (filter && !filter(c)) return true;
    // With a limit of 8 and 7 units in place, a high half would need 9 and is dropped; its low
    // half then finds nothing waiting and is dropped too.
    const size_t units = isHigh(c) ? 2 : 1;
    // A negative limit counts as zero; cast directly to size_t it would become a huge one.
    if (text.size() + units <= static_cast<size_t>(std::max(limit, 0))) text.push_back(c);
    return true;
}

namespace {

constexpr double kFieldInset = 14;
// The caret is drawn 3 units after the text and is 2 wide.
constexpr double kCaretRoom = 5;
constexpr double kFieldLeastShrink = 0.7;

// The longest end of the text that fits the width, never starting inside a surrogate pair.
std::u16string EndThatFits(const UIKit& kit, const UIStyle& style, std::u16string_view text, double width) {
    size_t lo = 0, hi = text.size();  // the first kept unit: hi always fits
    // Halves the range, relying on a shorter end not being wider. If only the last 4 of 10 units
    // fit, mid goes 5, 8, 7, 6 and the search stops at 6.
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (kit.MeasureDesign(style, text.substr(mid)) <= width) hi = mid;
        else lo = mid + 1;
    }
    size_t start = hi;
    // Moving forward drops the orphaned low half, and the shorter text still fits.
    if (start > 0 && start < text.size() && text[start] >= 0xDC00 && text[start] <= 0xDFFF) ++start;
    return std::u16string(text.substr(start));
}

}  // namespace

void CUIField::Paint(const UIKit& kit, const UIRect& r, bool focused) {
    kit.FillRect(r.x, r.y, r.w, r.h, kUIFieldGround);
    // Editing outranks refusal, and refusal outranks focus, as the border can show only one of
    // them.
    if (editing) kit.StrokeRect(r.x, r.y, r.w, r.h, 2, kUIAmber);
    else if (refused) kit.StrokeRect(r.x, r.y, r.w, r.h, 2, kUIRefusal);
    else if (focused) kit.StrokeRect(r.x, r.y, r.w, r.h, 2, kUINearWhite);
    else kit.StrokeRect(r.x, r.y, r.w, r.h, 1, kUIOutlineGrey);
    // The refusal colour has taken the border, so the focus needs the outer outline to be seen.
    if (focused && refused && !editing) FocusOutline(kit, r.x - 5, r.y - 5, r.w + 10, r.h + 10);
    // The text stays inside the field: a long one is set smaller until it fits; past that, at rest
    // it is cut short, and being typed in its end shows, with the caret after it.
    const double room = r.w - 2 * kFieldInset - (editing ? kCaretRoom : 0);
    const UIStyle fitted = kit.ShrinkToFit(style, text, room, kFieldLeastShrink);
    const std::u16string shown = editing ? EndThatFits(kit, fitted, text, room) : kit.Ellipsize(fitted, text, room);
    // The drawn width that TextMid returns is what places the caret.
    const double width = kit.TextMid(fitted, r.x + kFieldInset, r.CentreY(), shown, enabled ? kUIText : kUIDisabledText, 0);
    if (editing) {
        const double h = 0.55 * r.h;
        kit.FillRect(r.x + kFieldInset + width + 3, r.CentreY() - h / 2, 2, h, kUIAmber);
    }
}

// Does not move the selection itself: the outcome carries the signed distance. With four tabs over
// 400 units and the first selected, a click at 250 falls on index 2 and reports a step of 2.
bool CUITabs::Click(double x, double, const UIRect& r, UIOutcome& out) {
    // Written as a negated test so that a width that is not a number is refused as well.
    if (labels.empty() || !(r.w > 0)) return false;
    const int32_t count = static_cast<int32_t>(labels.size());
    const double w = r.w / count;
    // A click exactly on the right edge would give an index one too high, so it is clamped to the
    // last tab.
    const int32_t i = std::clamp(static_cast<int32_t>(std::trunc((x - r.x) / w)), 0, count - 1);
    if (i != selected) {
        out.kind = kOutcomePage;
        out.id = id;
        out.step = i - selected;
    }
    return true;
}

void CUITabs::Paint(const UIKit& kit, const UIRect& r, bool) {
    kit.FillRect(r.x, r.y, r.w, 1, kUILine);
    kit.FillRect(r.x, r.Bottom() - 1, r.w, 1, kUILine);
    if (labels.empty()) return;
    const double w = r.w / static_cast<double>(labels.size());
    for (size_t i = 0; i < labels.size(); ++i) {
        const double x = r.x + static_cast<double>(i) * w;
        const bool isSelected = static_cast<int32_t>(i) == selected;
        if (isSelected) {
            // Inset by a unit at the top and bottom to leave the strip's two lines visible.
            kit.FillRect(x, r.y + 1, w, r.h - 2, kUIPanel);
            kit.FillRect(x, r.y + r.h - 4, w, 3, kUIAmber);
        }
        kit.TextMid(isSelected ? KitStyleTabSelected : KitStyleTab, x + w / 2, r.CentreY(), labels[i],
                    isSelected ? kUIAmber : kUIMutedText, 1);
    }
}

// Each cell is allocated on its own, so the returned reference stays good while more cells are
// added; through it the caller can set the sub text and the other fields not passed here.
UITableCell& CUITableRow::AddCell(double x, double width, std::u16string text, const UIStyle& style,
                                  const UIStyle& focusedStyle, uint32_t colour, int32_t alignment) {
    auto cell = std::make_unique<UITableCell>();
    cell->x = x;
    cell->width = width;
    cell->text = std::move(text);
    cell->style = style;
    cell->focusedStyle = focusedStyle;
    cell->colour = colour;
    cell->alignment = alignment;
    cells.push_back(std::move(cell));
    return *cells.back();
}

void CUITableRow::Paint(const UIKit& kit, const UIRect& r, bool focused) {
    const bool highlighted = focused && enabled;
    PaintRowGround(kit, r, highlighted);
    for (const auto& cell : cells) {
        // The anchor follows the alignment: a cell at 100 with a width of 80 is anchored at 100,
        // 140 or 180 for left, centred or right.
        double anchor = r.x + cell->x;
        if (cell->alignment == 1) anchor += cell->width / 2;
        else if (cell->alignment == 2) anchor += cell->width;
        const uint32_t colour = highlighted ? kUIInk : enabled ? cell->colour : kUIDisabledText;
        UIStyle style = highlighted ? cell->focusedStyle : cell->style;
        std::u16string text = cell->text;
        // A cell without a width draws its text as it is, neither shrunk nor cut.
        if (cell->width > 0) {
            style = kit.ShrinkToFit(style, text, cell->width, cell->leastShrink);
            text = cell->middleEllipsis ? kit.EllipsizeMiddle(style, text, cell->width)
                                        : kit.Ellipsize(style, text, cell->width);
        }
        if (!cell->subText.empty()) {
            std::vector<std::u16string> subs{cell->subText};
            if (cell->width > 0) {
                // Wrapping is used only when the cell allows several lines and one is too short;
                // otherwise the sub text is cut to one line.
                if (cell->subLines > 1 && kit.MeasureDesign(KitStyleLabel, cell->subText) > cell->width)
                    subs = kit.WrapText(KitStyleLabel, cell->subText, cell->width, cell->subLines);
                else
                    subs.front() = kit.Ellipsize(KitStyleLabel, cell->subText, cell->width);
            }
            const uint32_t subColour = (highlighted || !enabled) ? colour
                                       : cell->subColour != 0    ? cell->subColour
                                                                 : kUIMutedText;
            // Each further line of the sub text lifts the block by half a line.
            const double lift = 7.0 * static_cast<double>(subs.size() - 1);
            // With one sub line the text stands 9 above the middle and the sub text 13 below; with
            // two the lift is 7, giving 16 above, then 6 and 20 below.
            kit.TextMid(style, anchor, r.CentreY() - 9 - lift, text, colour, cell->alignment);
            for (size_t i = 0; i < subs.size(); ++i)
                kit.TextMid(KitStyleLabel, anchor, r.CentreY() + 13 - lift + 14.0 * static_cast<double>(i), subs[i],
                            subColour, cell->alignment);
        } else {
            kit.TextMid(style, anchor, r.CentreY(), text, colour, cell->alignment);
        }
    }
}
