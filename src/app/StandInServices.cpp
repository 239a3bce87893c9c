#include "app/StandInServices.h"

#include "app/CommandLine.h"
#include "app/FrontEndHook.h"
#include "platform/Diagnostics.h"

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

void ConfigureScoresClient() {}
// No online name can stand yet; no name screen exists to show instead.
bool EnsureOnlineName(int32_t) { return false; }
void ApplyOnlineOptions(const CTString&, const CTString&, const CTString&, const CTString&) {}

void MusicPause() {}
void MusicRestart() {}

int RunCaptureMode(const CaptureRequest&) {
    plat::LogLine(u"the capture mode is not in this build yet");
    return 2;  // bad request
}

void StartBackgroundChecks() { FrontEnd().StartBackgroundChecks(); }
