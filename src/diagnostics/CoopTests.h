// Test 31 of the built-in suite: a co-operative level, several drums anyone may tow, won when all
// are home; the same level raced again; a recording and a ghost drum of a ship holding nothing.
#pragma once

void RunCooperativeLevelTest();
