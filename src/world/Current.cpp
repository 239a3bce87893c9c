#include "world/Current.h"

#include <algorithm>
#include <cmath>

#include "content/LevelCost.h"
#include "platform/Maths.h"
#include "world/BurstParticle.h"
#include "world/CollisionField.h"
#include "world/EffectParticles.h"
#include "world/TrigTables.h"
#include "world/World.h"

namespace {

// Radians per byte of a current's heading: 2 pi / 256 as the double nearest it.
constexpr double kCurrentByteToRad = 0.02454369260617026;
constexpr double kCellSize = 128.0;
// The same factor as the ground's drag in the rotatable sprite's update.
constexpr double kGroundDrag = 0.0005;
constexpr double kParticleWeightFloor = 0.35;
constexpr double kParticleWallClearance = 2.0;

// A cell's column or row, kept as a double: a box or a point of any size compares without a cast
// that could overflow, and a point that is not a number falls in no cell.
double CellOf(double v) { return std::floor(v / kCellSize); }

// Each current is listed in the cells its box touches. The cells are kept as the box's corners,
// not as a grid: a grid over every current's box costs memory by how far apart the currents
// stand, and a level may place them anywhere; the corners cost the same wherever they are. The
// index finds the currents whose cells may hold a point without looking at every current.
void RebuildCurrentGrid(World& world) {
    world.gridDirty = 0;
    world.currentCells.clear();
    world.currentCells.reserve(world.currents.size());
    std::vector<PlaneBox> boxes;
    boxes.reserve(world.currents.size());
    for (const Current* c : world.currents) {
        world.currentCells.push_back({CellOf(c->minX), CellOf(c->minY), CellOf(c->maxX), CellOf(c->maxY)});
        boxes.push_back({c->minX, c->minY, c->maxX, c->maxY});
    }
    world.currentIndex.Build(boxes);
}

}  // namespace

void InitCurrentDef(CurrentDef& def) {
    def.spec = CurrentSpec();
    def.place = CurrentPlacement();
    def.minX = def.minY = def.maxX = def.maxY = 0.0;
}

double SmoothStepRatio(double a, double b) {
    if (a <= 0.0) return 0.0;
    if (b <= 0.0 || a >= b) return 1.0;
    const double u = a / b;
    return (3.0 - 2.0 * u) * u * u;
}

double CurrentSurgeFactor(const CurrentSpec& spec, const CurrentPlacement& place, double t) {
    if (spec.surgePeriod <= 0.0 || spec.surge == 0.0) return 1.0;
    return 1.0 + spec.surge * plat::math::Sin(kTwoPi * (t / spec.surgePeriod + place.surgeAt));
}

namespace {

// CurrentFlowAt with the sine and cosine of the heading (a strip's) and the surge factor at the
// time already worked out.
bool FlowWith(const CurrentSpec& spec, const CurrentPlacement& place, double sn, double cs, double surge, double px,
              double py, double& flowX, double& flowY, double& weight, double* pullX, double* pullY) {
    flowX = flowY = weight = 0.0;
    if (pullX) *pullX = 0.0;
    if (pullY) *pullY = 0.0;
    if (!spec.present) return false;
    const double dx = px - place.x;
    const double dy = py - place.y;
    double cx = 0.0;
    double cy = 0.0;
    if (spec.shape == kShapeDisc) {
        const double rho = std::sqrt(dx * dx + dy * dy);
        if (place.radius <= 0.0 || rho >= place.radius) return false;
        weight = SmoothStepRatio(place.radius - rho, spec.bank);
        if (rho > 1e-9) {
            const double rc = place.radius * spec.core;
            const double factor = rc <= 0.0 ? 1.0 : (rho < rc ? rho / rc : rc / rho);
            const double s = surge * place.speed * factor;
            // Clockwise on screen (y down) unless it turns the other way.
            double tx = -dy / rho;
            double ty = dx / rho;
            if (place.anticlockwise) {
                tx = -tx;
                ty = -ty;
            }
            flowX = s * tx - s * spec.pull * dx / rho;
            flowY = s * ty - s * spec.pull * dy / rho;
            cx = -(s * s / rho) * dx / rho;
            cy = -(s * s / rho) * dy / rho;
        }
    } else {
        const double along = std::fabs(dx * sn - dy * cs);
        const double across = std::fabs(dx * cs + dy * sn);
        if (along >= place.length / 2.0 || across >= place.width / 2.0) return false;
        weight = SmoothStepRatio(place.width / 2.0 - across, spec.bank) *
                 SmoothStepRatio(place.length / 2.0 - along, spec.bank);
        const double s = surge * place.speed;
        flowX = s * sn;
        flowY = -s * cs;
    }
    if (weight <= 0.0) {
        flowX = flowY = weight = 0.0;
        return false;
    }
    if (pullX) *pullX = cx;
    if (pullY) *pullY = cy;
    return true;
}

// The sine and cosine of the current's heading, worked out again only for another heading.
void Turn(Current& c) {
    if (c.turnedFor == c.place.dir) return;
    const double theta = c.place.dir * kCurrentByteToRad;
    c.sinDir = plat::math::Sin(theta);
    c.cosDir = plat::math::Cos(theta);
    c.turnedFor = c.place.dir;
}

// CurrentFlowAt of a current, with what it keeps worked out: the same numbers.
bool FlowOf(Current& c, double t, double px, double py, double& flowX, double& flowY, double& weight,
            double* pullX = nullptr, double* pullY = nullptr) {
    Turn(c);
    const double surge[3] = {c.spec.surgePeriod, c.spec.surge, c.place.surgeAt};
    if (!(c.surgeTime == t) || !std::equal(surge, surge + 3, c.surgeOf)) {
        c.surgeTime = t;
        std::copy(surge, surge + 3, c.surgeOf);
        c.surgeFactor = CurrentSurgeFactor(c.spec, c.place, t);
    }
    return FlowWith(c.spec, c.place, c.sinDir, c.cosDir, c.surgeFactor, px, py, flowX, flowY, weight, pullX, pullY);
}

}  // namespace

bool CurrentFlowAt(const CurrentSpec& spec, const CurrentPlacement& place, double t, double px, double py,
                   double& flowX, double& flowY, double& weight, double* pullX, double* pullY) {
    const double theta = place.dir * kCurrentByteToRad;
    return FlowWith(spec, place, plat::math::Sin(theta), plat::math::Cos(theta), CurrentSurgeFactor(spec, place, t),
                    px, py, flowX, flowY, weight, pullX, pullY);
}

bool SumCurrentsAt(World& world, double x, double y, CurrentSums& sums) {
    sums = CurrentSums();
    if (world.currents.empty()) return false;
    if (world.gridDirty) RebuildCurrentGrid(world);
    const double col = CellOf(x);
    const double row = CellOf(y);
    bool listed = false;
    const auto add = [&](size_t index) {
        const CurrentCellBox& box = world.currentCells[index];
        if (!(col >= box.left && col <= box.right && row >= box.top && row <= box.bottom)) return;
        listed = true;
        Current& c = *world.currents[index];
        double fx = 0.0;
        double fy = 0.0;
        double w = 0.0;
        double px = 0.0;
        double py = 0.0;
        if (!FlowOf(c, world.currentsClock, x, y, fx, fy, w, &px, &py)) return;
        sums.weight += w;
        sums.flowX += w * fx;
        sums.flowY += w * fy;
        sums.grip += w * c.spec.grip;
        sums.pullX += w * px;
        sums.pullY += w * py;
    };
    // The index gives the currents whose boxes may reach the point in the order they were added,
    // so the sums are made in the same order as over all of them.
    if (static_cast<int32_t>(world.currents.size()) >= world.indexFrom &&
        world.currentIndex.Query(x, y, x, y, world.nearby)) {
        for (int32_t index : world.nearby) add(size_t(index));
    } else {
        for (size_t index = 0; index < world.currents.size(); ++index) add(index);
    }
    return listed;
}

bool SampleCurrents(World& world, double x, double y, double& flowX, double& flowY, double& strength,
                    double& grip, double* pullX, double* pullY) {
    flowX = flowY = strength = 0.0;
    grip = 1.0;
    if (pullX) *pullX = 0.0;
    if (pullY) *pullY = 0.0;
    CurrentSums sums;
    if (!SumCurrentsAt(world, x, y, sums) || sums.weight <= 0.0) return false;
    flowX = sums.flowX / sums.weight;
    flowY = sums.flowY / sums.weight;
    strength = std::min(1.0, sums.weight);
    grip = sums.grip / sums.weight;
    if (pullX) *pullX = sums.pullX / sums.weight;
    if (pullY) *pullY = sums.pullY / sums.weight;
    return true;
}

int32_t EmitCurrentParticles(World& world, Current& current, double t, double dt) {
    const ParticleSet& set = current.spec.emit;
    if (!set.AnyOn() || world.CountBurstParticles() >= kCurrentParticleCap) return 0;
    const CurrentPlacement& place = current.place;
    const bool disc = current.spec.shape == kShapeDisc;
    const double area = disc ? kPi * place.radius * place.radius : place.length * place.width;
    const double d = area / 10000.0;
    Turn(current);
    const double sn = current.sinDir;
    const double cs = current.cosDir;
    const ParticleSpec* rows[3] = {&set.smoke, &set.fire, &set.sparks};
    int32_t thrown = 0;
    for (int32_t kind = kBurstSmoke; kind <= kBurstSparks; ++kind) {
        const ParticleSpec& row = *rows[kind];
        if (!row.on || row.count <= 0) continue;
        const double q = row.count * d / 1000.0;
        const int32_t n = ParticlesWithinLimit(std::floor(q * (t + dt)) - std::floor(q * t));
        for (int32_t i = 0; i < n; ++i) {
            // Every point tried counts, thrown or turned away.
            if (world.currentTriesLeft <= 0) return thrown;
            --world.currentTriesLeft;
            const double f1 = Rand01();
            const double f2 = Rand01();
            double px = 0.0;
            double py = 0.0;
            if (disc) {
                const double r = std::sqrt(f2) * place.radius;
                px = place.x + r * plat::math::Cos(kTwoPi * f1);
                py = place.y + r * plat::math::Sin(kTwoPi * f1);
            } else {
                px = place.x + (f1 - 0.5) * place.length * sn + (f2 - 0.5) * place.width * cs;
                py = place.y - (f1 - 0.5) * place.length * cs + (f2 - 0.5) * place.width * sn;
            }
            double fx = 0.0;
            double fy = 0.0;
            double w = 0.0;
            if (!FlowOf(current, t, px, py, fx, fy, w) || w < kParticleWeightFloor) continue;
            if (g_LevelField().HasGrid() && g_LevelField().SampleBilinear(px, py) < kParticleWallClearance) continue;
            // Null only when the burst lists are full.
            if (!world.EmitCurrentParticle(row, kind, px, py, fx, fy)) return thrown;
            ++thrown;
        }
    }
    return thrown;
}

void World::AddCurrent(const Current& current) {
    auto* copy = new Current(current);
    const PlaneBox box = CurrentBox(copy->spec, copy->place);
    copy->minX = box.minX;
    copy->maxX = box.maxX;
    copy->minY = box.minY;
    copy->maxY = box.maxY;
    currents.push_back(copy);
    gridDirty = 1;
}

void World::UpdateCurrents(double dt) {
    currentsActedOn = 0;
    currentTries = 0;
    if (currents.empty()) return;
    if (gridDirty) RebuildCurrentGrid(*this);
    currentsClock = std::floor(static_cast<double>(stepCount) * dt + 0.5);
    for (CLinkedListObject* e = lists[kListMain].GetHead(); e; e = e->next) {
        auto* body = AsRotatable(e);
        if (!body || body->IsKinematic() || !body->IsCollidable() || !body->damped) continue;
        CurrentSums sums;
        if (!SumCurrentsAt(*this, body->x, body->y, sums) || sums.weight <= 0.0) continue;
        const double w = sums.weight;
        const double g = sums.grip / w;
        const double w1 = std::min(1.0, w);
        // With full grip the ground's drag draws the body towards the flow; with none it is undone.
        const double k = static_cast<double>(body->mass) * kGroundDrag * w1 * dt;
        body->vx += k * ((1.0 - g) * body->vx + g * sums.flowX / w) + w1 * (sums.pullX / w) * dt;
        body->vy += k * ((1.0 - g) * body->vy + g * sums.flowY / w) + w1 * (sums.pullY / w) * dt;
        body->angularVelocity += static_cast<float>(w1 * body->rotFriction * dt * (1.0 - g) *
                                                    static_cast<double>(body->angularVelocity));
        ++currentsActedOn;
    }
    currentTriesLeft = kCurrentTriesPerStep;
    for (Current* current : currents) EmitCurrentParticles(*this, *current, currentsClock, dt);
    currentTries = kCurrentTriesPerStep - currentTriesLeft;
}
