// A screen with one line of text to type: a title, a short description, an optional status
// line, the field with its label, error and hint lines under it, an accept button and "Back".
// Two live for the program: the join screen and the online-name screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/UIKit.h"
#include "ui/UIPrompts.h"
#include "ui/UIScreen.h"

inline constexpr int32_t kFieldWidget = 1;
inline constexpr int32_t kFieldAccept = 2;
inline constexpr int32_t kFieldBack = 3;

class CFieldScreen : public CUIScreen {
public:
    std::u16string title;
    std::u16string description;
    std::u16string status;
    std::u16string label;
    std::u16string text;
    int32_t limit = 16;
    bool (*filter)(char16_t) = nullptr;  // none: every character from 32 up except 127
    UIStyle fieldStyle{0, 30.0, 1.5, false};
    bool editAtOnce = false;
    std::u16string error;
    std::u16string hint;
    std::u16string acceptLabel;
    bool acceptEnabled = true;
    std::vector<UIPromptEntry> prompts;
    std::vector<UIPromptEntry> editingPrompts;

    CFieldScreen();
    void Clear();
    void Build(int32_t focusId);
    void Refresh();
    std::u16string Text() const;
    void SetText(const std::u16string& newText);
    double ContentBottom() const;
    void UpdatePrompts();

    void Layout(double width, double height) override;
    void Paint(const UIKit& kit) override;
    bool OnAction(int32_t action, UIOutcome& out) override;

    double GetErrorY() const { return errorY_; }
    double FieldY() const { return fieldY_; }
    const std::vector<std::u16string>& DescriptionLines() const { return descriptionLines_; }

private:
    double layoutWidth_ = 1280.0;
    double layoutHeight_ = 720.0;
    double statusY_ = 0.0;
    double labelY_ = 0.0;
    double fieldY_ = 0.0;
    double errorY_ = 0.0;
    std::vector<std::u16string> descriptionLines_;
    std::vector<std::u16string> errorLines_;
    std::vector<std::u16string> hintLines_;
};

// The join screen (by code or by address) and the online-name screen.
extern CFieldScreen JoinScreen;
extern CFieldScreen OnlineNameScreen;
