// What start-up, the window and the loop call in the subsystems that this build does not have
// yet: multiplayer, online services, music, and the capture mode. Each keeps the
// call its caller makes and does the least a player expects; each names what replaces it.
#pragma once

#include <cstdint>

#include "foundation/TString.h"

class CLevelObject;
struct CaptureRequest;

// The text every multiplayer start gives until lockstep sessions exist.
inline constexpr const WCHAR* kNoMultiplayerText = u"Multiplayer is not in this build yet.";

// Multiplayer: replaced by the lockstep session and the room client (multiplayer issue). No
// session is ever made, so every caller takes its session-less path.
bool HostGame(CLevelObject* level, int32_t seats, uint16_t port, bool online, CTString& message);
bool JoinByAddress(const CTString& address, CTString& message);
bool JoinByCode(const CTString& code, CTString& message);
void EndNetplay();
inline bool NetplaySessionExists() { return false; }

// Online services: replaced by the identity, scores and update clients (online issue). Nothing
// is read, sent or started.
void ConfigureScoresClient();
bool EnsureOnlineName(int32_t action);
void ApplyOnlineOptions(const CTString& identityPath, const CTString& proposedName, const CTString& rendezvous,
                        const CTString& server);

// The front end's checks of the packs online and of a newer build (nothing without a front end).
void StartBackgroundChecks();

// Music: replaced by the MIDI stream (sound issue). Nothing plays.
void MusicPause();
void MusicRestart();

// The capture mode of a later issue: says it is not in this build and returns its "could not"
// code.
int RunCaptureMode(const CaptureRequest& request);
