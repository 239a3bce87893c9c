/*
 * Draws a strip of prompts, each a key cap or controller glyph followed by its label, and turns
 * clicks on it into actions. Measure is the centre: one walk over the entries either draws them or
 * only adds up widths, so both passes agree. Fit uses it to drop entries that do not fit, Paint to
 * align and draw the rest, and Click to rebuild the boxes. InputMode is read on every walk, so the
 * strip follows a change of input device.
 */
#include "ui/UIPrompts.h"

#include <algorithm>
#include <memory>

#include "ui/InputMapping.h"

namespace {

constexpr double kCapHeight = 26.0;
constexpr uint32_t kCapBorder = kUIOutlineGrey;
constexpr uint32_t kCapText = kUISoftText;

// Needs the four direction constants to stay consecutive, with Up first and Right last.
bool IsDirection(int32_t action) { return action >= kActionUp && action <= kActionRight; }

double DrawRoundButton(const UIKit& kit, double x, double y, std::u16string_view letter, bool draw) {
    if (draw) {
        // A thickness equal to the radius fills the disc; the second ring is its outline.
        kit.Ring(x + 13, y + 13, 13, 13, kUIPanelDark);
        kit.Ring(x + 13, y + 13, 13, 1, kUIOutlineGrey);
        kit.TextMid(KitStyleKeyCap, x + 13, y + 13, letter, kUISoftText, 1);
    }
    return 26.0;
}

// Adds 8 units of padding on each side, with a floor of 26 so that short labels get a square cap:
// a text 30 wide gives 46, one 8 wide gives 26.
double CapWidth(const UIKit& kit, std::u16string_view label) {
    return std::max(26.0, kit.MeasureDesign(KitStyleKeyCap, label) + 16);
}

// Both branches take their width from CapWidth, so measuring and drawing cannot drift apart.
double Cap(const UIKit& kit, double x, double y, std::u16string_view label, bool draw) {
    return draw ? DrawKeyCap(kit, x, y, label, kCapBorder, kCapText) : CapWidth(kit, label);
}

}  // namespace

std::u16string_view KeyCapLabel(int32_t action) {
    switch (action) {
        case kActionUp: return u"W";
        case kActionDown: return u"S";
        case kActionLeft: return u"A";
        case kActionRight: return u"D";
        case kActionAccept:
        case kActionStart: return u"Enter";
        case kActionBack: return u"Esc";
        case kActionPageBack: return u"Q";
        case kActionPageForward: return u"E";
        case kActionSelect: return u"X";
        default: return u"";
    }
}

double DrawKeyCap(const UIKit& kit, double x, double y, std::u16string_view label, uint32_t border, uint32_t text) {
    const double w = CapWidth(kit, label);
    kit.FillRect(x, y, w, kCapHeight, kUIPanelDark);
    kit.StrokeRect(x, y, w, kCapHeight, 1, border);
    kit.TextMid(KitStyleKeyCap, x + w / 2, y + 13, label, text, 1);
    return w;
}

// Returns the same width whether or not it draws. The cross is 9 + 8 + 9 = 26 units each way, and
// both arms of an axis are lit, so Up and Down look alike. Actions without a case of their own get
// the "Start" cap.
double DrawPadGlyph(const UIKit& kit, double x, double y, int32_t action, bool draw) {
    if (IsDirection(action)) {
        if (draw) {
            const bool vertical = action == kActionUp || action == kActionDown;
            const uint32_t lit = kUISoftText, dim = kUIOutlineGrey;
            kit.FillRect(x + 9, y, 8, 9, vertical ? lit : dim);
            kit.FillRect(x + 9, y + 17, 8, 9, vertical ? lit : dim);
            kit.FillRect(x, y + 9, 9, 8, vertical ? dim : lit);
            kit.FillRect(x + 17, y + 9, 9, 8, vertical ? dim : lit);
            kit.FillRect(x + 9, y + 9, 8, 8, dim);
        }
        return 26.0;
    }
    switch (action) {
        case kActionAccept: return DrawRoundButton(kit, x, y, u"A", draw);
        case kActionBack: return DrawRoundButton(kit, x, y, u"B", draw);
        case kActionSelect: return DrawRoundButton(kit, x, y, u"X", draw);
        case kActionPageBack: return Cap(kit, x, y, u"LB", draw);
        case kActionPageForward: return Cap(kit, x, y, u"RB", draw);
        default: return Cap(kit, x, y, u"Start", draw);
    }
}

void CUIPrompts::Add(int32_t action, std::u16string label, int32_t secondAction) {
    entries.push_back(UIPromptEntry{action, secondAction, std::move(label)});
}

// Leaves 20 between entries, 6 between two caps and 8 before the label: two caps of 26 put the
// label 66 in from the entry's start. Returns the full width, 0 for an empty list.
double CUIPrompts::Measure(const UIKit& kit, const std::vector<UIPromptEntry>& list, double x, double y, bool draw,
                           std::vector<UIPromptBox>* boxes) {
    const bool pad = InputMode == kInputController;
    double pen = x;
    for (size_t i = 0; i < list.size(); ++i) {
        const UIPromptEntry& e = list[i];
        if (i > 0) pen += 20;
        const double start = pen;
        if (pad) {
            pen += DrawPadGlyph(kit, pen, y, e.action, draw);
            // Two directions share one cross on a controller, while the keyboard branch shows a
            // cap for each.
            if (e.secondAction != 0 && !(IsDirection(e.action) && IsDirection(e.secondAction)))
                pen += 6 + DrawPadGlyph(kit, pen + 6, y, e.secondAction, draw);
        } else {
            pen += Cap(kit, pen, y, KeyCapLabel(e.action), draw);
            if (e.secondAction != 0) pen += 6 + Cap(kit, pen + 6, y, KeyCapLabel(e.secondAction), draw);
        }
        pen += 8;
        if (draw) kit.TextMid(KitStyleBody, pen, y + 13, e.label, kUISoftText, 0);
        pen += kit.MeasureDesign(KitStyleBody, e.label);
        // Boxes are relative to x and leave out the gap before the entry, so a click between two
        // prompts hits neither.
        if (boxes) boxes->push_back(UIPromptBox{start - x, 0, pen - start, kCapHeight});
    }
    return pen - x;
}

// Drops entries from the front, so the later ones survive, and keeps the last even if it is too
// wide. Widths 100, 90 and 80 make 310 with gaps; for 250 the first goes, leaving 190.
std::vector<UIPromptEntry> CUIPrompts::Fit(const UIKit& kit, double mostWidth) const {
    std::vector<UIPromptEntry> list = entries;
    while (list.size() > 1 && Measure(kit, list, 0, 0, false, nullptr) > mostWidth) list.erase(list.begin());
    return list;
}

void CUIPrompts::Paint(const UIKit& kit, const UIRect& r, bool) {
    const std::vector<UIPromptEntry> list = Fit(kit, r.w);
    double x = r.x;
    if (rightAligned) x = r.x + r.w - Measure(kit, list, 0, 0, false, nullptr);
    // Half the cap height, 13, is taken off to centre the strip in the rectangle.
    Measure(kit, list, x, r.CentreY() - 13, true, nullptr);
}

bool CUIPrompts::Click(double x, double, const UIRect& r, UIOutcome& out) {
    // Boxes in unscaled design units, whatever the window.
    CUIRecordSink sink;
    // At 1280 x 720 the scale is 1. The kit is used only to measure, so nothing is drawn, though
    // constructing it still advances the UI frame counter.
    const UIKit kit(sink, PixelRect{0, 0, 1280, 720});
    const std::vector<UIPromptEntry> list = Fit(kit, r.w);
    std::vector<UIPromptBox> boxes;
    const double total = Measure(kit, list, 0, 0, false, &boxes);
    // Follows the same alignment rule as Paint; the two must change together or clicks will miss
    // the prompts.
    const double start = rightAligned ? r.x + r.w - total : r.x;
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (x >= start + boxes[i].x && x < start + boxes[i].x + boxes[i].w) {
            // A paired prompt reports its first action wherever it is clicked; the height of the
            // click is not checked here.
            out.action = list[i].action;
            return true;
        }
    }
    return false;
}

std::unique_ptr<CUIPrompts> MakePromptStrip(const std::vector<UIPromptEntry>& entries) {
    auto strip = std::make_unique<CUIPrompts>();
    strip->id = -1;
    strip->rightAligned = true;
    strip->entries = entries;
    return strip;
}
