/*
 * Keeps the multiplayer service the application talks to: the connected one, or a default object
 * whose base methods refuse to host or join and say why. Setting null brings the default back; the
 * pointer is not owned.
 */
#include "app/AppNetplay.h"

namespace {

constexpr const WCHAR* kNoMultiplayerText = u"This build has no multiplayer.";

IAppNetplay g_noNetplay;
IAppNetplay* g_netplay = nullptr;

}  // namespace

bool IAppNetplay::HostGame(CLevelObject*, int32_t, uint16_t, bool, CTString& message) {
    message = CTString(kNoMultiplayerText);
    return false;
}

bool IAppNetplay::JoinByAddress(const CTString&, CTString& message) {
    message = CTString(kNoMultiplayerText);
    return false;
}

bool IAppNetplay::JoinByCode(const CTString&, CTString& message) {
    message = CTString(kNoMultiplayerText);
    return false;
}

void SetAppNetplay(IAppNetplay* netplay) { g_netplay = netplay; }
IAppNetplay& AppNetplay() { return g_netplay ? *g_netplay : g_noNetplay; }
