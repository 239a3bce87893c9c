// The options: a 660-unit panel with four tabs (Sound, Video, Controls, Game), the options of the
// tab shown, Back and a prompt strip, and at the right a help panel for the focused option. The
// Controls tab lists the game actions with the keys and controller buttons on each. The screen
// changes no setting itself: its widgets report changes for the flow to apply.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "screens/RunOverScreen.h"
#include "ui/UIPrompts.h"
#include "ui/UIScreen.h"

// One line of the Controls tab.
struct OptionEntry {
    std::u16string label;
    std::array<std::u16string, 2> keys;  // display names, empty for none
    std::array<std::u16string, 2> pads;
    bool fixed = false;  // cannot be rebound
};

// Widget ids of the options.
inline constexpr int32_t kOptionSound = 1;
inline constexpr int32_t kOptionSoundVolume = 2;
inline constexpr int32_t kOptionMusic = 3;
inline constexpr int32_t kOptionMusicVolume = 4;
inline constexpr int32_t kOptionFullScreen = 5;
inline constexpr int32_t kOptionLowDetail = 6;
inline constexpr int32_t kOptionFrameRate = 7;
inline constexpr int32_t kOptionFirstBinding = 100;
inline constexpr int32_t kOptionReset = 120;
inline constexpr int32_t kOptionName = 130;
inline constexpr int32_t kOptionSendRuns = 131;
inline constexpr int32_t kOptionCheckUpdates = 132;
inline constexpr int32_t kOptionHints = 133;
inline constexpr int32_t kOptionBack = 200;
inline constexpr int32_t kOptionTabs = -2;

class CBindingRow : public CUIWidget {
public:
    OptionEntry entry;
    bool waiting = false;
    std::u16string prompt = u"Press a key or a button";

    CBindingRow(int32_t widgetId, OptionEntry line, bool isWaiting)
        : CUIWidget(widgetId), entry(std::move(line)), waiting(isWaiting) {}
    bool IsFocusable() const override { return !entry.fixed; }
    void Paint(const UIKit& kit, const UIRect& r, bool focused) override;
};

class COptionsScreen : public CUIScreen {
public:
    bool soundOn = true;
    bool musicOn = true;
    int32_t soundVolume = 100;
    int32_t musicVolume = 100;
    std::u16string audioStatus;
    bool fullScreen = false;
    bool lowDetail = false;
    bool showFrameRate = false;
    bool lowDetailLocked = false;
    std::vector<OptionEntry> bindings;
    std::u16string padStatus;
    std::u16string playerName;
    int32_t nameLimit = 30;
    bool sendRuns = true;
    bool checkUpdates = true;
    bool showHints = true;
    std::vector<LabelValue> help;
    std::u16string waitingText;
    int32_t waitingIndex = -1;

    COptionsScreen();

    void Clear();
    // Rebuilds every widget; -1 keeps the tab shown.
    void Build(int32_t tab);
    // The tab step wrapped into 0..3.
    void StepTab(int32_t step);
    void UpdatePrompts();
    void SetTint(uint32_t tint) { backdropTint_ = tint; }
    void SetViewShiftX(double shift) { viewShiftX_ = shift; }
    // The name field's text, else the name the screen was given.
    std::u16string TypedName() const;

    int32_t Tab() const { return tab_; }
    int32_t GetTab() const { return tab_; }
    bool HasCard() const { return helpVisible_; }
    bool HelpVisible() const { return helpVisible_; }
    UIRect HelpRect() const { return UIRect{helpX_, helpY_, helpW_, helpH_}; }
    const std::u16string& HelpTitle() const { return helpTitle_; }
    const std::vector<std::u16string>& HelpLines() const { return helpLines_; }

    void Layout(double width, double height) override;
    void Paint(const UIKit& kit) override;
    void OnFocusChanged() override { LayoutHelp(); }

private:
    void AddOnTab(std::unique_ptr<CUIWidget> widget, int32_t tab);
    void SelectTab(int32_t t);
    void LayoutHelp();
    UIRect StripRect(const UIKit& kit, const CUIWidget& strip, double width, double height) const;

    std::vector<int32_t> tabOf_;
    int32_t tab_ = 0;
    std::array<int32_t, 4> focusByTab_{};
    double layoutWidth_ = 1280.0;
    double layoutHeight_ = 720.0;
    bool helpVisible_ = false;
    double helpX_ = 0.0, helpY_ = 0.0, helpW_ = 0.0, helpH_ = 0.0;
    std::u16string helpTitle_;
    std::vector<std::u16string> helpLines_;
};

// The one options screen the flow shows.
extern COptionsScreen OptionsScreen;
