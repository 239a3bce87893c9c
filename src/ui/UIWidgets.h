// The stock widgets: a menu row, a button, an on/off switch, a slider, a one-line text field, a
// tab strip and a table row of cells. A focused row is filled amber with ink text; focused
// compact controls get a near-white outline 5 units outside; disabled text is grey.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/UIScreen.h"

class CUIRow : public CUIWidget {
public:
    std::u16string label;
    std::u16string value;
    double indent = 40.0;
    UIStyle style = KitStyleMenuRow;
    UIStyle focusedStyle = KitStyleMenuRowFocused;
    UIStyle valueStyle = KitStyleTag;
    uint32_t valueColour = kUIMutedText;

    CUIRow(int32_t widgetId, std::u16string rowLabel, std::u16string rowValue = {})
        : CUIWidget(widgetId), label(std::move(rowLabel)), value(std::move(rowValue)) {}
    void Paint(const UIKit& kit, const UIRect& r, bool focused) override;
};

class CUIButton : public CUIWidget {
public:
    std::u16string label;
    bool main = false;  // drawn filled even without the focus
    // A label too long for one line even set smaller goes on to a second, where the button is
    // tall enough for two, before it is cut (a reason beside "Start" that names a player).
    bool twoLines = false;

    CUIButton(int32_t widgetId, std::u16string buttonLabel, bool isMain = false)
        : CUIWidget(widgetId), label(std::move(buttonLabel)), main(isMain) {}
    void Paint(const UIKit& kit, const UIRect& r, bool focused) override;
};

class CUISwitch : public CUIWidget {
public:
    std::u16string label;  // empty: the compact form
    bool on = false;

    CUISwitch(int32_t widgetId, std::u16string switchLabel, bool isOn)
        : CUIWidget(widgetId), label(std::move(switchLabel)), on(isOn) {}
    void Paint(const UIKit& kit, const UIRect& r, bool focused) override;
    bool Act(int32_t action, UIOutcome& out) override;
};

class CUISlider : public CUIWidget {
public:
    std::u16string label;  // empty: the compact form
    int32_t value = 0;
    int32_t minimum = 0;
    int32_t maximum = 100;
    int32_t step = 10;
    std::u16string suffix = u"%";

    CUISlider(int32_t widgetId, std::u16string sliderLabel, int32_t sliderValue)
        : CUIWidget(widgetId), label(std::move(sliderLabel)), value(sliderValue) {}
    void Paint(const UIKit& kit, const UIRect& r, bool focused) override;
    bool Act(int32_t action, UIOutcome& out) override;
    bool Click(double x, double y, const UIRect& r, UIOutcome& out) override;
    // The track of the slider drawn in r.
    UIRect Track(const UIRect& r) const;

private:
    bool SetValue(int32_t newValue, UIOutcome& out);
};

class CUIField : public CUIWidget {
public:
    std::u16string text;
    int32_t limit = 0;
    bool (*filter)(char16_t) = nullptr;  // none: every character
    bool editing = false;
    bool refused = false;  // set by the screen: the text was not accepted
    UIStyle style = KitStyleTableRow;

    CUIField(int32_t widgetId, std::u16string fieldText, int32_t fieldLimit)
        : CUIWidget(widgetId), text(std::move(fieldText)), limit(fieldLimit) {}
    void Paint(const UIKit& kit, const UIRect& r, bool focused) override;
    bool Act(int32_t action, UIOutcome& out) override;
    bool Click(double x, double y, const UIRect& r, UIOutcome& out) override;
    bool IsEditing() const override { return editing; }
    bool Key(int32_t virtualKey, UIOutcome& out) override;
    bool Char(char16_t c, UIOutcome& out) override;
    void OnBlur() override { editing = false; }
};

class CUITabs : public CUIWidget {
public:
    std::vector<std::u16string> labels;
    int32_t selected = 0;

    CUITabs(int32_t widgetId, std::vector<std::u16string> tabLabels, int32_t selectedTab)
        : CUIWidget(widgetId), labels(std::move(tabLabels)), selected(selectedTab) {}
    bool IsFocusable() const override { return false; }
    void Paint(const UIKit& kit, const UIRect& r, bool focused) override;
    bool Click(double x, double y, const UIRect& r, UIOutcome& out) override;
};

struct UITableCell {
    double x = 0.0;      // from the row's left edge
    double width = 0.0;  // above 0 the text is fitted to it
    std::u16string text;
    std::u16string subText;
    UIStyle style;
    UIStyle focusedStyle;
    uint32_t colour = kUIText;
    uint32_t subColour = 0;  // 0: the default
    int32_t alignment = 0;   // 0 left, 1 centred, 2 right
    double leastShrink = 1.0;
    bool middleEllipsis = false;
    int32_t subLines = 1;  // a sub text too long for one line wraps to at most this many
};

class CUITableRow : public CUIWidget {
public:
    std::vector<std::unique_ptr<UITableCell>> cells;

    explicit CUITableRow(int32_t widgetId) : CUIWidget(widgetId) {}
    UITableCell& AddCell(double x, double width, std::u16string text, const UIStyle& style,
                         const UIStyle& focusedStyle, uint32_t colour, int32_t alignment);
    void Paint(const UIKit& kit, const UIRect& r, bool focused) override;
};
