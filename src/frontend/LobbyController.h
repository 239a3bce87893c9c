// Fills the lobby from the multiplayer session and the room link: who hosts and how the game is
// reached, the seats with their paths and round trips, the chosen level and who has it, and what
// "Start" waits for or what "Ready" does. Window thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/TString.h"

struct UIOutcome;

// Set by the screens' self-tests: the lobby shows fixed sample content.
extern bool LobbySampleMode;

void BuildLobby();
void HandleLobbyOutcome(const UIOutcome& outcome);
// The level chosen on the level select for the room (command 1 while choosing for the room).
void ChooseRoomLevel(int32_t levelNumber);
void ConnectLobby();
