// Self-tests of breaking: a body cracks into pieces (23) and a break throws smoke, fire and
// sparks (25).
#pragma once

void RunCrackingTest();
void RunBreakBurstTest();
