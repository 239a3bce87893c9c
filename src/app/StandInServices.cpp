#include "app/StandInServices.h"

#include "app/CommandLine.h"
#include "platform/Diagnostics.h"

void StartBackgroundChecks() {}
void ConfigureScoresClient() {}
void ApplyOnlineOptions(const CTString&, const CTString&, const CTString&, const CTString&) {}

void MusicPause() {}
void MusicRestart() {}

int RunCaptureMode(const CaptureRequest&) {
    plat::LogLine(u"the capture mode is not in this build yet");
    return 2;  // bad request
}
