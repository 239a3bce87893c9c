// The towed drum and the rod that holds it. The drum has a small life of its own: free, written
// off after a hard knock, gone for a while, growing back at its start, gliding into the collector
// from a finish tile, and home for good.
#pragma once

#include <cstdint>

#include "world/Contacts.h"
#include "world/Sprite.h"

class CShipSprite;

// Set when a drum arrives home; the run's code reads and clears it.
extern int32_t DrumHomeFlag;
inline int32_t& RunOverFlag = DrumHomeFlag;

enum TowState : int32_t {
    kTowFree = 0,
    kTowWrittenOff = 1,
    kTowGone = 2,
    kTowGrowing = 3,
    kTowDelivering = 4,
    kTowHome = 5
};

inline constexpr double kWriteOffMs = 300.0;
inline constexpr double kGoneMs = 2000.0;
inline constexpr double kGrowMs = 400.0;
inline constexpr double kDeliverMs = 700.0;

// A rigid rod of fixed length between the ship's anchor point and the drum's. Only the ship
// makes and destroys it.
class CLinkedSprite {
public:
    CShipSprite* ship = nullptr;
    CRotatableSprite* drum = nullptr;
    double length = 50.0;

    CLinkedSprite(CShipSprite* shipIn, CRotatableSprite* drumIn, double lengthIn);
    virtual ~CLinkedSprite();
    CLinkedSprite(const CLinkedSprite&) = delete;
    CLinkedSprite& operator=(const CLinkedSprite&) = delete;

    virtual void DrawQuads(const QuadTarget& target, int32_t viewX, int32_t viewY);
};

inline constexpr float kRodBeamWidth = 13.0f;
inline constexpr uint32_t kRodBeamColour = 0xFF30FF60u;
inline constexpr float kGrappleBeamWidth = 9.1f;
inline constexpr uint32_t kGrappleBeamColour = 0x9060FF90u;

// A beam (the rod, the grapple) as one line quad on the white texture, drawn by the beam shader.
void AddBeamQuad(const QuadTarget& target, double x1, double y1, double x2, double y2, float width, uint32_t colour,
                 BlendMode blend = BlendMode::Alpha);

// The rod constraint on two bodies: ten velocity passes, then the length error removed in full.
void SolveRodConstraint(Body* a, double offsetAX, double offsetAY, Body* b, double offsetBX, double offsetBY,
                        double length, double dt);
// |(B + rB) - (A + rA)| - length: positive when the rod is stretched.
double RodStretch(const Body* a, double offsetAX, double offsetAY, const Body* b, double offsetBX, double offsetBY,
                  double length);
// The shape's radius; 32 without a shape or with a radius that is not positive.
double GetShapeRadius(CRotatableSprite* sprite);
// The rod of a ship solved on the two sprites for one step.
void SolveRod(CLinkedSprite* rod, double dt);

// The names the self-tests use.
inline void SolveRodPair(Body* a, double offsetAX, double offsetAY, Body* b, double offsetBX, double offsetBY,
                         double length, double dt) {
    SolveRodConstraint(a, offsetAX, offsetAY, b, offsetBX, offsetBY, length, dt);
}
inline double RodLengthError(const Body* a, double offsetAX, double offsetAY, const Body* b, double offsetBX,
                             double offsetBY, double length) {
    return RodStretch(a, offsetAX, offsetAY, b, offsetBX, offsetBY, length);
}

class CTowObject : public CRotatableSprite {
public:
    int32_t onRod = 0;
    int32_t hasStartPose = 0;
    double startX = 0.0;
    double startY = 0.0;
    double startAngle = 0.0;
    float startSpin = 0.0f;
    int32_t state = kTowFree;
    double stateTimer = 0.0;
    double previousTimer = 0.0;
    double stateDuration = 0.0;
    double deliverFromX = 0.0;
    double deliverFromY = 0.0;
    double deliverToX = 0.0;
    double deliverToY = 0.0;
    int32_t deliveredAtStep = -1;
    CLinkedSprite* heldBy = nullptr;  // the rod on it; a drum deleted first must let the ship go

    explicit CTowObject(int32_t artCell);
    ~CTowObject() override;

    void Update(double dt, World* world, Catalogue* level, const uint8_t* planeMask) override;
    double GetDrawScale() override;
    void OnImpact(double energy, double impactX, double impactY) override;
    void OnImpact2(double energy, double impactX, double impactY) override;
    bool RemovedWhenBroken() override { return false; }
    void BeginFade(Catalogue* level) override;
    bool IsCollidable() override { return state == kTowFree || state == kTowWrittenOff; }
    bool IsKinematic() override { return false; }

    void SetStartPose(double px, double py, double atAngle, float spin);
    void ReturnToStart(Catalogue* level);
    void StartDelivery(int32_t step);
    void WriteOff(double energy, double impactX, double impactY);
    void ImpactSound(double energy, int32_t rate);
    double FadeProgress() const;

    int32_t State() const { return state; }
    bool IsWhole() const { return state == kTowFree; }
    bool IsWrecked() const { return state >= kTowWrittenOff && state <= kTowGrowing; }
    bool IsDone() const { return state == kTowDelivering || state == kTowHome; }
    bool IsOnRod() const { return onRod != 0; }
    int32_t FinishStep() const { return deliveredAtStep; }

    // The names the self-tests use.
    double MarkerX() const { return startX; }
    double MarkerY() const { return startY; }
    bool HasMarker() const { return hasStartPose != 0; }
    void SetMarker(double px, double py, double atAngle, float spin) { SetStartPose(px, py, atAngle, spin); }
    double DrawScale() { return GetDrawScale(); }
    void Deliver(int32_t step) { StartDelivery(step); }
    void CoupledFlag(int32_t value) { onRod = value; }
};

// The sprite as a towed object, or null.
inline CTowObject* AsTowObject(CGraphicObject* sprite) {
    return sprite && (sprite->classBits & kClassTowObject) ? static_cast<CTowObject*>(sprite) : nullptr;
}
inline CTowObject* AsTowObject(CLinkedListObject* element) {
    return AsTowObject(static_cast<CGraphicObject*>(element));
}
