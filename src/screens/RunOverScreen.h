// The result of the run just flown: on a 620-unit panel at the left, the pack and level, a big
// headline, a line about this machine's table, the run's time, up to five lines of this
// machine's table around the run (the run's own line holding the field for the name it is kept
// under), a note about the world table, a save of the run refused, and the buttons Done, Fly it again and World table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/UIPrompts.h"
#include "ui/UIScreen.h"

// One line of this machine's table as the result shows it.
struct LabelValue {
    int32_t id = 0;  // the place, from 1
    std::u16string label;
    std::u16string value;
    bool highlight = false;  // the run just flown
};

// Widget ids of the result.
inline constexpr int32_t kResultNameField = 1;
inline constexpr int32_t kResultDone = 2;
inline constexpr int32_t kResultFlyAgain = 3;
inline constexpr int32_t kResultWorldTable = 4;

class CRunOverScreen : public CUIScreen {
public:
    std::u16string title;
    std::u16string headline;
    std::u16string detail;
    std::u16string timeText;  // empty: no time
    std::u16string tableHeading;
    std::vector<LabelValue> lines;
    bool nameFieldShown = false;
    bool nameEditing = true;
    std::u16string nameText;
    std::u16string teamNote;
    int32_t nameLimit = 30;
    std::u16string worldNote;
    std::u16string notice;  // a save of the run refused, with its cause; under the world note
    bool offerFlyAgain = false;
    bool offerWorldTable = false;
    std::vector<UIPromptEntry> prompts;
    std::vector<UIPromptEntry> editingPrompts;

    CRunOverScreen();

    void Clear();
    void Build();
    // The name typed in the field, else the name it was given.
    std::u16string Text() const;
    // The prompt strip follows the field's editing state.
    void SyncPrompts();

    void Layout(double width, double height) override;
    void Paint(const UIKit& kit) override;
    bool OnAction(int32_t action, UIOutcome& out) override;

    double GetRowsTop() const { return linesTop_; }

private:
    double layoutWidth_ = 1280.0;
    double layoutHeight_ = 720.0;
    double linesTop_ = 196.0;
};

// The one result screen the flow shows.
extern CRunOverScreen RunOverScreen;
