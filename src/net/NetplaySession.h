// The one multiplayer session the game can have: hosting, joining by address or by room code,
// and ending it. The slots below are the whole of it; EndNetplay empties them in a fixed order
// so that a host or join always starts clean. Window thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/TString.h"
#include "net/Lockstep.h"
#include "net/RendezvousLookup.h"
#include "net/RoomLink.h"
#include "net/UdpLink.h"
#include "online/IdentityExchange.h"

class CLevelObject;

// The port a game on this network is hosted on unless the player names another.
constexpr uint16_t kLanGamePort = 7777;

struct NetplaySlots {
    CUdpLink udp;  // the program's one UDP link, never freed
    std::unique_ptr<CRoomLink> room;
    std::unique_ptr<CLockstep> session;
    std::unique_ptr<CRendezvousLookup> lookup;
    std::unique_ptr<CIdentityTask> ticket;
    int32_t hostedLevel = 0;
    bool openingRoom = false;
    int32_t playersWanted = 0;
    // The port "host on this network" takes; the tests give 0, any free port.
    uint16_t lanHostPort = kLanGamePort;
    CTString roomCode;  // kept after teardown so that a join can be retried
    bool lowDetailOverride = false;
    int32_t savedLowDetail = 0;
    bool serverRegistersNoNames = false;
    CTString unregisteredName;   // chosen on the name screen for a server that registers no names
    CTString rendezvousOverride;  // --rendezvous

    // Kept by the polling between frames.
    uint32_t lastDescriptionAt = 0;
    int32_t describedLevel = 0;
    uint32_t describedLevelHash = 0;
    int32_t countdownShown = 0;
    CTString lobbyLevelShown;
    // The host's pack revisions this session has asked the repository for: each is asked once a
    // session, so a fetch that failed is asked again by the next join and not before.
    std::vector<std::string> revisionsAsked;
    uint32_t descriptionsBuilt = 0;  // counted for the benchmark and the tests
    uint32_t levelHashesComputed = 0;
};

NetplaySlots& Netplay();
// The session, or null.
inline CLockstep* NetplaySession() { return Netplay().session.get(); }

bool HostGame(CLevelObject* level, int32_t players, uint16_t port, bool online, CTString& error);
bool JoinByAddress(const NetAddress& address, CTString& error);
bool JoinByCode(const CTString& code, CTString& error);
// A session that joins the room of the room link as it stands (entering it or in it): the room's
// host is member 0. The link, its look-ups and the paths it measured are kept.
void JoinThroughRoomLink(const CTString& code);
void EndNetplay();
// The link the session is to use (the UDP link, or the room link around it), or null with error.
INetLink* OpenNetplayLinks(bool online, uint16_t port, CTString& error);
void StartSessionTicket();
bool PollSessionTicket(CTString& message, bool& mustChooseName);
// What an answer to the session-ticket exchange means for the session.
enum TicketVerdict { kTicketGoOn = 0, kTicketNoNames = 1, kTicketChooseName = 2, kTicketFailed = 3 };
TicketVerdict JudgeTicketAnswer(const IdentityAnswer& answer, CTString& message);

// The name this player shows in an online session.
CTString OnlineName();
uint32_t LevelEntryHash(CLevelObject* level);
std::vector<uint32_t> ListLocalLevelHashes();
const std::vector<uint32_t>& CachedLocalLevelHashes();

// An address as the player types it: spaces around it are dropped, and one without a port is on
// the game's own port 7777. False with the reason in words.
bool ParseJoinAddress(const CTString& text, NetAddress* out, CTString& error);

inline bool NetplaySessionExists() { return NetplaySession() != nullptr; }

// A room code as typed or given: spaces and dashes dropped, letters upper-cased; false with the
// reason when nothing is left, something other than letters and numbers is in it, or it is longer
// than 8.
bool ReadRoomCode(const CTString& text, CTString& code, CTString& error);
