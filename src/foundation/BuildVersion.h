// The running build's version, and the per-user folders.
#pragma once

#include <cstdint>

#include "foundation/TString.h"
#include "foundation/VersionNumber.h"

struct BuildVersionInfo {
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    uint32_t revision = 0;
    CTString text;
};

// The running build's version, read once from the program's own version record.
const BuildVersionInfo& BuildVersion();
const BuildVersionInfo& BuildVersionNumbers();
const CTString& BuildVersionText();
// "%u.%u.%u.%u", or "%u.%u.%u" when the revision is 0.
CTString FormatVersion(const BuildVersionInfo& version);
CTString FormatVersion(const VersionNumber& version);
// The record's four numbers.
VersionNumber ToVersionNumber(const BuildVersionInfo& version);
// The record as built from any file: its file version numbers and product version text,
// the text falling back to FormatVersion of the numbers.
BuildVersionInfo ReadBuildVersion(const WCHAR* path);

// The per-user folder ($XDG_DATA_HOME/FYQ, else ./FYQ), created when missing.
CTString SettingsFolder();
// Its name alone: nothing is created.
CTString SettingsFolderName();
CTString PacksFolder();      // SettingsFolder/packs, created
CTString PacksFolderName();  // the same, nothing created
CTString ScoresFilePath();   // SettingsFolder/scores.json, not created
