/*
 * Passes start-up's identity request, with the settings folder and read-only state added, to the
 * connected reader, or drops it.
 */
#include "app/AppIdentity.h"

#include "app/Settings.h"
#include "foundation/BuildVersion.h"

namespace {

IdentityStartReader g_reader = nullptr;

}  // namespace

void SetIdentityStartReader(IdentityStartReader reader) { g_reader = reader; }

void ReadIdentityAtStart(const CTString& optionPath) {
    if (g_reader) g_reader(optionPath, SettingsFolder(), g_Settings.readOnly != 0);
}
