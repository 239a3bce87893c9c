// The sprite-against-sprite pass of a step: each touching pair of bodies is answered with one
// merged contact, so a pair is pushed apart once however many outline points overlap.
#include <algorithm>
#include <cmath>

#include "world/Contacts.h"
#include "world/Shape.h"
#include "world/ShipSprite.h"
#include "world/TowObject.h"
#include "world/TrigTables.h"
#include "world/World.h"

namespace {

constexpr int32_t kMaxPairBodies = 64;

struct PairBody {
    CRotatableSprite* sprite = nullptr;
    const Shape* shape = nullptr;
    CShipSprite* ship = nullptr;  // the sprite as a ship, looked up once per step
    bool kinematic = false;
    bool shipOrDrum = false;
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

}  // namespace

int32_t ContactSpritePairs(World* world) {
    if (!world) return 0;
    PairBody bodies[kMaxPairBodies];
    int32_t count = 0;
    for (CLinkedListObject* e = world->lists[kListMain].GetHead(); e && count < kMaxPairBodies; e = e->next) {
        auto* sprite = dynamic_cast<CRotatableSprite*>(static_cast<CGraphicObject*>(e));
        if (!sprite) continue;
        const Shape* shape = sprite->GetShape();
        if (!shape || !(sprite->mass > 0.0f) || !sprite->IsCollidable()) continue;
        PairBody& b = bodies[count++];
        b.sprite = sprite;
        b.shape = shape;
        b.kinematic = sprite->IsKinematic();
        b.ship = dynamic_cast<CShipSprite*>(sprite);
        b.shipOrDrum = b.ship || dynamic_cast<CTowObject*>(sprite);
    }

    int32_t touched = 0;
    Contact contacts[kMaxContacts];
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t k = i + 1; k < count; ++k) {
            PairBody& a = bodies[i];
            PairBody& b = bodies[k];
            if (a.kinematic && b.kinematic) continue;
            if (IsTargetOf(a, b) || IsTargetOf(b, a)) continue;
            if (!(a.shipOrDrum && b.shipOrDrum) && !a.sprite->GetDefFlag() && !b.sprite->GetDefFlag()) continue;
            const double dx = a.sprite->x - b.sprite->x;
            const double dy = a.sprite->y - b.sprite->y;
            const double reach = a.shape->radius + b.shape->radius;
            if (dx * dx + dy * dy > reach * reach) continue;
            const int32_t n = FindShapeContacts(a.shape, a.sprite->x, a.sprite->y, static_cast<int32_t>(a.sprite->angle),
                                                b.shape, b.sprite->x, b.sprite->y,
                                                static_cast<int32_t>(b.sprite->angle), contacts);
            if (n <= 0) continue;
            ++touched;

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
            if (!(weight > 0.0) || normalLength == 0.0) continue;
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
            const ContactMaterial& material =
                materialB.restitution > materialA.restitution ? materialB : materialA;
            const double approach = SolveBodyPairContacts(&bodyA, &bodyB, &merged, 1, material);
            a.sprite->OnImpact2(approach, merged.x, merged.y);
            b.sprite->OnImpact2(approach, merged.x, merged.y);
            WriteBack(a, bodyA);
            WriteBack(b, bodyB);
            SeparateBodies(a.sprite->x, a.sprite->y, bodyA.inverseMass, b.sprite->x, b.sprite->y, bodyB.inverseMass,
                           &merged, 1);
        }
    }
    return touched;
}
