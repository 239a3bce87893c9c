/*
 * Paints the dark side panel and the bulleted note line straight into the caller's kit, keeping no
 * state.
 */
#include "screens/ScreenLook.h"

void PaintListPanel(const UIKit& kit, double w) {
    const double h = kit.DesignHeight();
    kit.FillRect(0, 0, w, h, kUIPanelDark);
    kit.FillRect(w, 0, 1, h, kUILine);
    kit.HazardStripes(0, 0, w, 10);
}

void PaintNoteLine(const UIKit& kit, double x, double y, std::u16string_view text, double width) {
    kit.FillRect(x, y - 5, 10, 10, kUIAmber);
    // With x 32 and width 534 the text ends by 32 + 22 + 534 = 588.
    kit.TextMid(KitStyleBody, x + 22, y, kit.Ellipsize(KitStyleBody, text, width), kUISoftText, 0);
}
