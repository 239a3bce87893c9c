// The sprite-against-sprite pass of a step: each touching pair of bodies is answered with one
// merged contact, so a pair is pushed apart once however many outline points overlap. A sweep
// along x picks the pairs worth trying; they are answered in the order of the full pass.
#include <algorithm>
#include <bit>
#include <cmath>

#include "world/Contacts.h"
#include "world/Shape.h"
#include "world/ShipSprite.h"
#include "world/TowObject.h"
#include "world/TrigTables.h"
#include "world/World.h"

namespace {

constexpr int32_t kMaxPairBodies = 64;
// px added to each body's reach across x when the sweep picks the pairs to try.
constexpr double kSweepSlack = 8.0;

struct PairBody {
    CRotatableSprite* sprite = nullptr;
    const Shape* shape = nullptr;
    CShipSprite* ship = nullptr;  // the sprite as a ship, looked up once per step
    bool kinematic = false;
    bool shipOrDrum = false;
    bool joins = false;   // it joins the pairwise pass by its own flag
    double startX = 0.0;  // x when the pass began
};

// A scripted body is moved by nothing: it meets the solver with no give at all.
Body BodyOf(const PairBody& b) {
    Body body = b.sprite->AsSolverBody(b.shape->radius);
    if (b.kinematic) body.inverseMass = body.inverseInertia = 0.0;
    return body;
}

void WriteBack(const PairBody& b, const Body& body) {
    if (!b.kinematic) b.sprite->TakeSolverVelocities(body);
}

bool IsTargetOf(const PairBody& maybeShip, const PairBody& other) {
    return maybeShip.ship && maybeShip.ship->target == other.sprite;
}

// Answers one pair as the pass meets it; true when the two touched.
bool AnswerPair(const PairBody& a, const PairBody& b, Contact* contacts) {
    if (a.kinematic && b.kinematic) return false;
    if (IsTargetOf(a, b) || IsTargetOf(b, a)) return false;
    if (!(a.shipOrDrum && b.shipOrDrum) && !a.joins && !b.joins) return false;
    const double dx = a.sprite->x - b.sprite->x;
    const double dy = a.sprite->y - b.sprite->y;
    const double reach = a.shape->radius + b.shape->radius;
    if (dx * dx + dy * dy > reach * reach) return false;
    const int32_t n = FindShapeContacts(a.shape, a.sprite->x, a.sprite->y, static_cast<int32_t>(a.sprite->angle),
                                        b.shape, b.sprite->x, b.sprite->y, static_cast<int32_t>(b.sprite->angle),
                                        contacts);
    if (n <= 0) return false;

    double weight = 0.0;
    double px = 0.0;
    double py = 0.0;
    double nx = 0.0;
    double ny = 0.0;
    double deepest = 0.0;
    for (int32_t c = 0; c < n; ++c) {
        const Contact& ct = contacts[c];
        weight += ct.depth;
        px += ct.depth * ct.x;
        py += ct.depth * ct.y;
        nx += ct.depth * ct.nx;
        ny += ct.depth * ct.ny;
        deepest = std::max(deepest, ct.depth);
    }
    const double normalLength = std::sqrt(nx * nx + ny * ny);
    if (!(weight > 0.0) || normalLength == 0.0) return true;
    Contact merged;
    merged.x = px / weight;
    merged.y = py / weight;
    merged.nx = nx / normalLength;
    merged.ny = ny / normalLength;
    merged.depth = deepest;
    const double centres = std::sqrt(dx * dx + dy * dy);
    if (centres <= 0.001) {
        merged.nx = 1.0;
        merged.ny = 0.0;
    } else if ((merged.nx * dx + merged.ny * dy) / centres <= 0.0) {
        merged.nx = dx / centres;
        merged.ny = dy / centres;
    }

    Body bodyA = BodyOf(a);
    Body bodyB = BodyOf(b);
    const ContactMaterial& materialA = a.sprite->GetParamBlock2();
    const ContactMaterial& materialB = b.sprite->GetParamBlock2();
    const ContactMaterial& material = materialB.restitution > materialA.restitution ? materialB : materialA;
    const double approach = SolveBodyPairContacts(&bodyA, &bodyB, &merged, 1, material);
    a.sprite->OnImpact2(approach, merged.x, merged.y);
    b.sprite->OnImpact2(approach, merged.x, merged.y);
    WriteBack(a, bodyA);
    WriteBack(b, bodyB);
    SeparateBodies(a.sprite->x, a.sprite->y, bodyA.inverseMass, b.sprite->x, b.sprite->y, bodyB.inverseMass,
                   &merged, 1);
    return true;
}

// The pairs whose spans across x (radius plus slack each way) overlap when the pass starts, as
// a bit mask of the later bodies for each body. False when a position is not a number: then
// every pair is tried.
bool SweepPairs(const PairBody* bodies, int32_t count, uint64_t* candidates) {
    double lo[kMaxPairBodies];
    double hi[kMaxPairBodies];
    int32_t order[kMaxPairBodies];
    // The bodies start in the order the last sweep left them (new ones after), which a step's
    // motion barely upsets: the insertion by the left end then moves few of them. Any order
    // sorted by the left end gives the same pairs.
    int32_t byRank[kMaxPairBodies];
    std::fill(byRank, byRank + kMaxPairBodies, -1);
    int32_t unranked[kMaxPairBodies];
    int32_t unrankedCount = 0;
    for (int32_t i = 0; i < count; ++i) {
        const double x = bodies[i].sprite->x;
        const double reach = bodies[i].shape->radius + 0.5 * kSweepSlack;
        if (!std::isfinite(x) || !std::isfinite(reach)) return false;
        lo[i] = x - reach;
        hi[i] = x + reach;
        candidates[i] = 0;
        const int32_t rank = bodies[i].sprite->sweepRank;
        if (rank >= 0 && rank < kMaxPairBodies && byRank[rank] < 0)
            byRank[rank] = i;
        else
            unranked[unrankedCount++] = i;
    }
    int32_t sorted = 0;
    const auto insert = [&](int32_t i) {
        int32_t at = sorted++;
        while (at > 0 && lo[order[at - 1]] > lo[i]) {
            order[at] = order[at - 1];
            --at;
        }
        order[at] = i;
    };
    for (int32_t r = 0; r < kMaxPairBodies; ++r)
        if (byRank[r] >= 0) insert(byRank[r]);
    for (int32_t u = 0; u < unrankedCount; ++u) insert(unranked[u]);
    for (int32_t s = 0; s < count; ++s) bodies[order[s]].sprite->sweepRank = s;
    for (int32_t s = 0; s < count; ++s) {
        const int32_t i = order[s];
        for (int32_t t = s + 1; t < count && lo[order[t]] <= hi[i]; ++t) {
            const int32_t k = order[t];
            candidates[std::min(i, k)] |= uint64_t(1) << std::max(i, k);
        }
    }
    return true;
}

// The bits of the bodies after body i.
uint64_t BodiesAfter(int32_t i, int32_t count) {
    const uint64_t upToCount = count >= 64 ? ~uint64_t(0) : (uint64_t(1) << count) - 1;
    return i + 1 >= 64 ? 0 : (~uint64_t(0) << (i + 1)) & upToCount;
}

bool MovedFar(const PairBody& b) { return !(std::fabs(b.sprite->x - b.startX) <= 0.25 * kSweepSlack); }

}  // namespace

int32_t ContactSpritePairs(World* world) {
    if (!world) return 0;
    PairBody bodies[kMaxPairBodies];
    int32_t count = 0;
    for (CLinkedListObject* e = world->lists[kListMain].GetHead(); e && count < kMaxPairBodies; e = e->next) {
        auto* sprite = AsRotatable(e);
        if (!sprite) continue;
        const Shape* shape = sprite->GetShape();
        if (!shape || !(sprite->mass > 0.0f) || !sprite->IsCollidable()) continue;
        PairBody& b = bodies[count++];
        b.sprite = sprite;
        b.shape = shape;
        b.kinematic = sprite->IsKinematic();
        b.ship = AsShip(sprite);
        b.shipOrDrum = (sprite->classBits & (kClassShip | kClassTowObject)) != 0;
        b.joins = sprite->GetDefFlag();
        b.startX = sprite->x;
    }

    // Pairs in the order i < k, as always; a pair the sweep rules out lies too far apart to touch
    // until a push during the pass carries a body a quarter of the slack: from then on every
    // pair left is tried.
    uint64_t candidates[kMaxPairBodies];
    bool everyPair = !SweepPairs(bodies, count, candidates);
    int32_t touched = 0;
    Contact contacts[kMaxContacts];
    for (int32_t i = 0; i < count; ++i) {
        uint64_t left = everyPair ? BodiesAfter(i, count) : candidates[i];
        while (left != 0) {
            const int32_t k = std::countr_zero(left);
            left &= left - 1;
            if (!AnswerPair(bodies[i], bodies[k], contacts)) continue;
            ++touched;
            if (!everyPair && (MovedFar(bodies[i]) || MovedFar(bodies[k]))) {
                everyPair = true;
                left = BodiesAfter(k, count);
            }
        }
    }
    return touched;
}
