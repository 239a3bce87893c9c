// The player's online identity as start-up reaches it: the online subsystem lives above the
// application and connects its reader at start-up. Unconnected, nothing is read.
#pragma once

#include "foundation/TString.h"

// Reads the identity file into the player's identity: the --identity path when one was given,
// else the settings folder's "identity.json" unless the settings are read-only.
using IdentityStartReader = void (*)(const CTString& optionPath, const CTString& settingsFolder, bool readOnly);

void SetIdentityStartReader(IdentityStartReader reader);
// Start-up's call; the settings' folder and read-only state come from here.
void ReadIdentityAtStart(const CTString& optionPath);
