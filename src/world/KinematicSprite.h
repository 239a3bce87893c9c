// Scenery that moves on a script and is moved by nothing: a spinning blade, a swinging gate, a
// sliding block. Its pose is a pure function of its path time, so every machine sees it in the
// same place; its velocity follows from the script so that it shoves what it meets.
#pragma once

#include <cstdint>

#include "world/Sprite.h"

class CKinematicSprite : public CRotatableSprite {
public:
    double baseX = 0.0;  // the path point at rest: where the pivot is
    double baseY = 0.0;
    double baseAngle = 0.0;  // byte-angle steps
    double phase = 0.0;      // fraction of a period
    int32_t reverse = 0;
    double pathTime = 0.0;  // ms since the path started
    double previousPathTime = 0.0;
    Rect cutArtRect;    // the band rectangle holding the cut wall image; empty when none
    Rect cutArtOrigin;  // left, top: the level position of that image

    explicit CKinematicSprite(int32_t artCell);
    ~CKinematicSprite() override;

    void StartPath(double atX, double atY, double atAngle, double atPhase, int32_t runBackwards);
    void PathPose(double t, double& pathX, double& pathY, double& pathAngle) const;
    void PlaceAtTime(double t);
    // The script's pose between the last two steps, at the frame blend; angle in 0..256.
    void BlendedPathPose(double& pathX, double& pathY, double& pathAngle) const;
    bool CutArtFromLevel(const uint16_t* grid, int32_t gridWidth, int32_t gridHeight);
    void ReleaseCutArt();

    void Update(double dt, World* world, Catalogue* level, const uint8_t* planeMask) override;
    void DrawSoftware(Surface* target, Surface* plane, int32_t viewX, int32_t viewY) override;
    void DrawQuads(const QuadTarget& target, int32_t viewX, int32_t viewY) override;
    double GetRadius() override;
    void OnImpact2(double energy, double impactX, double impactY) override;
    bool GetDefFlag() override { return true; }
    bool IsCollidable() override { return true; }
    bool IsKinematic() override { return true; }

    double GetPathTime() const { return pathTime; }

    // The names the self-tests use.
    void ScriptPoseAt(double t, double& pathX, double& pathY, double& pathAngle) const {
        PathPose(t, pathX, pathY, pathAngle);
    }
    void GetScriptDrawPose(double& pathX, double& pathY, double& pathAngle) const {
        BlendedPathPose(pathX, pathY, pathAngle);
    }
    // The cover in world pixels: the cut image's level position and size.
    Rect CoverRect() const;

private:
    // Angular rate (byte steps per ms) and linear rate (px per ms) of the script at time t.
    void PathRates(double t, double& angularRate, double& linearRate) const;
};
