// The strip of prompts under a screen ("Select", "Confirm", "Back"), each behind the key caps or
// controller glyphs of the current input mode; never focused; leading prompts give way when the
// strip is too narrow; a click on a prompt performs its action.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/UIScreen.h"

struct UIPromptEntry {
    int32_t action = 0;
    int32_t secondAction = 0;  // 0 none
    std::u16string label;
};

struct UIPromptBox {
    double x = 0.0;  // from the strip's start
    double y = 0.0;
    double w = 0.0;
    double h = 0.0;
};

// A key cap of the strip's look; returns its width.
double DrawKeyCap(const UIKit& kit, double x, double y, std::u16string_view label, uint32_t border, uint32_t text);
// The controller glyph of an action; drawn only when asked. Returns its width.
double DrawPadGlyph(const UIKit& kit, double x, double y, int32_t action, bool draw);
// The key-cap letter of an action (keyboard and mouse).
std::u16string_view KeyCapLabel(int32_t action);

class CUIPrompts;
// A screen's prompt strip: id -1, right-aligned, holding a copy of the entries.
std::unique_ptr<CUIPrompts> MakePromptStrip(const std::vector<UIPromptEntry>& entries);

class CUIPrompts : public CUIWidget {
public:
    std::vector<UIPromptEntry> entries;
    bool rightAligned = true;

    CUIPrompts() : CUIWidget(0) {}
    void Add(int32_t action, std::u16string label, int32_t secondAction = 0);
    bool IsFocusable() const override { return false; }
    void Paint(const UIKit& kit, const UIRect& r, bool focused) override;
    bool Click(double x, double y, const UIRect& r, UIOutcome& out) override;

    static double Measure(const UIKit& kit, const std::vector<UIPromptEntry>& list, double x, double y, bool draw,
                          std::vector<UIPromptBox>* boxes);
    std::vector<UIPromptEntry> Fit(const UIKit& kit, double mostWidth) const;
};
