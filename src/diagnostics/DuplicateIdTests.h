// Test 27: how the catalogue treats a level id two packs use, a level id repeated within one
// pack, a pack without pack.json, and a pack id a later folder repeats.
#pragma once

void RunDuplicateIdTest();
