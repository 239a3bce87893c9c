// A pilot for any level: it finds its way through the level's field on a grid of 16 px cells
// (breadth first, kept clear of rock), reaches for its drum, tows it to places picked by its own
// seeded generator, lets it go and rams it now and then, and waits for a wrecked drum to grow
// back. It reads only the world and draws nothing from the run's seed, so a flight with the same
// seed and steps is the same flight.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "support/PilotSteering.h"
#include "world/CollisionField.h"

namespace fyqtest {

class RoutePilot : public IInputSource, public PilotSteering {
public:
    enum Mode { kSeek, kHook, kTow, kRelease, kCharge, kWait, kRoam };

    Mode mode = kSeek;
    uint32_t seed = 1;
    int32_t hooks = 0;
    int32_t breaks = 0;
    int32_t stepsTowing = 0;
    int32_t ramsStarted = 0;

    uint8_t NextInput() override {
        ++step_;
        if (!ship || !drum) return 0;
        const bool towing = ship->hasRod && drum->IsOnRod();
        if (towing) ++stepsTowing;
        if (drum->IsWrecked() && mode != kWait) {
            ++breaks;
            Enter(kWait);
        }
        if (drum->IsDone() && mode != kRoam) Enter(kRoam);
        switch (mode) {
            case kSeek: return Seek();
            case kHook: return Hook(towing);
            case kTow: return Tow(towing);
            case kRelease: return Release(towing);
            case kCharge: return Charge();
            case kWait:
                if (drum->IsWhole()) Enter(kSeek);
                return Roam();
            case kRoam: return Roam();
        }
        return 0;
    }

private:
    static constexpr int32_t kCell = 16;
    static constexpr double kClearance = 26.0;  // px of free space a route keeps around the ship
    static constexpr int32_t kTowSteps = 3000;  // 24 s on the rod before a ram
    static constexpr int32_t kGiveUpSteps = 1200;

    int32_t step_ = 0;
    int32_t modeStart_ = 0;
    int32_t towedSteps_ = 0;
    double goalX_ = 0.0;
    double goalY_ = 0.0;
    bool haveGoal_ = false;
    int32_t goalStart_ = 0;
    std::vector<int32_t> route_;  // cell indices from the ship's cell to the goal's
    int32_t routeStep_ = -1000;

    void Enter(Mode m) {
        mode = m;
        modeStart_ = step_;
        haveGoal_ = false;
        routeStep_ = -1000;
    }
    int32_t InMode() const { return step_ - modeStart_; }

    uint32_t Draw() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    }

    int32_t Columns() const { return g_LevelField().width / kCell; }
    int32_t Rows() const { return g_LevelField().height / kCell; }
    bool Open(int32_t c, int32_t r) const {
        return c >= 0 && r >= 0 && c < Columns() && r < Rows() &&
               g_LevelField().Sample(c * kCell + kCell / 2, r * kCell + kCell / 2) >= kClearance;
    }
    double CentreX(int32_t cell) const { return (cell % Columns()) * kCell + kCell / 2; }
    double CentreY(int32_t cell) const { return (cell / Columns()) * kCell + kCell / 2; }

    // The open cell nearest (x, y) within a few cells, or -1.
    int32_t NearestOpen(double x, double y) const {
        const int32_t c0 = static_cast<int32_t>(x) / kCell;
        const int32_t r0 = static_cast<int32_t>(y) / kCell;
        for (int32_t ring = 0; ring < 8; ++ring) {
            for (int32_t dr = -ring; dr <= ring; ++dr) {
                for (int32_t dc = -ring; dc <= ring; ++dc) {
                    if (std::max(std::abs(dc), std::abs(dr)) != ring) continue;
                    if (Open(c0 + dc, r0 + dr)) return (r0 + dr) * Columns() + c0 + dc;
                }
            }
        }
        return -1;
    }

    // Breadth first from the ship's cell to the goal's; the route is empty when there is none.
    void Route(double gx, double gy) {
        route_.clear();
        routeStep_ = step_;
        const int32_t from = NearestOpen(ship->x, ship->y);
        const int32_t to = NearestOpen(gx, gy);
        if (from < 0 || to < 0) return;
        const int32_t n = Columns() * Rows();
        std::vector<int32_t> came(static_cast<size_t>(n), -1);
        std::vector<int32_t> queue{to};
        came[static_cast<size_t>(to)] = to;
        static constexpr int32_t kDc[4] = {1, -1, 0, 0};
        static constexpr int32_t kDr[4] = {0, 0, 1, -1};
        for (size_t head = 0; head < queue.size() && came[static_cast<size_t>(from)] < 0; ++head) {
            const int32_t at = queue[head];
            for (int32_t k = 0; k < 4; ++k) {
                const int32_t c = at % Columns() + kDc[k];
                const int32_t r = at / Columns() + kDr[k];
                if (!Open(c, r)) continue;
                const int32_t next = r * Columns() + c;
                if (came[static_cast<size_t>(next)] >= 0) continue;
                came[static_cast<size_t>(next)] = at;
                queue.push_back(next);
            }
        }
        if (came[static_cast<size_t>(from)] < 0) return;
        for (int32_t at = from; at != to; at = came[static_cast<size_t>(at)]) route_.push_back(at);
        route_.push_back(to);
    }

    // Along the route to (gx, gy), a few cells ahead at a time, slowing for the goal.
    uint8_t Follow(double gx, double gy, double cruise) {
        if (step_ - routeStep_ >= 48) Route(gx, gy);
        const double toGoal = Length(gx - ship->x, gy - ship->y);
        double px = gx;
        double py = gy;
        if (route_.size() > 1) {
            const size_t k = std::min<size_t>(4, route_.size() - 1);
            px = CentreX(route_[k]);
            py = CentreY(route_[k]);
        }
        const double dx = px - ship->x;
        const double dy = py - ship->y;
        const double d = Length(dx, dy);
        const double speed = toGoal > 1.0 ? std::fmin(cruise, 0.012 * std::sqrt(toGoal)) : 0.0;
        const double wantX = d > 1.0 ? dx / d * speed : 0.0;
        const double wantY = d > 1.0 ? dy / d * speed : 0.0;
        return Steer(wantX - ship->vx, wantY - ship->vy, 0.02);
    }

    // A goal drawn from the open cells; kept until reached or given up on.
    void PickGoal() {
        const int32_t n = Columns() * Rows();
        for (int32_t tries = 0; tries < 64 && n > 0; ++tries) {
            const int32_t cell = static_cast<int32_t>(Draw() % static_cast<uint32_t>(n));
            if (!Open(cell % Columns(), cell / Columns())) continue;
            goalX_ = CentreX(cell);
            goalY_ = CentreY(cell);
            haveGoal_ = true;
            goalStart_ = step_;
            routeStep_ = -1000;
            return;
        }
    }

    uint8_t Wander(double cruise) {
        if (!haveGoal_ || step_ - goalStart_ > kGiveUpSteps || Length(goalX_ - ship->x, goalY_ - ship->y) < 48.0)
            PickGoal();
        if (!haveGoal_) return Stop();
        return Follow(goalX_, goalY_, cruise);
    }

    // A point a little over a rod's length from the lug, on the ship's side of it.
    void ApproachPoint(double& px, double& py) const {
        double ax = 0.0;
        double ay = 0.0;
        drum->GetAnchorPoint(drum->x, drum->y, drum->angle, ax, ay);
        const double dx = ship->x - ax;
        const double dy = ship->y - ay;
        const double d = Length(dx, dy);
        px = d > 1.0 ? ax + dx / d * kHookFrom : ax - kHookFrom;
        py = d > 1.0 ? ay + dy / d * kHookFrom : ay;
    }

    uint8_t Seek() {
        double ax = 0.0;
        double ay = 0.0;
        drum->GetAnchorPoint(drum->x, drum->y, drum->angle, ax, ay);
        const double d = Length(ax - ship->x, ay - ship->y);
        if (d < 110.0 && d > 50.0 && Length(ship->vx, ship->vy) < 0.06) {
            Enter(kHook);
            return 0;
        }
        if (InMode() > 4 * kGiveUpSteps) {  // no way there: roam a while and try again
            Enter(kWait);
            return 0;
        }
        if (d < 200.0) {
            double px = 0.0;
            double py = 0.0;
            ApproachPoint(px, py);
            return FlyTo(px, py, 0.1);
        }
        return Follow(ax, ay, 0.25);
    }

    // Holding the grapple reaches for the lug and couples when the hook meets it; too close,
    // the hook lands past the lug, so the ship lets go and comes again.
    uint8_t Hook(bool towing) {
        if (towing) {
            ++hooks;
            towedSteps_ = 0;
            Enter(kTow);
            return 0;
        }
        if (InMode() > 400 || TooCloseToHook()) {
            Enter(kSeek);
            return 0;
        }
        return kInputGrapple;
    }

    uint8_t Tow(bool towing) {
        if (!towing) {
            Enter(kSeek);
            return 0;
        }
        if (++towedSteps_ >= kTowSteps) {
            Enter(kRelease);
            return 0;
        }
        return Wander(0.22);
    }

    // One fresh press lets the drum go; then a run at it.
    uint8_t Release(bool towing) {
        if (!towing) {
            ++ramsStarted;
            Enter(kCharge);
            return 0;
        }
        return InMode() == 0 ? 0 : kInputGrapple;
    }

    uint8_t Charge() {
        if (InMode() > 500) {
            Enter(kSeek);
            return 0;
        }
        if (InMode() < 120) return Follow(drum->x + 200.0, drum->y, 0.2);  // a run-up
        const double dx = drum->x - ship->x;
        const double dy = drum->y - ship->y;
        const double d = Length(dx, dy);
        if (d < 1.0) return 0;
        return Steer(0.45 * dx / d - ship->vx, 0.45 * dy / d - ship->vy, 0.0);
    }

    uint8_t Roam() {
        if (mode == kWait && InMode() > 4 * kGiveUpSteps) Enter(kSeek);
        return Wander(0.25);
    }
};

}  // namespace fyqtest
