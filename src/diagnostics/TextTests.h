// The front end's text script: a monospaced system face baked into an atlas, the atlas's
// sanity, and text drawn plain, centred, right-aligned, outlined, off the edges and on an
// 8-bit surface. Writes "-- text --" into the report it is handed and returns its failures.
#pragma once

#include <cstdio>

int TestFrontEndText(std::FILE* report);
inline int TestText(std::FILE* report) { return TestFrontEndText(report); }
