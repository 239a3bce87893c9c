// Point contacts between bodies and the level or each other, and the small sequential-impulse
// solver that answers them: restitution above a slow-approach threshold, Coulomb friction
// against the level, and a position fix for what the velocities leave buried.
// Angular velocities here are radians per millisecond.
#pragma once

#include <cstdint>

#include "content/Tileset.h"  // ContactMaterial: restitution, friction, spin

class CollisionField;
class Shape;

struct Body {
    double x = 0.0;
    double y = 0.0;
    double vx = 0.0;
    double vy = 0.0;
    double angularVelocity = 0.0;
    double inverseMass = 0.0;
    double inverseInertia = 0.0;
};

// The normal points out of the rock (against the level) or from body B towards body A.
struct Contact {
    double x = 0.0;
    double y = 0.0;
    double nx = 0.0;
    double ny = 0.0;
    double depth = 0.0;
};

inline constexpr int32_t kMaxContacts = 64;

// Room for a pass's contacts, left unfilled: only the first `count` are ever read, and filling
// it cost more than the pass for the many bodies that meet nothing.
struct ContactRoom {
    union {
        Contact at[kMaxContacts];
    };
    ContactRoom() {}
};
// Byte-angle rate per radian-per-millisecond rate, and the clamp every caller puts on the result.
inline constexpr double kRadToByte = 40.74366542620519;
inline constexpr double kMaxByteRate = 0.75;

// Keeps the deepest 64: a contact arriving when 64 are held replaces the shallowest one
// (the first of equals) only when it is deeper.
void KeepContact(Contact* contacts, int32_t& count, const Contact& contact);

// Where a body's centre last sampled a field, kept by the body between calls: a later call can
// tell from how far the centre has moved since that it is still out of reach of rock.
struct FieldClearance {
    const CollisionField* field = nullptr;
    uint64_t generation = 0;
    double x = 0.0;
    double y = 0.0;
    double centre = 0.0;  // the sample there

    // True when the field's blend at (x, y), on the field short of its last row and column, is
    // known to be above the given value without sampling it.
    bool ProvesAbove(const CollisionField& onField, double atX, double atY, double above) const;
};

// With a clearance, the same contacts as without: it only spares samples.
int32_t ShapeFieldContacts(const Shape* shape, double x, double y, int32_t angle, const CollisionField& field,
                           Contact* out, FieldClearance* clearance = nullptr);
int32_t FindShapeContacts(const Shape* a, double xA, double yA, int32_t angleA, const Shape* b, double xB, double yB,
                          int32_t angleB, Contact* out);

// Both return the largest approach speed found before solving.
double SolveBodyContacts(Body* body, const Contact* contacts, int32_t count, const ContactMaterial& material);
double SolveBodyPairContacts(Body* a, Body* b, const Contact* contacts, int32_t count, const ContactMaterial& material);

void SeparateBody(double& x, double& y, const Contact* contacts, int32_t count);
void SeparateBodies(double& xA, double& yA, double inverseMassA, double& xB, double& yB, double inverseMassB,
                    const Contact* contacts, int32_t count);

inline double MomentOfInertia(double mass, double radius) { return mass * radius * radius; }

// The names the self-tests use.
using ContactBody = Body;
using ContactParams = ContactMaterial;
inline double InertiaOf(double mass, double radius) { return MomentOfInertia(mass, radius); }
inline double SolveContacts(Body* body, const Contact* contacts, int32_t count, const ContactMaterial& material) {
    return SolveBodyContacts(body, contacts, count, material);
}
inline void ResolvePenetration(double& x, double& y, const Contact* contacts, int32_t count) {
    SeparateBody(x, y, contacts, count);
}
inline int32_t ShapeContacts(const Shape* a, double xA, double yA, int32_t angleA, const Shape* b, double xB, double yB,
                             int32_t angleB, Contact* out) {
    return FindShapeContacts(a, xA, yA, angleA, b, xB, yB, angleB, out);
}
