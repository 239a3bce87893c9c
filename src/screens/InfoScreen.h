// A page to read: a kicker line, a title, paragraphs, key/value lines, a notes block, a status
// block with an optional progress bar, an optional action button, Back and a prompt strip, on a
// 620-unit panel at the left. The about page and the update page are two of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/UIPrompts.h"
#include "ui/UIScreen.h"

struct InfoLine {
    std::u16string key;
    std::u16string value;
    uint32_t colour = 0;  // 0: the default
};

inline constexpr int32_t kInfoAction = 1;
inline constexpr int32_t kInfoBack = 2;

class CInfoScreen : public CUIScreen {
public:
    std::u16string kicker;
    std::u16string title;
    std::vector<std::u16string> paragraphs;
    std::vector<InfoLine> lines;
    std::u16string notesHeading;
    std::u16string notes;
    std::u16string status;
    uint32_t statusColour = 0;
    int32_t progress = -1;  // a percentage; -1 none
    std::u16string actionLabel;  // empty: no action button
    bool actionEnabled = false;
    std::vector<UIPromptEntry> prompts;

    CInfoScreen();

    void Clear();
    // Makes the widgets and focuses the id asked for, else the action, else Back.
    void Build(int32_t focusId);

    void Layout(double width, double height) override;
    void Paint(const UIKit& kit) override;

    double ProgressY() const { return progressY_; }
    double BottomY() const { return bottomY_; }
    double GetWordsBottom() const { return bottomY_; }
    int32_t GetNoteLineCount() const { return static_cast<int32_t>(notesLines_.size()); }
    const std::vector<std::u16string>& NotesLines() const { return notesLines_; }

private:
    double layoutWidth_ = 1280.0;
    double layoutHeight_ = 720.0;
    double linesY_ = 104.0;
    double notesY_ = 0.0;
    double statusY_ = 0.0;
    double progressY_ = 0.0;
    double bottomY_ = 0.0;
    std::vector<std::vector<std::u16string>> paragraphLines_;
    std::vector<std::vector<std::u16string>> valueLines_;  // each line's value, wrapped
    std::vector<std::u16string> notesLines_;
    std::vector<std::u16string> statusLines_;
};

// The about page (state 4) and the update page (state 12).
extern CInfoScreen AboutScreen;
extern CInfoScreen UpdateScreen;
