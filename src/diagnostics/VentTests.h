// Self-test 41: vents, a thing that blows on a schedule every machine agrees on.
#pragma once

void TestVents();
