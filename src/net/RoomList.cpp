/*
 * Fetches a server's list of rooms on a worker thread and turns its JSON into entries ready to be
 * shown. Start gives the worker a fresh shared State; the worker downloads, parses into locals,
 * publishes them under the lock and raises done last. The owner polls IsFinished, tells success
 * from failure by IsDone, and then copies out the rooms or the error. Stop drops the State, so
 * results must be taken before it or before a new Start.
 */
#include "net/RoomList.h"

#include <algorithm>
#include <string>

#include "foundation/JsonLayer.h"
#include "foundation/ShownText.h"
#include "net/OneShotWorker.h"
#include "net/RendezvousLookup.h"
#include "online/HttpRequest.h"

namespace {

// A room's texts as a host describes them fit 48 bytes; a code, 8 characters.
constexpr std::size_t kRoomListTextUnits = 64;
constexpr std::size_t kRoomListCodeUnits = 16;

// Taken only when present and a whole number, signed or unsigned.
bool ReadWholeNumber(const JsonDocument& object, const char* name, int64_t& out) {
    const JsonDocument* member = FindMember(object, name);
    if (member == nullptr) return false;
    // A number written as 3.0 counts as neither unsigned nor integer, so it is refused and out
    // keeps its value.
    if (member->is_number_unsigned()) {
        out = static_cast<int64_t>(member->get<uint64_t>());
        return true;
    }
    if (member->is_number_integer()) {
        out = member->get<int64_t>();
        return true;
    }
    return false;
}

RoomEntry ReadRoomEntry(const JsonDocument& object) {
    RoomEntry entry;
    // Shown in the list as they are read: the server's texts, and whatever its rooms' hosts said.
    entry.code = ShownText(GetStringOr(object, "code", u"").View(), kRoomListCodeUnits);
    entry.host = ShownText(GetStringOr(object, "host", u"").View(), kRoomListTextUnits);
    entry.level = ShownText(GetStringOr(object, "level", u"").View(), kRoomListTextUnits);
    entry.pack = ShownText(GetStringOr(object, "pack", u"").View(), kRoomListTextUnits);
    entry.players = GetMemberIntOr(object, "players", 0);
    entry.seats = GetMemberIntOr(object, "seats", 0);
    entry.hostVerified = GetMemberBool(object, "host_verified");
    entry.inRound = GetMemberBool(object, "in_round");
    entry.build = VersionNumber(GetStringOr(object, "build", u""));
    int64_t number = 0;
    // Reading through 64 bits accepts both spellings of a hash: -1 and 4294967295 each become
    // 0xFFFFFFFF.
    if (ReadWholeNumber(object, "level_hash", number)) entry.levelHash = static_cast<uint32_t>(number);
    if (ReadWholeNumber(object, "host_rtt_ms", number)) entry.hostRoundTrip = static_cast<int32_t>(number);
    return entry;
}

}  // namespace

// Fails only when the text is not an object holding a "rooms" array. A bad element is skipped, and
// an empty array is a success with no rooms.
bool ParseRoomList(std::string_view text, std::vector<RoomEntry>& rooms, CTString& error) {
    rooms.clear();
    JsonDocument document;
    std::string message;
    const JsonDocument* list = nullptr;
    if (ParseJsonText(text, document, message) && document.is_object()) list = FindMember(document, "rooms");
    if (list == nullptr || !list->is_array()) {
        error = u"The server's list of rooms could not be read";
        return false;
    }
    int looked = 0;
    for (const JsonDocument& element : *list) {
        // Skipped and repeated elements count too: of 300 elements the first 256 are looked at,
        // and if 10 of those repeat a code, 246 rooms result.
        if (looked++ >= kRoomListMaxEntries) break;
        if (!element.is_object()) continue;
        RoomEntry entry = ReadRoomEntry(element);
        // A room is one row, and one room is joined by its code: a code listed again names the
        // room already read.
        const bool listed = std::any_of(rooms.begin(), rooms.end(),
                                        [&entry](const RoomEntry& room) { return room.code == entry.code; });
        if (!entry.code.IsEmpty() && !listed) rooms.push_back(entry);
    }
    error.Empty();
    return true;
}

void RoomListWorker(const CTString& server, CRoomListFetch::State& state) {
    std::string answer;
    uint32_t status = 0;
    CTString error;
    std::vector<RoomEntry> rooms;
    bool ok = false;
    if (HttpGet(ServicePath(server, u"/api/v1/rooms"), &answer, nullptr, 262144, 10000, nullptr, &state.cancel, &status,
                error)) {
        ok = ParseRoomList(answer, rooms, error);
    } else if (status == 404) {
        error = u"This server does not list its rooms";
    } else if (error.IsEmpty()) {
        error = u"The server could not be asked for its rooms";
    }
    {
        std::lock_guard<std::mutex> lock(state.lock);
        state.ok = ok;
        state.rooms = rooms;
        state.error = error;
    }
    // Raised after the results are stored, so whoever sees done set finds them complete.
    state.done.exchange(1);
}

void CRoomListFetch::Start(const CTString& server) {
    // Assigning over a thread that is still joinable would end the program, so the old worker is
    // stopped first.
    Stop();
    state = std::make_shared<State>();
    // The worker holds its own reference to the State and its own copy of the server name, as the
    // caller's may be gone.
    worker = std::thread([shared = state, server = CTString(server)] { RoomListWorker(server, *shared); });
}

void CRoomListFetch::Stop() {
    // The worker goes first, because StopWorker is given a pointer into the State released next.
    StopWorker(worker, state ? &state->cancel : nullptr);
    state.reset();
}

bool CRoomListFetch::IsDone() const {
    if (!IsFinished()) return false;
    std::lock_guard<std::mutex> lock(state->lock);
    return state->ok;
}

std::vector<RoomEntry> CRoomListFetch::GetRooms() const {
    if (!state) return {};
    std::lock_guard<std::mutex> lock(state->lock);
    return state->rooms;
}

CTString CRoomListFetch::GetError() const {
    if (!state) return CTString();
    std::lock_guard<std::mutex> lock(state->lock);
    return state->error;
}
