#include "app/StandInServices.h"


void StartBackgroundChecks() {}
void ConfigureScoresClient() {}
void ApplyOnlineOptions(const CTString&, const CTString&, const CTString&, const CTString&) {}

void MusicPause() {}
void MusicRestart() {}
