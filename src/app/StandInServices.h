// What start-up, the window and the loop call in the subsystems that this build does not have
// yet: online services and music. Each keeps the call its caller makes and does the least a player
// expects; each names what replaces it.
#pragma once

#include <cstdint>

#include "foundation/TString.h"

class CLevelObject;

// Online services: replaced by the identity, scores and update clients (online issue). Nothing
// is read, sent or started.
void ConfigureScoresClient();
void ApplyOnlineOptions(const CTString& identityPath, const CTString& proposedName, const CTString& rendezvous,
                        const CTString& server);

// The front end's checks of the packs online and of a newer build (nothing without a front end).
void StartBackgroundChecks();

// Music: replaced by the MIDI stream (sound issue). Nothing plays.
void MusicPause();
void MusicRestart();
