/*
 * Makes the widgets of the four option tabs together and then shows one tab at a time through
 * their visible flags. Build reads the public fields, so they are filled before it; it ends in
 * SelectTab, which settles the focus, and UpdatePrompts, which fills the prompt strip. tabOf_ runs
 * parallel to the widget list and gives Layout and SelectTab the tab of a widget, or -1 for one
 * that belongs to no tab. LayoutHelp takes its text from the waiting binding or else the focused
 * widget, and Paint draws from what the last layout stored.
 */
#include "screens/OptionsScreen.h"

#include <algorithm>

#include "screens/ScreenLook.h"
#include "ui/InputMapping.h"
#include "ui/UIPrompts.h"
#include "ui/UIWidgets.h"

COptionsScreen OptionsScreen;

namespace {

constexpr double kPanelWidth = 660.0;
constexpr UIStyle kStyleRowLabel{0, 24, 1.0, true};
constexpr UIStyle kStyleRowLabelFocused{1, 24, 1.0, true};
constexpr UIStyle kStyleWaiting{4, 13, 0.5, true};
constexpr UIStyle kStyleStatus{4, 14, 0, false};
constexpr UIStyle kStyleFieldLabel{0, 24, 1.0, true};
constexpr double kKeyColumn = 294.0;
constexpr double kPadColumn = 458.0;

// The chips of one column; "None" when no name is drawn.
void PaintChips(const UIKit& kit, double x, double width, double cy, const std::array<std::u16string, 2>& names,
                bool focused, bool fixed) {
    double pen = x;
    bool drawn = false;
    for (const std::u16string& name : names) {
        if (name.empty()) continue;
        // 16 leaves 8 units on each side of the name, and the least width equals the chip's height
        // of 26, so a very short name gets a square.
        const double w = std::max(26.0, kit.MeasureDesign(KitStyleKeyCap, name) + 16.0);
        // A chip is drawn whole or not at all. In a column 150 wide a first chip of 100 moves the
        // pen on by 106; a second of 60 would end at 166, so the loop stops.
        if (pen + w > x + width) break;
        if (focused) {
            kit.StrokeRect(pen, cy - 13, w, 26, 1.0, kUIInk);
            kit.TextMid(KitStyleKeyCap, pen + w / 2, cy, name, kUIInk, 1);
        } else {
            DrawKeyCap(kit, pen, cy - 13, name, fixed ? kUILine : kUIOutlineGrey, fixed ? kUIDisabledText : kUISoftText);
        }
        pen += w + 6.0;
        drawn = true;
    }
    if (!drawn) kit.TextMid(kStyleWaiting, x, cy, u"None", focused ? kUIInk : kUIMutedText, 0);
}

}  // namespace

void CBindingRow::Paint(const UIKit& kit, const UIRect& r, bool focused) {
    const double cy = r.y + r.h / 2;
    const bool lit = focused && enabled;
    if (lit) kit.FillRect(r.x, r.y, r.w, r.h, kUIAmber);
    else kit.FillRect(r.x, r.y + r.h - 1, r.w, 1, kUILineDark);
    const uint32_t colour = entry.fixed ? kUIDisabledText : (lit ? kUIInk : kUILightText);
    const UIStyle style = lit ? kStyleRowLabelFocused : kStyleRowLabel;
    kit.TextMid(style, r.x + 32, cy, kit.Ellipsize(style, entry.label, 248), colour, 0);
    if (waiting) {
        kit.TextMid(kStyleWaiting, r.x + kKeyColumn, cy, prompt, lit ? kUIInk : kUIAmber, 0);
        return;
    }
    // The keys end by 444, 14 before the controller column at 458, and that column ends by 628, 32
    // inside the panel's 660.
    PaintChips(kit, r.x + kKeyColumn, 150, cy, entry.keys, lit, entry.fixed);
    PaintChips(kit, r.x + kPadColumn, 170, cy, entry.pads, lit, entry.fixed);
}

COptionsScreen::COptionsScreen() {
    backdropTint_ = 0x50000000;
    viewShiftX_ = kPanelWidth / 2;
}

void COptionsScreen::Clear() {
    audioStatus.clear();
    bindings.clear();
    padStatus.clear();
    playerName.clear();
    help.clear();
    waitingText.clear();
}

void COptionsScreen::AddOnTab(std::unique_ptr<CUIWidget> widget, int32_t tab) {
    // The two lists must grow together, since Layout and SelectTab read tabOf_ with a widget's
    // index. A widget added by AddWidget alone would put the tab numbers out of step.
    AddWidget(std::move(widget));
    tabOf_.push_back(tab);
}

void COptionsScreen::Build(int32_t tab) {
    // The focus is carried over as an id, because the widgets are replaced by new objects below. 0
    // means there is none to restore.
    const CUIWidget* focused = FocusedWidget();
    const int32_t keep = focused ? focused->id : 0;
    if (tab < 0) tab = tab_;
    ClearWidgets();
    tabOf_.clear();
    AddOnTab(std::make_unique<CUITabs>(kOptionTabs, std::vector<std::u16string>{u"Sound", u"Video", u"Controls", u"Game"},
                                       tab),
             -1);
    AddOnTab(std::make_unique<CUISwitch>(kOptionSound, u"Sound", soundOn), 0);
    AddOnTab(std::make_unique<CUISlider>(kOptionSoundVolume, u"Sound volume", soundVolume), 0);
    AddOnTab(std::make_unique<CUISwitch>(kOptionMusic, u"Music", musicOn), 0);
    AddOnTab(std::make_unique<CUISlider>(kOptionMusicVolume, u"Music volume", musicVolume), 0);
    AddOnTab(std::make_unique<CUISwitch>(kOptionFullScreen, u"Full screen", fullScreen), 1);
    auto detail = std::make_unique<CUISwitch>(kOptionLowDetail, u"Low detail", lowDetail);
    detail->enabled = !lowDetailLocked;
    AddOnTab(std::move(detail), 1);
    AddOnTab(std::make_unique<CUISwitch>(kOptionFrameRate, u"Show frame rate", showFrameRate), 1);
    for (size_t i = 0; i < bindings.size(); ++i) {
        const int32_t id = bindings[i].fixed ? 0 : kOptionFirstBinding + static_cast<int32_t>(i);
        AddOnTab(std::make_unique<CBindingRow>(id, bindings[i], static_cast<int32_t>(i) == waitingIndex), 2);
    }
    AddOnTab(std::make_unique<CUIButton>(kOptionReset, u"Reset to defaults"), 2);
    AddOnTab(std::make_unique<CUIField>(kOptionName, playerName, nameLimit), 3);
    AddOnTab(std::make_unique<CUISwitch>(kOptionSendRuns, u"Send runs to the world tables", sendRuns), 3);
    AddOnTab(std::make_unique<CUISwitch>(kOptionCheckUpdates, u"Check for updates", checkUpdates), 3);
    AddOnTab(std::make_unique<CUISwitch>(kOptionHints, u"Show hints", showHints), 3);
    AddOnTab(std::make_unique<CUIButton>(kOptionBack, u"Back"), -1);
    AddOnTab(MakePromptStrip({}), -1);
    // With no current tab, SelectTab skips its first step, so the rebuild does not overwrite the
    // focus remembered for a tab.
    tab_ = -1;
    SelectTab(tab);
    if (keep != 0) {
        const CUIWidget* w = WidgetById(keep);
        if (w && w->visible) Focus(keep);
    }
    UpdatePrompts();
}

void COptionsScreen::StepTab(int32_t step) {
    // The remainder of a negative number is negative in C++, so 4 is added and the remainder taken
    // again: from tab 0 a step of -1 gives -1, then 3, then 3.
    SelectTab(((tab_ + step) % 4 + 4) % 4);
    UpdatePrompts();
}

void COptionsScreen::SelectTab(int32_t t) {
    if (tab_ >= 0 && tab_ < 4) {
        if (const CUIWidget* focused = FocusedWidget()) focusByTab_[tab_] = focused->id;
    }
    tab_ = t >= 0 && t < 4 ? t : 0;
    for (int32_t i = 0; i < WidgetCount(); ++i) {
        CUIWidget* w = WidgetAt(i);
        const int32_t on = tabOf_[i];
        if (on >= 0 && on < 4) w->visible = on == tab_;
        if (auto* tabs = dynamic_cast<CUITabs*>(w)) tabs->selected = tab_;
    }
    // A widget hidden with the old tab does not keep the focus.
    if (const CUIWidget* focused = FocusedWidget(); focused && !focused->visible) SetFocusIndex(-1);
    Relayout(layoutWidth_, layoutHeight_);
    // The focus goes to the widget last used on this tab, then to the first one there that can
    // take it, and failing both to Back.
    const int32_t remembered = focusByTab_[tab_];
    if (remembered != 0 && Focus(remembered)) return;
    for (int32_t i = 0; i < WidgetCount(); ++i) {
        if (tabOf_[i] == tab_ && CanFocus(i)) {
            SetFocusIndex(i);
            return;
        }
    }
    Focus(kOptionBack);
}

void COptionsScreen::UpdatePrompts() {
    std::vector<UIPromptEntry> entries;
    if (FocusedIsEditing()) {
        // Q, E and the letters of the other prompts are typed into the name now.
        entries.push_back({kActionAccept, 0, u"Done typing"});
    } else if (waitingIndex < 0) {
        entries.push_back({kActionPageBack, kActionPageForward, u"Page"});
        if (tab_ == 2) {
            entries.push_back({kActionAccept, 0, u"Rebind"});
            entries.push_back({kActionSelect, 0, u"Clear"});
        } else {
            entries.push_back({kActionLeft, kActionRight, u"Change"});
        }
        entries.push_back({kActionBack, 0, u"Back"});
    } else {
        entries.push_back({InputMode == kInputController ? kActionStart : kActionBack, 0, u"Cancel"});
    }
    ShowPromptEntries(entries);
    // StripRect measures the strip's entries, so new prompts need a new layout.
    Relayout(layoutWidth_, layoutHeight_);
}

std::u16string COptionsScreen::TypedName() const {
    const CUIWidget* w = WidgetById(kOptionName);
    // The field holds what was typed, and playerName is not updated from it here. Build makes the
    // field from playerName again, so typed text that should outlast a rebuild has to be stored
    // there first.
    if (const auto* field = dynamic_cast<const CUIField*>(w)) return field->text;
    return playerName;
}

void COptionsScreen::Layout(double width, double height) {
    layoutWidth_ = width;
    layoutHeight_ = height;
    int32_t rows[4] = {0, 0, 0, 0};
    const MeasuringKit measure(MeasureView());
    for (int32_t i = 0; i < WidgetCount(); ++i) {
        CUIWidget& w = *WidgetAt(i);
        const int32_t on = tabOf_[i];
        // The tests for single ids come before the row rule of their tab, or Reset and the name
        // field would be laid out as plain rows. The name still uses up a row: it stands at 158,
        // and the switch after it at 148 + 64 = 212.
        if (w.id == kOptionTabs) w.rect = UIRect{0, 100, kPanelWidth, 48};
        else if (w.id == -1) w.rect = StripRect(*measure, w, width, height);
        else if (w.id == kOptionBack) w.rect = UIRect{tab_ == 2 ? 304.0 : 32.0, height - 80, 140, 52};
        else if (w.id == kOptionReset) w.rect = UIRect{32, height - 80, 260, 52};
        else if (on == 2) w.rect = UIRect{0, 182 + 58.0 * rows[2]++, kPanelWidth, 58};
        else if (w.id == kOptionName) w.rect = UIRect{294, 158 + 64.0 * rows[3]++, 334, 44};
        else if (on >= 0 && on < 4) w.rect = UIRect{0, 148 + 64.0 * rows[on]++, kPanelWidth, 64};
    }
    LayoutHelp();
}

// Right of the help panel when the prompts fit there; in a narrow view they reach back to the
// footer's buttons, so that the way to the other pages (the first prompt) is never dropped.
UIRect COptionsScreen::StripRect(const UIKit& kit, const CUIWidget& strip, double width, double height) const {
    const auto* prompts = dynamic_cast<const CUIPrompts*>(&strip);
    const double need = prompts ? CUIPrompts::Measure(kit, prompts->entries, 0, 0, false, nullptr) : 0.0;
    // The strip starts 20 past the panel and ends 32 before the view's edge. At width 1000 that
    // leaves 288; prompts that need more start at 196 instead, 24 after Back, or at 468 on the
    // Controls tab, where Back stands right of Reset.
    if (need <= width - 712) return UIRect{680, height - 50, width - 712, 26};
    const double left = (tab_ == 2 ? 304.0 : 32.0) + 140 + 24;
    return UIRect{left, height - 50, std::max(0.0, width - 32 - left), 26};
}

void COptionsScreen::LayoutHelp() {
    helpTitle_.clear();
    helpLines_.clear();
    helpVisible_ = false;
    std::u16string text;
    if (waitingIndex >= 0 && waitingIndex < static_cast<int32_t>(bindings.size())) {
        helpTitle_ = bindings[static_cast<size_t>(waitingIndex)].label;
        text = waitingText;
    } else if (const CUIWidget* focused = FocusedWidget()) {
        for (const LabelValue& record : help) {
            if (record.id != focused->id) continue;
            helpTitle_ = record.label;
            text = record.value;
            break;
        }
    }
    if (text.empty()) return;
    // The panel starts at 692 and keeps 32 free on the right. At width 1280 that leaves 556, cut
    // to 380; in a view narrower than 924 less than 200 is left and no panel is shown.
    const double c = std::min(layoutWidth_ - 724, 380.0);
    if (c < 200) return;
    helpX_ = 692;
    helpW_ = c;
    const MeasuringKit measure(MeasureView());
    helpLines_ = measure->WrapText(KitStyleBody, text, c - 44, 8);
    // Three lines give 66 + 62 = 128. The bottom edge stays 76 above the view's, so longer text
    // moves the top up.
    helpH_ = 22.0 * static_cast<double>(helpLines_.size()) + 62;
    helpY_ = layoutHeight_ - 76 - helpH_;
    helpVisible_ = true;
}

void COptionsScreen::Paint(const UIKit& kit) {
    const double H = kit.DesignHeight();
    PaintListPanel(kit, kPanelWidth);
    kit.Text(KitStyleScreenTitle, 32, 34, u"Options", kUINearWhite);
    if (tab_ == 0) {
        kit.Text(KitStyleLabel, 32, 422, u"Output", kUIMutedText);
        // The device and the sounds found may not fit one line at the smaller sizes: the line goes
        // on under itself rather than losing its end.
        const std::vector<std::u16string> output = kit.WrapText(kStyleStatus, audioStatus, 596, 3);
        for (size_t i = 0; i < output.size(); ++i)
            kit.Text(kStyleStatus, 32, 440 + 20.0 * static_cast<double>(i), output[i], kUISoftText);
    } else if (tab_ == 2) {
        kit.FillRect(0, 181, kPanelWidth, 1, kUILine);
        kit.TextMid(KitStyleLabel, 32, 165, u"Action", kUIMutedText);
        kit.TextMid(KitStyleLabel, kKeyColumn, 165, u"Keyboard", kUIMutedText);
        kit.TextMid(KitStyleLabel, kPadColumn, 165, u"Controller", kUIMutedText);
        const double j = 182 + 58.0 * static_cast<double>(bindings.size()) + 16;
        kit.Text(KitStyleLabel, 32, j, u"Controller", kUIMutedText);
        kit.Text(kStyleStatus, 32, j + 18, kit.Ellipsize(kStyleStatus, padStatus, 596), kUISoftText);
    } else if (tab_ == 3) {
        // The first row runs from 148 to 212, but the name field fills just a part of it, so the
        // row's line and label are drawn here.
        kit.FillRect(0, 211, kPanelWidth, 1, kUILineDark);
        kit.TextMid(kStyleFieldLabel, 32, 180, u"Name", kUILightText);
    }
    kit.FillRect(0, H - 100, kPanelWidth, 1, kUILine);
    // The rectangle and lines date from the last LayoutHelp, so a change to help or waitingText
    // shows after the next layout or focus change.
    if (!helpVisible_) return;
    kit.FillRect(helpX_, helpY_, helpW_, helpH_, kUIPanelDark);
    kit.StrokeRect(helpX_, helpY_, helpW_, helpH_, 1.0, kUILine);
    kit.Text(KitStyleLabel, helpX_ + 22, helpY_ + 20, kit.Ellipsize(KitStyleLabel, helpTitle_, helpW_ - 44), kUIMutedText);
    for (size_t i = 0; i < helpLines_.size(); ++i)
        kit.Text(KitStyleBody, helpX_ + 22, helpY_ + 44 + 22.0 * static_cast<double>(i),
                 kit.Ellipsize(KitStyleBody, helpLines_[i], helpW_ - 44), kUISoftText);
}
