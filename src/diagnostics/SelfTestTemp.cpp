/*
 * Holds the name of one run's temporary folder behind one mutex. The SelfTestTempFolder
 * constructor creates the folder and stores its name, SelfTestTempPath reads it for the tests, and
 * both the destructor and a direct call from another thread end in RemoveSelfTestTempFolder.
 */
#include "diagnostics/SelfTestTemp.h"

#include <mutex>

#include "diagnostics/SelfTestReport.h"
#include "platform/Diagnostics.h"
#include "platform/FolderTree.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Text.h"

namespace {

std::mutex g_runTempLock;
std::u16string g_runTempFolder;  // the run's, ending in '/'; empty outside a run

}  // namespace

std::u16string SelfTestTempPath() {
    std::lock_guard<std::mutex> guard(g_runTempLock);
    return g_runTempFolder.empty() ? plat::TempPath() : g_runTempFolder;
}

SelfTestTempFolder::SelfTestTempFolder() {
    int error = 0;
    std::u16string folder = plat::fs::MakeFolderOfOwn(plat::TempPath(), u"fyq-selftest-run-", error);
    if (folder.empty()) {
        ReportCheck(false, "a temporary folder of the run's own in %S could not be made (%S)\n",
                    plat::TempPath().c_str(), plat::fs::ErrorInWords(static_cast<uint32_t>(error)).c_str());
        return;
    }
    std::lock_guard<std::mutex> guard(g_runTempLock);
    g_runTempFolder = folder;
}

SelfTestTempFolder::~SelfTestTempFolder() { RemoveSelfTestTempFolder(); }

bool RemoveSelfTestTempFolder() {
    // Held through the whole removal, so a second caller waits, then finds the name empty and
    // returns true without touching the disk.
    std::lock_guard<std::mutex> guard(g_runTempLock);
    if (g_runTempFolder.empty()) return true;
    const bool removed = plat::fs::RemoveTree(g_runTempFolder);
    if (!removed) plat::LogLine(u"the self-test's temporary folder " + g_runTempFolder + u" could not be removed whole");
    // Cleared even after a failed removal, so the removal is tried only once.
    g_runTempFolder.clear();
    return removed;
}
