// The about page and the update page, the background checks made at start-up, and the start of a
// newly installed build.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/TString.h"
#include "ui/UIScreen.h"

// A failure to start the new build, shown on the update page until replaced.
extern CTString LaunchMessage;

CUIScreen* AboutScreenObject();
CUIScreen* UpdateScreenObject();
void BuildAbout();
// Keeps the focused button.
void BuildUpdatePage();
// At start-up and when "Check for updates" is turned on: the packs online and the version check.
void StartBackgroundChecksNow();
// Command 39: the download, and the page rebuilt.
void StartUpdateDownload();
// Command 40: the installed build started in this one's place; this one then closes.
void LaunchUpdatedBuild();
void HandleAboutOutcome(const UIOutcome& outcome);
void HandleUpdateOutcome(const UIOutcome& outcome);

// The command line the new build is started with, the program's path first.
std::vector<std::u16string> UpdatedBuildArguments(const CTString& program, const CTString& version, uint32_t pid,
                                                  const CTString& server);
