// Self-test 44: currents, ground that moves bodies or does not grip them.
#pragma once

void TestCurrents();
