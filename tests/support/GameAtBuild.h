// Points this process's game at a build folder: the catalogue reads its data folder, the
// per-user folders live in a scratch folder, the settings are read-only and windows open hidden.
#pragma once

#include <cstdlib>
#include <string>

#include "app/Entry.h"
#include "platform/Process.h"
#include "world/TrigTables.h"

namespace fyqtest {

inline void PointTheGameAt(const std::string& buildFolder, const std::string& scratch) {
    setenv("XDG_DATA_HOME", (scratch + "/data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (scratch + "/cfg").c_str(), 1);
    static std::string folder;
    folder = buildFolder;
    static char program[] = "quorvane";
    static char data[] = "--data";
    char* argv[] = {program, data, folder.data(), nullptr};
    plat::SetArgs(3, argv);
    BuildTrigTables();
    EnterQuietMode();
}

}  // namespace fyqtest
