// The world of one run: eight lists of sprites, the vents and currents, the step gate and step
// listeners, and the clock that advances everything in whole steps of 8 ms. Drawing blends the
// last two steps with the frame blend (g_FrameBlend()).
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/LinkedList.h"
#include "world/BoxIndex.h"
#include "world/Sprite.h"

class Catalogue;
class CBurstParticle;
class Shape;
class World;
struct Current;
struct Vent;

// What a step may ask of the currents and vents, whatever their own numbers say, counted rather
// than timed so that every machine stops at the same place. The built-in levels, flown three
// minutes each, ask at most 5 points and 60 samples of a step: far from either.
// The points the currents may try for their particles, thrown or turned away, all currents
// together. A pack's current may ask for up to 1400 a kind on every step and turn every one away
// (a bank as wide as the current leaves no point with weight enough).
inline constexpr int32_t kCurrentTriesPerStep = 8192;
// The samples the vents may take along their paths to the bodies they would push, all vents
// together. A pack's vent may reach across the whole room, and each path may take 4096 samples.
inline constexpr int32_t kVentPathSamplesPerStep = 16384;

// The lists of a world.
enum WorldList : int32_t {
    kListMain = 0,
    kListSmall = 1,
    kListDecorUnder = 2,
    kListDecorOver = 3,
    kListSpare = 4,
    kListBurstsUnder = 5,
    kListBurstsOver = 6,
    kListText = 7,
    kWorldListCount = 8
};

inline constexpr double kStepMs = 8.0;
inline constexpr int32_t kMaxStepsPerFrame = 5;
inline constexpr double kBacklogLimitMs = 40.0;
inline constexpr double kDroppedFrameMs = 1000.0;
inline constexpr int32_t kMaxStepListeners = 4;

// Told after every step (ghost recording, lockstep hash exchange). Never changes the world.
class IStepListener {
public:
    virtual ~IStepListener() = default;
    virtual void OnStep(World* world) = 0;
};

// Asked before a step (the lockstep session): nonzero lets the world step, 0 holds it.
class IStepGate {
public:
    virtual ~IStepGate() = default;
    virtual int32_t MayStep(uint32_t step) = 0;
};

// A body as burst particles see it during one step.
// Within this many px of the origin a pixel is more than the rounding of any position, so that
// boxes a pixel apart are apart; beyond it nothing is said of them.
inline constexpr double kMeasuredPx = 1e8;

struct ObstacleSnapshot {
    const Shape* shape = nullptr;
    double x = 0.0;
    double y = 0.0;
    double previousX = 0.0;
    double previousY = 0.0;
    double vx = 0.0;
    double vy = 0.0;
    double radius = 0.0;  // the shape's radius + 1
    int32_t angle = 0;    // truncated, 0..255
};

// A body as exhaust particles see it during one step: every rotatable sprite of the main list
// that has a shape, in list order. The bounds are where a segment must reach to touch it.
struct ExhaustBody {
    CRotatableSprite* body = nullptr;
    const Shape* shape = nullptr;
    double x = 0.0;
    double y = 0.0;
    double stepX = 0.0;  // x - previousX
    double stepY = 0.0;
    double left = 0.0;   // x - (shape radius + 2), as Shape::CastSegment reckons it
    double right = 0.0;
    double top = 0.0;
    double bottom = 0.0;
    int32_t angle = 0;   // truncated, 0..255
};

// The 128-px cells a current's box touches, first and last column and row (whole numbers held
// as doubles, so that no box is too large to hold).
struct CurrentCellBox {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
};

// One rotatable body of the main list, as the world hash sees it.
struct WorldSnapshotEntry {
    uint8_t kind = 0;  // 1 ship, 2 towed drum, 3 any other rotatable sprite
    double x = 0.0;
    double y = 0.0;
    double angle = 0.0;
    double vx = 0.0;
    double vy = 0.0;
    double angularVelocity = 0.0;
};

class World {
public:
    CLinkedList lists[kWorldListCount];
    int32_t currentsActedOn = 0;  // sprites a current acted on in the last step
    // What is left of this step's budgets, and what the last step's currents and vents took.
    int32_t currentTriesLeft = kCurrentTriesPerStep;
    int32_t currentTries = 0;
    int32_t ventPathSamplesLeft = kVentPathSamplesPerStep;
    int32_t ventPathSamples = 0;

    int64_t clockStart = 0;
    int64_t counterFrequency = 0;  // 0: the millisecond tick count stands in
    double accumulator = 0.0;
    int32_t stepsThisFrame = 0;

    IStepListener* listeners[kMaxStepListeners] = {};
    int32_t listenerCount = 0;
    IStepGate* gate = nullptr;
    uint32_t stepCount = 0;

    std::vector<Vent*> vents;  // owned
    std::vector<ObstacleSnapshot> obstacles;
    std::vector<ExhaustBody> exhaustBodies;
    uint8_t exhaustBodiesHeld = 0;  // set while the exhaust list updates: the bodies stand still
    // The rotatable bodies of the main list, in its order, taken when a vent first pushes while
    // the vents update (the bodies stand still then); empty otherwise.
    std::vector<CRotatableSprite*> ventBodies;
    uint8_t ventBodiesHeld = 0;
    uint8_t ventBodiesIndexed = 0;
    std::vector<Current*> currents;  // owned
    std::vector<CurrentCellBox> currentCells;  // per current, the cells its box touches
    BoxIndex currentIndex{128.0};                // the currents' boxes, by the cells they touch
    uint8_t gridDirty = 0;
    double currentsClock = 0.0;

    // From this many currents, bodies or obstacles on, they are found through an index of where
    // they stand rather than by looking at each; both ways find the same ones in the same order.
    int32_t indexFrom = 24;
    std::vector<int32_t> nearby;  // what the last look in an index found
    BoxIndex obstacleIndex{64.0};  // each obstacle's sweep in the step, widened by its reach
    // Per obstacle, its sweep in the step widened by its reach, on each axis where every number
    // of it is within kMeasuredPx; without end on an axis where one is not.
    std::vector<PlaneBox> obstacleReaches;
    uint8_t obstacleReachesTaken = 0;
    BoxIndex exhaustIndex{64.0};   // each exhaust body's reach, and where its step began
    BoxIndex ventBodyIndex{64.0};  // where each of ventBodies stands
    uint8_t obstaclesIndexed = 0;
    uint8_t exhaustBodiesIndexed = 0;

    int32_t breaks = 0;  // objects retired to make room for pieces since the last clear

    // Set where nothing is drawn (the verify mode): exhaust and burst particles are only aged.
    // They never move a body, leave only by age and are outside the hash, so the world's bits
    // are the same either way.
    uint8_t effectsAgeOnly = 0;

    // While effects only age, each particle's death is scheduled instead of its age being counted
    // up on every step (see AgeEffectParticles): its age field then holds its age less ageClock.
    // Particles only join the lists between steps then; Clear drops the schedule.
    struct ParticleDeath {
        double at = 0.0;  // the age clock it dies at
        CGraphicObject* particle = nullptr;
        int32_t list = 0;
    };
    std::vector<ParticleDeath> particleDeaths;  // a heap, the soonest first
    double ageClock = 0.0;
    uint32_t scheduledCounts[3] = {};  // per aged list: its particles on the schedule, at its head
    uint8_t deathsScheduled = 0;

    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    void ResetClock();
    void Clear();

    // Types 1 CSprite, 2 CSmallSprite, 3 CRotatableSprite, 4 CShipSprite, 6 CTowObject,
    // 7 CTextSprite, 8 CObjectSprite, 9/10 CDecorSprite under/over, 11/12 CBurstParticle
    // under/over, 13 CKinematicSprite; anything else gives null.
    CGraphicObject* CreateSprite(int32_t type, int32_t cell);

    void SetStepGate(IStepGate* stepGate) { gate = stepGate; }
    uint32_t GetStep() const { return stepCount; }
    int32_t GetStepsThisFrame() const { return stepsThisFrame; }
    void SetStepListener(IStepListener* listener);
    void AddStepListener(IStepListener* listener);
    void RemoveStepListener(IStepListener* listener);

    // 0 when the frame was dropped (1000 ms or more), else 1.
    int32_t Advance(double dt, Catalogue* level, const uint8_t* planeMask);
    void Step(double dt, Catalogue* level, const uint8_t* planeMask);
    // Steps 7 and 8 of a step alone: the pair collisions and the rods.
    void SolvePairsAndRods(double dt);
    void ResolveContactsAndRods(double dt) { SolvePairsAndRods(dt); }

    void AddVent(const Vent& vent);
    void AddCurrent(const Current& current);
    void UpdateVents(double dt);
    void UpdateCurrents(double dt);
    // The bodies that recorded a breaking impact this step break into pieces, in list order, as
    // many as kMostShatteredPixels of art allows (the first always); the rest keep their breaks
    // pending for the next step. The piece count.
    int32_t ProcessBreaks(Catalogue* level);
    int32_t BreakPending(Catalogue* level) { return ProcessBreaks(level); }
    // Breaks one body now (see Breaking.h); the number of pieces, 0 when nothing broke.
    int32_t BreakIntoPieces(CRotatableSprite* sprite, double energy, double hitX, double hitY, Catalogue* level);
    // Deletes the smallest CObjectSprite other than except, with a puff of smoke; 1 when one went.
    int32_t RetireSmallestObject(CRotatableSprite* except);
    // Deletes an object of the main list with a puff of smoke, as RetireSmallestObject does with
    // the one it chose.
    void Retire(CObjectSprite* victim);

    // Effect particles (EffectParticles.cpp); every draw comes from RunSeed() in a fixed order.
    // A burst at a break or knock: particles thrown from the set's present rows.
    int32_t EmitBurst(const ParticleSet& set, double energy, double centreX, double centreY, double impactX,
                      double impactY, double bodyVx = 0.0, double bodyVy = 0.0);
    // n particles of the row at a vent's mouth along the unit direction (dirX, dirY), turned by up
    // to spread radians either way, speed scaled by intensity, born within spawnRadius px.
    int32_t EmitVentParticles(const ParticleSpec& emitter, int32_t kind, int32_t n, double mouthX, double mouthY,
                              double dirX, double dirY, double spread, double intensity, double spawnRadius);
    // One particle that rides the currents, thrown at (x, y) on the given flow; null when none was made.
    CBurstParticle* EmitCurrentParticle(const ParticleSpec& emitter, int32_t kind, double x, double y, double flowX,
                                        double flowY);
    // The particles of both burst lists.
    int32_t CountBurstParticles();
    // Deletes a particle whose life is up, held by that list or by none: a member is taken out
    // of the list without the list being searched for it.
    void DeleteSpent(CGraphicObject* particle, int32_t list);
    // The bodies an exhaust particle is cast against: during a step's exhaust update the list
    // taken once for that update, otherwise taken afresh on every call.
    const std::vector<ExhaustBody>& ExhaustBodies();
    // The index over the obstacle snapshot, or over the exhaust bodies held for an update; null
    // when there are too few to be worth one (or, for the exhaust, when none are held).
    const BoxIndex* ObstacleIndex();
    const std::vector<PlaneBox>& ObstacleReaches();
    const BoxIndex* ExhaustIndex();
    // While the vents update, the index over ventBodies (taken now if they were not yet); null
    // outside that update or when there are too few bodies to be worth one.
    const BoxIndex* VentBodyIndex();

    // The drawing passes (WorldDrawing.cpp): the lists in their order, bodies and decoration
    // culled by their radius against the view rectangle, particles and text never.
    void DrawSoftware(Surface* surface, Surface* plane, int32_t viewX, int32_t viewY, const Rect& view);
    void DrawQuads(const QuadTarget& target, int32_t viewX, int32_t viewY, const Rect& view);

    uint32_t Hash(uint32_t value);
    void Snapshot(std::vector<WorldSnapshotEntry>& out);

    CLinkedList& MainList() { return lists[kListMain]; }

    // Ends the death schedule: every particle's age field holds its age again.
    void SettleParticleAges();

    // The names the self-tests use.
    int32_t ResolveSpritePairs();
    CObjectSprite* AddObjectSprite(int32_t cell, const TileObject& def);

private:
    void UpdateList(int32_t list, double dt, Catalogue* level, const uint8_t* planeMask);
    void UpdateEffectParticles(double dt, Catalogue* level, const uint8_t* planeMask);
    void AgeEffectParticles(double dt);
    bool ScheduleParticleDeaths(double dt);
    void TakeObstacleSnapshot();
    void TakeExhaustBodies();
};

// The run's world.
extern World g_World;

// The current run's generator word (world/RunState.h): every random draw of the world comes from
// it, in a fixed order.
uint32_t& RunSeed();
uint32_t& WorldRandomSeed();

// Wall time since the last call (or ResetClock), then World::Advance of g_World with it.
int32_t TickWorld(Catalogue* level, const uint8_t* planeMask);
// Wall time from now until TickWorld would take g_World's next step (0 when one is due).
double MsUntilNextTick();

// A CObjectSprite built as factory type 8, appended to the list and given the definition.
CObjectSprite* CreateObjectSprite(CLinkedList* list, int32_t cell, const TileObject& def);

// Pair collisions between the bodies of the main list; the number of pairs that touched.
int32_t ContactSpritePairs(World* world);
