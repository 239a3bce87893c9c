// The server's list of open rooms: one entry per room, read from /api/v1/rooms on a worker
// thread. The answer is untrusted: anything missing or of the wrong kind reads as empty or 0.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "foundation/TString.h"
#include "foundation/VersionNumber.h"

constexpr int kRoomListMaxEntries = 256;

// One room of the list; its "open_s", how long the room has been open, is shown nowhere and not read.
struct RoomEntry {
    CTString code;
    CTString host;
    CTString level;
    CTString pack;
    uint32_t levelHash = 0;
    int32_t players = 0;
    int32_t seats = 0;
    bool inRound = false;
    VersionNumber build;
    int32_t hostRoundTrip = 0;
    bool hostVerified = false;
};

bool ParseRoomList(std::string_view text, std::vector<RoomEntry>& rooms, CTString& error);

class CRoomListFetch {
public:
    struct State {
        std::atomic<uint8_t> done{0};
        std::atomic<uint8_t> cancel{0};
        std::mutex lock;
        bool ok = false;
        std::vector<RoomEntry> rooms;
        CTString error;
    };

    CRoomListFetch() = default;
    CRoomListFetch(const CRoomListFetch&) = delete;
    CRoomListFetch& operator=(const CRoomListFetch&) = delete;
    ~CRoomListFetch() { Stop(); }

    void Start(const CTString& server);
    void Stop();
    // Finished and read; false while running and after a failure.
    bool IsDone() const;
    bool IsFinished() const { return state && state->done.load() != 0; }
    std::vector<RoomEntry> GetRooms() const;
    CTString GetError() const;

private:
    std::shared_ptr<State> state;
    std::thread worker;
};

void RoomListWorker(const CTString& server, CRoomListFetch::State& state);
