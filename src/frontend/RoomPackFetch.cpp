#include "frontend/RoomPackFetch.h"

#include <algorithm>

#include "app/FrontEndHook.h"
#include "frontend/LibraryController.h"
#include "frontend/LobbyController.h"
#include "frontend/FrontEndStateMachine.h"
#include "net/NetplayPolling.h"
#include "net/NetplaySession.h"
#include "online/LocalRepository.h"
#include "online/PackRepository.h"
#include "online/RepositoryPack.h"
#include "online/ServerAddress.h"
#include "platform/Files.h"
#include "platform/Text.h"

namespace {

bool SameNoCase(const CTString& a, const CTString& b) { return plat::CmpNoCaseAscii16(a.c_str(), b.c_str()) == 0; }

bool g_rescanWanted = false;

// The host's revision, when the session names a pack and a well-formed revision.
bool HostRevision(CLockstep& session, std::string& revision) {
    revision = session.GetPackRevision();
    return !session.GetPackText().IsEmpty() && IsDigestHex(revision);
}

bool AskedThisSession(const std::string& revision) {
    const std::vector<std::string>& asked = Netplay().revisionsAsked;
    return std::find(asked.begin(), asked.end(), revision) != asked.end();
}

}  // namespace

bool RoomLevelMissing(CLockstep& session) {
    if (!session.HasLevel() || session.GetLevelHash() == 0) return false;
    const std::vector<uint32_t>& hashes = CachedLocalLevelHashes();
    return std::find(hashes.begin(), hashes.end(), session.GetLevelHash()) == hashes.end();
}

void FetchRoomPack() {
    CLockstep* session = NetplaySession();
    if (!session || session->IsHost() || session->GetState() != CLockstep::kLobby) return;
    const bool missing = RoomLevelMissing(*session);
    std::string revision;
    const bool named = missing && HostRevision(*session, revision);
    const CTString file = named ? RepositoryPackFile(revision) : CTString();
    const bool kept = named && plat::fs::Exists(file.View());
    if (named && !kept && !AskedThisSession(revision)) {
        // Once a session: a fetch that failed is asked again by the next join, not by itself.
        Netplay().revisionsAsked.push_back(revision);
        ThePackRepository().FetchAndDownload(ServerUrl(), revision);
    }
    // The host is told when this machine has stopped fetching the level for good.
    bool outOfReach = false;
    if (missing) RoomPackNote(*session, outOfReach);
    session->SetLevelOutOfReach(outOfReach);
    if (!kept) return;
    CTString chosen;
    if (FindPackPath(session->GetPackText(), chosen) && SameNoCase(chosen, file)) return;
    // The kept copy stands in for any other of that id while the session lasts.
    SetPackPath(session->GetPackText(), file);
    RescanPacks();
    session->SetLevelHashes(CachedLocalLevelHashes());
    Netplay().lobbyLevelShown = CTString();
    if (FrontEndState == kStateLobby) BuildLobby();
}

CTString RoomPackNote(CLockstep& session, bool& bad) {
    bad = true;
    std::string revision;
    if (!HostRevision(session, revision)) return CTString(u"The host's copy of it is not in the repository");
    const PackStatus status = ThePackRepository().StatusOfId(revision);
    CTString note;
    // What became of an earlier session's fetch is not this one's: it is about to be asked again.
    if (!status.active && !AskedThisSession(revision) && !plat::fs::Exists(RepositoryPackFile(revision).View())) {
        bad = false;
        return CTString(u"Fetching the host's copy");
    }
    if (status.missing) return CTString(u"The host's copy of it is not in the repository");
    if (status.active) {
        bad = false;
        if (status.total > 0) {
            note.Format(u"Fetching the host's copy: %d%%", FetchPercent(status.bytes, status.total));
        } else {
            note = u"Fetching the host's copy";
        }
        return note;
    }
    if (!status.message.IsEmpty()) {
        note.Format(u"The host's copy could not be fetched: %s", status.message.c_str());
        return note;
    }
    CTString chosen;
    if (FindPackPath(session.GetPackText(), chosen) && SameNoCase(chosen, RepositoryPackFile(revision))) {
        // Taken in, and still without the host's level: the copy is not what the host flies.
        return CTString(u"The host's copy could not be fetched: it does not hold the host's level");
    }
    bad = false;
    return CTString(u"Fetching the host's copy");
}

void RoomPacksForgotten() {
    g_rescanWanted = true;
    RescanAfterRoomPacks();
}

void RescanAfterRoomPacks() {
    if (!g_rescanWanted || InPlay) return;
    g_rescanWanted = false;
    RescanPacks();
}
