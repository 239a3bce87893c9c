// The games-online list: asks the server which rooms are open (again every three seconds), turns
// them into the rows of the rooms screen (joinable and nearest first), measures the real way to
// the room the focus rests on, and joins a listed room. Window thread only; the look-ups run on
// their own threads and are only polled here.
#pragma once

#include <cstdint>
#include <memory>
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
};
RoomsFlowState& RoomsFlow();

inline constexpr uint32_t kRoomListRefetchMs = 3000;
inline constexpr uint32_t kRoomRestMs = 500;
inline constexpr uint32_t kRoomsRebuildMs = 1000;

void StartRoomLookups();
void BuildRoomsList(bool keepFocus);
void BuildRoomsListAt(bool keepFocus, uint32_t now);
void PollOnlineConnect();
void PollOnlineConnectAt(uint32_t now);
// What the room-list fetch answered: the rooms, or why not.
void TakeRoomListAnswer(bool ok, const std::vector<RoomEntry>& rooms, const CTString& error);
void JoinListedRoom(const CTString& code);
void FillSampleRoomList();
// Leaving the list: the fetch and the measuring stop (a session already made is kept).
void LeaveRoomsList();

bool RoomIsJoinable(const RoomEntry& entry);
uint32_t RoomTripEstimate(const RoomEntry& entry);
int32_t RoomRowId(const CTString& code);
int32_t RoomsListSignature();
RoomListItem MakeRoomListItem(const RoomEntry& entry);

void HandleRoomsOutcome(const UIOutcome& outcome);
void ConnectRoomsList();
