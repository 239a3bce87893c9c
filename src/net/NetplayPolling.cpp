/*
 * Drives a multiplayer session from the front end's and the run's ticks. In the menus
 * NetplayStatusTickAt first settles the connection (GatherConnectFacts collects, DecideConnect
 * judges, NetplayConnectTick acts), then ticks the room before the session, refreshes the lobby
 * and starts the level once the session has started. In flight NetplayFrameTick does only the
 * room, the session and the room description. The state is shared through Netplay(), and many
 * steps can end netplay, after which the room and session must not be touched.
 */
#include "net/NetplayPolling.h"

#include <algorithm>

#include "app/Backdrop.h"
#include "app/Entry.h"
#include "app/FrontEndHook.h"
#include "app/LevelFlight.h"
#include "app/RunRoster.h"
#include "app/Settings.h"
#include "app/WorldBanners.h"
#include "content/Catalogue.h"
#include "net/RoomLink.h"
#include "foundation/BuildVersion.h"
#include "net/NetplaySession.h"
#include "platform/Clock.h"
#include "world/World.h"

namespace {

constexpr uint32_t kDescribeEveryMs = 250;
// Even an unchanged lobby is built again after this time, which picks up what the revision and the
// signature do not cover.
constexpr uint32_t kLobbyRefreshMs = 999;

// Hooks may be unset, so each is tested before it is called.
NetplayFlowHooks g_flow;
LobbyBuildStamp g_stamp;

// Ends netplay first, so references to the session or the room are dead afterwards and callers
// must return at once. Without the hook only the screen changes and the message is not shown.
void BackToMenu(const CTString& message) {
    EndNetplay();
    if (g_flow.backToMenu) g_flow.backToMenu(message);
    else FrontEnd().SetState(kStateMultiplayer);
}

bool InRoomStates() {
    return FrontEndState == kStateLobby || FrontEndState == kStateResult || FrontEndState == kStateLevelSelect;
}

// The look-up, the ticket task and the room link as they stand now.
ConnectFacts GatherConnectFacts() {
    // Takes a snapshot so that DecideConnect can judge without touching the slots. Results of the
    // look-up and the ticket are read only once each is done.
    NetplaySlots& n = Netplay();
    ConnectFacts facts;
    facts.roomLink = n.room != nullptr;
    facts.lookup = n.lookup != nullptr;
    if (n.lookup) {
        facts.lookupDone = n.lookup->IsDone();
        if (facts.lookupDone) {
            facts.lookupHasAddresses = n.lookup->HasAddresses();
            facts.lookupError = n.lookup->GetError();
        }
    }
    facts.ticket = n.ticket != nullptr;
    if (n.ticket) {
        facts.ticketDone = n.ticket->IsDone();
        if (facts.ticketDone) n.ticket->Poll(facts.ticketAnswer);
    }
    facts.openingRoom = n.openingRoom;
    if (n.room) {
        facts.roomState = n.room->state;
        facts.refusalReason = n.room->refusalReason;
        facts.refusalBuild = n.room->refusalBuild;
    }
    return facts;
}

// Steps 7 and 8: the round has started; the level is flown here too.
void StartSessionLevel(CLockstep& session) {
    NetplaySlots& n = Netplay();
    // The level behind the menus shares the world: it goes before the round's level comes in, not
    // after (it would take the round's world down with it).
    StopBackdropRun();
    CLevelObject* level = nullptr;
    if (session.IsHost()) {
        level = FindLevelByNumber(n.hostedLevel);
    } else {
        // A guest goes by the level the host announced, which may not be installed here; the host
        // uses its own level number.
        level = SessionLevel(session);
        if (!level) {
            CTString message;
            message.Format(u"The host is playing \"%s\", which is not here", session.GetLevelText().c_str());
            BackToMenu(message);
            return;
        }
    }
    // Every machine flies the detail the host announced, the host too (its options may have
    // changed since): the exhaust draws from the seed the machines compare.
    n.savedLowDetail = g_Settings.lowDetail;
    // Tells CloseRun that the setting was replaced and has to be restored.
    n.lowDetailOverride = true;
    g_Settings.lowDetail = session.GetLowDetail() ? 1 : 0;
    // The seed is set before the level is loaded and started, so both steps already run with the
    // session's value.
    RunSeed() = session.GetSeed();
    CTString why;
    if (!LoadLevelForFlight(level, &why)) {
        CTString message(session.IsHost() ? u"The level could not be loaded" : u"The host's level could not be loaded");
        if (!why.IsEmpty()) message.Append(u": ").Append(why);
        BackToMenu(message);
        return;
    }
    CurrentLevelNumber = level->number;
    StartLevel();
}

}  // namespace

NetplayFlowHooks& NetplayFlow() { return g_flow; }
LobbyBuildStamp& LobbyStamp() { return g_stamp; }

// Records what the lobby on screen was built from. Until the stamp is renewed after a change,
// NetplayStatusTickAt asks for a rebuild at each tick.
void NoteLobbyBuilt(uint32_t now) {
    CLockstep* session = NetplaySession();
    g_stamp.built = true;
    g_stamp.revision = session ? session->GetLobbyRevision() : 0;
    g_stamp.signature = RoomStatusSignature();
    g_stamp.builtAt = now;
    ++g_stamp.builds;
}

bool LobbyNeedsRebuild(const LobbyBuildStamp& stamp, int revision, uint32_t signature, uint32_t now) {
    if (!stamp.built || stamp.revision != revision) return true;
    // The unsigned difference stays right when the clock wraps. A lobby built at 5000 is kept at
    // 5999 and rebuilt at 6000.
    return stamp.signature != signature || now - stamp.builtAt > kLobbyRefreshMs;
}

// Decides from the facts alone and changes nothing, so it can be called with made-up facts. A
// look-up still present means the room has not been asked for yet; without one the state of the
// room link decides.
ConnectVerdict DecideConnect(const ConnectFacts& facts) {
    ConnectVerdict verdict;
    if (!facts.roomLink) return verdict;
    if (facts.lookup) {
        // Both answers must be in before anything is decided, since opening or entering a room
        // needs the addresses and, where there is one, the ticket.
        if (!facts.lookupDone || (facts.ticket && !facts.ticketDone)) {
            verdict.action = kConnectWait;
            return verdict;
        }
        // A failed look-up is reported ahead of a ticket problem, because without addresses the
        // ticket is of no use.
        if (!facts.lookupHasAddresses) {
            verdict.action = kConnectFail;
            verdict.message = facts.lookupError.IsEmpty() ? CTString(u"The server could not be found") : facts.lookupError;
            return verdict;
        }
        if (facts.ticket) {
            const TicketVerdict ticket = JudgeTicketAnswer(facts.ticketAnswer, verdict.message);
            if (ticket == kTicketChooseName) {
                verdict.action = kConnectChooseName;
                return verdict;
            }
            if (ticket == kTicketFailed) {
                verdict.action = kConnectFail;
                return verdict;
            }
        }
        verdict.action = facts.openingRoom ? kConnectOpenRoom : kConnectEnterRoom;
        return verdict;
    }
    // An empty text means the link has not ended, and the verdict keeps its default action.
    verdict.message = RoomLinkEndedText(facts.roomState, facts.refusalReason, facts.refusalBuild);
    if (!verdict.message.IsEmpty()) verdict.action = kConnectFail;
    return verdict;
}

// Reason 0 is read as the host leaving and kRefusedFull as a full game; any other reason is
// explained as a difference between the two builds.
CTString SessionEndedText(int refusalReason, const uint32_t hostBuild[4], const VersionNumber& ownBuild) {
    if (refusalReason == 0) return CTString(u"The host left");
    if (refusalReason == kRefusedFull) return CTString(u"Every seat in that game is taken");
    const CTString host = FormatVersion(VersionNumber(static_cast<int>(hostBuild[0]), static_cast<int>(hostBuild[1]),
                                                     static_cast<int>(hostBuild[2]), static_cast<int>(hostBuild[3])));
    const CTString own = FormatVersion(ownBuild);
    CTString text;
    // Versions are compared as formatted. If they read the same and the host still refused, the
    // difference must lie in the code, and the text says so.
    if (host != own) text.Format(u"The host is running version %s and this is %s", host.c_str(), own.c_str());
    else text.Format(u"The host is version %s too, but built from different code", host.c_str());
    return text;
}

// The end cause matters only when there was no refusal; causes not named here fall through to the
// other overload.
CTString SessionEndedText(const CLockstep& session) {
    if (session.GetRefusalReason() == kRefusedNone) {
        if (session.GetEndCause() == CLockstep::kEndDropped)
            return CTString(u"The host dropped this machine, which had fallen silent");
        if (session.GetEndCause() == CLockstep::kEndHostSilent)
            return CTString(u"This machine lost the game: nothing more came from the host");
    }
    return SessionEndedText(session.GetRefusalReason(), session.GetRefusalBuild(), ToVersionNumber(BuildVersion()));
}

// False means netplay has been ended here and the caller must stop; true covers waiting, connected
// and having no room.
bool NetplayConnectTick(uint32_t now) {
    NetplaySlots& n = Netplay();
    if (!n.room) return true;
    const ConnectFacts facts = GatherConnectFacts();
    const ConnectVerdict verdict = DecideConnect(facts);
    if (verdict.action == kConnectWait) return true;
    if (facts.lookupHasAddresses) {
        // The ticket's answer is acted on once: the name kept, the ticket handed to the room link.
        CTString message;
        bool chooseName = false;
        PollSessionTicket(message, chooseName);
    }
    if (verdict.action == kConnectChooseName) {
        // The action and the player count are taken before EndNetplay, since they come from the
        // slots it clears up.
        const int32_t action = n.openingRoom ? 2 : 4;
        const int32_t players = n.playersWanted;
        EndNetplay();
        if (g_flow.chooseName) g_flow.chooseName(verdict.message, action, players);
        return false;
    }
    if (verdict.action == kConnectOpenRoom || verdict.action == kConnectEnterRoom) {
        // The addresses are copied out while the look-up still exists; it is dropped just below.
        const std::vector<NetAddress> servers = n.lookup->GetAddresses();
        const VersionNumber build = ToVersionNumber(BuildVersion());
        if (verdict.action == kConnectOpenRoom) n.room->OpenRoom(servers, n.playersWanted, build, now, MakeNonce());
        else n.room->EnterRoom(servers, n.roomCode, build, now, MakeNonce());
    }
    // Dropping the look-up makes opening or entering happen once: from the next tick DecideConnect
    // finds none and judges the room link instead.
    if (n.lookup) {
        n.lookup->Stop();
        n.lookup.reset();
    }
    if (verdict.action == kConnectFail) {
        BackToMenu(verdict.message);
        return false;
    }
    return true;
}

void NetplayStatusTick() { NetplayStatusTickAt(plat::TimeMs()); }

// Serves the room screens only. Flying is not one of the states InRoomStates accepts, so a call
// during flight would end the session; NetplayFrameTick is the one for that time.
void NetplayStatusTickAt(uint32_t now) {
    NetplaySlots& n = Netplay();
    if (!n.session) return;
    if (!InRoomStates()) {
        EndNetplay();
        return;
    }
    if (!NetplayConnectTick(now)) return;
    if (n.room) n.room->Tick(now);
    CLockstep& session = *n.session;
    session.Tick(now);
    PublishRoomDescription(now);
    if (g_flow.fetchRoomPack) g_flow.fetchRoomPack();
    // Tested again because the steps above include a hook that may end netplay, which would leave
    // the session reference dangling.
    if (!n.session) return;
    if (session.GetState() == CLockstep::kEnded) {
        // The text is finished before BackToMenu runs, so it does not depend on the session that
        // is about to go.
        BackToMenu(SessionEndedText(session));
        return;
    }
    if (FrontEndState == kStateLobby && session.GetState() == CLockstep::kLobby) {
        if (LobbyNeedsRebuild(g_stamp, session.GetLobbyRevision(), RoomStatusSignature(), now)) {
            // The builder has to renew the stamp itself; with no builder it is renewed here, so
            // the check does not come out true at each tick.
            if (g_flow.buildLobby) g_flow.buildLobby();
            else NoteLobbyBuilt(now);
        }
        ShowLobbyLevel();
    }
    if (session.GetState() == CLockstep::kStarted && FrontEndState != kStateFlying) StartSessionLevel(session);
}

// Makes no connection decisions and leaves an ended session alone; closing the run deals with
// that.
void NetplayFrameTick(uint32_t now) {
    NetplaySlots& n = Netplay();
    if (n.room) n.room->Tick(now);
    if (n.session) n.session->Tick(now);
    PublishRoomDescription(now);
}

// Only the host describes the room. Passing 0 as the time skips the rate limit, for changes that
// should go out at once.
void PublishRoomDescription(uint32_t now) {
    NetplaySlots& n = Netplay();
    if (!n.room || !n.session || !n.session->IsHost()) return;
    // The first description is not held back. After one at 1000 the next may go at 1250.
    if (now != 0 && n.descriptionsBuilt != 0 && now - n.lastDescriptionAt < kDescribeEveryMs) return;
    n.lastDescriptionAt = now;
    ++n.descriptionsBuilt;
    CLockstep& session = *n.session;
    RoomDescription description;
    description.flags = static_cast<uint8_t>((g_Settings.listRooms ? kRoomListed : 0) | (InPlay ? kRoomInRound : 0));
    // During a round the players flying count, in the lobby the seats; the result is then clamped
    // to fit a byte.
    const int players = InPlay ? session.GetPlayerCount() : session.GetSeatCount();
    description.players = static_cast<uint8_t>(players < 0 ? 0 : players > 255 ? 255 : players);
    const uint32_t trip = n.room->serverRoundTrip;
    // Clamped instead of cut to 16 bits: a trip of 70000 is sent as 65535 and not as 4464.
    description.hostTrip = static_cast<uint16_t>(trip >= 65536 ? 0xFFFF : trip);
    description.hostName = OnlineName();
    CLevelObject* level = session.HasLevel() ? FindLevelByNumber(n.hostedLevel) : nullptr;
    if (level) {
        // The hash is worked out only when the hosted level changes, not for each description, and
        // kept with the number it belongs to.
        if (n.describedLevel != n.hostedLevel) {
            n.describedLevel = n.hostedLevel;
            n.describedLevelHash = LevelEntryHash(level);
            ++n.levelHashesComputed;
        }
        description.levelHash = n.describedLevelHash;
        description.levelName = level->name;
        const PackRecord& pack = TheCatalogue().PackAt(level->pack);
        description.packTitle = pack.title.IsEmpty() ? pack.id : pack.title;
    }
    n.room->Describe(description);
}

// Condenses what the lobby shows of the connection into one number for LobbyNeedsRebuild to
// compare. Should two different situations give the same number, the timed refresh still catches
// up.
uint32_t RoomStatusSignature() {
    NetplaySlots& n = Netplay();
    if (!n.room) return 0;
    const CRoomLink& room = *n.room;
    // The look-up sets bit 7 and the length of the room code starts at bit 8. With a look-up, a
    // state of 2 and a code of six characters this is 128 + 2 + 1536 = 1666.
    uint32_t h = (n.lookup ? 128u : 0u) | static_cast<uint32_t>(room.state) |
                 (static_cast<uint32_t>(room.roomCode.GetLength()) << 8);
    h = h * 31u + room.membersRevision;
    for (int member = 0; member < 8; ++member) {
        MemberPathReport report;
        // Members without a known path are left out. From 10, a path of 2 gives 313 and a path of
        // 3 gives 314, so a switch of path shows.
        if (room.GetMemberPath(member, &report)) h = report.path + h * 31u + 1u;
    }
    return h;
}

// The pack must match as well as the level, so a level of the same name from another pack counts
// as missing and gives null.
CLevelObject* SessionLevel(const CLockstep& session) {
    Catalogue& catalogue = TheCatalogue();
    CLevelObject* level = catalogue.FindLevel(session.GetLevelText().c_str());
    return level && catalogue.PackAt(level->pack).id == session.GetPackText() ? level : nullptr;
}

void ShowLobbyLevel() {
    NetplaySlots& n = Netplay();
    if (ConsoleModeActive || !n.session || !n.session->HasLevel()) return;
    CLockstep& session = *n.session;
    CLevelObject* level = SessionLevel(session);
    bool present = level != nullptr;
    // Finding the level by name is not enough for a guest: its hash must be among the local ones
    // too. A hash of 0 skips this comparison.
    if (present && !session.IsHost() && session.GetLevelHash() != 0) {
        const std::vector<uint32_t>& hashes = CachedLocalLevelHashes();
        present = std::find(hashes.begin(), hashes.end(), session.GetLevelHash()) != hashes.end();
    }
    const CTString shown = present ? level->id : CTString();
    // This runs at each lobby tick, so the backdrop is changed only when the level differs from
    // the last one. A missing level is remembered as empty text, so it is shown as soon as it
    // turns up.
    if (shown == n.lobbyLevelShown) return;
    n.lobbyLevelShown = shown;
    if (present && g_flow.showBackdropLevel) g_flow.showBackdropLevel(level);
}

void NetplayHudText() {
    NetplaySlots& n = Netplay();
    // Once 0 has been shown the count-in is over, until AttachRun sets the value back to -1.
    if (!n.session || n.session->GetCountdown() <= 0 || n.countdownShown == 0) return;
    const int left = n.session->GetCountdown() - n.session->GetStep();
    // Steps are counted as 8 ms each and rounded up: 125 steps left show 1, 126 show 2, and only
    // none left shows 0.
    const int seconds = ((left > 0 ? left : 0) * 8 + 999) / 1000;
    if (seconds == n.countdownShown) return;
    n.countdownShown = seconds;
    Catalogue& catalogue = TheCatalogue();
    CShipSprite* ship = g_RunRoster.LocalShip();
    // Without a local ship the number appears in the middle of the field.
    const double x = ship ? ship->x : catalogue.widthPx * 0.5;
    const double y = ship ? ship->y : catalogue.heightPx * 0.5;
    ShowCountIn(g_World, seconds, x, y, catalogue.widthPx, catalogue.heightPx);
}

// The session decides whether the run is paused, and the local state is brought into line through
// the hooks. RunPaused is read again at the end because a hook may just have changed it.
bool NetplayPauseCheck() {
    CLockstep* session = NetplaySession();
    if (!session || !InPlay || FrontEndState != kStateFlying) return RunPaused != 0;
    if (session->IsPaused() && !RunPaused) {
        if (g_flow.pauseRun) g_flow.pauseRun();
    } else if (!session->IsPaused() && RunPaused) {
        if (g_flow.resumeRun) g_flow.resumeRun();
    }
    return RunPaused != 0;
}
