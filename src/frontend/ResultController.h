// The result of a run: fills the result screen from the run just flown and this machine's table,
// keeps the name typed for the run, and carries out Done, Fly it again and World table.
#pragma once

// The capture mode's picture of the result: sample lines instead of the table.
extern bool ResultSampleData;

void BuildRunOver();
// leaving: the player goes on from the result (an empty name becomes "Anonymous").
void KeepTypedName(bool leaving);
inline constexpr int kResultChoiceDone = 0;
inline constexpr int kResultChoiceFlyAgain = 1;
inline constexpr int kResultChoiceWorldTable = 2;
void ResultAction(int choice);
