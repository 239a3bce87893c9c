#include "app/StandInServices.h"


bool HostGame(CLevelObject*, int32_t, uint16_t, bool, CTString& message) {
    message = CTString(kNoMultiplayerText);
    return false;
}

bool JoinByAddress(const CTString&, CTString& message) {
    message = CTString(kNoMultiplayerText);
    return false;
}

bool JoinByCode(const CTString&, CTString& message) {
    message = CTString(kNoMultiplayerText);
    return false;
}

void EndNetplay() {}

void StartBackgroundChecks() {}
void ConfigureScoresClient() {}
// No online name can stand yet; no name screen exists to show instead.
bool EnsureOnlineName(int32_t) { return false; }
void ApplyOnlineOptions(const CTString&, const CTString&, const CTString&, const CTString&) {}

void MusicPause() {}
void MusicRestart() {}
