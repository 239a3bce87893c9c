// Test 21b: CTString::Format sizes its buffer for narrow and wide arguments.
#pragma once

void RunStringFormatTest();
