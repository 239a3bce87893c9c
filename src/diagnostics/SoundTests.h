// Self-test 12: the built-in sounds load from the embedded WAVE resources.
#pragma once

void RunSoundResourcesTest();
