// Reading the player's identity file when the game starts (start-up reaches it through the
// application's online services).
#pragma once

#include "foundation/TString.h"

// Sets the identity file's path (the option's, else settingsFolder/identity.json unless
// readOnly) and reads it into PlayerIdentity(). A file that cannot be read is moved aside to
// its path + ".unreadable" (replacing one of that name), the reason is logged, and the game goes
// on with an empty identity. An entry of the file that is not taken (a player id no server
// gives) is told to the player.
void ReadPlayerIdentityAtStart(const CTString& optionPath, const CTString& settingsFolder, bool readOnly);
