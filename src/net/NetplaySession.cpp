/*
 * Builds the multiplayer session in layers held in one static set of slots: the UDP link at the
 * bottom, the room link around it when online, and the lockstep session on top of whichever link
 * it was given. Hosting and joining empty the slots first, then open the links, then create and
 * start the session; joining through a standing room link skips the first two steps. Going online
 * also starts the rendezvous look-up and, for a registered name, a ticket request, whose answer is
 * later applied to the room, the session and the saved identity. Hashes of the listed levels are
 * given to a joining session.
 */
#include "net/NetplaySession.h"

#include "app/Settings.h"
#include "content/Catalogue.h"
#include "foundation/BuildVersion.h"
#include "net/NetplayPolling.h"
#include "online/Identity.h"
#include "online/LocalRepository.h"
#include "online/ServerAddress.h"
#include "platform/Clock.h"
#include "platform/Diagnostics.h"
#include "platform/Process.h"

namespace {

// Hosting and both ways of joining call this before Host or Join, so the session carries this
// build's four numbers from its start.
void TakeBuild(CLockstep& session) {
    const BuildVersionInfo& build = BuildVersion();
    session.SetBuildStamp(build.major, build.minor, build.build, build.revision);
}

// The words for a host that cannot have its port: what it means and what to do, short enough
// for the menu's notice to hold whole; the link's own reason goes to the log.
CTString HostPortError(uint16_t port, const CTString& linkError) {
    CTString line;
    line.Format(u"hosting on port %u: %s", static_cast<unsigned>(port), linkError.c_str());
    plat::LogLine(line.View());
    CTString text;
    text.Format(u"Could not host on port %u. Another copy of the game or another program may be using it: close it "
                u"and try again, or choose Host online.",
                static_cast<unsigned>(port));
    return text;
}

// The valid flag is kept apart from the key because a key of 0 is a possible value and could not
// mean "nothing computed yet".
struct HashCache {
    bool valid = false;
    uint64_t key = 0;
    std::vector<uint32_t> hashes;
};

HashCache g_hashCache;

// Stands in for a change count: moves whenever a level is added, removed or renumbered, and at
// every reload.
uint64_t CatalogueKey() {
    Catalogue& catalogue = TheCatalogue();
    // The level count sits in the low bits and the reload count from bit 32 up: 3 levels after 2
    // reloads start the key at 3 ^ (2 << 32). A reload that leaves the same levels therefore still
    // changes the starting value.
    uint64_t key = catalogue.levels.GetCount() ^ (static_cast<uint64_t>(catalogue.reloads) << 32);
    for (CLinkedListObject* o = catalogue.levels.GetHead(); o; o = o->next) {
        const auto* level = static_cast<CLevelObject*>(o);
        // Multiplying before each addition makes a level's position count, so the same levels in
        // another order normally give another key. The unsigned arithmetic simply wraps on
        // overflow.
        key = key * 1099511628211ull + static_cast<uint64_t>(level->number) * 131u + static_cast<uint64_t>(level->pack);
    }
    return key ^ (static_cast<uint64_t>(catalogue.packs.size()) << 56);
}

}  // namespace

// Built on the first call and kept until the program exits; everybody shares this one object by
// reference.
NetplaySlots& Netplay() {
    static NetplaySlots slots;
    return slots;
}

// Safe to repeat: each slot is checked before it is released. The room code, the wanted player
// count and the name choices are deliberately absent from the resets, so they outlive the session.
void EndNetplay() {
    NetplaySlots& n = Netplay();
    // Goes from the top layer down. The session holds a plain pointer to the room or UDP link, and
    // the room holds one to the UDP link, so each user must be gone before what it uses. Leaving
    // also comes first while the link below is still open.
    if (n.session) {
        n.session->LeaveSession();
        n.session.reset();
    }
    if (n.room) {
        n.room->Leave();
        n.room.reset();
    }
    if (n.lookup) {
        n.lookup->Stop();
        n.lookup.reset();
    }
    n.ticket.reset();
    n.udp.Close();
    n.hostedLevel = 0;
    n.lastDescriptionAt = 0;
    n.describedLevel = 0;
    n.describedLevelHash = 0;
    n.countdownShown = 0;
    n.lobbyLevelShown = CTString();
    n.revisionsAsked.clear();
    // The host's copies stand in for this machine's own packs only while the session lasts.
    if (!PackPathTable().empty()) {
        ClearPackPaths();
        // The table is emptied before the hook runs, so a catalogue read again from there no
        // longer finds the fetched packs. With an empty table neither step happens, which spares a
        // needless reload.
        if (NetplayFlow().roomPacksForgotten) NetplayFlow().roomPacksForgotten();
    }
    // The player's own setting is put back only if the session had replaced it; clearing the flag
    // keeps a second call from overwriting a later change.
    if (n.lowDetailOverride) {
        g_Settings.lowDetail = n.savedLowDetail;
        n.lowDetailOverride = false;
    }
}

// Expects emptied slots, as EndNetplay leaves them. The returned link stays owned by the slots.
INetLink* OpenNetplayLinks(bool online, uint16_t port, CTString& error) {
    NetplaySlots& n = Netplay();
    // Online play binds port 0, any free port, because players meet through the room; only a game
    // on the local network needs the port that others will type.
    const uint16_t bind = online ? 0 : port;
    CTString linkError;
    if (!n.udp.Open(bind, linkError)) {
        // The advice about a busy port fits only a port that was asked for by number. Online, or
        // with port 0, the link's own reason is passed on.
        error = online || port == 0 ? linkError : HostPortError(port, linkError);
        return nullptr;
    }
    if (!online) return &n.udp;
    // The room link wraps the UDP link, so it is made only once that is open, and the home
    // addresses need the port number the system actually gave.
    n.room = std::make_unique<CRoomLink>(&n.udp);
    n.room->homeAddresses = ListHomeAddresses(static_cast<uint16_t>(n.udp.GetLocalPort()));
    n.lookup = std::make_unique<CRendezvousLookup>();
    n.lookup->Start(ServerUrl(), n.rendezvousOverride);
    StartSessionTicket();
    return n.room.get();
}

// Whatever session existed is ended even when hosting then fails. A null level is allowed: the
// session is hosted with empty pack and level ids and no hash.
bool HostGame(CLevelObject* level, int32_t players, uint16_t port, bool online, CTString& error) {
    EndNetplay();
    INetLink* link = OpenNetplayLinks(online, port, error);
    if (!link) return false;
    NetplaySlots& n = Netplay();
    n.openingRoom = true;
    n.playersWanted = players;
    const uint32_t clock = plat::TimeMs();
    n.session = std::make_unique<CLockstep>(link);
    n.hostedLevel = level ? level->number : 0;
    n.session->SetPlayerName(online ? OnlineName() : g_Settings.userName);
    TakeBuild(*n.session);
    Catalogue& catalogue = TheCatalogue();
    const CTString pack = level ? catalogue.PackAt(level->pack).id : CTString();
    const CTString id = level ? level->id : CTString();
    // Mixing in the process id gives two copies started in the same millisecond different seeds.
    // With clock 1000 and process 3 the seed is 1000 ^ 384 = 616.
    const uint32_t seed = clock ^ (plat::ProcessId() << 7);
    n.session->Host(players, pack, id, seed, g_Settings.lowDetail != 0, plat::TimeMs());
    if (level) n.session->SetLevel(pack, id, LevelEntryHash(level), catalogue.PackDigest(level->pack));
    return true;
}

bool JoinByAddress(const NetAddress& address, CTString& error) {
    EndNetplay();
    NetplaySlots& n = Netplay();
    // A zero port is refused before the link is opened, so this failure leaves all slots empty.
    if (address.port == 0) {
        error = u"That address has no port: write it as ip:port, for example 192.168.1.5:7777";
        return false;
    }
    if (!n.udp.Open(0, error)) return false;
    n.session = std::make_unique<CLockstep>(&n.udp);
    n.session->SetPlayerName(g_Settings.userName);
    TakeBuild(*n.session);
    n.session->SetLevelHashes(ListLocalLevelHashes());
    n.session->Join(address, plat::TimeMs());
    return true;
}

bool JoinByCode(const CTString& code, CTString& error) {
    EndNetplay();
    if (!OpenNetplayLinks(true, 0, error)) return false;
    JoinThroughRoomLink(code);
    return true;
}

// Needs the room link to exist already. Assigning the new session frees any earlier one, while
// room, look-up and ticket stay untouched.
void JoinThroughRoomLink(const CTString& code) {
    NetplaySlots& n = Netplay();
    // The code is kept and the flag cleared, marking this room as one to enter and not one to
    // open.
    n.openingRoom = false;
    n.roomCode = code;
    n.revisionsAsked.clear();
    n.session = std::make_unique<CLockstep>(n.room.get());
    n.session->SetPlayerName(OnlineName());
    TakeBuild(*n.session);
    n.session->SetLevelHashes(ListLocalLevelHashes());
    n.session->Join(MemberAddress(0), plat::TimeMs());
}

// A name registered with the current server wins, then the one chosen for a server without
// registration, then the local user name.
CTString OnlineName() {
    if (IdentityServer* entry = PlayerIdentity().FindServer(ServerUrl()); entry && !entry->name.IsEmpty()) {
        return entry->name;
    }
    if (!Netplay().unregisteredName.IsEmpty()) return Netplay().unregisteredName;
    return g_Settings.userName;
}

void StartSessionTicket() {
    NetplaySlots& n = Netplay();
    n.ticket.reset();
    Identity& identity = PlayerIdentity();
    IdentityServer* entry = identity.FindServer(ServerUrl());
    // Without a registered name or a key there is nothing to prove, so no task is made and
    // PollSessionTicket lets the session go on at once.
    if (!entry || entry->name.IsEmpty() || n.serverRegistersNoNames || !identity.key.present) return;
    n.ticket = std::make_unique<CIdentityTask>();
    n.ticket->Start(ServerUrl(), kIdentitySession, identity.key, entry->player, CTString());
}

// Changes nothing but the message, which is emptied first so that the verdicts that go on leave no
// words behind.
TicketVerdict JudgeTicketAnswer(const IdentityAnswer& answer, CTString& message) {
    message = CTString();
    if (answer.ok) return kTicketGoOn;
    if (answer.noNames) return kTicketNoNames;
    if (answer.code == "unknown") {
        message = u"The server no longer knows this machine's name - choose one again";
        return kTicketChooseName;
    }
    if (answer.code == "withdrawn") {
        message = answer.error;
        if (message.IsEmpty()) message = u"Your name was withdrawn - choose another";
        return kTicketChooseName;
    }
    message.Format(u"The server could not say who this machine is: %s", answer.error.c_str());
    return kTicketFailed;
}

// False with mustChooseName set means the name screen; false without it means the session fails
// with the message. The task is released after one read, so a later call returns true.
bool PollSessionTicket(CTString& message, bool& mustChooseName) {
    mustChooseName = false;
    NetplaySlots& n = Netplay();
    if (!n.ticket) return true;
    IdentityAnswer answer;
    n.ticket->Poll(answer);
    n.ticket.reset();
    const TicketVerdict verdict = JudgeTicketAnswer(answer, message);
    Identity& identity = PlayerIdentity();
    const CTString server = ServerUrl();
    CTString saveError;
    switch (verdict) {
        case kTicketGoOn: {
            OnlineNameWithdrawn = !answer.withdrawn.IsEmpty();
            if (n.room) n.room->SetTicket(answer.ticket.data(), static_cast<int>(answer.ticket.size()));
            IdentityServer* entry = identity.FindServer(server);
            // The identity file is written only when the server's name for this player differs
            // from the saved one, not at every connection.
            if (!entry || entry->name != answer.name) {
                identity.SetServer(server, answer.player, answer.name);
                SaveIdentityFile(identity, saveError);
            }
            if (n.session && !answer.name.IsEmpty()) n.session->SetPlayerName(answer.name);
            return true;
        }
        case kTicketNoNames:
            n.serverRegistersNoNames = true;
            return true;
        case kTicketChooseName:
            OnlineNameWithdrawn = answer.code == "withdrawn";
            // An unknown player loses the whole entry. A withdrawn name is only blanked and its
            // player id kept, so a new name can be chosen for the same player; the empty name also
            // stops StartSessionTicket from asking again.
            if (answer.code == "unknown") {
                identity.ForgetServer(server);
            } else if (IdentityServer* entry = identity.FindServer(server)) {
                identity.SetServer(server, entry->player, CTString());
            }
            SaveIdentityFile(identity, saveError);
            mustChooseName = true;
            return false;
        default: return false;
    }
}

// Covers pack id, level id and tileset hash, so a level of the same id in another pack hashes
// differently. Null gives 0.
uint32_t LevelEntryHash(CLevelObject* level) {
    if (!level) return 0;
    Catalogue& catalogue = TheCatalogue();
    return ComputeLevelHash(catalogue.PackAt(level->pack).id, level->id, catalogue.TilesetHash(level));
}

std::vector<uint32_t> ListLocalLevelHashes() {
    std::vector<uint32_t> hashes;
    Catalogue& catalogue = TheCatalogue();
    for (CLinkedListObject* o = catalogue.levels.GetHead(); o; o = o->next) {
        hashes.push_back(LevelEntryHash(static_cast<CLevelObject*>(o)));
    }
    return hashes;
}

// Recomputes only when the catalogue key has moved. The reference is to the shared cache, so its
// contents change at the next rebuild; copy it to keep a list.
const std::vector<uint32_t>& CachedLocalLevelHashes() {
    const uint64_t key = CatalogueKey();
    if (!g_hashCache.valid || g_hashCache.key != key) {
        g_hashCache.hashes = ListLocalLevelHashes();
        g_hashCache.key = key;
        g_hashCache.valid = true;
    }
    return g_hashCache.hashes;
}

bool ParseJoinAddress(const CTString& text, NetAddress* out, CTString& error) {
    std::u16string_view view = text.View();
    while (!view.empty() && (view.front() == u' ' || view.front() == u'\t')) view.remove_prefix(1);
    while (!view.empty() && (view.back() == u' ' || view.back() == u'\t')) view.remove_suffix(1);
    if (view.empty()) {
        error = u"Type the address of the machine hosting the game, as 192.168.1.5:7777.";
        return false;
    }
    std::u16string written(view);
    if (written.find(u':') == std::u16string::npos) {
        CTString port;
        port.Format(u":%u", static_cast<unsigned>(kLanGamePort));
        written += port.View();
    }
    return ParseNetAddress(written.c_str(), out, &error);
}

// "ab-12 c" gives "AB12C". On failure the code is left as it was.
bool ReadRoomCode(const CTString& text, CTString& code, CTString& error) {
    std::u16string kept;
    for (char16_t c : text.View()) {
        if (c == u' ' || c == u'-' || c == u'\t') continue;
        if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))) {
            error = u"A room code holds only letters and numbers.";
            return false;
        }
        kept.push_back(c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c);
    }
    if (kept.empty()) {
        error = u"Type the room code that the host's lobby shows.";
        return false;
    }
    // Measured after spaces and dashes are dropped, so "ABCD-EFGH" passes with exactly 8.
    if (kept.size() > 8) {
        error = u"A room code has at most 8 letters and numbers.";
        return false;
    }
    code = CTString(std::u16string_view(kept));
    return true;
}
