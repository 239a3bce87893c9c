// Reading the player's identity file when the game starts (start-up reaches it through the
// application's online services).
#pragma once

#include "foundation/TString.h"

// Sets the identity file's path (the option's, else settingsFolder/identity.json unless
// readOnly) and reads it into PlayerIdentity(). A file that cannot be read is moved aside to
// its path + ".unreadable" (replacing one of that name), the reason is logged, and the game goes
// on with an empty identity.
void ReadPlayerIdentityAtStart(const CTString& optionPath, const CTString& settingsFolder, bool readOnly);
