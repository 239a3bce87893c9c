/*
 * Advances a run's world in fixed steps and keeps what those steps share. TickWorld turns clock
 * time into milliseconds for Advance, which saves them up in an accumulator and calls Step once
 * per whole step, if the gate allows. Step runs vents, currents, effect particles, main-list
 * bodies, contacts and rods, text and breaks in that order, then tells the listeners. Snapshots
 * and box indexes of the bodies are taken for a single phase and stay valid only while the bodies
 * stand still. The lists own their sprites, so Clear must also drop every cache that points at
 * them.
 */
#include "world/World.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "platform/Clock.h"
#include "world/BurstParticle.h"
#include "world/Current.h"
#include "world/FrameProfiler.h"
#include "world/KinematicSprite.h"
#include "world/Shape.h"
#include "world/ShipSprite.h"
#include "world/SmallSprite.h"
#include "world/TextSprite.h"
#include "world/TowObject.h"
#include "world/TrigTables.h"
#include "world/Vent.h"

// Built before main runs, so its constructor reads the platform clock that early; the first
// TickWorld measures from that moment unless ResetClock is called in between.
World g_World;

namespace {

// The cast is unchecked: it relies on the lists holding nothing but CGraphicObject descendants, as
// the factory functions below ensure.
CGraphicObject* AsGraphic(CLinkedListObject* element) { return static_cast<CGraphicObject*>(element); }

// The low byte goes first, picked by shifting rather than by reading memory, so the result does
// not depend on the machine's byte order. Each byte is xored in before the multiply; swapping the
// two would give a different hash.
uint32_t FoldBytes(uint32_t h, uint64_t value, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        h ^= static_cast<uint8_t>(value >> (8 * i));
        h *= kFnv1aPrime;
    }
    return h;
}

// Folds the exact bit pattern, so the smallest rounding difference shows, and 0.0 and -0.0 hash
// differently.
uint32_t FoldDouble(uint32_t h, double value) { return FoldBytes(h, std::bit_cast<uint64_t>(value), 8); }

// The ship bit is tested first, so it wins if several bits are set. The numbers go into the hash
// and the snapshots, so changing one changes every hash.
uint8_t KindOf(CRotatableSprite* sprite) {
    if (sprite->classBits & kClassShip) return 1;
    if (sprite->classBits & kClassTowObject) return 2;
    return 3;
}

}  // namespace

World::World() { ResetClock(); }

World::~World() {
    Clear();
    vents.clear();
    currents.clear();
}

// clockStart is held in counter ticks, or in plain milliseconds when there is no usable counter. A
// counterFrequency of exactly 0 marks the second case, and MsSinceTick relies on it to read the
// same clock again.
void World::ResetClock() {
    accumulator = 0.0;
    stepsThisFrame = 0;
    g_FrameBlend() = 0.0;
    counterFrequency = plat::PerfFrequency();
    if (counterFrequency > 0) {
        clockStart = plat::PerfCounter();
    } else {
        counterFrequency = 0;
        clockStart = static_cast<int64_t>(plat::TimeMs());
    }
}

// Returns the world to step 0 with no sprites, vents or currents. The step gate, the listeners and
// the accumulator are left as they are.
void World::Clear() {
    stepCount = 0;
    breaks = 0;
    // The schedule holds bare pointers to particles, so it must not outlive the lists deleted
    // below.
    particleDeaths.clear();
    ageClock = 0.0;
    std::fill(std::begin(scheduledCounts), std::end(scheduledCounts), 0u);
    deathsScheduled = 0;
    static constexpr int32_t kClearOrder[kWorldListCount] = {1, 5, 6, 0, 2, 3, 4, 7};
    for (int32_t list : kClearOrder) lists[list].DeleteAll();
    for (Vent* vent : vents) delete vent;
    vents.clear();
    for (Current* current : currents) delete current;
    currents.clear();
    currentCells.clear();
    currentIndex.Clear();
    gridDirty = 0;
    currentsActedOn = 0;
    currentTriesLeft = kCurrentTriesPerStep;
    currentTries = 0;
    ventPathSamplesLeft = kVentPathSamplesPerStep;
    ventPathSamples = 0;
    obstacles.clear();
    // These entries and those of ventBodies point at main-list sprites just deleted; the held and
    // indexed flags are reset with them so that the next use gathers them afresh.
    exhaustBodies.clear();
    exhaustBodiesHeld = 0;
    ventBodies.clear();
    ventBodiesHeld = 0;
    ventBodiesIndexed = 0;
    nearby.clear();
    obstacleIndex.Clear();
    obstacleReaches.clear();
    obstacleReachesTaken = 0;
    exhaustIndex.Clear();
    ventBodyIndex.Clear();
    obstaclesIndexed = 0;
    exhaustBodiesIndexed = 0;
}

// The list that receives the sprite owns it, and the returned pointer is only borrowed. An unknown
// type, 5 among them, returns before anything is added.
CGraphicObject* World::CreateSprite(int32_t type, int32_t cell) {
    CGraphicObject* sprite = nullptr;
    int32_t list = kListMain;
    switch (type) {
    case 1:
        sprite = new CSprite(cell);
        break;
    case 2:
        sprite = new CSmallSprite();
        list = kListSmall;
        break;
    case 3:
        sprite = new CRotatableSprite(cell);
        break;
    case 4:
        sprite = new CShipSprite(cell);
        break;
    case 6:
        sprite = new CTowObject(cell);
        break;
    case 7:
        sprite = new CTextSprite();
        list = kListText;
        break;
    case 8:
        sprite = new CObjectSprite(cell);
        break;
    case 9:
    case 10:
        sprite = new CDecorSprite(cell);
        list = type == 9 ? kListDecorUnder : kListDecorOver;
        break;
    case 11:
    case 12: {
        auto* particle = new CBurstParticle();
        // Must agree with the list chosen below: 1 goes with kListBurstsOver, 0 with
        // kListBurstsUnder.
        particle->inSecondList = type == 12 ? 1 : 0;
        sprite = particle;
        list = type == 11 ? kListBurstsUnder : kListBurstsOver;
        break;
    }
    case 13:
        sprite = new CKinematicSprite(cell);
        break;
    default:
        return nullptr;
    }
    // Joining at the tail matters for particles: ScheduleParticleDeaths finds newcomers by
    // counting back from the tail, and the scheduled ones are taken to be at the head.
    lists[list].AddTail(sprite);
    return sprite;
}

// A null list gives null before anything is allocated; otherwise the list owns the sprite from the
// moment it is added.
CObjectSprite* CreateObjectSprite(CLinkedList* list, int32_t cell, const TileObject& def) {
    if (!list) return nullptr;
    auto* sprite = new CObjectSprite(cell);
    list->AddTail(sprite);
    sprite->ApplyObjectDef(def);
    return sprite;
}

int32_t World::ResolveSpritePairs() { return ContactSpritePairs(this); }

CObjectSprite* World::AddObjectSprite(int32_t cell, const TileObject& def) {
    CObjectSprite* sprite = CreateObjectSprite(&lists[kListMain], cell, def);
    // Zeroed after the definition has been applied, so the body starts at rest whatever the
    // definition did to its speeds.
    sprite->vx = sprite->vy = 0.0;
    sprite->angularVelocity = 0.0f;
    return sprite;
}

// Replaces all listeners with this one; null leaves none.
void World::SetStepListener(IStepListener* listener) {
    std::fill(std::begin(listeners), std::end(listeners), nullptr);
    listenerCount = 0;
    if (listener) listeners[listenerCount++] = listener;
}

// A null listener, one already present, or one beyond the limit of four is ignored without any
// report to the caller.
void World::AddStepListener(IStepListener* listener) {
    if (!listener || listenerCount >= kMaxStepListeners) return;
    for (int32_t i = 0; i < listenerCount; ++i)
        if (listeners[i] == listener) return;
    listeners[listenerCount++] = listener;
}

void World::RemoveStepListener(IStepListener* listener) {
    for (int32_t i = 0; i < listenerCount; ++i) {
        if (listeners[i] != listener) continue;
        // Closes the gap so that the rest keep their calling order and the used slots stay
        // contiguous: removing B from A, B, C leaves A, C, null.
        for (int32_t k = i; k + 1 < listenerCount; ++k) listeners[k] = listeners[k + 1];
        listeners[--listenerCount] = nullptr;
        return;
    }
}

// Steps always last kStepMs, and the remainder waits for the next frame. With an empty
// accumulator, a dt of 20 gives two steps, leaves 4 ms and sets the blend to 0.5. A dropped frame
// returns before its time is added.
int32_t World::Advance(double dt, Catalogue* level, const uint8_t* planeMask) {
    stepsThisFrame = 0;
    if (dt >= kDroppedFrameMs) return 0;
    accumulator += dt;

    // Asked before the backlog test, so a held world keeps at most one step's time and does not
    // race to catch up when released. A blend of 1 shows the latest step in full.
    if (gate && accumulator >= kStepMs && !gate->MayStep(stepCount)) {
        accumulator = std::min(accumulator, kStepMs);
        g_FrameBlend() = 1.0;
        return 1;
    }

    const double started = ProfilerNowMs();
    if (accumulator > kBacklogLimitMs) {
        // A slow machine slows the game down rather than spiralling: the backlog is dropped.
        Step(kStepMs, level, planeMask);
        stepsThisFrame = 1;
        // Half a step, which is why the blend is 0.5: an accumulator of 44 ends up as one step
        // taken and 4 ms kept.
        accumulator = 4.0;
        g_FrameBlend() = 0.5;
        ProfilerAddSection(kSectionSim, ProfilerNowMs() - started);
        return 1;
    }

    while (accumulator >= kStepMs && stepsThisFrame < kMaxStepsPerFrame) {
        // The gate has already agreed to the first step above, so it is asked again only from the
        // second on, each time with the new step number.
        if (stepsThisFrame > 0 && gate && !gate->MayStep(stepCount)) {
            accumulator = kStepMs;
            g_FrameBlend() = 1.0;
            return 1;
        }
        Step(kStepMs, level, planeMask);
        ++stepsThisFrame;
        accumulator -= kStepMs;
    }
    if (accumulator > kStepMs) {
        accumulator = 4.0;
        g_FrameBlend() = 0.5;
    } else {
        g_FrameBlend() = accumulator / kStepMs;
    }
    ProfilerAddSection(kSectionSim, ProfilerNowMs() - started);
    return 1;
}

void World::DeleteSpent(CGraphicObject* particle, int32_t list) {
    CLinkedList& holder = lists[list];
    // The head has no prev, so it is recognised by comparing it with the list's head; a particle
    // that is neither is in no list and is deleted directly. The caller must name the list that
    // really holds it.
    if (particle->prev != nullptr || holder.GetHead() == particle)
        holder.DeleteMember(particle);
    else
        delete particle;
}

// Because next is saved beforehand, an Update may delete its own sprite but must not delete the
// one after it.
void World::UpdateList(int32_t list, double dt, Catalogue* level, const uint8_t* planeMask) {
    // The next element is taken first: a sprite may delete itself in its own Update.
    CLinkedListObject* element = lists[list].GetHead();
    while (element) {
        CLinkedListObject* next = element->next;
        AsGraphic(element)->Update(dt, this, level, planeMask);
        element = next;
    }
}

void World::TakeObstacleSnapshot() {
    obstacles.clear();
    // Both flags fall before the early return, so an index or set of reaches from an earlier
    // snapshot is not used for this one.
    obstaclesIndexed = 0;
    obstacleReachesTaken = 0;
    // Only burst particles need these obstacles, so with none alive the walk over the main list is
    // spared.
    if (lists[kListBurstsUnder].IsEmpty() && lists[kListBurstsOver].IsEmpty()) return;
    for (CLinkedListObject* e = lists[kListMain].GetHead(); e; e = e->next) {
        auto* body = AsRotatable(e);
        if (!body || !body->IsCollidable()) continue;
        const Shape* shape = body->GetShape();
        if (!shape) continue;
        ObstacleSnapshot o;
        o.shape = shape;
        o.x = body->x;
        o.y = body->y;
        o.previousX = body->previousX;
        o.previousY = body->previousY;
        o.vx = body->vx;
        o.vy = body->vy;
        o.radius = shape->radius + 1.0;
        // Truncated, then wrapped to a byte angle: 300.7 becomes 44, and -3.2 becomes 253.
        o.angle = static_cast<int32_t>(body->angle) & 255;
        obstacles.push_back(o);
    }
}

// Unlike the obstacle snapshot, this takes bodies that are not collidable as well; a shape is
// enough.
void World::TakeExhaustBodies() {
    exhaustBodies.clear();
    exhaustBodiesIndexed = 0;
    for (CLinkedListObject* e = lists[kListMain].GetHead(); e; e = e->next) {
        auto* body = AsRotatable(e);
        if (!body) continue;
        const Shape* shape = body->GetShape();
        if (!shape) continue;
        ExhaustBody b;
        b.body = body;
        b.shape = shape;
        b.x = body->x;
        b.y = body->y;
        b.stepX = body->x - body->previousX;
        b.stepY = body->y - body->previousY;
        const double reach = shape->radius + 2.0;
        b.left = body->x - reach;
        b.right = body->x + reach;
        b.top = body->y - reach;
        b.bottom = body->y + reach;
        b.angle = static_cast<int32_t>(body->angle) & 255;
        exhaustBodies.push_back(b);
    }
}

// Outside a held update each call refills the same vector, so entries from an earlier call do not
// survive the next one.
const std::vector<ExhaustBody>& World::ExhaustBodies() {
    if (!exhaustBodiesHeld) TakeExhaustBodies();
    return exhaustBodies;
}

// A particle's motion in a step meets an obstacle only where it comes within the obstacle's
// reach of the obstacle's own motion, so only where its box meets the box of that motion widened
// by the reach (and a pixel, for rounding).
const std::vector<PlaneBox>& World::ObstacleReaches() {
    if (!obstacleReachesTaken || obstacleReaches.size() != obstacles.size()) {
        obstacleReaches.clear();
        obstacleReaches.reserve(obstacles.size());
        // A NaN fails these comparisons too, so that axis keeps its endless box and the obstacle
        // is still considered rather than missed.
        const auto measured = [](double a, double b, double reach) {
            return std::fabs(a) <= kMeasuredPx && std::fabs(b) <= kMeasuredPx && reach <= kMeasuredPx;
        };
        for (const ObstacleSnapshot& o : obstacles) {
            const double reach = o.radius + 1.0;
            PlaneBox box{-HUGE_VAL, -HUGE_VAL, HUGE_VAL, HUGE_VAL};
            if (measured(o.x, o.previousX, reach)) {
                // With x 100, previousX 92 and a radius of 11, the reach is 12 and the box runs
                // from 80 to 112.
                box.minX = std::min(o.x, o.previousX) - reach;
                box.maxX = std::max(o.x, o.previousX) + reach;
            }
            if (measured(o.y, o.previousY, reach)) {
                box.minY = std::min(o.y, o.previousY) - reach;
                box.maxY = std::max(o.y, o.previousY) + reach;
            }
            obstacleReaches.push_back(box);
        }
        obstacleReachesTaken = 1;
    }
    return obstacleReaches;
}

// Null tells the caller to look at every obstacle itself. The index is built on the first request
// after a snapshot and then reused; its box numbers are positions in obstacles.
const BoxIndex* World::ObstacleIndex() {
    if (static_cast<int32_t>(obstacles.size()) < indexFrom) return nullptr;
    if (!obstaclesIndexed || obstacleIndex.Count() != static_cast<int32_t>(obstacles.size())) {
        obstacleIndex.Build(ObstacleReaches());
        obstaclesIndexed = 1;
    }
    return &obstacleIndex;
}

const BoxIndex* World::VentBodyIndex() {
    if (!ventBodiesHeld) return nullptr;
    if (!ventBodiesIndexed) {
        ventBodies.clear();
        std::vector<PlaneBox> places;
        for (CLinkedListObject* e = lists[kListMain].GetHead(); e; e = e->next) {
            auto* body = AsRotatable(e);
            if (!body) continue;
            // Both vectors grow together, so box i in the index is ventBodies[i].
            ventBodies.push_back(body);
            places.push_back({body->x, body->y, body->x, body->y});
        }
        if (static_cast<int32_t>(ventBodies.size()) >= indexFrom) ventBodyIndex.Build(places);
        // Set even when there were too few bodies to build an index: the list itself has been
        // gathered and need not be walked again.
        ventBodiesIndexed = 1;
    }
    return static_cast<int32_t>(ventBodies.size()) >= indexFrom ? &ventBodyIndex : nullptr;
}

// An exhaust particle's motion, taken relative to a body's step, is cast only when its box meets
// the body's reach: its own box meets the reach or the reach where the body's step began.
const BoxIndex* World::ExhaustIndex() {
    if (!exhaustBodiesHeld || static_cast<int32_t>(exhaustBodies.size()) < indexFrom) return nullptr;
    if (!exhaustBodiesIndexed) {
        std::vector<PlaneBox> boxes;
        boxes.reserve(exhaustBodies.size());
        for (const ExhaustBody& b : exhaustBodies) {
            // Covers the reach at both ends of the body's step, plus a pixel. With left 50, right
            // 90 and stepX 8, the box runs from 41 to 91.
            boxes.push_back({std::min(b.left, b.left - b.stepX) - 1.0, std::min(b.top, b.top - b.stepY) - 1.0,
                             std::max(b.right, b.right - b.stepX) + 1.0, std::max(b.bottom, b.bottom - b.stepY) + 1.0});
        }
        exhaustIndex.Build(boxes);
        exhaustBodiesIndexed = 1;
    }
    return &exhaustIndex;
}

// Contacts come first, so the rods are solved on the bodies as the collisions left them. A rod is
// dropped once its tow object's state is no longer 0.
void World::SolvePairsAndRods(double dt) {
    ContactSpritePairs(this);
    for (CLinkedListObject* e = lists[kListMain].GetHead(); e; e = e->next) {
        auto* ship = AsShip(e);
        if (!ship || !ship->active || !ship->hasRod) continue;
        auto* held = AsTowObject(ship->RodObject());
        if (held && held->state != 0)
            ship->DropRod();
        else
            ship->SolveRod(dt);
    }
}

// Runs before the main list is updated, so the positions read here hold for all the particles of
// the step.
void World::UpdateEffectParticles(double dt, Catalogue* level, const uint8_t* planeMask) {
    // Exhaust particles move only themselves, so the bodies they meet are read once for all.
    if (!lists[kListSmall].IsEmpty()) {
        TakeExhaustBodies();
        exhaustBodiesHeld = 1;
        UpdateList(kListSmall, dt, level, planeMask);
        // Must fall as soon as the exhaust list is done, since the bodies move later in the step
        // and ExhaustBodies would go on returning their old places.
        exhaustBodiesHeld = 0;
    }
    TakeObstacleSnapshot();
    UpdateList(kListBurstsUnder, dt, level, planeMask);
    UpdateList(kListBurstsOver, dt, level, planeMask);
}

namespace {

// The order is relied on: index 0 is the list of CSmallSprite and the others hold CBurstParticle,
// which decides the casts below. scheduledCounts uses the same indexes.
constexpr int32_t kAgedLists[3] = {kListSmall, kListBurstsUnder, kListBurstsOver};

// Whole ms, small enough that sums of them are exact and a small sprite's age truncates exactly.
bool IsWholeMs(double v) { return v == std::trunc(v) && std::fabs(v) < 1e9; }

// The standard heap keeps its greatest element in front; reversing the comparison puts the soonest
// death there.
bool DiesLater(const World::ParticleDeath& a, const World::ParticleDeath& b) { return a.at > b.at; }

}  // namespace

// Adds the clock back to the scheduled particles, which stand at the head of each list; later
// arrivals already hold their true age. One that joined at clock 80 with age 0 holds -80, and at
// clock 120 gets back 40. Does nothing when no schedule is running.
void World::SettleParticleAges() {
    if (!deathsScheduled) return;
    for (int32_t i = 0; i < 3; ++i) {
        uint32_t left = scheduledCounts[i];
        for (CLinkedListObject* e = lists[kAgedLists[i]].GetHead(); e && left > 0; e = e->next, --left)
            static_cast<CGraphicObject*>(e)->age += ageClock;
    }
    particleDeaths.clear();
    ageClock = 0.0;
    std::fill(std::begin(scheduledCounts), std::end(scheduledCounts), 0u);
    deathsScheduled = 0;
}

// Puts the particles that joined since the last step on the schedule; false, with none of them
// put on it, where a step, age or life is not a whole number of ms (then sums could round).
bool World::ScheduleParticleDeaths(double dt) {
    if (!(dt > 0.0) || !IsWholeMs(dt)) return false;
    bool lost = false;
    // A list shorter than its scheduled count means that the heap may hold pointers to deleted
    // particles, so it must be emptied before it is read.
    for (int32_t i = 0; i < 3; ++i) lost = lost || lists[kAgedLists[i]].GetCount() < scheduledCounts[i];
    if (lost) SettleParticleAges();  // something else took particles: start afresh
    CLinkedListObject* firstNew[3] = {};
    for (int32_t i = 0; i < 3; ++i) {
        CLinkedList& list = lists[kAgedLists[i]];
        const uint32_t fresh = list.GetCount() - (deathsScheduled ? scheduledCounts[i] : 0u);
        if (fresh == 0) continue;
        CLinkedListObject* e = list.GetTail();
        // From the tail, fresh - 1 steps back lead to the first newcomer: with 5 in the list and 3
        // scheduled, one step back reaches the fourth.
        for (uint32_t k = 1; k < fresh; ++k) e = e->prev;
        firstNew[i] = e;
        for (; e; e = e->next) {
            const auto* p = static_cast<const CGraphicObject*>(e);
            // Every newcomer of all three lists is checked before any age is changed, so that a
            // refusal leaves nothing half scheduled.
            if (!IsWholeMs(p->age)) return false;
            if (i > 0 && !IsWholeMs(static_cast<const CBurstParticle*>(p)->life)) return false;
        }
    }
    if (!deathsScheduled) {
        particleDeaths.clear();
        ageClock = 0.0;
        deathsScheduled = 1;
    }
    for (int32_t i = 0; i < 3; ++i) {
        for (CLinkedListObject* e = firstNew[i]; e; e = e->next) {
            auto* p = static_cast<CGraphicObject*>(e);
            // Storing age less clock lets one addition to ageClock age them all. At clock 80, a
            // burst particle of age 0 and life 400 holds -80 and dies at 480.
            p->age -= ageClock;
            // A small sprite is spent once its age passes its lifetime, a burst particle once
            // its age reaches its life.
            const double spentAt = i == 0 ? double(static_cast<CSmallSprite*>(p)->lifetime) + 1.0
                                          : static_cast<CBurstParticle*>(p)->life;
            particleDeaths.push_back(ParticleDeath{spentAt - p->age, p, kAgedLists[i]});
            std::push_heap(particleDeaths.begin(), particleDeaths.end(), DiesLater);
        }
        scheduledCounts[i] = lists[kAgedLists[i]].GetCount();
    }
    return true;
}

// Every particle is a step older; the spent ones leave. With the deaths scheduled only those
// that die now are touched: ages, lives and steps are whole ms, so each leaves in the step that
// counting its age up step by step would end it in.
void World::AgeEffectParticles(double dt) {
    if (ScheduleParticleDeaths(dt)) {
        ageClock += dt;
        while (!particleDeaths.empty() && particleDeaths.front().at <= ageClock) {
            // Moves the soonest death to the back, where it can be taken off; the entry leaves the
            // heap before its particle is deleted.
            std::pop_heap(particleDeaths.begin(), particleDeaths.end(), DiesLater);
            const ParticleDeath death = particleDeaths.back();
            particleDeaths.pop_back();
            lists[death.list].DeleteMember(death.particle);
        }
        // Without this the deaths just carried out would look like lost particles at the next step
        // and end the schedule.
        for (int32_t i = 0; i < 3; ++i) scheduledCounts[i] = lists[kAgedLists[i]].GetCount();
        return;
    }
    // Times that are not whole milliseconds are counted up step by step, which needs true ages in
    // the fields, so any running schedule ends first.
    SettleParticleAges();
    for (CLinkedListObject* e = lists[kListSmall].GetHead(); e;) {
        CLinkedListObject* next = e->next;
        auto* particle = static_cast<CSmallSprite*>(e);
        particle->age += dt;
        if (particle->IsSpent()) lists[kListSmall].DeleteMember(particle);
        e = next;
    }
    for (int32_t list : {kListBurstsUnder, kListBurstsOver}) {
        for (CLinkedListObject* e = lists[list].GetHead(); e;) {
            CLinkedListObject* next = e->next;
            auto* particle = static_cast<CBurstParticle*>(e);
            particle->age += dt;
            if (particle->IsSpent()) lists[list].DeleteMember(particle);
            e = next;
        }
    }
}

// The order of the phases is part of the result: changing it changes the world's bits, and
// machines that compare hashes would disagree.
void World::Step(double dt, Catalogue* level, const uint8_t* planeMask) {
    UpdateVents(dt);
    UpdateCurrents(dt);
    if (effectsAgeOnly) {
        AgeEffectParticles(dt);
    } else {
        // The flag may have been cleared since the last step, and the particles' own Update needs
        // their true ages.
        SettleParticleAges();
        UpdateEffectParticles(dt, level, planeMask);
    }
    UpdateList(kListMain, dt, level, planeMask);
    SolvePairsAndRods(dt);
    UpdateList(kListText, dt, level, planeMask);
    ProcessBreaks(level);
    // Counted before the listeners are told: the gate is asked about step 0 before the first step,
    // while listeners see a count of 1 after it.
    ++stepCount;
    for (int32_t i = 0; i < listenerCount; ++i) listeners[i]->OnStep(this);
}

// Covers the rotatable bodies of the main list in list order, so the same bodies in another order
// hash differently. The caller's value is folded in last.
uint32_t World::Hash(uint32_t value) {
    uint32_t h = kFnv1aBasis;
    uint32_t hashed = 0;
    for (CLinkedListObject* e = lists[kListMain].GetHead(); e; e = e->next) {
        auto* body = AsRotatable(e);
        if (!body) continue;
        const uint8_t kind = KindOf(body);
        h = FoldBytes(h, kind, 1);
        h = FoldDouble(h, body->x);
        h = FoldDouble(h, body->y);
        h = FoldDouble(h, body->angle);
        h = FoldDouble(h, body->vx);
        h = FoldDouble(h, body->vy);
        h = FoldDouble(h, static_cast<double>(body->angularVelocity));
        // Only the low byte of the state is folded, and only for tow objects; the kind folded
        // earlier tells which bodies carry this extra byte.
        if (kind == 2) h = FoldBytes(h, static_cast<uint32_t>(static_cast<CTowObject*>(body)->state), 1);
        ++hashed;
    }
    h = FoldBytes(h, hashed, 4);
    return FoldBytes(h, value, 4);
}

// Takes the same bodies in the same order as Hash, so that entry i is the body hashed i-th. A tow
// object's state is hashed but not recorded here.
void World::Snapshot(std::vector<WorldSnapshotEntry>& out) {
    out.clear();
    for (CLinkedListObject* e = lists[kListMain].GetHead(); e; e = e->next) {
        auto* body = AsRotatable(e);
        if (!body) continue;
        WorldSnapshotEntry entry;
        entry.kind = KindOf(body);
        entry.x = body->x;
        entry.y = body->y;
        entry.angle = body->angle;
        entry.vx = body->vx;
        entry.vy = body->vy;
        entry.angularVelocity = static_cast<double>(body->angularVelocity);
        out.push_back(entry);
    }
}

namespace {

// Milliseconds on the world's clock since its last tick; now is the clock's reading.
double MsSinceTick(const World& world, int64_t& now) {
    if (world.counterFrequency > 0) {
        now = plat::PerfCounter();
        return static_cast<double>(now - world.clockStart) * 1000.0 / static_cast<double>(world.counterFrequency);
    }
    now = static_cast<int64_t>(plat::TimeMs());
    return static_cast<double>(now - world.clockStart);
}

}  // namespace

int32_t TickWorld(Catalogue* level, const uint8_t* planeMask) {
    World& world = g_World;
    int64_t now = 0;
    const double elapsed = MsSinceTick(world, now);
    // Moved on even if Advance then drops the frame, so a long pause is discarded once and not
    // measured again at the next tick.
    world.clockStart = now;
    return world.Advance(elapsed, level, planeMask);
}

// Only reads the clock: with 3 ms saved up and 2 ms gone since the last tick, 3 ms remain.
double MsUntilNextTick() {
    int64_t now = 0;
    return std::max(0.0, kStepMs - g_World.accumulator - MsSinceTick(g_World, now));
}
