/*
 * Runs the list of online rooms: it looks up the servers, fetches the list, measures the way to
 * the focused room and starts a join. EnterRooms resets the shared state in g_rooms and opens the
 * links; PollOnlineConnectAt then has to be called repeatedly to take the answers and rebuild the
 * screen through BuildRoomsListAt. JoinListedRoom hands over to the lobby, and
 * BackToListAfterFailedJoin brings the player back if that join fails. The room counts for the
 * menus are a separate path, with a fetch and timer of their own in MenuRooms.
 */
#include "frontend/RoomsController.h"

#include <algorithm>
#include <iterator>
#include <map>

#include "app/Entry.h"
#include "app/FrontEndHook.h"
#include "app/StartupMark.h"
#include "foundation/BuildVersion.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/JoinController.h"
#include "frontend/LevelTableController.h"
#include "frontend/MenuBuilders.h"
#include "frontend/ScreenOutcomes.h"
#include "frontend/ScreenText.h"
#include "net/NetplayPolling.h"
#include "net/NetplaySession.h"
#include "online/ServerAddress.h"
#include "platform/Clock.h"
#include "screens/RoomsScreen.h"

namespace {

RoomsFlowState g_rooms;

constexpr uint32_t kOpenColour = 0xFF8FE39A;
constexpr uint32_t kInRoundColour = 0xFFF2B33D;
constexpr uint32_t kSampleServerTrip = 12;

uint32_t ServerTrip() {
    if (g_rooms.sampleMode) return kSampleServerTrip;
    const CRoomLink* room = Netplay().room.get();
    return room ? room->serverRoundTrip : 0;
}

bool LevelOnThisMachine(uint32_t hash) {
    if (hash == 0) return true;
    return std::find(g_rooms.levelHashes.begin(), g_rooms.levelHashes.end(), hash) != g_rooms.levelHashes.end();
}

void StartFetch(uint32_t now) {
    if (!g_rooms.fetch) g_rooms.fetch = std::make_unique<CRoomListFetch>();
    g_rooms.fetch->Start(ServerUrl());
    g_rooms.fetchRunning = true;
    g_rooms.fetchStarted = now;
}

// The ticket and the rendezvous have both answered: the servers are measured, or the list says why
// not. False when the flow left the list for the name screen.
bool TakeRendezvous() {
    NetplaySlots& n = Netplay();
    // True also while an answer is still awaited, and on later polls once the look-up below has
    // been reset; a poll goes on in both cases.
    if (!n.lookup || !n.lookup->IsDone() || (n.ticket && !n.ticket->IsDone())) return true;
    if (n.lookup->HasAddresses()) {
        CTString message;
        bool chooseName = false;
        if (PollSessionTicket(message, chooseName)) {
            g_rooms.serverAddresses = n.lookup->GetAddresses();
            if (n.room) n.room->MeasureServers(g_rooms.serverAddresses, ToVersionNumber(BuildVersion()), plat::TimeMs());
        } else if (chooseName && NetplayFlow().chooseName) {
            // Leaving the list for the name screen ends the half-open links; the list comes back after.
            NetplayFlow().chooseName(message, 1, 0);
            // Returned at once: the links have ended with the change of screen, so n.lookup must
            // not be touched below.
            return false;
        } else {
            g_rooms.listError = message;
        }
    } else if (g_rooms.listError.IsEmpty()) {
        g_rooms.listError = n.lookup->GetError();
        if (g_rooms.listError.IsEmpty()) g_rooms.listError = u"The server could not be found";
    }
    // Dropping the look-up makes this step run once: the next poll stops at the first test.
    n.lookup->Stop();
    n.lookup.reset();
    return true;
}

}  // namespace

RoomsFlowState& RoomsFlow() { return g_rooms; }

bool RoomOfThisBuild(const RoomEntry& entry) {
    const BuildVersionInfo& own = BuildVersion();
    const VersionNumber& b = entry.build;
    return b.major == own.major && b.minor == own.minor && b.build == own.build && b.revision == own.revision;
}

bool RoomIsJoinable(const RoomEntry& entry) { return RoomOfThisBuild(entry) && entry.players < entry.seats; }

// Milliseconds from here to the server plus those from the server to the host, or 0 if either part
// is unknown. With a server trip of 12 and a host trip of 9 the result is 21. The host's figure is
// capped at 60000 before it is added.
uint32_t RoomTripEstimate(const RoomEntry& entry) {
    if (entry.hostRoundTrip <= 0) return 0;
    const uint32_t host = static_cast<uint32_t>(std::min(entry.hostRoundTrip, 60000));
    if (g_rooms.sampleMode) return host + kSampleServerTrip;
    const uint32_t server = ServerTrip();
    return server == 0 ? 0 : server + host;
}

// Gives a room the same row id for as long as it stays listed, so that focus can follow it through
// rebuilds.
int32_t RoomRowId(const CTString& code) {
    std::map<std::u16string, int32_t>& ids = g_rooms.rowIds;
    const auto found = ids.find(U16(code));
    if (found != ids.end()) return found->second;
    // A new room takes the next id no room holds: one that was given long ago comes round again
    // only after every other, so that no room takes the place of one that has just gone.
    int32_t id = g_rooms.lastRowId;
    const auto held = [&](int32_t candidate) {
        return std::any_of(ids.begin(), ids.end(), [candidate](const auto& entry) { return entry.second == candidate; });
    };
    // With lastRowId 5 and id 6 held, the search gives 7; past kLastRoomRowId it goes back to 1.
    // It needs a free id to end, so rowIds must hold fewer rooms than there are ids.
    do {
        id = id >= kLastRoomRowId || id < 1 ? 1 : id + 1;
    } while (held(id));
    g_rooms.lastRowId = id;
    ids.emplace(U16(code), id);
    return id;
}

// Mixes, FNV fashion, the facts that should cause a rebuild. Some go in coarsely: the server trip
// counts as known or unknown, so its small changes cause none, and strings count by length, so a
// new text of equal length waits for the timed rebuild in PollOnlineConnectAt.
int32_t RoomsListSignature() {
    uint32_t h = 2166136261u;
    const auto mix = [&h](uint32_t v) { h = (h ^ v) * 16777619u; };
    mix(static_cast<uint32_t>(g_rooms.fetched.size()));
    mix(g_rooms.serverAddresses.empty() ? 0 : 1);
    mix(g_rooms.listKnown ? 1 : 0);
    if (const CRoomLink* room = Netplay().room.get(); room && !g_rooms.sampleMode) {
        mix(static_cast<uint32_t>(room->state));
        mix(static_cast<uint32_t>(room->refusalReason));
        mix(room->serverRoundTrip != 0 ? 1 : 0);
        MemberPathReport report;
        room->GetMemberPath(0, &report);
        mix(report.path);
        mix(report.roundTrip);
        mix(report.valid ? 1 : 0);
    }
    mix(static_cast<uint32_t>(g_rooms.measuredCode.GetLength()));
    mix(static_cast<uint32_t>(g_rooms.listError.GetLength()));
    return static_cast<int32_t>(h);
}

// Works from the most decisive fact down: another build, then a full room, then a refused
// measurement return early, so the trip is filled in only for a room that could be joined.
RoomListItem MakeRoomListItem(const RoomEntry& entry) {
    RoomListItem item;
    item.id = RoomRowId(entry.code);
    item.code = U16(entry.code);
    item.host = entry.host.IsEmpty() ? std::u16string(u"(no name)") : U16(entry.host);
    item.hostVouched = entry.hostVerified || entry.host.IsEmpty();
    item.level = entry.level.IsEmpty() ? std::u16string(u"Choosing a level") : U16(entry.level);
    item.joinable = RoomIsJoinable(entry);
    item.levelHere = LevelOnThisMachine(entry.levelHash);
    CTString seats;
    seats.Format(u"%d / %d", entry.players, entry.seats);
    item.seats = U16(seats);
    const BuildVersionInfo& own = BuildVersion();
    const VersionNumber& b = entry.build;
    if (b.major != own.major || b.minor != own.minor || b.build != own.build || b.revision != own.revision) {
        item.seats.clear();
        CTString version;
        if (b.revision != 0) version.Format(u"%u.%u.%u.%u", b.major, b.minor, b.build, b.revision);
        else version.Format(u"%u.%u.%u", b.major, b.minor, b.build);
        item.state = u"On version " + U16(version);
        item.wideState = true;
        return item;
    }
    if (entry.players >= entry.seats) {
        item.state = entry.inRound ? u"Full, in a round" : u"Full";
        item.wideState = true;
        return item;
    }
    item.state = entry.inRound ? u"In a round" : u"Open";
    item.stateColour = entry.inRound ? kInRoundColour : kOpenColour;
    const CRoomLink* room = Netplay().room.get();
    // The link's report describes the one room it has entered, so it is used for the row whose
    // code is measuredCode and no other.
    const bool resting = !g_rooms.sampleMode && room && entry.code == g_rooms.measuredCode;
    bool measured = false, direct = false;
    if (g_rooms.sampleMode && entry.host == u"Kit") {
        measured = direct = true;
        item.trip = u"16 ms";
    } else if (resting && (room->state == kRoomLinkRefused || room->state == kRoomLinkNoAnswer ||
                           room->state == kRoomLinkClosed)) {
        const char16_t* word = room->state == kRoomLinkNoAnswer ? u"No answer"
                               : room->state == kRoomLinkRefused && room->refusalReason == 4 ? u"Full"
                                                                                            : u"Closed";
        item.tripNote = word;
        item.pathText = word;
        item.explanation = u"The room did not let this game in to measure the way to it.";
        return item;
    } else if (resting) {
        MemberPathReport report;
        room->GetMemberPath(0, &report);
        // A valid report with a round trip of 0 is not taken as a measurement: the row keeps its
        // estimate and says it is measuring.
        if (report.valid && report.roundTrip > 0) {
            CTString trip;
            trip.Format(u"%u ms", report.roundTrip);
            item.trip = U16(trip);
            measured = true;
            direct = report.path == 2;
        }
    }
    if (measured) {
        item.tripNote = direct ? u"Direct" : u"Relayed";
        item.pathText = direct ? u"Direct, measured" : u"Relayed, measured";
        item.measured = true;
        item.explanation = direct ? u"Measured by resting on the room: the game would go straight to its host."
                                  : u"Measured by resting on the room: no way straight to its host was found, so the "
                                    u"game would go through the server's relay.";
    } else {
        // An estimate carries a tilde to set it apart from a measured trip: a host trip of 36 with
        // the sample server trip of 12 gives ~48 ms. A result of 0 leaves the figure blank.
        const uint32_t e = RoomTripEstimate(entry);
        if (e > 0) {
            CTString trip;
            trip.Format(u"~%u ms", e);
            item.trip = U16(trip);
        }
        item.tripNote = resting ? u"Measuring" : e > 0 ? u"Via server" : u"";
        item.pathText = item.tripNote;
        item.explanation = u"Resting on a room measures the real path to it. Until then the figure is an estimate by "
                           u"way of the server.";
    }
    item.pathFigure = item.trip;
    if (entry.inRound) item.explanation += u" A round is being played: you wait in the lobby for its end.";
    if (!item.levelHere) item.explanation += u" Its level is not on this machine, and the host may choose another.";
    return item;
}

void FillSampleRoomList() {
    const BuildVersionInfo& own = BuildVersion();
    const VersionNumber here(static_cast<int>(own.major), static_cast<int>(own.minor), static_cast<int>(own.build),
                             static_cast<int>(own.revision));
    // The samples cover the row's variants: QXRTC has no level chosen, QXRTD is full, QXRTE has
    // another build, and QXRTF has a level missing here and a host who is not vouched for.
    const struct {
        const char16_t* code;
        const char16_t* host;
        const char16_t* level;
        int32_t players, seats;
        bool inRound;
        bool thisBuild;
        int32_t trip;
        uint32_t hash;
    } kSamples[] = {
        {u"QXRTA", u"Idrel", u"Rock Garden", 2, 8, false, true, 9, 0},
        {u"QXRTB", u"Sam", u"Coolant Run", 3, 4, true, true, 36, 0},
        {u"QXRTC", u"Kit", u"", 1, 8, false, true, 20, 0},
        {u"QXRTD", u"Robin", u"Debris Field", 2, 2, true, true, 11, 0},
        {u"QXRTE", u"Jo", u"Escapement", 1, 4, false, false, 15, 0},
        {u"QXRTF", u"Alex", u"Overgrowth", 1, 8, false, true, 58, 0x12345678},
    };
    g_rooms.fetched.clear();
    for (const auto& s : kSamples) {
        RoomEntry entry;
        entry.code = s.code;
        entry.host = s.host;
        entry.level = s.level;
        entry.players = s.players;
        entry.seats = s.seats;
        entry.inRound = s.inRound;
        entry.build = s.thisBuild ? here : VersionNumber(1, 1, 100, 0);
        entry.hostRoundTrip = s.trip;
        entry.levelHash = s.hash;
        entry.hostVerified = std::u16string_view(s.host) != u"Alex";
        g_rooms.fetched.push_back(entry);
    }
    g_rooms.listKnown = true;
    g_rooms.levelHashes.clear();
}

// Starts a visit from nothing. EndNetplay comes first so that old links are gone before new ones
// open. rowIds and lastRowId are left as they are, so numbering goes on from the last visit.
void StartRoomLookups() {
    EndNetplay();
    if (g_rooms.fetch) g_rooms.fetch->Stop();
    g_rooms.fetchRunning = false;
    g_rooms.fetchStarted = 0;
    g_rooms.listKnown = false;
    g_rooms.fetched.clear();
    g_rooms.listError = CTString();
    g_rooms.serverAddresses.clear();
    g_rooms.restCode = CTString();
    g_rooms.restSince = plat::TimeMs();
    g_rooms.measuredCode = CTString();
    if (g_rooms.sampleMode) {
        FillSampleRoomList();
        return;
    }
    // The room link, the rendezvous look-up and the ticket, as a join would have them.
    CTString error;
    if (!OpenNetplayLinks(true, 0, error)) {
        g_rooms.listError = error;
        return;
    }
    g_rooms.levelHashes = ListLocalLevelHashes();
    StartFetch(plat::TimeMs());
}

namespace {

// Only the rooms listed keep their ids: a server that lists new rooms at every fetch costs no
// more than its list.
void ForgetRowsNotListed(const std::vector<RoomEntry>& rooms) {
    std::map<std::u16string, int32_t>& ids = g_rooms.rowIds;
    for (auto it = ids.begin(); it != ids.end();) {
        const bool listed = std::any_of(rooms.begin(), rooms.end(),
                                        [&it](const RoomEntry& room) { return room.code.View() == it->first; });
        it = listed ? std::next(it) : ids.erase(it);
    }
}

}  // namespace

// Takes the result of a fetch. A failure sets the error and leaves the rooms of the last good
// answer listed; a success replaces the rooms and clears the error.
void TakeRoomListAnswer(bool ok, const std::vector<RoomEntry>& rooms, const CTString& error) {
    if (ok) {
        ForgetRowsNotListed(rooms);
        g_rooms.fetched = rooms;
        g_rooms.listKnown = true;
        g_rooms.listError = CTString();
    } else {
        g_rooms.listError = error.IsEmpty() ? CTString(u"The server could not be asked for its rooms") : error;
    }
    // The signature covers the number of rooms but not their contents, so it is reset here to make
    // the next poll rebuild.
    g_rooms.lastSignature = 0;
}

void PollOnlineConnect() { PollOnlineConnectAt(plat::TimeMs()); }

// One step of the visit. The rendezvous answer comes first, as it supplies the server addresses
// that resting on a room needs; the screen is rebuilt last, so it shows what this step changed.
void PollOnlineConnectAt(uint32_t now) {
    if (g_rooms.sampleMode) return;
    if (!TakeRendezvous()) return;
    NetplaySlots& n = Netplay();
    if (n.room) n.room->Tick(now);
    if (g_rooms.fetchRunning && g_rooms.fetch && g_rooms.fetch->IsFinished()) {
        g_rooms.fetchRunning = false;
        TakeRoomListAnswer(g_rooms.fetch->IsDone(), g_rooms.fetch->GetRooms(), g_rooms.fetch->GetError());
    } else if (!g_rooms.fetchRunning && g_rooms.fetch && now - g_rooms.fetchStarted >= kRoomListRefetchMs) {
        // The unsigned difference holds across a wrap of the clock: started at 4294967290 and now
        // at 5 gives 11 ms.
        StartFetch(now);
    }
    const RoomListItem* focused = FocusedRoomListing();
    const CTString candidate = focused && focused->joinable ? CTString(focused->code) : CTString();
    if (candidate != g_rooms.restCode) {
        // A change of focus starts the wait again, so passing quickly over rows enters no room.
        g_rooms.restCode = candidate;
        g_rooms.restSince = now;
    }
    if (n.room && !g_rooms.serverAddresses.empty() && g_rooms.restCode != g_rooms.measuredCode &&
        now - g_rooms.restSince >= kRoomRestMs) {
        // An empty restCode also comes here: the room measured before is left and no other
        // entered. When there is another, the old one is left first, as a single link serves both.
        if (!g_rooms.measuredCode.IsEmpty()) n.room->Leave();
        g_rooms.measuredCode = g_rooms.restCode;
        if (!g_rooms.measuredCode.IsEmpty())
            n.room->EnterRoom(g_rooms.serverAddresses, g_rooms.measuredCode, ToVersionNumber(BuildVersion()), now,
                              MakeNonce());
    }
    if (RoomsListSignature() != g_rooms.lastSignature || now - g_rooms.lastBuild >= kRoomsRebuildMs)
        BuildRoomsListAt(true, now);
}

void BuildRoomsList(bool keepFocus) { BuildRoomsListAt(keepFocus, plat::TimeMs()); }

void BuildRoomsListAt(bool keepFocus, uint32_t now) {
    std::vector<RoomEntry> rooms = g_rooms.fetched;
    std::stable_sort(rooms.begin(), rooms.end(), [](const RoomEntry& a, const RoomEntry& b) {
        const bool ja = RoomIsJoinable(a), jb = RoomIsJoinable(b);
        if (ja != jb) return ja;
        const uint32_t ea = RoomTripEstimate(a), eb = RoomTripEstimate(b);
        return ea != 0 && eb != 0 && ea < eb;
    });
    std::vector<RoomListItem> lines;
    lines.reserve(rooms.size());
    for (const RoomEntry& entry : rooms) lines.push_back(MakeRoomListItem(entry));

    std::u16string notice = U16(g_rooms.connectNotice);
    std::u16string emptyText;
    // An error replaces the empty-list text when there are no rows. With rows it goes into the
    // notice, unless a failed join already holds that.
    if (!g_rooms.listError.IsEmpty()) {
        if (lines.empty()) emptyText = U16(g_rooms.listError);
        else if (notice.empty()) notice = U16(g_rooms.listError);
    } else if (g_rooms.listKnown) {
        if (lines.empty())
            emptyText = u"No rooms are open. A room hosted online is listed here unless its host made it private, and "
                        u"then it is joined by its code.";
    } else {
        emptyText = u"Asking the server which rooms are open";
    }
    std::u16string count;
    if (g_rooms.listKnown) {
        CTString text;
        text.Format(u"%d room%s", static_cast<int>(lines.size()), lines.size() == 1 ? u"" : u"s");
        if (const uint32_t trip = ServerTrip(); trip != 0) {
            CTString away;
            away.Format(u" / server %u ms away", trip);
            text += away;
        }
        count = U16(text);
    }

    CRoomsScreen& screen = RoomsScreen;
    if (keepFocus && SameRoomRows(lines, screen.lines)) {
        screen.lines = std::move(lines);
        screen.countLine = count;
        screen.emptyText = emptyText;
        screen.notice = notice;
        screen.Relayout();
    } else {
        int32_t focus = 0;
        if (keepFocus && screen.FocusedWidget()) {
            focus = screen.FocusedWidget()->id;
            // Join acts on the focused room, so focus returns to that room's row. If join by code
            // held the focus by Build's own choice, 0 lets Build choose again, now that rooms may
            // have come.
            if (focus == kRoomsJoin) focus = screen.FocusedRoom();
            else if (focus == kRoomsJoinByCode && g_rooms.focusByDefault) focus = 0;
        }
        screen.Clear();
        screen.title = u"Games online";
        screen.countLine = count;
        screen.emptyText = emptyText;
        screen.notice = notice;
        screen.lines = std::move(lines);
        screen.prompts = {{kActionUp, kActionDown, u"Room"}, {kActionAccept, 0, u"Join"}, {kActionBack, 0, u"Back"}};
        screen.Build(focus);
        const CUIWidget* now_focused = screen.FocusedWidget();
        // True when Build settled on join by code without being asked to; the next rebuild may
        // then move the focus.
        g_rooms.focusByDefault = now_focused && now_focused->id == kRoomsJoinByCode && focus != kRoomsJoinByCode;
    }
    g_rooms.lastBuild = now;
    g_rooms.lastSignature = RoomsListSignature();
}

void JoinListedRoom(const CTString& code) {
    if (g_rooms.sampleMode) return;
    // Looked up again by code, since the fetched list may have changed after the row was drawn; a
    // room that is gone or full is passed over in silence.
    const auto it = std::find_if(g_rooms.fetched.begin(), g_rooms.fetched.end(),
                                 [&code](const RoomEntry& e) { return e.code == code; });
    if (it == g_rooms.fetched.end() || !RoomIsJoinable(*it)) return;
    // Through the room link that measured the way to it: the path found stands.
    CTString error;
    if (EnterRoomAndJoin(it->code, error)) {
        g_rooms.connectNotice = CTString();
        // Marks the join as made from this list, which is what BackToListAfterFailedJoin asks. It
        // is set before the state changes, so it already holds if the join fails early.
        g_rooms.joinWaitsForSeat = true;
        SetFrontEndState(kStateLobby);
        return;
    }
    g_rooms.connectNotice = error;
    BuildRoomsList(true);
}

// False means the join did not start from this list, and nothing is done here. The flag is cleared
// on the way, so one failed join brings the player back once.
bool BackToListAfterFailedJoin(const CTString& reason) {
    if (!g_rooms.joinWaitsForSeat) return false;
    g_rooms.joinWaitsForSeat = false;
    SetFrontEndState(kStateOnlineGames);
    // Set after the state change, because EnterRooms clears the notice on the way in; the rebuild
    // then shows it.
    g_rooms.connectNotice = reason;
    BuildRoomsList(true);
    return true;
}

// Drops the list and what was learned for it. Netplay() is not touched, so a room link that a join
// has taken over lives on.
void LeaveRoomsList() {
    if (g_rooms.fetch) g_rooms.fetch->Stop();
    g_rooms.fetch.reset();
    g_rooms.fetchRunning = false;
    g_rooms.fetched.clear();
    g_rooms.measuredCode = CTString();
    g_rooms.restCode = CTString();
    g_rooms.serverAddresses.clear();
}

void HandleRoomsOutcome(const UIOutcome& outcome) {
    if (outcome.kind == kOutcomeBack) {
        RunFrontEndCommand(18, 0);
        return;
    }
    if (outcome.kind != kOutcomeAccepted) return;
    switch (outcome.id) {
        case kRoomsJoinByCode: RunFrontEndCommand(26, 0); break;
        case kRoomsHostOnline: RunFrontEndCommand(25, 0); break;
        case kRoomsBack: RunFrontEndCommand(18, 0); break;
        default:
            // The other ids are taken as a room row or the Join button; both act on the focused
            // room, so outcome.id is not read further.
            if (const RoomListItem* line = FocusedRoomListing()) JoinListedRoom(CTString(std::u16string_view(line->code)));
            break;
    }
}

namespace {

CUIScreen* RoomsScreenObject() { return &RoomsScreen; }

void EnterRooms() {
    // A visit opens the list at its top, wherever the last was left.
    RoomsScreen.ClearWidgets();
    g_rooms.connectNotice = CTString();
    g_rooms.joinWaitsForSeat = false;
    StartRoomLookups();
    BuildRoomsList(false);
}

}  // namespace

MenuRoomCounts& MenuRooms() {
    static MenuRoomCounts counts;
    return counts;
}

// Rooms of another build are counted in neither figure, so the two may add up to less than the
// list.
void CountMenuRooms(const std::vector<RoomEntry>& rooms, int32_t& open, int32_t& full) {
    open = full = 0;
    for (const RoomEntry& room : rooms) {
        if (!RoomOfThisBuild(room)) continue;
        if (room.players < room.seats) ++open;
        else ++full;
    }
}

void RefreshMenuRoomCounts() {
    // The capture and verify modes, the tests' hidden windows and the screens' sample data ask no server.
    if (ConsoleModeActive || CaptureSample || QuietMode || UISampleData) return;
    if (FrontEndState != kStateMainMenu && FrontEndState != kStateMultiplayer) return;
    // Asking starts the network: after the first menu frame, which does not wait for the answer anyway.
    if (!MenuFrameShown()) return;
    RefreshMenuRoomCountsAt(plat::TimeMs(), ServerUrl());
}

void RefreshMenuRoomCountsAt(uint32_t now, const CTString& server) {
    MenuRoomCounts& m = MenuRooms();
    if (!m.running) {
        // The started flag tells a first call, which asks at once, from a clock that happened to
        // read 0.
        if (m.started && now - m.startedAt < kMenuRoomCountEveryMs) return;
        if (!m.fetch) m.fetch = std::make_unique<CRoomListFetch>();
        m.fetch->Start(server);
        m.running = m.started = true;
        m.startedAt = now;
        return;
    }
    if (!m.fetch->IsFinished()) return;
    m.running = false;
    // -1 stands for a failed fetch, which the menus can tell from a server with no open rooms.
    int32_t open = -1;
    int32_t full = 0;
    if (m.fetch->IsDone()) CountMenuRooms(m.fetch->GetRooms(), open, full);
    m.fetch->Stop();
    if (open == m.open && full == m.full) return;
    m.open = open;
    m.full = full;
    if (FrontEndState == kStateMainMenu) BuildMainMenu();
    else if (FrontEndState == kStateMultiplayer) BuildMultiplayerMenu();
}

void StopMenuRoomCounts() {
    MenuRoomCounts& m = MenuRooms();
    if (m.fetch) m.fetch->Stop();
    // startedAt is kept, so returning to the menu does not ask again before the interval is over.
    m.running = false;
}

void ConnectRoomsList() { StateHooks(kStateOnlineGames) = {RoomsScreenObject, EnterRooms}; }
