// Self-test 32: kinematic scenery, a body that moves on a script and is moved by nothing.
#pragma once

void RunKinematicSceneryTest();
