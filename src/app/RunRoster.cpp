/*
 * Sets a level out for a run and then answers how the run stands. BuildRunWorld clears the roster,
 * makes the drums and ships in the world and records them as seats and items, while
 * SpawnLevelMovers adds the level's other things with their vents and currents. Finishing is read
 * from the drums whenever it is asked for, so no separate score has to be kept in step. The drum
 * start lists and the stand-still placing serve both the building of a run and the checks made on
 * a level beforehand. The roster deletes the seats' inputs but merely points at the ships and
 * drums.
 */
#include "app/RunRoster.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "app/AppNetplay.h"
#include "content/Catalogue.h"
#include "platform/Maths.h"
#include "world/CollisionField.h"
#include "world/Current.h"
#include "world/KinematicSprite.h"
#include "world/Shape.h"
#include "world/ShipSprite.h"
#include "world/Sprite.h"
#include "world/Vent.h"
#include "world/World.h"
#include "world/WorldSound.h"

RunRoster g_RunRoster;

const PlayerColour PlayerColours[kMaxSeats] = {
    {0x96BEFF, 0x4696FF}, {0xFF9B8C, 0xFF5A46}, {0xA0F096, 0x5ADC5A}, {0xFFE47D, 0xFFCD28},
    {0xCDA0FF, 0xAF6EFF}, {0x87E8EE, 0x28D2E1}, {0xFFB973, 0xFF9128}, {0xFFA0D7, 0xFF64BE},
};

// The fallback is for a missing object alone: an object with a negative tile gives tile 0, not the
// fallback.
int32_t ArtOf(const TileObject* object, int32_t fallback) {
    if (!object) return fallback;
    return std::max(0, object->tile);
}

namespace {

// Each spacing is both the step between formation spots and, less 1, the least distance kept from
// places already taken.
constexpr double kShipSpacing = 48.0;
constexpr double kDrumSpacing = 64.0;
constexpr double kSpawnClearance = 24.0;

// Where seat d's ship or drum starts: seat 0 at the level's start, another seat at the level's
// thing of that kind numbered for it, else the first free spot of the formation round the start
// (spots already taken are passed over, so each seat takes the first one left, and so are the
// spots refused names), else the start. The place is added to the taken spots.
void PlaceSeat(const Level& level, int32_t kind, int32_t d, double startX, double startY, int32_t startDir,
               double spacing, const std::function<bool(double, double)>& refused, std::vector<double>& takenX,
               std::vector<double>& takenY, double& px, double& py, int32_t& dir) {
    px = startX;
    py = startY;
    dir = startDir;
    if (d > 0) {
        if (const LevelEntity* entity = level.FindEntity(kind, d)) {
            px = entity->x;
            py = entity->y;
            dir = entity->dir;
        } else {
            double sx = 0.0;
            double sy = 0.0;
            // The seat's own place is pushed after the search, so the count and the two arrays
            // hold still while n climbs. Each n scans the formation afresh and asks for the nth
            // free spot; a refused spot therefore just moves on to n + 1.
            const auto taken = static_cast<int32_t>(takenX.size());
            for (int32_t n = 1; FindSeatSpawn(&g_LevelField(), startX, startY, startDir, spacing, kSpawnClearance, n,
                                              takenX.data(), takenY.data(), taken, sx, sy);
                 ++n) {
                if (refused && refused(sx, sy)) continue;
                px = sx;
                py = sy;
                break;
            }
        }
    }
    // Places that came from the level's own things are recorded too, so later seats in the
    // formation keep clear of them. The reverse is not tested: a numbered thing is used where it
    // stands.
    takenX.push_back(px);
    takenY.push_back(py);
}

// Null when the tileset has neither the named object nor "drum"; ArtOf then supplies the default
// art and StandDrumAt skips the definition.
const TileObject* DrumObjectNamed(const Tileset& tileset, const CTString& objectName) {
    const TileObject* object = tileset.FindObject(objectName.c_str());
    return object ? object : tileset.FindObject(u"drum");
}

// A drum of the object (or the default drum without one) stood still at a start: placed by its
// anchor, it grows back where it starts.
void StandDrumAt(CTowObject& drum, const TileObject* object, double px, double py, int32_t dir) {
    if (object) drum.ApplyObjectDef(*object);
    drum.PlaceByAnchor(px, py, dir);
    // px and py are the anchor's place, so the pose is set from the x and y that PlaceByAnchor
    // worked out, not from them.
    drum.SetPose(drum.x, drum.y, dir);
    drum.vx = drum.vy = 0.0;
    drum.angularVelocity = 0.0f;
    // The marker is where the lug was put; a drum that grows back stands on it.
    drum.SetStartPose(px, py, drum.angle, drum.angularVelocity);
}

// A drum of the named object (else "drum"), placed by its anchor; it grows back where it starts.
CTowObject* MakeDrum(World* world, const Tileset& tileset, const DrumStart& start) {
    const TileObject* object = DrumObjectNamed(tileset, start.object);
    // The cast is unchecked: kind 6 must go on making a CTowObject. The same holds for kind 4 and
    // the ship in BuildRunWorld.
    auto* drum = static_cast<CTowObject*>(world->CreateSprite(6, ArtOf(object, kDefaultDrumArt)));
    StandDrumAt(*drum, object, start.x, start.y, start.dir);
    return drum;
}

// The local seat of the flown run, when it lies inside the roster's seats.
void FillWatchedFromRoster(WatchedPlayer& out) {
    const int32_t seat = g_RunRoster.LocalSeat();
    // Outside the seats nothing is written, so the caller's values in out stay as they were.
    if (seat < 0 || seat >= g_RunRoster.SeatCount()) return;
    out.seated = 1;
    out.ship = g_RunRoster.Seat(seat).ship;
    out.drum = g_RunRoster.Seat(seat).towed;
}

}  // namespace

// Hands over the function, not a seat: the roster is read at the time of the call, so a later
// change of local seat or a rebuilt run is picked up.
void WatchLocalSeat() { SetWatchedPlayerSource(FillWatchedFromRoster); }

uint8_t CReplayInput::NextInput() {
    // The cursor moves on past the end too: it counts the steps played.
    const int32_t at = cursor++;
    // With 3 inputs, calls one to three give the recorded bytes and the fourth gives 0, leaving
    // the cursor at 4.
    if (at < 0 || at >= static_cast<int32_t>(inputs.size())) return 0;
    return inputs[static_cast<size_t>(at)];
}

// The number of steps a replay has played, or -1 for a null source or one that is not a replay.
int32_t GetReplayWord(const IInputSource* source) {
    const auto* replay = dynamic_cast<const CReplayInput*>(source);
    return replay ? replay->cursor : -1;
}

RunRoster::~RunRoster() { Clear(); }

// A number out of range leaves the earlier seat in place. The test is against kMaxSeats, not the
// seats present, so the seat can be chosen before a run is built; the getters check it against
// SeatCount.
void RunRoster::SetLocalSeat(int32_t n) {
    if (n >= 0 && n < kMaxSeats) localSeat = n;
}

CShipSprite* RunRoster::LocalShip() {
    if (localSeat < 0 || localSeat >= SeatCount()) return nullptr;
    return seats[static_cast<size_t>(localSeat)].ship;
}

CTowObject* RunRoster::LocalTowedObject() {
    if (localSeat < 0 || localSeat >= SeatCount()) return nullptr;
    return seats[static_cast<size_t>(localSeat)].towed;
}

int32_t RunRoster::DoneCount() const {
    int32_t done = 0;
    for (const CTowObject* item : items)
        if (item && item->IsDone()) ++done;
    return done;
}

bool RunRoster::AllItemsHome() const {
    // all_of is true of an empty list, so without this a run with no items would count as all
    // home.
    if (items.empty()) return false;
    return std::all_of(items.begin(), items.end(),
                       [](const CTowObject* item) { return item && item->state == kTowHome; });
}

// The flag decides a race and is ignored in coop, where the items decide.
bool RunRoster::IsCleared(bool flag) const { return coop ? AllItemsHome() : flag; }

// A race is over at its first finisher, while coop waits for every item to be done; with no items
// it is never over.
bool RunRoster::IsOver() const {
    if (!coop) return FirstFinisher() >= 0;
    if (items.empty()) return false;
    return std::all_of(items.begin(), items.end(), [](const CTowObject* item) { return item && item->IsDone(); });
}

int32_t RunRoster::FirstFinisher() const {
    int32_t first = -1;
    int32_t firstStep = 0;
    for (size_t i = 0; i < seats.size(); ++i) {
        const CTowObject* towed = seats[i].towed;
        if (!towed || !towed->IsDone()) continue;
        // Strictly less, so the lower seat keeps a tie: drums delivered at steps 900, 850 and 850
        // make seat 1 the first.
        if (first < 0 || towed->deliveredAtStep < firstStep) {
            first = static_cast<int32_t>(i);
            firstStep = towed->deliveredAtStep;
        }
    }
    return first;
}

int32_t RunRoster::FinishStep() const {
    if (!IsOver()) return -1;
    // IsOver has just shown that a finisher exists, so the index is not -1 and its towed drum is
    // not null. In the same way the coop loop below needs no null test.
    if (!coop) return seats[static_cast<size_t>(FirstFinisher())].towed->deliveredAtStep;
    int32_t last = -1;
    // Coop ends with its last delivery: items delivered at 400, 700 and 650 give 700.
    for (const CTowObject* item : items) last = std::max(last, item->deliveredAtStep);
    return last;
}

bool RunRoster::ReplaySeat(int32_t index, const std::vector<uint8_t>& recordedInputs) {
    if (index < 0 || index >= SeatCount()) return false;
    RunSeat& seat = seats[static_cast<size_t>(index)];
    auto* replay = dynamic_cast<CReplayInput*>(seat.input);
    if (!replay) {
        // Until SetInputSource below, the ship may still point at the input deleted here, so
        // nothing may step the ship in between.
        delete seat.input;
        replay = new CReplayInput(recordedInputs);
        seat.input = replay;
    } else {
        replay->inputs = recordedInputs;
    }
    // Rewound in both cases, so a replay object used before starts again from its first byte.
    replay->cursor = 0;
    if (seat.ship) seat.ship->SetInputSource(replay);
    return true;
}

// Detaches a ship before its input is deleted, and only if it still uses that input; a source
// given to it since is left alone. Ships of seats that hold an input must still exist when this
// runs, the destructor included. The local seat is kept for the next run.
void RunRoster::Clear() {
    for (RunSeat& seat : seats) {
        if (seat.ship && seat.input && seat.ship->GetInputSource() == seat.input) seat.ship->SetInputSource(nullptr);
        delete seat.input;
        seat.input = nullptr;
    }
    seats.clear();
    items.clear();
    coop = 0;
}

// Gives the nth usable spot of a grid of up to 55 round the start, counting only those that pass
// both tests. Rows are filled from the middle outwards, 1, -1, 2, -2 and so on. When fewer than n
// pass, it returns false and leaves outX and outY untouched.
bool FindSeatSpawn(const CollisionField* field, double x, double y, int32_t heading, double spacing,
                   double clearance, int32_t n, const double* takenX, const double* takenY, int32_t takenCount,
                   double& outX, double& outY) {
    if (n < 1) return false;
    // A full turn is 256 heading units. Heading 0 gives u = (1, 0) and v = (0, 1): from (100, 100)
    // with spacing 48 the first two candidates are (148, 100) and (52, 100), and the next row lies
    // at y = 148.
    const double a = heading * (3.141592653589793 / 128.0);
    const double ux = plat::math::Cos(a);
    const double uy = plat::math::Sin(a);
    const double vx = -uy;
    const double vy = ux;
    static constexpr int32_t kAcross[7] = {0, 1, -1, 2, -2, 3, -3};
    const bool useField = field && field->HasGrid();
    int32_t found = 0;
    for (int32_t row = 0; row < 8; ++row) {
        // Row 0 skips its middle spot, which is the start itself and belongs to seat 0.
        for (int32_t k = row == 0 ? 1 : 0; k < 7; ++k) {
            const double cx = x + kAcross[k] * spacing * ux + row * spacing * vx;
            const double cy = y + kAcross[k] * spacing * uy + row * spacing * vy;
            // A spot needs 4 more than the clearance, so 28 for the seats' 24. Without a field or
            // its grid, walls are not tested.
            if (useField && field->SampleBilinear(cx, cy) < clearance + 4.0) continue;
            bool crowded = false;
            for (int32_t t = 0; t < takenCount && !crowded; ++t) {
                const double dx = cx - takenX[t];
                const double dy = cy - takenY[t];
                // Neighbouring spots lie exactly one spacing apart; the 1 taken off keeps rounding
                // from making them crowd each other.
                crowded = std::sqrt(dx * dx + dy * dy) < spacing - 1.0;
            }
            if (crowded) continue;
            if (++found == n) {
                outX = cx;
                outY = cy;
                return true;
            }
        }
    }
    return false;
}

std::vector<DrumStart> CoopDrumStarts(const Catalogue& catalogue) {
    const Level& level = catalogue.level;
    std::vector<DrumStart> starts;
    for (int32_t i = 0; i < level.CountDrums(); ++i) {
        const LevelEntity* entity = level.DrumAt(i);
        starts.push_back({entity->ObjectName(), static_cast<double>(entity->x), static_cast<double>(entity->y),
                          entity->dir});
    }
    // A coop level that places no drum still gets one, at the catalogue's drum start.
    if (starts.empty()) starts.push_back({CTString(u"drum"), static_cast<double>(catalogue.drumX),
                                          static_cast<double>(catalogue.drumY), catalogue.drumDir});
    return starts;
}

// For a race, seat 0's start and those of seats the level numbers a drum for. Seats left to the
// formation are missing, so an index here is not a seat: with a drum for seat 3 alone, entry 1 is
// seat 3's.
std::vector<DrumStart> LevelDrumStarts(const Catalogue& catalogue) {
    const Level& level = catalogue.level;
    if (level.header.coop) return CoopDrumStarts(catalogue);
    std::vector<DrumStart> starts;
    starts.push_back({level.DrumObjectFor(0), static_cast<double>(catalogue.drumX),
                      static_cast<double>(catalogue.drumY), catalogue.drumDir});
    for (int32_t d = 1; d < kMaxSeats; ++d) {
        if (const LevelEntity* entity = level.FindEntity(kEntityDrum, d))
            starts.push_back({level.DrumObjectFor(d), static_cast<double>(entity->x), static_cast<double>(entity->y),
                              entity->dir});
    }
    return starts;
}

bool DrumStartIsHome(Catalogue& catalogue, const DrumStart& start) {
    const TileObject* object = DrumObjectNamed(catalogue.CurrentTileset(), start.object);
    // A drum on the stack, outside any world, is stood by the same code as a run's drum, so the
    // test judges the place the run would use. Both its pose and the marker it grows back at are
    // tried.
    CTowObject drum(ArtOf(object, kDefaultDrumArt));
    StandDrumAt(drum, object, start.x, start.y, start.dir);
    return catalogue.IsOnCollector(drum.x, drum.y) || catalogue.IsOnCollector(drum.startX, drum.startY);
}

bool LevelStartsADrumHome(Catalogue& catalogue) {
    const std::vector<DrumStart> starts = LevelDrumStarts(catalogue);
    return std::any_of(starts.begin(), starts.end(),
                       [&](const DrumStart& start) { return DrumStartIsHome(catalogue, start); });
}

namespace {

// The length of the object's outline as a body with that inset traces it from the plane: the
// shape the run's bodies of it will share, so it is traced once. 0 for an object drawn from a
// 64 px cell, whose outline cannot pass 4,096 points.
int32_t BodyOutlineOf(const TileObject& object, int32_t inset) {
    if (object.w <= 0 || object.h <= 0) return 0;
    const Rect art{object.x, object.y, object.x + object.w, object.y + object.h};
    // A negative pivot means none was given, and the default for that size is used.
    const int32_t pivotX = object.pivotX < 0 ? DefaultPivot(object.w) : object.pivotX;
    const int32_t pivotY = object.pivotY < 0 ? DefaultPivot(object.h) : object.pivotY;
    const Shape* shape = GetArtShape(art, pivotX, pivotY, inset);
    return shape ? shape->count : 0;
}

}  // namespace

// Returns the first body whose outline exceeds kMostBodyOutlinePoints, with its length in points;
// otherwise null and 0.
const TileObject* LevelBodyOfLongOutline(Catalogue& catalogue, int32_t& points) {
    const Tileset& tileset = catalogue.CurrentTileset();
    std::vector<std::pair<const TileObject*, int32_t>> bodies;  // (object, inset)
    const auto add = [&bodies](const TileObject* object, int32_t inset) {
        // Pairs are compared, not objects alone, since another inset traces another outline: the
        // "ship" object may appear with its own inset and again with kShipInset.
        if (object && std::find(bodies.begin(), bodies.end(), std::pair{object, inset}) == bodies.end())
            bodies.emplace_back(object, inset);
    };
    const auto addOwn = [&add](const TileObject* object) { add(object, object ? object->inset : 0); };
    for (const LevelEntity& entity : catalogue.level.entities) {
        if (entity.kind == kEntityShip || entity.kind == kEntityDrum || entity.kind == kEntityFinish) continue;
        const TileObject* object = tileset.FindObject(entity.type.c_str());
        if (object && object->layer == kLayerBody) addOwn(object);
    }
    for (const DrumStart& start : LevelDrumStarts(catalogue)) addOwn(DrumObjectNamed(tileset, start.object));
    // Covers seats that LevelDrumStarts leaves out because the formation would place them; any
    // count up to kMaxSeats may be flown.
    for (int32_t d = 0; d < kMaxSeats; ++d) addOwn(DrumObjectNamed(tileset, catalogue.level.DrumObjectFor(d)));
    add(tileset.FindObject(u"ship"), kShipInset);
    for (const auto& [object, inset] : bodies) {
        points = BodyOutlineOf(*object, inset);
        if (points > kMostBodyOutlinePoints) return object;
    }
    points = 0;
    return nullptr;
}

int32_t BuildRunWorld(World* world, Catalogue* catalogue, int32_t seatCount, RunRoster& roster) {
    // Comes before the null test, so a failed build leaves an empty roster rather than the
    // previous run's.
    roster.Clear();
    if (!world || !catalogue) return 0;
    // A request for 0 seats makes 1 and one above kMaxSeats makes kMaxSeats; the return value
    // tells the caller how many there are.
    const int32_t count = std::clamp(seatCount, 1, kMaxSeats);
    const Tileset& tileset = catalogue->CurrentTileset();
    const TileObject* shipObject = tileset.FindObject(u"ship");
    const Level& level = catalogue->level;
    const bool coop = level.header.coop;
    roster.coop = coop ? 1 : 0;

    if (coop) {
        for (const DrumStart& start : CoopDrumStarts(*catalogue))
            roster.items.push_back(MakeDrum(world, tileset, start));
    }

    // A spot of the formation where a seat's drum would be home before anyone flew is passed over.
    const auto onCollector = [catalogue](int32_t d) {
        // d is copied, because the inner check is called after this outer one has returned. The
        // direction is the catalogue's, the one PlaceSeat keeps for a formation spot.
        return [catalogue, d](double x, double y) {
            return DrumStartIsHome(*catalogue, {catalogue->level.DrumObjectFor(d), x, y, catalogue->drumDir});
        };
    };
    std::vector<double> shipsX;
    std::vector<double> shipsY;
    std::vector<double> drumsX;
    std::vector<double> drumsY;
    for (int32_t d = 0; d < count; ++d) {
        RunSeat seat;
        if (!coop) {
            DrumStart start{level.DrumObjectFor(d), 0.0, 0.0, 0};
            PlaceSeat(level, kEntityDrum, d, catalogue->drumX, catalogue->drumY, catalogue->drumDir, kDrumSpacing,
                      onCollector(d), drumsX, drumsY, start.x, start.y, start.dir);
            seat.towed = MakeDrum(world, tileset, start);
            // A race's drums are the run's items too, one per seat in seat order.
            roster.items.push_back(seat.towed);
        }

        auto* ship = static_cast<CShipSprite*>(world->CreateSprite(4, ArtOf(shipObject, kDefaultShipArt)));
        if (shipObject) ship->ApplyObjectDef(*shipObject);
        // Set after the object's definition so that these values hold whatever it brings.
        // LevelBodyOfLongOutline measures the ship with this same inset; the two must stay
        // together.
        ship->inset = kShipInset;
        ship->rotFriction = kShipRotFriction;
        double px = 0.0;
        double py = 0.0;
        int32_t dir = 0;
        // Ships refuse no spot and keep their own list of taken places, apart from the drums'
        // list, so the search does not part a ship from a drum.
        PlaceSeat(level, kEntityShip, d, catalogue->shipX, catalogue->shipY, catalogue->shipDir, kShipSpacing, {},
                  shipsX, shipsY, px, py, dir);
        ship->SetPose(px, py, dir);
        ship->vx = ship->vy = 0.0;
        ship->angularVelocity = 0.0f;
        if (coop) {
            // In coop no drum belongs to a seat: the ship starts with none and seeks the nearest.
            ship->SetSeekNearest(true);
            ship->SetTowedObject(nullptr);
        } else {
            ship->SetTowedObject(seat.towed);
        }
        // A lone ship keeps its art's own colours. The palette leaves the top byte clear, so the
        // alpha can simply be put in with an or.
        if (count > 1) ship->tint = 0xFF000000u | PlayerColours[d % kMaxSeats].wash;
        seat.ship = ship;
        roster.seats.push_back(seat);
    }
    return count;
}

// Makes a sprite for each of the level's things other than ships, drums and finishes, skipping
// types the tileset lacks. The result counts sprites, not vents or currents.
int32_t SpawnLevelMovers(World* world, Catalogue* catalogue) {
    if (!world || !catalogue) return 0;
    const Tileset& tileset = catalogue->CurrentTileset();
    int32_t made = 0;
    for (const LevelEntity& entity : catalogue->level.entities) {
        if (entity.kind == kEntityShip || entity.kind == kEntityDrum || entity.kind == kEntityFinish) continue;
        const TileObject* object = tileset.FindObject(entity.type.c_str());
        if (!object) continue;
        // Kind 8 is what remains, including a body without motion. Motion makes kind 13 on the
        // body layer alone, and the cast to CKinematicSprite below relies on that.
        int32_t kind = 8;
        if (object->layer == kLayerUnder)
            kind = 9;
        else if (object->layer == kLayerOver)
            kind = 10;
        else if (object->layer == kLayerBody && object->motion != kMotionNone)
            kind = 13;
        auto* sprite = static_cast<CRotatableSprite*>(world->CreateSprite(kind, std::max(0, object->tile)));
        if (!sprite) continue;
        sprite->ApplyObjectDef(*object);
        // Scenery never steps: the pose it is put at is the one every frame blends from.
        sprite->SetPose(entity.x, entity.y, entity.dir);
        bool reverse = false;
        // Only a JSON true reverses; a number or a string in that field counts as false.
        if (const JsonDocument* member = FindMember(entity.fields, "reverse"); member && member->is_boolean())
            reverse = member->get<bool>();
        if (kind == 13) {
            auto* mover = static_cast<CKinematicSprite*>(sprite);
            mover->StartPath(entity.x, entity.y, entity.dir, entity.Phase(), reverse ? 1 : 0);
            if (object->inWall && catalogue->grid)
                mover->CutArtFromLevel(catalogue->grid, catalogue->widthCells, catalogue->heightCells);
        }
        if (object->vent.present) {
            Vent vent;
            vent.spec = object->vent;
            vent.seed = entity.Seed();
            vent.x = entity.x;
            vent.y = entity.y;
            vent.dir = entity.dir;
            // The vent gets the same motion, phase and direction of travel as the thing it sits
            // on, so that it can follow the same path without a link to the sprite.
            vent.motion = object->motion;
            vent.period = object->period;
            vent.amplitude = object->amplitude;
            vent.phase = entity.Phase();
            vent.reverse = reverse;
            world->AddVent(vent);
        }
        if (object->current.present) {
            Current current;
            current.spec = object->current;
            current.place = entity.ReadCurrent(object->current);
            world->AddCurrent(current);
        }
        ++made;
    }
    return made;
}

CTString SeatPlayerName(int32_t seat) {
    // A session's seats carry their players' names; a run of this machine's own is "Player n".
    CTString name = AppNetplay().SeatName(seat);
    // Seats count from 0 and names from 1, so seat 0 without a session name is "Player 1".
    if (name.IsEmpty()) name.Format(u"Player %d", seat + 1);
    return name;
}

// The list is in seat order, so a name's index is its seat number.
std::vector<CTString> ListSeatNames(const RunRoster& roster) {
    std::vector<CTString> names;
    for (int32_t seat = 0; seat < roster.SeatCount(); ++seat) names.push_back(SeatPlayerName(seat));
    return names;
}
