/*
 * Turns the state of the network session and the room link into the lobby's text, colours and
 * buttons, and turns the player's choices back into calls on them. A build clears the screen and
 * fills it in a fixed order: standing, seats, level, then the host's or the member's button. The
 * button comes last because its label needs the seat waited for and the level's state, which the
 * earlier steps return. Two values kept between builds decide whether the focus is carried over.
 * ConnectLobby hands the entry points to the state hooks and the netplay flow.
 */
#include "frontend/LobbyController.h"

#include <algorithm>

#include "app/Backdrop.h"
#include "app/GameView.h"
#include "app/RunRoster.h"
#include "app/Settings.h"
#include "content/Catalogue.h"
#include "foundation/ShownText.h"
#include "frontend/FrontEndControllers.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/RoomPackFetch.h"
#include "frontend/RoomsController.h"
#include "frontend/ScreenText.h"
#include "net/NetplayPolling.h"
#include "net/NetplaySession.h"
#include "platform/Clock.h"
#include "screens/LobbyScreen.h"
#include "ui/UIScreen.h"

bool LobbySampleMode = false;

namespace {

// One colour for each of the eight seats FillSeats will draw.
constexpr uint32_t kSeatColours[8] = {0xFF4696FF, 0xFFFF5A46, 0xFF5ADC5A, 0xFFFFCD28,
                                      0xFFAF6EFF, 0xFF28D2E1, 0xFFFF9128, 0xFFFF64BE};
constexpr uint32_t kHostColour = 0xFFF2B33D;
constexpr uint32_t kGoodColour = 0xFF8FE39A;
constexpr uint32_t kBadColour = 0xFFFF8A80;

// -1 from entering the lobby until its first build, which tells BuildLobby that no focus is worth
// keeping. Afterwards it holds the session's lobby revision, or 0 when there was no session.
int g_revisionAtBuild = -1;
// Id of the button the screen focused by itself at the last build, or -1 when the focus was the
// one asked for.
int32_t g_defaultFocus = -1;

// A negative seat takes the first colour and seats past the table wrap round: seat 8 gives 8 % 8 =
// 0, the first again.
uint32_t SeatColour(int32_t seat) { return kSeatColours[seat < 0 ? 0 : seat % 8]; }

// The room is described to the server from the player's setting, so the lobby reads the same
// setting: a room made private at an earlier start is still private, and says so.
bool RoomListed() { return g_Settings.listRooms != 0; }

// Touches neither session nor settings, so a capture comes out the same on any machine. The rows
// and labels agree with what the real fill would say: Sam is the one seat not ready, so Start
// waits for Sam.
void SampleLobby() {
    CLobbyScreen& s = LobbyScreen;
    s.Clear();
    s.title = u"Lobby";
    s.subtitle = u"Hosted by you, listed for anyone online to find. Server 12 ms away.";
    s.codeCaption = u"Room code";
    s.code = u"PZVHQ";
    s.seatLines = {{u"Bea", true, SeatColour(0), u"this machine", u"", u"Host", kHostColour},
                   {u"Kit", false, SeatColour(1), u"direct", u"16 ms", u"Ready", kGoodColour},
                   {u"Sam", false, SeatColour(2), u"relayed", u"48 ms", u"Not ready", 0}};
    s.openSeatText = u"Open seat. Friends join with the code, or from Find a game online.";
    s.startLabel = u"Start - waiting for Sam";
    s.listingLabel = u"Make private";
    s.levelChosen = true;
    s.levelCaption = u"Level / Deep Field";
    s.levelMode = u"Co-op / 3 items";
    s.levelModeLit = true;
    s.levelName = u"Debris Field";
    s.levelText = u"A freighter came apart in the belt and its three canisters went three ways: into the pocket behind "
                  u"the station, out under the planet, and to the far side past the moon. Every one of them comes home.";
    s.levelNote = u"Everyone here has this level";
    s.levelNoteColour = kGoodColour;
    s.levelButtonLabel = u"Change level";
    s.prompts = {{kActionAccept, 0, u"Choose"}, {kActionBack, 0, u"Leave"}};
    s.Build(kLobbyLevel);
}

CTString PathText(int path, bool roomLink) {
    switch (path) {
        case 1: return CTString(u"this network");
        case 2: return CTString(u"direct");
        case 3: return CTString(u"relayed");
        case 4: return CTString(u"finding the way");
        // With a room link an unknown path is left blank. Without one the game can only be local,
        // so the same value reads "this network".
        default: return roomLink ? CTString() : CTString(u"this network");
    }
}

// A round trip measured below a millisecond (on this network, or a direct path) reads "<1 ms";
// an unmeasured one, or a relayed path's that cannot be told from one, is left blank.
CTString TripText(uint32_t trip, int path) {
    CTString text;
    if (trip != 0) text.Format(u"%u ms", trip);
    else if (path == 1 || path == 2) text = u"<1 ms";
    return text;
}

// Sets the subtitle and, where there is something to join by, the code box: the room code online,
// the port on a local network. A server lookup still running outranks the room's state, so the
// code appears only once the lookup is over and the room is entered. A member with no seats yet
// reads "Joining", because seat 0, whose name the other wording uses, does not exist yet.
void FillStanding(CLobbyScreen& s, CLockstep& session, bool host) {
    NetplaySlots& n = Netplay();
    CTString text;
    if (n.room) {
        CRoomLink& room = *n.room;
        if (n.lookup) {
            text = u"Finding the server";
        } else if (room.state == kRoomLinkInRoom) {
            s.codeCaption = u"Room code";
            s.code = U16(room.roomCode);
            if (host) {
                // Both inserted phrases carry their own full stop, so the line reads as two
                // sentences: "Hosted by you, private: joined by its code alone. Server 12 ms
                // away."
                text.Format(u"Hosted by you, %s Server %u ms away.",
                            RoomListed() ? u"listed for anyone online to find." : u"private: joined by its code alone.",
                            room.serverRoundTrip);
            } else if (session.GetSeatCount() == 0) {
                text = u"Joining";
            } else {
                text.Format(u"%s's game, online.", SeatPlayerName(0).c_str());
            }
        } else {
            text = host ? u"Asking the server for a room" : u"Looking for the room";
        }
    } else if (host) {
        text = u"Hosted by you, on this network.";
        s.codeCaption = u"Port";
        CTString port;
        // The cast makes the argument match %u, since a format call does not convert it.
        port.Format(u"%u", static_cast<unsigned>(n.udp.GetLocalPort()));
        s.code = U16(port);
    } else if (session.GetSeatCount() == 0) {
        text = u"Joining";
    } else {
        text.Format(u"%s's game, on this network.", SeatPlayerName(0).c_str());
    }
    s.subtitle = U16(text);
}

// The seats; the first seat not ready is the one waited for.
CTString FillSeats(CLobbyScreen& s, CLockstep& session, bool host) {
    NetplaySlots& n = Netplay();
    CTString waitingFor;
    bool bracketNote = false;
    // The bound of 8 keeps the rows to the number of seat colours, whatever count the session
    // reports.
    for (int seat = 0; seat < session.GetSeatCount() && seat < 8; ++seat) {
        LobbySeatRow row;
        CTString name = SeatPlayerName(seat);
        row.name = name.IsEmpty() ? u"(joining)" : U16(name);
        row.isYou = seat == session.GetOwnSeat();
        row.marker = SeatColour(seat);
        // Seat 0 is the host and has no readiness to show, so it can never become the seat waited
        // for. On a member's screen its path and round trip stay blank.
        if (seat == 0) {
            if (host) row.path = u"this machine";
            row.status = u"Host";
            row.statusColour = kHostColour;
        } else {
            row.path = U16(PathText(session.GetSeatPath(seat), n.room != nullptr));
            row.trip = U16(TripText(session.GetSeatRoundTrip(seat), session.GetSeatPath(seat)));
            if (session.IsSeatReady(seat)) {
                row.status = u"Ready";
                row.statusColour = kGoodColour;
            } else {
                row.status = u"Not ready";
                // A seat whose name has not arrived leaves this empty, so a later unready seat
                // with a name takes the place. If none has one, FillHostButtons falls back to
                // "everyone".
                if (waitingFor.IsEmpty()) waitingFor = name;
            }
        }
        // The note is added once, however many unregistered names there are. GetMemberName is
        // called here only for its vouched flag; the row already has its name. A seat without a
        // name yet does not bring the note up.
        if (n.room && !bracketNote) {
            bool vouched = false;
            const CTString given = session.GetSeatName(seat);
            CRoomLink::GetMemberName(n.room.get(), session.GetSeatMember(seat), given, &vouched);
            if (!vouched && !given.IsEmpty()) {
                bracketNote = true;
                s.notes.push_back(u"A name in [brackets] is unregistered: only what that game calls itself.");
            }
        }
        s.seatLines.push_back(std::move(row));
    }
    // The open seat is the host's to offer: a member still joining has none to speak of.
    if (host && (session.GetSeatCount() < 2 || session.GetSeatCount() < session.GetPlayerCount())) {
        // A host with fewer than two seats filled is always offered an open one, whatever the
        // player count says. Beyond that the count decides: 2 seats of 3 players shows the line, 2
        // of 2 does not.
        s.openSeatText = n.room ? u"Open seat. Friends join with the code, or from Find a game online."
                                : u"Open seat. Friends on this network join by this machine's address.";
    }
    return waitingFor;
}

// A host gone without a word (its machine stopped, its room closed under it) still sits in its
// seat: the member is told that nothing comes, and may wait on or leave.
void NoteSilentHost(CLobbyScreen& s, const CLockstep& session) {
    const uint32_t silent = session.GetHostSilence();
    // Zero means there is no silence to report.
    if (silent == 0) return;
    CTString note;
    // Milliseconds are cut to whole seconds: 7900 reads as 7.
    note.Format(u"Nothing has come from the host for %u seconds. Wait for it, or leave.", silent / 1000);
    // Put at the front so that it stands above the bracket note, which FillSeats may already have
    // added.
    s.notes.insert(s.notes.begin(), U16(note));
}

// The level panel; true when a level is chosen. levelHere: this machine has it (or none needs
// checking); levelOutOfReach: it lacks it and its fetch has failed.
bool FillLevel(CLobbyScreen& s, CLockstep& session, bool host, bool& levelHere, bool& levelOutOfReach) {
    // These defaults stand for the host and for a room with no level. Only a member's missing
    // level changes them, at the end.
    levelHere = true;
    levelOutOfReach = false;
    if (!session.HasLevel()) {
        s.levelCaption = u"Level";
        s.levelName = u"Not chosen yet";
        s.levelText = host ? u"Choose a level everyone here has. One somebody lacks is fetched for them, when its pack "
                             u"is published."
                           : u"The host chooses the level.";
        return false;
    }
    s.levelChosen = true;
    Catalogue& catalogue = TheCatalogue();
    // By the session's pack too: this machine may list another pack's level under the same id.
    CLevelObject* level = SessionLevel(session);
    // A null level here still counts as chosen: the session names a level this machine cannot
    // find, so there is no title, mode or description to show.
    if (level) {
        const PackRecord& pack = catalogue.PackAt(level->pack);
        CTString caption;
        caption.Format(u"Level / %s", (pack.title.IsEmpty() ? pack.id : pack.title).c_str());
        s.levelCaption = U16(caption);
        s.levelName = U16(level->name);
        s.levelMode = U16(LevelModeLine(*level));
        s.levelModeLit = level->coop != 0;
        s.levelText = U16(level->description);
    } else {
        s.levelCaption = u"Level";
        // Only the host's word for it: the level's id as the host sent it.
        s.levelName = U16(ShownText(session.GetLevelText().View()));
    }
    if (host) {
        // A host alone counts as everyone. With others seated, the host's own copy must be found
        // and every peer must hold the level with the session's hash; a matching id is not enough.
        const bool everyone = session.GetSeatCount() <= 1 || (level && session.AllPeersHaveLevel(session.GetLevelHash()));
        s.levelNote = everyone ? u"Everyone here has this level" : u"Somebody here is fetching your copy of it";
        s.levelNoteColour = everyone ? kGoodColour : 0;
        // A member whose fetch failed is fetching nothing: the host hears of it from its JOINs.
        for (int seat = 1; !everyone && seat < session.GetSeatCount(); ++seat) {
            // The first seat whose fetch failed replaces the "fetching" note and ends the search,
            // as the panel has a single note. The loop starts at 1 because seat 0 is the host,
            // whose copy is the one being fetched.
            if (!session.SeatCannotGetLevel(seat)) continue;
            const CTString name = SeatPlayerName(seat);
            CTString note;
            note.Format(u"%s could not fetch your copy of it", name.IsEmpty() ? u"Somebody here" : name.c_str());
            s.levelNote = U16(note);
            s.levelNoteColour = kBadColour;
            break;
        }
        return true;
    }
    if (RoomLevelMissing(session)) {
        bool bad = false;
        // RoomPackNote sets bad as well as returning the text. The same flag colours the note and
        // becomes levelOutOfReach, so the panel and the Ready button tell the same story.
        s.levelNote = U16(RoomPackNote(session, bad));
        s.levelNoteColour = bad ? kBadColour : 0;
        levelHere = false;
        levelOutOfReach = bad;
    } else {
        s.levelNote = u"This machine has it";
        s.levelNoteColour = kGoodColour;
    }
    return true;
}

// Start is enabled exactly when no reason against it is found. The reasons are tried in order and
// the first that holds is shown, so with one seat and no level the label is "Start - nobody here
// yet", and the level is asked for only after somebody joins.
void FillHostButtons(CLobbyScreen& s, CLockstep& session, bool levelSet, const CTString& waitingFor) {
    NetplaySlots& n = Netplay();
    s.levelButtonLabel = levelSet ? u"Change level" : u"Choose a level";
    CTString reason;
    if (session.GetSeatCount() <= 1) reason = u"nobody here yet";
    else if (!levelSet) reason = u"choose a level";
    else if (!session.AllPeersReady()) reason.Format(u"waiting for %s", waitingFor.IsEmpty() ? u"everyone" : waitingFor.c_str());
    else if (n.room && !n.room->PathsSettled()) reason = u"finding the way to everyone";
    else if (!session.CanStart(plat::TimeMs())) reason = u"measuring the round trips";
    CTString label(u"Start");
    if (!reason.IsEmpty()) {
        label += u" - ";
        label += reason;
    }
    s.startLabel = U16(label);
    s.startEnabled = reason.IsEmpty();
    // The button names what pressing it will do, so a listed room offers "Make private". A game
    // without a room link gets no label.
    if (n.room) s.listingLabel = RoomListed() ? u"Make private" : u"Make listed";
}

// The label states the first thing that stands in the way, and only the last branch enables the
// button. There the text is again the action: a member who is ready sees "Not ready", which takes
// it back.
void FillMemberButton(CLobbyScreen& s, CLockstep& session, bool levelSet, bool levelHere, bool levelOutOfReach) {
    if (!levelSet) {
        s.startLabel = u"Ready - waiting for a level";
    } else if (levelOutOfReach) {
        s.startLabel = u"Ready - the level could not be fetched";
    } else if (!levelHere) {
        s.startLabel = u"Ready - fetching the level";
    } else {
        s.startLabel = session.IsReady() ? u"Not ready" : u"Ready";
        s.startEnabled = true;
    }
}

CUIScreen* LobbyScreenObject() { return &LobbyScreen; }

// The lobby's level flies behind it once this machine has it (only with a window to show it in).
void ShowLobbyBackdrop(CLevelObject* level) {
    if (GameWindow()) ShowBackdropLevel(level);
}

void EnterLobby() {
    // Reset before the build, so that a focus left from an earlier visit is not carried into this
    // one.
    g_revisionAtBuild = -1;
    Netplay().lobbyLevelShown = u"?";
    BuildLobby();
}

}  // namespace

// Refills the whole screen from the current session and may be called at any time, with or without
// one. A focus the player moved to survives the rebuild; one the screen picked itself does not.
void BuildLobby() {
    if (LobbySampleMode) {
        SampleLobby();
        return;
    }
    CLobbyScreen& s = LobbyScreen;
    int32_t keep = 0;
    // Read before Clear, while the widgets of the last build are still there. An id of 0 asks for
    // no button in particular.
    if (g_revisionAtBuild != -1 && s.FocusedWidget()) keep = s.FocusedWidget()->id;
    // A focus the player never moved is let go, so this build may settle on another button, such
    // as one that has just become enabled.
    if (keep == g_defaultFocus) keep = 0;
    s.Clear();
    s.title = u"Lobby";
    s.prompts = {{kActionAccept, 0, u"Choose"}, {kActionBack, 0, u"Leave"}};
    CLockstep* session = NetplaySession();
    const uint32_t now = plat::TimeMs();
    if (!session) {
        s.subtitle = u"Not in a game";
        s.startLabel = u"Start";
        s.levelName = u"Not chosen yet";
        s.Build(kLobbyLeave);
        g_defaultFocus = -1;
        // Not -1: the next build counts as a rebuild and may keep the focus.
        g_revisionAtBuild = 0;
        NoteLobbyBuilt(now);
        return;
    }
    const bool host = session->IsHost();
    // Hosting, or having any seat listed, means the join has been answered, so the wait for a seat
    // is over.
    if (host || session->GetSeatCount() > 0) RoomsFlow().joinWaitsForSeat = false;
    FillStanding(s, *session, host);
    const CTString waitingFor = FillSeats(s, *session, host);
    if (!host) NoteSilentHost(s, *session);
    bool levelHere = true, levelOutOfReach = false;
    const bool levelSet = FillLevel(s, *session, host, levelHere, levelOutOfReach);
    if (host) FillHostButtons(s, *session, levelSet, waitingFor);
    else FillMemberButton(s, *session, levelSet, levelHere, levelOutOfReach);
    s.Build(keep);
    const int32_t focused = s.FocusedWidget() ? s.FocusedWidget()->id : -1;
    // Build was asked for keep; any other result was the screen's own choice and is remembered as
    // such. If the player had moved to a button and it came back focused, this becomes -1 and the
    // next rebuild holds on to it.
    g_defaultFocus = focused != keep ? focused : -1;
    g_revisionAtBuild = session->GetLobbyRevision();
    NoteLobbyBuilt(now);
}

// Only a host with a session and a level that exists changes anything. In every other case the
// room keeps its level, but the player is still returned to the lobby.
void ChooseRoomLevel(int32_t levelNumber) {
    CLockstep* session = NetplaySession();
    CLevelObject* level = FindLevelByNumber(levelNumber);
    if (session && session->IsHost() && level) {
        Catalogue& catalogue = TheCatalogue();
        // The hash and digest go with the two ids, because an id alone does not show that two
        // machines hold the same content.
        session->SetLevel(catalogue.PackAt(level->pack).id, level->id, LevelEntryHash(level), catalogue.PackDigest(level->pack));
        Netplay().hostedLevel = levelNumber;
    }
    SetFrontEndState(kStateLobby);
}

void HandleLobbyOutcome(const UIOutcome& outcome) {
    CLockstep* session = NetplaySession();
    NetplaySlots& n = Netplay();
    // Tested before the session is looked at, so that leaving works even when the session has
    // already gone.
    if (outcome.kind == kOutcomeBack || (outcome.kind == kOutcomeAccepted && outcome.id == kLobbyLeave)) {
        RoomsFlow().joinWaitsForSeat = false;
        EndNetplay();
        SetFrontEndState(kStateMultiplayer);
        return;
    }
    if (outcome.kind != kOutcomeAccepted || !session) return;
    switch (outcome.id) {
        case kLobbyStart:
            if (session->IsHost()) {
                if (!n.room || n.room->PathsSettled()) {
                    // A refused start redraws the lobby, so the label gives the reason as it
                    // stands now rather than when the button was last built.
                    if (!session->StartRound(plat::TimeMs())) BuildLobby();
                } else {
                    BuildLobby();
                }
            } else if (session->GetSeatCount() > 0) {
                session->SetReady(!session->IsReady());
                BuildLobby();
            }
            break;
        case kLobbyListing:
            if (session->IsHost() && n.room) {
                // Changed before publishing, because the room's description is made from this
                // setting; the rebuild then shows the opposite label.
                g_Settings.listRooms = RoomListed() ? 0 : 1;
                PublishRoomDescription(0);
                BuildLobby();
            }
            break;
        case kLobbyLevel:
            if (session->IsHost()) {
                // Set before the state changes, so the level select opens already knowing that the
                // choice is for the room.
                ChoosingForRoom = 1;
                SetFrontEndState(kStateLevelSelect);
            }
            break;
        default: break;
    }
}

// Must run before the lobby state is first entered, since its screen and its entry step come from
// these hooks.
void ConnectLobby() {
    StateHooks(kStateLobby) = {LobbyScreenObject, EnterLobby};
    NetplayFlow().buildLobby = BuildLobby;
    NetplayFlow().fetchRoomPack = FetchRoomPack;
    NetplayFlow().roomPacksForgotten = RoomPacksForgotten;
    NetplayFlow().showBackdropLevel = ShowLobbyBackdrop;
}
