// The session driven from the main loop: finishing an online connection, ticking the links and
// the lockstep session, describing a hosted room to the server, keeping the lobby current,
// starting the level on every machine, and turning every failure into words on a screen. Nothing
// here waits on the network.
#pragma once

#include <cstdint>

#include "foundation/TString.h"
#include "foundation/VersionNumber.h"
#include "online/IdentityExchange.h"

class CLevelObject;
class CLockstep;

// What the session asks of the front end above it; each may be left null.
struct NetplayFlowHooks {
    void (*buildLobby)() = nullptr;
    // The multiplayer menu, with the message on its message line.
    void (*backToMenu)(const CTString& message) = nullptr;
    // The online-name screen with the message; once a name stands, action 2 hosts online again and
    // 4 joins the kept room code again.
    void (*chooseName)(const CTString& message, int32_t action, int32_t players) = nullptr;
    void (*fetchRoomPack)() = nullptr;
    // The packs fetched for the room were let go: the catalogue is to be read again without them.
    void (*roomPacksForgotten)() = nullptr;
    void (*showBackdropLevel)(CLevelObject* level) = nullptr;
    // Pauses or resumes the local run to follow the session.
    void (*pauseRun)() = nullptr;
    void (*resumeRun)() = nullptr;
    // True when the online action may go on; else the name screen opens and false.
    bool (*ensureOnlineName)(int32_t action) = nullptr;
};
NetplayFlowHooks& NetplayFlow();

// What the lobby was last built from; BuildLobby writes it, the polling compares.
struct LobbyBuildStamp {
    bool built = false;
    int revision = 0;
    uint32_t signature = 0;
    uint32_t builtAt = 0;
    uint32_t builds = 0;  // counted for the benchmark and the tests
};
LobbyBuildStamp& LobbyStamp();
// Notes a build of the lobby now.
void NoteLobbyBuilt(uint32_t now);
bool LobbyNeedsRebuild(const LobbyBuildStamp& stamp, int revision, uint32_t signature, uint32_t now);

// One step of an online connection, decided from what the look-up, the ticket and the room link
// say. The table of the connect sequence.
enum ConnectAction {
    kConnectGoOn = 0,       // nothing to wait for: the session carries on
    kConnectWait = 1,       // the look-up or the ticket is still running
    kConnectOpenRoom = 2,   // ask the server for a room (hosting)
    kConnectEnterRoom = 3,  // enter the room by its code
    kConnectChooseName = 4, // the player must choose a name again
    kConnectFail = 5,       // the session ends with the message
};
struct ConnectFacts {
    bool roomLink = true;
    bool lookup = false;
    bool lookupDone = false;
    bool lookupHasAddresses = false;
    CTString lookupError;
    bool ticket = false;      // a ticket task exists
    bool ticketDone = false;
    IdentityAnswer ticketAnswer;  // read when the task is done
    bool openingRoom = false;
    int roomState = 0;
    int refusalReason = 0;
    VersionNumber refusalBuild;
};
struct ConnectVerdict {
    ConnectAction action = kConnectGoOn;
    CTString message;
};
ConnectVerdict DecideConnect(const ConnectFacts& facts);

// The words for a session the host ended (left, refused a full room, another build).
CTString SessionEndedText(int refusalReason, const uint32_t hostBuild[4], const VersionNumber& ownBuild);
// The words for an ended session: the host's refusal, its goodbye, its word that it dropped this
// machine, or nothing more heard from it.
CTString SessionEndedText(const CLockstep& session);

void NetplayStatusTick();
void NetplayStatusTickAt(uint32_t now);
bool NetplayConnectTick(uint32_t now);
void NetplayFrameTick(uint32_t now);
void PublishRoomDescription(uint32_t now);
uint32_t RoomStatusSignature();
void ShowLobbyLevel();
// The listed level the session names: its id in the session's pack. Null when this machine lists
// no such level (another pack may list a level of that id: it is not the one flown).
CLevelObject* SessionLevel(const CLockstep& session);
void NetplayHudText();
bool NetplayPauseCheck();
