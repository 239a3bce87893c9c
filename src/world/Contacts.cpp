#include "world/Contacts.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <vector>

#include "world/CollisionField.h"
#include "world/Shape.h"
#include "world/TrigTables.h"

void KeepContact(Contact* contacts, int32_t& count, const Contact& contact) {
    if (count < kMaxContacts) {
        contacts[count++] = contact;
        return;
    }
    int32_t shallowest = 0;
    for (int32_t i = 1; i < kMaxContacts; ++i) {
        if (contacts[i].depth < contacts[shallowest].depth) shallowest = i;
    }
    if (contact.depth > contacts[shallowest].depth) contacts[shallowest] = contact;
}

bool FieldClearance::ProvesAbove(const CollisionField& onField, double atX, double atY, double above) const {
    if (field != &onField || generation != onField.generation) return false;
    if (!(atX >= 0.0 && atY >= 0.0 && atX < double(onField.width - 1) && atY < double(onField.height - 1)))
        return false;
    // Neighbouring pixels differ by at most 2 px (by a pixel and a sixteenth between two of a
    // kind, by 2 across rock's edge), so the blend, there, changes by at most 2 px per px along
    // either axis: 3 px per px of travel is more than it can. The sample here, less 3 px per px
    // moved since, is less than the blend there.
    const double spare = centre - above - 1e-6;
    const double dx = atX - x;
    const double dy = atY - y;
    return spare > 0.0 && (dx * dx + dy * dy) * 9.0 < spare * spare;
}

namespace {

// The points of the groups a pass keeps, handed out in index order as the plain pass visits
// them: each kept group's indices are marked in a bitset of a bit a point, then read out and
// cleared between the lowest and the highest word marked, so the set is empty again for the next
// pass. The bitset grows with the longest outline seen; the world's passes run one at a time on a
// thread, and a pass's visits start none of their own.
class NearPoints {
public:
    explicit NearPoints(const Shape& shape) : shape_(shape), bits_(Bits()) {
        const size_t words = (shape.points.size() + 63) / 64;
        if (bits_.size() < words) bits_.resize(words, 0);
    }
    void Keep(const OutlineGroup& g) {
        const int32_t* at = shape_.groupPoints.data() + g.first;
        for (int32_t k = 0; k < g.size; ++k) bits_[size_t(at[k] / 64)] |= uint64_t(1) << (at[k] % 64);
        low_ = std::min(low_, at[0] / 64);
        high_ = std::max(high_, at[g.size - 1] / 64);
    }
    template <typename Visit>
    void VisitInOrder(Visit&& visit) {
        for (int32_t w = low_; w <= high_; ++w) {
            const uint64_t word = bits_[size_t(w)];
            bits_[size_t(w)] = 0;
            for (uint64_t left = word; left != 0; left &= left - 1) visit(w * 64 + std::countr_zero(left));
        }
    }

private:
    static std::vector<uint64_t>& Bits() {
        thread_local std::vector<uint64_t> bits;
        return bits;
    }
    const Shape& shape_;
    std::vector<uint64_t>& bits_;
    int32_t low_ = INT32_MAX;
    int32_t high_ = -1;
};

}  // namespace

int32_t ShapeFieldContacts(const Shape* shape, double x, double y, int32_t angle, const CollisionField& field,
                           Contact* out, FieldClearance* clearance) {
    if (shape == nullptr || shape->count <= 0 || !field.HasGrid() || out == nullptr) return 0;
    // Most bodies most of the time are nowhere near rock. A free cell corner holds at most its
    // distance to the nearest solid pixel, so when the centre samples farther than an outline
    // point's reach plus two cell diagonals, no outline point has a solid corner: nothing to find.
    const double reach = shape->radius + 4.0;
    const double right = double(field.width - 1);
    const double bottom = double(field.height - 1);
    const bool inside = x - reach >= 0.0 && y - reach >= 0.0 && x + reach < right && y + reach < bottom;
    if (inside && clearance && clearance->ProvesAbove(field, x, y, reach)) return 0;
    const double centre = inside ? field.SampleBilinearInline(x, y) : -1.0;
    if (inside && clearance) *clearance = FieldClearance{&field, field.generation, x, y, centre};
    if (centre > reach) return 0;
    // Likewise a point sampled free at d has no rock within d less a cell diagonal, so a later
    // point nearer to it than d less two diagonals, with its cell on the field, has every corner
    // free and cannot sample below zero: it is passed by. The last few such points are kept.
    constexpr int32_t kClearings = 4;
    constexpr double kTwoDiagonals = 2.0 * 1.4142135623730951 + 1e-3;
    double clearX[kClearings];
    double clearY[kClearings];
    double clear2[kClearings];
    int32_t clearings = 0;
    int32_t nextClearing = 0;
    auto remember = [&](double px, double py, double d) {
        const double r = d - kTwoDiagonals;
        if (!(r > 1.0)) return;
        clearX[nextClearing] = px;
        clearY[nextClearing] = py;
        clear2[nextClearing] = r * r;
        nextClearing = (nextClearing + 1) % kClearings;
        clearings = std::min(clearings + 1, kClearings);
    };
    if (centre >= 0.0) remember(x, y, centre);
    const double c = double(CosineTable[angle & 255]);
    const double s = double(SineTable[angle & 255]);
    int32_t count = 0;
    auto visit = [&](int32_t i) {
        const double ix = shape->points[size_t(i)].x;
        const double iy = shape->points[size_t(i)].y;
        const double px = x + ix * c - iy * s;
        const double py = y + ix * s + iy * c;
        if (clearings > 0 && px >= 0.0 && py >= 0.0 && px < right && py < bottom) {
            bool clear = false;
            for (int32_t k = 0; k < clearings && !clear; ++k) {
                const double dx = px - clearX[k];
                const double dy = py - clearY[k];
                clear = dx * dx + dy * dy < clear2[k];
            }
            if (clear) return;
        }
        const double d = field.SampleBilinearInline(px, py);
        if (!(d < 0.0)) {
            remember(px, py, d);
            return;
        }
        double nx;
        double ny;
        if (!field.Normal(px, py, nx, ny)) return;
        KeepContact(out, count, Contact{px, py, nx, ny, -d});
    };
    if (!(centre >= 0.0) || !shape->IsGrouped()) {
        for (int32_t i = 0; i < shape->count; ++i) visit(i);
        return count;
    }
    // With the whole body on the field, so is every group: a group whose members all lie within
    // the centre's clearing, or within its own centre's, is passed by; the rest are visited in
    // index order.
    const double centreClear = centre - kTwoDiagonals;
    NearPoints near(*shape);
    for (const OutlineGroup& g : shape->groups) {
        bool clear = g.outmost < centreClear;
        if (!clear) {
            const double gx = x + g.x * c - g.y * s;
            const double gy = y + g.x * s + g.y * c;
            clear = g.reach < field.SampleBilinearInline(gx, gy) - kTwoDiagonals;
        }
        if (!clear) near.Keep(g);
    }
    near.VisitInOrder(visit);
    return count;
}

int32_t FindShapeContacts(const Shape* a, double xA, double yA, int32_t angleA, const Shape* b, double xB, double yB,
                          int32_t angleB, Contact* out) {
    if (a == nullptr || b == nullptr || a->count <= 0 || out == nullptr) return 0;
    const double cx = xA - xB;
    const double cy = yA - yB;
    if (std::sqrt(cx * cx + cy * cy) > a->radius + b->radius) return 0;
    const double c = double(CosineTable[angleA & 255]);
    const double s = double(SineTable[angleA & 255]);
    // Most points of a pair in reach lie beyond B's reach (as Penetration reckons it): they are
    // passed by here, without the call.
    const double reachB = b->radius + 2.0;
    const double reachB2 = reachB * reachB;
    int32_t count = 0;
    auto visit = [&](int32_t i) {
        const double ix = a->points[size_t(i)].x;
        const double iy = a->points[size_t(i)].y;
        const double px = xA + ix * c - iy * s;
        const double py = yA + ix * s + iy * c;
        const double fromBx = px - xB;
        const double fromBy = py - yB;
        if (!(fromBx * fromBx + fromBy * fromBy <= reachB2)) return;
        double depth;
        double nx;
        double ny;
        if (!b->Penetration(px, py, xB, yB, angleB, depth, nx, ny)) return;
        KeepContact(out, count, Contact{px, py, nx, ny, depth});
    };
    // Whole groups of A's outline beyond B's reach, or clear of B's inside, are passed by; the
    // rest are visited in index order, as the plain pass visits them. Far off the level rounding
    // could outgrow the slack.
    constexpr double kFar = 1e6;
    if (!a->IsGrouped() || !(std::fabs(xA) < kFar && std::fabs(yA) < kFar && std::fabs(xB) < kFar &&
                             std::fabs(yB) < kFar)) {
        for (int32_t i = 0; i < a->count; ++i) visit(i);
        return count;
    }
    NearPoints near(*a);
    for (const OutlineGroup& g : a->groups) {
        const double gx = xA + g.x * c - g.y * s;
        const double gy = yA + g.x * s + g.y * c;
        const double fromBx = gx - xB;
        const double fromBy = gy - yB;
        const double limit = reachB + g.reach;
        const bool inReach = fromBx * fromBx + fromBy * fromBy <= limit * limit;
        if (inReach && !b->KeepsClearOf(gx, gy, g.reach, xB, yB, angleB)) near.Keep(g);
    }
    near.VisitInOrder(visit);
    return count;
}

double SolveBodyContacts(Body* body, const Contact* contacts, int32_t count, const ContactMaterial& material) {
    if (body == nullptr || contacts == nullptr || count <= 0) return 0.0;
    const int32_t n = std::min(count, kMaxContacts);
    const double m = body->inverseMass;
    const double inertia = body->inverseInertia * material.spin;
    double bias[kMaxContacts];
    double normalImpulse[kMaxContacts];
    double frictionImpulse[kMaxContacts];

    double approach = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const Contact& k = contacts[i];
        const double rx = k.x - body->x;
        const double ry = k.y - body->y;
        const double ux = body->vx - body->angularVelocity * ry;
        const double uy = body->vy + body->angularVelocity * rx;
        const double vn = ux * k.nx + uy * k.ny;
        approach = std::max(approach, -vn);
        bias[i] = vn < -0.02 ? vn * material.restitution : 0.0;
        normalImpulse[i] = 0.0;
        frictionImpulse[i] = 0.0;
    }

    for (int32_t pass = 0; pass < 4; ++pass) {
        for (int32_t i = 0; i < n; ++i) {
            const Contact& k = contacts[i];
            const double rx = k.x - body->x;
            const double ry = k.y - body->y;

            double c = rx * k.ny - ry * k.nx;
            double K = m + c * c * inertia;
            if (K > 1e-12) {
                const double ux = body->vx - body->angularVelocity * ry;
                const double uy = body->vy + body->angularVelocity * rx;
                const double next = std::max(0.0, normalImpulse[i] - (ux * k.nx + uy * k.ny + bias[i]) / K);
                const double delta = next - normalImpulse[i];
                normalImpulse[i] = next;
                body->vx += delta * m * k.nx;
                body->vy += delta * m * k.ny;
                body->angularVelocity += delta * c * inertia;
            }

            const double tx = -k.ny;
            const double ty = k.nx;
            c = rx * k.nx + ry * k.ny;
            K = m + c * c * inertia;
            if (K > 1e-12) {
                const double ux = body->vx - body->angularVelocity * ry;
                const double uy = body->vy + body->angularVelocity * rx;
                const double limit = material.friction * normalImpulse[i];
                const double next = std::clamp(frictionImpulse[i] - (ux * tx + uy * ty) / K, -limit, limit);
                const double delta = next - frictionImpulse[i];
                frictionImpulse[i] = next;
                body->vx += delta * m * tx;
                body->vy += delta * m * ty;
                body->angularVelocity += delta * c * inertia;
            }
        }
    }
    return approach;
}

double SolveBodyPairContacts(Body* a, Body* b, const Contact* contacts, int32_t count, const ContactMaterial& material) {
    if (a == nullptr || b == nullptr || contacts == nullptr || count < 1) return 0.0;
    const int32_t n = std::min(count, kMaxContacts);
    const double mA = a->inverseMass;
    const double mB = b->inverseMass;
    const double iA = a->inverseInertia * material.spin;
    const double iB = b->inverseInertia * material.spin;
    double bias[kMaxContacts];
    double normalImpulse[kMaxContacts];

    // Relative normal velocity of A against B at the contact point.
    auto relative = [&](const Contact& k) {
        const double rAx = k.x - a->x, rAy = k.y - a->y;
        const double rBx = k.x - b->x, rBy = k.y - b->y;
        const double uAx = a->vx - a->angularVelocity * rAy, uAy = a->vy + a->angularVelocity * rAx;
        const double uBx = b->vx - b->angularVelocity * rBy, uBy = b->vy + b->angularVelocity * rBx;
        return (uAx - uBx) * k.nx + (uAy - uBy) * k.ny;
    };

    double approach = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        const double vn = relative(contacts[i]);
        approach = std::max(approach, -vn);
        bias[i] = vn < -0.02 ? vn * material.restitution : 0.0;
        normalImpulse[i] = 0.0;
    }

    for (int32_t pass = 0; pass < 4; ++pass) {
        for (int32_t i = 0; i < n; ++i) {
            const Contact& k = contacts[i];
            const double cA = (k.x - a->x) * k.ny - (k.y - a->y) * k.nx;
            const double cB = (k.x - b->x) * k.ny - (k.y - b->y) * k.nx;
            const double K = mA + mB + cA * cA * iA + cB * cB * iB;
            if (!(K > 1e-12)) continue;
            const double next = std::max(0.0, normalImpulse[i] - (relative(k) + bias[i]) / K);
            const double delta = next - normalImpulse[i];
            normalImpulse[i] = next;
            a->vx += delta * mA * k.nx;
            a->vy += delta * mA * k.ny;
            a->angularVelocity += delta * cA * iA;
            b->vx -= delta * mB * k.nx;
            b->vy -= delta * mB * k.ny;
            b->angularVelocity -= delta * cB * iB;
        }
    }
    return approach;
}

namespace {

// The depth-weighted push direction and the deepest depth; false when they cancel out.
bool PushOf(const Contact* contacts, int32_t count, double& ux, double& uy, double& deepest) {
    if (contacts == nullptr || count <= 0) return false;
    const int32_t n = std::min(count, kMaxContacts);
    double sx = 0.0;
    double sy = 0.0;
    deepest = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        sx += contacts[i].depth * contacts[i].nx;
        sy += contacts[i].depth * contacts[i].ny;
        deepest = i == 0 ? contacts[i].depth : std::max(deepest, contacts[i].depth);
    }
    const double length = std::sqrt(sx * sx + sy * sy);
    if (length < 1e-9) return false;
    ux = sx / length;
    uy = sy / length;
    return true;
}

}  // namespace

void SeparateBody(double& x, double& y, const Contact* contacts, int32_t count) {
    double ux, uy, deepest;
    if (!PushOf(contacts, count, ux, uy, deepest)) return;
    const double f = (deepest - 0.25) * 0.85;
    if (!(f > 0.0)) return;
    x += f * ux;
    y += f * uy;
}

void SeparateBodies(double& xA, double& yA, double inverseMassA, double& xB, double& yB, double inverseMassB,
                    const Contact* contacts, int32_t count) {
    double ux, uy, deepest;
    if (!PushOf(contacts, count, ux, uy, deepest)) return;
    const double f = (deepest - 0.25) * 0.85;
    const double total = inverseMassA + inverseMassB;
    if (!(f > 0.0) || !(total > 0.0)) return;
    const double shareA = f * inverseMassA / total;
    const double shareB = f * inverseMassB / total;
    xA += shareA * ux;
    yA += shareA * uy;
    xB -= shareB * ux;
    yB -= shareB * uy;
}
