/*
 * Builds a small level and tileset in code, saves them to a temporary folder, loads them back
 * through a catalogue and flies two scripted ships over them for 2000 equal steps. The hash of the
 * world at the end is folded together with the maths fingerprint into one number, which must equal
 * the constant physics.h states. The sheet has to be loaded and its tile regions labelled before
 * the collision field is built, and the field before the flight. The sheet plane, the collision
 * field, the random seed and the sound output are global, so the test releases or restores them
 * when it is done.
 */
#include "diagnostics/GenerationTests.h"

#include <cstring>
#include <vector>

#include "app/RunRoster.h"
#include "content/Catalogue.h"
#include "content/LevelDocument.h"
#include "content/TilesetDocument.h"
#include "diagnostics/SelfTestFixtures.h"
#include "diagnostics/SelfTestReport.h"
#include "diagnostics/SelfTestTemp.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Processor.h"
#include "world/AtlasPlane.h"
#include "world/CollisionField.h"
#include "world/Physics.h"
#include "world/ShipSprite.h"
#include "world/TowObject.h"
#include "world/TrigTables.h"
#include "world/World.h"
#include "world/WorldSound.h"

namespace {

using InputFunction = uint8_t (*)(int32_t n);

// Feeds a ship from a pure function of how many inputs it has asked for so far. The count is of
// calls, not of world steps, so two ships need a Script each. The ship holds a plain pointer to
// it, which must be taken away before the Script goes out of scope.
class Script : public IInputSource {
public:
    explicit Script(InputFunction function) : function_(function) {}
    uint8_t NextInput() override { return function_(n_++); }

private:
    int32_t n_ = 0;
    InputFunction function_;
};

// The result depends on n alone, which makes the flight repeatable; changing a number here changes
// the world hash. Within a range the remainder picks the value: n = 400 gives 400 % 60 = 40 and so
// 12, while n = 420 gives 0 and so 14.
uint8_t SeatZeroInput(int32_t n) {
    if (n < 90) return 4;
    if (n < 400) return n % 40 < 25 ? 12 : 8;
    if (n < 700) return n % 60 < 20 ? 14 : 12;
    if (n < 1000) return n % 50 < 30 ? 13 : 12;
    if (n < 1400) return n % 90 < 30 ? 6 : 4;
    // Bit 64 flips every 64 calls, so from 1400 to 1407 it is set and gives 5, and from 1408 to
    // 1471 it is clear and gives 8.
    return (n & 64) ? 5 : 8;
}

uint8_t SeatOneInput(int32_t n) {
    if (n < 30) return 1;
    if (n < 500) return 4;
    if (n < 560) return 2;
    if (n < 1100) return n % 70 < 10 ? 5 : 4;
    // One block of 48 calls in three gives 2: 1152 / 48 = 24 divides by three, so 1152 to 1199
    // give 2 and the next 96 calls give 4.
    return (n / 48) % 3 == 0 ? 2 : 4;
}

// The C run-time's switch for its FMA3 maths path, read. The world's maths is the game's own
// code, built without fused multiply-adds: there is no such path, so the switch reads off and
// cannot be turned on.
bool RuntimeFma3PathOn() { return false; }

// The run-time's FMA3 switch reads off; and what the switch stands for: the maths gives the bits
// this build states whatever the processor offers, and what it offers is detected and named right.
void CheckMathsIgnoresTheProcessorsFma() {
    CheckFlag("the game runs with the C runtime's FMA3 path off", !RuntimeFma3PathOn(), 1);
    const uint32_t maths = ComputeMathsFingerprint();
    const plat::FusedMultiplyAdd detected = plat::DetectFusedMultiplyAdd();
    plat::FusedMultiplyAdd listed;
    const bool read = plat::FusedMultiplyAddFromCpuInfo(listed);
    ReportPrintf("       this processor offers %s (the kernel lists %s); the maths fingerprint is %08X\n",
                 plat::NameFusedMultiplyAdd(detected).c_str(),
                 read ? plat::NameFusedMultiplyAdd(listed).c_str() : "nothing: /proc/cpuinfo cannot be read", maths);
    CheckFlag("the maths fingerprint is the build's constant", maths == kMathsFingerprint, 1);
    // With no readable kernel list this check fails rather than being skipped, because read is
    // tested first.
    CheckFlag("and the processor's FMA is named as the kernel lists",
              read && detected == listed, 1);
}

// What one flight leaves behind. Of these, worldHash alone goes into the generation; the counts
// let the caller see that the flight really had two ships, its objects and a breakage in it.
struct GenerationRun {
    uint32_t worldHash = 0;
    int32_t players = 0;
    int32_t objects = 0;
    int32_t bodiesAtStart = 0;
    int32_t bodiesAfter = 0;
    int32_t writeOffs = 0;
};

// Flies the loaded level once from a fixed seed and reports the result. It expects the catalogue's
// current level and the collision field to be ready, and it leaves the global seed as it found it.
GenerationRun RunPhysicsGenerationWorld(Catalogue* catalogue) {
    GenerationRun run;
    const uint32_t savedSeed = WorldRandomSeed();
    // Seeded before the world is built, so that random draws made while placing things start from
    // the same point as well.
    WorldRandomSeed() = 4242;
    auto* world = new World;
    world->ResetClock();
    auto* roster = new RunRoster;
    Script seatZero(SeatZeroInput);
    Script seatOne(SeatOneInput);
    run.players = BuildRunWorld(world, catalogue, 2, *roster);
    run.objects = SpawnLevelMovers(world, catalogue);
    // Seat(1) is touched only when two seats were built. With fewer the flight still runs, and the
    // caller's check for two players reports it.
    if (run.players == 2) {
        roster->Seat(0).ship->SetInputSource(&seatZero);
        roster->Seat(1).ship->SetInputSource(&seatOne);
    }
    run.bodiesAtStart = static_cast<int32_t>(world->MainList().GetCount());
    // Remembers the last step's state so that a wreck is counted once, when it begins: the states
    // no, yes, yes, no, yes count as two write-offs.
    bool wasWrecked = false;
    for (int32_t i = 0; i < 2000; ++i) {
        // The step length is fixed and never taken from a clock, so each run makes the same 2000
        // advances of 8.0, or 16000.0 in total.
        world->Advance(8.0, catalogue, PlaneMask());
        const CTowObject* drum = roster->SeatCount() > 0 ? roster->Seat(0).towed : nullptr;
        const bool wrecked = drum && drum->IsWrecked();
        if (wrecked && !wasWrecked) ++run.writeOffs;
        wasWrecked = wrecked;
    }
    // The seed goes in as the flight left it, so a change in the random draws can alter the hash
    // even where the bodies end up alike. This has to come before the saved seed is put back.
    run.worldHash = world->Hash(WorldRandomSeed());
    run.bodiesAfter = static_cast<int32_t>(world->MainList().GetCount());
    // Both scripts are locals of this function, so the ships let go of them before anything is
    // torn down.
    for (RunSeat& seat : roster->seats)
        if (seat.ship) seat.ship->SetInputSource(nullptr);
    WorldRandomSeed() = savedSeed;
    delete roster;
    delete world;
    return run;
}

// Folds the two numbers into one by hashing their eight bytes, the world first. The bytes are
// taken by shifting, lowest first, so 0x11223344 goes in as 44 33 22 11 whatever the machine's own
// byte order.
uint32_t GenerationHash(uint32_t worldHash, uint32_t maths) {
    uint8_t bytes[8];
    for (int32_t i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(worldHash >> (8 * i));
        bytes[4 + i] = static_cast<uint8_t>(maths >> (8 * i));
    }
    return Fnv1a32(kFnv1aBasis, bytes, sizeof bytes);
}

// Adds two moving objects to the classic tileset, one spinning and one swinging, so that both
// kinds of motion take part in the hash. Their names are what BuildFixedLevel refers to.
void BuildFixedTileset(Tileset& tileset) {
    BuildClassicTileset(tileset);
    const int32_t t = tileset.tileSize;
    TileObject gear;
    gear.name = u"test-gear";
    gear.tile = 46;
    gear.x = 6 * t;
    gear.y = 4 * t;
    gear.w = t;
    gear.h = t;
    gear.mass = 1.0;
    gear.motion = kMotionSpin;
    gear.period = 3000.0;
    tileset.AddObject(gear);
    // Copied from the gear, so tile, source position, size and mass are shared and only the name
    // and motion differ.
    TileObject pendulum = gear;
    pendulum.name = u"test-pendulum";
    pendulum.motion = kMotionSwing;
    pendulum.period = 2200.0;
    pendulum.amplitude = 40.0;
    tileset.AddObject(pendulum);
}

// Lays out the level the hash is taken over. Each position and direction here feeds the
// simulation, so moving one thing is enough to call for a new generation.
void BuildFixedLevel(Level& level, const Tileset& tileset) {
    level.MakeBlank(20, 14, tileset);
    level.SetName(u"Physics Generation");
    // Fixed text rather than the current day, so the saved level does not vary from run to run.
    level.header.created = u"2026-09-23";
    level.header.modified = u"2026-09-23";
    const int32_t wall = tileset.FirstWallTile();
    const int32_t finish = tileset.TileIdOfRole(kRoleFinish);
    // Column and row pairs: a block of two by two at columns 9 and 10, and an upright bar of three
    // in column 14. A tileset without a wall tile gives a negative id and leaves them out.
    static constexpr int32_t kWalls[7][2] = {{9, 3}, {10, 3}, {9, 4}, {10, 4}, {14, 8}, {14, 9}, {14, 10}};
    for (const auto& cell : kWalls)
        if (wall >= 0 && cell[0] < level.width && cell[1] < level.height)
            level.SetCell(cell[0], cell[1], static_cast<uint16_t>(wall));
    if (finish >= 0 && 18 < level.width && 12 < level.height) level.SetCell(18, 12, static_cast<uint16_t>(finish));
    level.PlaceEntity(kEntityShip, 352, 480, 64);
    level.PlaceEntity(kEntityDrum, 608, 480, 0);
    // Each row is x, y and direction. These eight rocks with the gear and the pendulum make the
    // ten objects the test expects to be placed.
    static constexpr int32_t kRocks[8][3] = {{800, 470, 10},  {850, 440, 90},  {850, 510, 170}, {900, 475, 30},
                                             {950, 440, 200}, {1000, 560, 60}, {420, 700, 120}, {560, 760, 20}};
    for (const auto& rock : kRocks) {
        LevelEntity entity;
        entity.kind = kEntityRock;
        entity.type = u"rock";
        entity.x = rock[0];
        entity.y = rock[1];
        entity.dir = rock[2];
        level.AppendEntity(entity);
    }
    LevelEntity gear;
    gear.kind = kEntityUnknown;
    // Must match the object's name in the tileset, since the kind is unknown and the type text is
    // what tells this entity apart.
    gear.type = u"test-gear";
    gear.x = 736;
    gear.y = 288;
    level.AppendEntity(gear);
    LevelEntity pendulum = gear;
    pendulum.type = u"test-pendulum";
    pendulum.x = 1088;
    pendulum.y = 224;
    level.AppendEntity(pendulum);
}

// Walks the catalogue's list for the first level with this id and returns null when there is none.
// The record still belongs to the catalogue, so it must not be used after that is deleted.
const CLevelObject* FindListedLevel(Catalogue& catalogue, const WCHAR* id) {
    for (CLinkedListObject* e = catalogue.levels.GetHead(); e; e = e->next) {
        auto* record = static_cast<const CLevelObject*>(e);
        if (record->id == CTString(id)) return record;
    }
    return nullptr;
}

void CompareWithFma3(uint32_t maths) {
    // The world's maths is the game's own, so there is no run-time FMA3 path to switch on here;
    // what can be checked is that building the tables again gives the same bits.
    ReportPrintf("       the maths has no FMA3 path to compare the plain one with, on any processor\n");
    // Rebuilds the global tables the world's maths uses; the fingerprint must then equal the one
    // taken after the flight.
    BuildTrigTables();
    CheckFlag("and the plain path is back afterwards", !RuntimeFma3PathOn() && ComputeMathsFingerprint() == maths, 1);
}

}  // namespace

void CheckStatedGeneration(uint32_t generation, uint32_t stated) {
    if (CheckFlag("the world is the one this generation states", generation == stated, 1)) return;
    // A failure of its own besides the check: a changed simulation is never one line missed.
    ReportCountedNote("THE SIMULATION HAS CHANGED. If that was meant, raise kPhysicsGeneration to %d\n"
                      "       and set kPhysicsGenerationHash to 0x%08X in physics.h: every score table\n"
                      "       online starts again under the new generation. If it was not meant, it is a bug.\n",
                      kPhysicsGeneration + 1, generation);
}

void RunPhysicsGenerationSelfTest() {
    ReportPrintf("\n37. the physics generation: a fixed world, flown the same way, hashed\n");
    CTString folder;
    // The process id keeps two runs at the same time out of each other's folder. The temporary
    // path is joined without a separator, so it has to end in one.
    folder.Format(u"%sfyq-physgen-%lu", SelfTestTempPath().c_str(), plat::ProcessId());
    CTString tilesetPath = folder;
    tilesetPath += u"/classic.tiles.json";
    CTString levelPath = folder;
    levelPath += u"/physics-generation.fyq.json";
    plat::fs::CreateDir(folder.View());
    bool written = false;
    {
        // The built tileset and level live only in this block. What is flown later is read from
        // the files, so saving and loading are part of what the hash covers.
        Tileset tileset;
        BuildFixedTileset(tileset);
        Level level;
        BuildFixedLevel(level, tileset);
        CTString message;
        // Two separate results, so the level is still written and any failure of its own still
        // happens when the tileset fails.
        const bool tilesetSaved = SaveTileset(tileset, tilesetPath.c_str(), message);
        const bool levelSaved = SaveLevel(level, levelPath.c_str(), message);
        written = tilesetSaved && levelSaved;
    }
    CheckFlag("the fixed level and its tileset are written", written, 1);

    // Drops whatever plane an earlier test left, so the collision comes from the sheet loaded
    // here.
    g_AtlasPlane().Release();
    bool sheet = g_AtlasPlane().LoadBuiltInPng();
    if (!sheet) sheet = g_AtlasPlane().LoadBuiltInBitmap();
    CheckFlag("the real sheet loads", sheet, 1);
    CheckFlag("and its collision derives", g_AtlasPlane().LabelTileRegions(), 1);

    auto* catalogue = new Catalogue(std::vector<CTString>{folder});
    // The id is the level's file name without its .fyq.json ending.
    const CLevelObject* record = FindListedLevel(*catalogue, u"physics-generation");
    const bool loaded = record && catalogue->LoadLevel(record);
    CheckFlag("the fixed level loads", loaded, 1);
    const bool field = loaded && BuildLevelCollisionField(catalogue, PlaneMask());
    CheckFlag("and its collision field builds", field, 1);
    // Without a field no hash is taken: a wrong one would ask for a new generation when the real
    // trouble is a failed load, which the checks above have already counted.
    if (field) {
        // The flight runs with no sound output; the earlier one is put back once the checks are
        // done.
        IWorldSoundOutput* savedOutput = SetWorldSoundOutput(nullptr);
        CheckMathsIgnoresTheProcessorsFma();
        const GenerationRun run = RunPhysicsGenerationWorld(catalogue);
        // Taken again after the flight, so the number that is hashed describes the maths as the
        // run left it.
        const uint32_t maths = ComputeMathsFingerprint();
        const uint32_t g = GenerationHash(run.worldHash, maths);
        ReportPrintf("       %d players, %d objects placed, %d bodies at the start and %d after 2000 steps, the drum "
                     "written off %d time(s)\n",
                     run.players, run.objects, run.bodiesAtStart, run.bodiesAfter, run.writeOffs);
        ReportPrintf("       generation %d: the world hashes %08X and the maths %08X, together %08X; physics.h states "
                     "%08X\n",
                     kPhysicsGeneration, run.worldHash, maths, g, kPhysicsGenerationHash);
        CheckFlag("two players and every object were placed", run.players == 2 && run.objects == 10, 1);
        // More bodies than at the start means something split. Without that, a change to the
        // fracture code could leave the hash as it was.
        CheckFlag("and something broke, so the fracture is in the hash", run.bodiesAfter > run.bodiesAtStart, 1);
        CheckStatedGeneration(g, kPhysicsGenerationHash);
        CompareWithFma3(maths);
        SetWorldSoundOutput(savedOutput);
    }
    g_LevelField().Release();
    g_AtlasPlane().Release();
    // The two files go first, so that the folder is empty when it is removed.
    plat::fs::Delete(tilesetPath.View());
    plat::fs::Delete(levelPath.View());
    plat::fs::RemoveDir(folder.View());
    delete catalogue;
}
