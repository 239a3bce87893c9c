// Connects the game's sound set to the application (its window, runs and verify mode).
#pragma once

void ConnectSoundToApp();
