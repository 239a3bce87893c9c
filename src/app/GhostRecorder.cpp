/*
 * Records a flown run into a Ghost step by step and moves the sprites of a replayed ghost by the
 * same step count. Begin clears the recording and drops the roster, so BeginTeam has to come after
 * it. OnStep then appends to the tracks, and Unhook lets go of the borrowed pointers while the
 * recording stays.
 */
#include "app/GhostRecorder.h"

#include "app/GhostSprite.h"
#include "app/RunRoster.h"
#include "world/ShipSprite.h"

CGhostRecorder g_GhostRecorder;

Pose TakeShipPose(const CShipSprite& ship) {
    Pose pose;
    pose.shipX = ship.x;
    pose.shipY = ship.y;
    pose.shipHeading = ship.angle;
    const CRotatableSprite* tow = ship.TowedObject();
    pose.towX = tow ? tow->x : ship.x;
    pose.towY = tow ? tow->y : ship.y;
    pose.towHeading = tow ? tow->angle : ship.angle;
    // The two bits are set independently: rod and tow give 1, neither gives 2.
    pose.flags = static_cast<uint8_t>((ship.hasRod ? kPoseHolding : 0) | (tow ? 0 : kPoseNoTow));
    return pose;
}

void CGhostRecorder::Begin(const CTString& levelId, uint32_t seed, CShipSprite* watched) {
    ghost.Clear();
    ghost.level = levelId;
    ghost.seed = seed;
    ship = watched;
    roster = nullptr;
    stepCount = 0;
    // The start pose comes before any input, so poses[n] is the state after n steps.
    if (ship) ghost.poses.push_back(TakeShipPose(*ship));
}

void CGhostRecorder::BeginTeam(RunRoster* runRoster) {
    roster = nullptr;
    ghost.seatTracks.clear();
    ghost.team.clear();
    ghost.seat = 0;
    // A solo run leaves roster null, which keeps OnStep away from the seat tracks.
    if (!runRoster || runRoster->SeatCount() <= 1) return;
    roster = runRoster;
    ghost.seatTracks.assign(static_cast<size_t>(roster->SeatCount()), {});
    ghost.team.assign(static_cast<size_t>(roster->SeatCount()), CTString());
    ghost.seat = roster->LocalSeat();
}

void CGhostRecorder::Reserve(int32_t steps) {
    if (steps <= 0) return;
    const size_t n = static_cast<size_t>(steps);
    ghost.inputs.reserve(n);
    ghost.poses.reserve(n + 1);
    // 100 steps yield 3 hashes, and this makes room for 4.
    ghost.hashes.reserve(n / kGhostHashInterval + 1);
    if (everyStepWorld) ghost.stepWorlds.reserve(n);
}

void CGhostRecorder::OnStep(World* world) {
    if (ship) {
        ghost.inputs.push_back(static_cast<uint8_t>(ship->InputBits()));
        ghost.poses.push_back(TakeShipPose(*ship));
        if (roster) {
            for (size_t k = 0; k < ghost.seatTracks.size(); ++k) {
                const int32_t seat = static_cast<int32_t>(k);
                const CShipSprite* seatShip = seat < roster->SeatCount() ? roster->Seat(seat).ship : nullptr;
                // A seat without a ship records 0, so its track stays as long as the inputs.
                ghost.seatTracks[k].push_back(seatShip ? static_cast<uint8_t>(seatShip->InputBits()) : 0);
            }
        }
    }
    // Counted before the hash test, so the first interval hash falls after step 32, not before any
    // step.
    ++stepCount;
    if (ship && world && (everyStepWorld || stepCount % kGhostHashInterval == 0)) {
        // Every step's world, so that the recording's end (wherever it is cut) can be judged.
        const uint32_t hash = world->Hash(RunSeed());
        ghost.stepWorlds.push_back(hash);
        ghost.world = hash;
        ghost.hasWorld = true;
        if (stepCount % kGhostHashInterval == 0) ghost.hashes.push_back(hash);
    }
    ShowReplayPose(stepCount);
}

void CGhostRecorder::ShowReplayPose(int32_t step) {
    // Without poses PoseAt would give an all-zero pose and send both sprites to the origin.
    if (!replayGhost || !ghostShip || !ghostTow || replayGhost->poses.empty()) return;
    const Pose& pose = replayGhost->PoseAt(step);
    ghostShip->MoveTo(pose.shipX, pose.shipY, pose.shipHeading);
    ghostTow->MoveTo(pose.towX, pose.towY, pose.towHeading);
    ghostShip->rodShown = (pose.flags & kPoseHolding) ? 1 : 0;
    ghostTow->hidden = (pose.flags & kPoseNoTow) ? 1 : 0;
}

void CGhostRecorder::Unhook() {
    ship = nullptr;
    roster = nullptr;
    replayGhost = nullptr;
    ghostShip = nullptr;
    ghostTow = nullptr;
}
