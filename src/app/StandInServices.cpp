/*
 * Lets callers link against functions that do nothing, except one forwarding to the front end.
 */
#include "app/StandInServices.h"

#include "app/FrontEndHook.h"

void ConfigureScoresClient() {}
void ApplyOnlineOptions(const CTString&, const CTString&, const CTString&, const CTString&) {}

void MusicPause() {}
void MusicRestart() {}

void StartBackgroundChecks() { FrontEnd().StartBackgroundChecks(); }
