// The games-online list: asks the server which rooms are open (again every three seconds), turns
// them into the rows of the rooms screen (joinable and nearest first), measures the real way to
// the room the focus rests on, and joins a listed room. Window thread only; the look-ups run on
// their own threads and are only polled here.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/TString.h"
#include "net/NetAddress.h"
#include "net/RoomList.h"

struct RoomListItem;
struct UIOutcome;

struct RoomsFlowState {
    std::vector<RoomEntry> fetched;
    bool listKnown = false;
    CTString listError;
    CTString connectNotice;
    std::vector<NetAddress> serverAddresses;
    std::unique_ptr<CRoomListFetch> fetch;
    bool fetchRunning = false;
    uint32_t fetchStarted = 0;
    CTString restCode;
    uint32_t restSince = 0;
    CTString measuredCode;
    std::vector<uint32_t> levelHashes;
    uint32_t lastBuild = 0;
    int32_t lastSignature = 0;
    bool focusByDefault = false;
    bool sampleMode = false;  // the screens' self-test: sample rooms, nothing fetched or polled
    // A room joined from the list has given no seat yet: a failure before it does takes the
    // player back to the list with its reason.
    bool joinWaitsForSeat = false;
    // The rows' ids by room code: the codes of the last list the server gave (and of any room
    // shown since), and the id given last.
    std::map<std::u16string, int32_t> rowIds;
    int32_t lastRowId = 0;
};
RoomsFlowState& RoomsFlow();

inline constexpr uint32_t kRoomListRefetchMs = 3000;
inline constexpr uint32_t kRoomRestMs = 500;
inline constexpr uint32_t kRoomsRebuildMs = 1000;
// Row ids stay below the screen's buttons' (1000001 on): after the last the ids come round again,
// passing over those still given.
inline constexpr int32_t kLastRoomRowId = 999999;

void StartRoomLookups();
void BuildRoomsList(bool keepFocus);
void BuildRoomsListAt(bool keepFocus, uint32_t now);
void PollOnlineConnect();
void PollOnlineConnectAt(uint32_t now);
// What the room-list fetch answered: the rooms, or why not.
void TakeRoomListAnswer(bool ok, const std::vector<RoomEntry>& rooms, const CTString& error);
void JoinListedRoom(const CTString& code);
// The session of a room joined from the list ended before a seat was given: back on the list,
// the reason as its notice. False (nothing done) for any other session.
bool BackToListAfterFailedJoin(const CTString& reason);
void FillSampleRoomList();
// Leaving the list: the fetch and the measuring stop (a session already made is kept).
void LeaveRoomsList();

bool RoomOfThisBuild(const RoomEntry& entry);
bool RoomIsJoinable(const RoomEntry& entry);
uint32_t RoomTripEstimate(const RoomEntry& entry);
// A room's row id: the same for as long as the server lists the room, across rebuilds and visits.
int32_t RoomRowId(const CTString& code);
int32_t RoomsListSignature();
RoomListItem MakeRoomListItem(const RoomEntry& entry);

// The counts the main and multiplayer menus show beside their multiplayer items: rooms of this
// build with a free seat (open; -1 while not known or after a failed count) and without one.
struct MenuRoomCounts {
    int32_t open = -1;
    int32_t full = 0;
    std::unique_ptr<CRoomListFetch> fetch;
    bool running = false;
    bool started = false;
    uint32_t startedAt = 0;
};
MenuRoomCounts& MenuRooms();
inline constexpr uint32_t kMenuRoomCountEveryMs = 20000;
// Counts a room list: rooms of another build count neither way.
void CountMenuRooms(const std::vector<RoomEntry>& rooms, int32_t& open, int32_t& full);
// The menus' poll (states 0 and 5; nothing in the capture, quiet and sample modes): a count at
// most every 20 s; a changed count rebuilds the menu shown.
void RefreshMenuRoomCounts();
void RefreshMenuRoomCountsAt(uint32_t now, const CTString& server);
// Stops a count under way (at shut-down).
void StopMenuRoomCounts();

void HandleRoomsOutcome(const UIOutcome& outcome);
void ConnectRoomsList();
