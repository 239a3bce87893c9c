// Who flies a run: one seat per player (its ship, its own drum in a race, where its input comes
// from), the drums that must come home, and which seat is this machine's. BuildRunWorld fills a
// world and a roster from the loaded level.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/TString.h"
#include "world/ShipSprite.h"
#include "world/TowObject.h"

class Catalogue;
class CollisionField;
class World;

inline constexpr int32_t kMaxSeats = 8;
// The artwork of a ship or drum when the tileset has no such object.
inline constexpr int32_t kDefaultShipArt = 48;
inline constexpr int32_t kDefaultDrumArt = 44;

struct TileObject;
// The art cell of a tileset object, or the fallback without one.
int32_t ArtOf(const TileObject* object, int32_t fallback);

// Plays a recorded run's input bytes back, one a step; 0 past the end. The cursor counts every
// step asked for, so it stands one past the last step played.
class CReplayInput : public IInputSource {
public:
    std::vector<uint8_t> inputs;
    int32_t cursor = 0;

    explicit CReplayInput(const std::vector<uint8_t>& recorded) : inputs(recorded) {}
    uint8_t NextInput() override;
};

// The replay cursor of an input source; -1 when it is no replay.
int32_t GetReplayWord(const IInputSource* source);

struct RunSeat {
    CShipSprite* ship = nullptr;   // owned by the world
    CTowObject* towed = nullptr;   // the seat's own drum in a race; null in a co-operative run
    IInputSource* input = nullptr; // owned by the roster; null when the ship uses its own byte
};

// The light (wash) and strong (accent) colours of each seat, 0xRRGGBB.
struct PlayerColour {
    uint32_t wash = 0;
    uint32_t accent = 0;
};
extern const PlayerColour PlayerColours[kMaxSeats];

class RunRoster {
public:
    std::vector<RunSeat> seats;
    std::vector<CTowObject*> items;
    int32_t localSeat = 0;
    uint8_t coop = 0;

    RunRoster() = default;
    ~RunRoster();
    RunRoster(const RunRoster&) = delete;
    RunRoster& operator=(const RunRoster&) = delete;

    RunSeat& Seat(int32_t index) { return seats[static_cast<size_t>(index)]; }
    int32_t SeatCount() const { return static_cast<int32_t>(seats.size()); }
    CTowObject* Item(int32_t index) { return items[static_cast<size_t>(index)]; }
    CTowObject* ItemAt(int32_t index) { return Item(index); }
    int32_t ItemCount() const { return static_cast<int32_t>(items.size()); }
    void SetLocalSeat(int32_t n);
    int32_t LocalSeat() const { return localSeat; }
    CShipSprite* LocalShip();
    CTowObject* LocalTowedObject();
    int32_t DoneCount() const;
    bool AllItemsHome() const;
    bool IsCleared(bool flag) const;
    bool IsOver() const;
    int32_t FirstFinisher() const;
    int32_t FinishStep() const;
    bool ReplaySeat(int32_t index, const std::vector<uint8_t>& recordedInputs);
    void Clear();
};

// The flown run's roster.
extern RunRoster g_RunRoster;
// Makes the flown run's local seat the one the world's sounds are heard from.
void WatchLocalSeat();

inline uint8_t GetRosterCoop(const RunRoster& roster) { return roster.coop; }

// Where a drum starts: its tileset object's name, the point its anchor is put on, its heading.
struct DrumStart {
    CTString object;
    double x = 0.0;
    double y = 0.0;
    int32_t dir = 0;
};

// The drums a co-operative run of the loaded level brings home, in the level's order; one at the
// drum start when the level has none.
std::vector<DrumStart> CoopDrumStarts(const Catalogue& catalogue);
// Every drum start the loaded level gives, whatever the number of seats: a co-operative level's
// items; a race's first start and each drum numbered for a player. The spots spaced round the
// first start for seats without one are the world build's, which keeps them off the collectors.
std::vector<DrumStart> LevelDrumStarts(const Catalogue& catalogue);
// Whether a drum put at this start stands on a collector, or would grow back on one, as the world
// places it: a drum there is delivered at once.
bool DrumStartIsHome(Catalogue& catalogue, const DrumStart& start);
// Whether any drum start of the loaded level is home: every run of it would be over at its first
// step.
bool LevelStartsADrumHome(Catalogue& catalogue);

// The first object the loaded level makes a body of (a thing on the body layer, a drum, the ship)
// whose outline, as the world traces it from the plane's art, is longer than
// kMostBodyOutlinePoints, with its length; null when there is none.
const TileObject* LevelBodyOfLongOutline(Catalogue& catalogue, int32_t& points);

// Fills the world and the roster from the catalogue's loaded level for 1 to 8 seats; the seats made.
int32_t BuildRunWorld(World* world, Catalogue* catalogue, int32_t seatCount, RunRoster& roster);
// The level's other objects: moving scenery, decoration, vents and currents; the objects made.
int32_t SpawnLevelMovers(World* world, Catalogue* catalogue);

// The name a seat's player goes by in tags, banners and kept ghosts: "Player %d" (seat + 1), as
// no session names the seats in this build.
CTString SeatPlayerName(int32_t seat);
// One name per seat of the roster, in seat order.
std::vector<CTString> ListSeatNames(const RunRoster& roster);
// The n-th free point of a formation beside and behind (x, y) turned with the heading.
bool FindSeatSpawn(const CollisionField* field, double x, double y, int32_t heading, double spacing,
                   double clearance, int32_t n, const double* takenX, const double* takenY, int32_t takenCount,
                   double& outX, double& outY);
