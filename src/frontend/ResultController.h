// The result of a run: fills the result screen from the run just flown and this machine's table,
// keeps the name typed for the run, and carries out Done, Fly it again and World table.
#pragma once

#include <cstdint>

#include "frontend/FrontEndControllers.h"

// The capture mode's picture of the result: sample lines instead of the table.
extern bool ResultSampleData;

// BuildRunOver, KeepTypedName (leaving: an empty name becomes "Anonymous") and ResultAction
// (the choices below) are declared with the flow's other controllers.
inline constexpr int32_t kResultChoiceDone = 0;
inline constexpr int32_t kResultChoiceFlyAgain = 1;
inline constexpr int32_t kResultChoiceWorldTable = 2;
