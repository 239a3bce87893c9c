#include "frontend/RoomPackFetch.h"

#include <algorithm>

#include "app/FrontEndHook.h"
#include "frontend/LibraryController.h"
#include "frontend/LobbyController.h"
#include "frontend/FrontEndStateMachine.h"
#include "foundation/NetworkWords.h"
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
    return !session.GetPackText().IsEmpty() && IsRevisionText(revision);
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
    // The host is told when this machine has stopped fetching the level for good.
    bool outOfReach = false;
    const bool missing = RoomLevelMissing(*session);
    if (missing) RoomPackNote(*session, outOfReach);
    session->SetLevelOutOfReach(outOfReach);
    if (!missing) return;
    std::string revision;
    if (!HostRevision(*session, revision)) return;
    const CTString file = RepositoryPackFile(revision);
    if (!plat::fs::Exists(file.View())) {
        // A fetch that failed or found nothing is not asked for again by itself.
        const PackStatus status = ThePackRepository().StatusOfId(revision);
        if (!status.active && status.message.IsEmpty() && !status.missing)
            ThePackRepository().FetchAndDownload(ServerUrl(), revision);
        return;
    }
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
        note.Format(u"The host's copy could not be fetched: %s", NetworkFailureWords(status.message).c_str());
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
