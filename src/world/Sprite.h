// The sprite class tree: everything that moves or is drawn in a world is one of these, linked
// into one of the world's lists. Each class has a per-step Update, a software draw, a quad draw
// and a radius for culling; the rotatable ones add the contact materials, impacts and breaking.
#pragma once

#include <cstdint>

#include "content/Tileset.h"
#include "foundation/LinkedList.h"
#include "world/Contacts.h"
#include "world/QuadBatch.h"
#include "world/Surface.h"

class Catalogue;
struct Body;
class Shape;
class World;

// 0..1: how far drawing has gone from the previous step's pose to the current one (1.0 = current);
// the current run's (world/RunState.h).
double& g_FrameBlend();

// The byte angle (0..255, from +x towards +y) of a vector and its length; a zero vector gives 0, 0.
void HeadingOfVector(double dx, double dy, int32_t& angle, double& length);
// The knock volume in hundredths of a decibel: trunc((1 - clamp(speed / reference, 0, 1)) x -2000),
// full volume (0) when the reference is not positive.
int32_t ImpactGain(double speed, double reference);
inline int32_t ImpactVolume(double speed, double reference) { return ImpactGain(speed, reference); }
// (size - 1) / 2, the pivot a negative pivot coordinate stands for.
int32_t DefaultPivot(int32_t size);

// What a sprite is, one bit per class a step's passes look for, set by each class's constructor
// so a subclass carries its bases' bits: the same answers as dynamic_cast, without its cost.
enum SpriteClassBit : uint8_t {
    kClassRotatable = 1,
    kClassShip = 2,
    kClassTowObject = 4,
    kClassObject = 8,
    kClassBurstParticle = 16,
};

class CGraphicObject : public CLinkedListObject {
public:
    uint8_t classBits = 0;  // SpriteClassBit
    double x = 0.0;
    double y = 0.0;
    double previousX = 0.0;
    double previousY = 0.0;
    double vx = 0.0;
    double vy = 0.0;
    int32_t extentLeft = 0;
    int32_t extentRight = 0;
    int32_t extentUp = 0;
    int32_t extentDown = 0;
    double age = 0.0;
    int32_t damped = 0;
    int32_t lifetime = 0;
    float mass = 0.0f;

    ~CGraphicObject() override = default;

    virtual void Update(double dt, World* world, Catalogue* level, const uint8_t* planeMask) = 0;
    virtual void DrawSoftware(Surface* target, Surface* plane, int32_t viewX, int32_t viewY) = 0;
    virtual void DrawQuads(const QuadTarget& target, int32_t viewX, int32_t viewY) = 0;
    virtual double GetRadius() = 0;

    // Blended by the frame blend.
    double GetDrawX() const { return previousX + (x - previousX) * g_FrameBlend(); }
    double GetDrawY() const { return previousY + (y - previousY) * g_FrameBlend(); }
    void CartToVect(double dx, double dy, int32_t& angle, double& magnitude) const {
        HeadingOfVector(dx, dy, angle, magnitude);
    }
};

class CSprite : public CGraphicObject {
public:
    Rect artRect;
    int32_t pivotX = 31;
    int32_t pivotY = 31;
    uint32_t tint = 0xFFFFFFFFu;
    int32_t cell = 0;
    int32_t inset = 0;
    int32_t anchorX = 0;
    int32_t anchorY = 0;
    const Shape* cachedShape = nullptr;  // held by the shape cache
    Shape* ownedShape = nullptr;         // a piece's own, freed with the sprite

    explicit CSprite(int32_t artCell);
    ~CSprite() override;
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    void Update(double dt, World* world, Catalogue* level, const uint8_t* planeMask) override;
    void DrawSoftware(Surface* target, Surface* plane, int32_t viewX, int32_t viewY) override;
    void DrawQuads(const QuadTarget& target, int32_t viewX, int32_t viewY) override;
    double GetRadius() override;
    virtual double GetDrawScale() { return 1.0; }

    // A negative pivot coordinate means the middle of that side.
    void SetArt(const Rect& rect, int32_t pivotXIn, int32_t pivotYIn);
    // Hands the sprite a shape of its own (taken over) in place of the cached one.
    void SetOwnedShape(Shape* shape);

protected:
    // Where the unturned art's top-left lands: the blended position less the centroid and pivot.
    void ArtTopLeft(int32_t viewX, int32_t viewY, int32_t& left, int32_t& top) const;
};

// How far from the level's corner a body or a scripted part may go: far beyond any level (the
// largest is 524,288 px a side), and near enough that every sum and product a step makes of a
// position, and its whole pixels, are numbers the world can hold.
inline constexpr double kWorldReach = 1e7;

class CRotatableSprite : public CSprite {
public:
    double angle = 0.0;
    double previousAngle = 0.0;
    float angularVelocity = 0.0f;  // byte-angle steps per ms
    double rotFriction = 0.0005;
    ContactMaterial surface{0.55, 0.35, 0.4};
    ContactMaterial against{0.55, 0.35, 0.4};
    int32_t pairs = 0;
    int32_t fragile = 0;
    double breakSpeed = 0.15;
    double breakBounce = 2.4;
    double rod = 50.0;
    int32_t shatters = 0;
    double toughness = 0.3;
    int32_t minFragment = 14;
    ParticleSet burst;
    double burstAmount = 1.0;
    int32_t soundKind = kImpactHard;
    double breakCooldown = 0.0;
    double pendingBreakEnergy = 0.0;
    double pendingBreakX = 0.0;
    double pendingBreakY = 0.0;
    int32_t motionKind = 0;
    double period = 4000.0;
    double amplitude = 32.0;
    uint8_t inWall = 0;
    // Where the pair pass's sweep last sorted it (-1: never): the next sweep starts from that order.
    // Only how fast the sort goes hangs on it.
    int32_t sweepRank = -1;
    // Where its centre last sampled the level field: spares samples while it is far from rock.
    FieldClearance fieldClearance;

    explicit CRotatableSprite(int32_t artCell);

    void Update(double dt, World* world, Catalogue* level, const uint8_t* planeMask) override;
    // A body flung out of all reach, or whose motion is no longer a number, stops where its step
    // began (a pack's masses, bounces and pushes can be any number); true when it had to.
    bool StopWhenOutOfReach();
    void DrawSoftware(Surface* target, Surface* plane, int32_t viewX, int32_t viewY) override;
    void DrawQuads(const QuadTarget& target, int32_t viewX, int32_t viewY) override;
    virtual const ContactMaterial& GetParamBlock() { return surface; }
    virtual void OnImpact(double energy, double impactX, double impactY);
    virtual void OnImpact2(double energy, double impactX, double impactY);
    virtual bool RemovedWhenBroken() { return true; }
    virtual void BeginFade(Catalogue* /*level*/) {}
    virtual bool GetDefFlag() { return pairs != 0; }
    virtual bool IsCollidable() { return true; }
    virtual const ContactMaterial& GetParamBlock2() { return against; }
    virtual bool IsKinematic() { return false; }

    void ApplyObjectDef(const TileObject& def);
    void InheritFrom(const CRotatableSprite& parent, double share);

    // This body as the contact solvers see it, its mass spread as if at the given radius.
    Body AsSolverBody(double radius) const;
    // The solver's velocities back, the spin held to the largest byte rate.
    void TakeSolverVelocities(const Body& body);

    // Own, else cached, else built through the shape cache and remembered; may be null.
    const Shape* GetShape();
    void GetAnchorPoint(double atX, double atY, double atAngle, double& outX, double& outY);
    void GetOwnAnchorPoint(double atAngle, double& outX, double& outY) { GetAnchorPoint(x, y, atAngle, outX, outY); }
    void PlaceByAnchor(double px, double py, double atAngle);
    // Puts the sprite at a pose with no step behind it to blend from: every frame draws it there
    // until it moves.
    void SetPose(double px, double py, double atAngle);
    void GetCentroidOffset(double atAngle, double& outX, double& outY);
    double GetDrawAngle() const;
    // The margin the software blit of the turned picture scans with (0: the art's own extent).
    double SoftwareMargin();
    bool CanBreakNow() const;
    // Whether the art is one a break may cut: no side shorter than minFragment, and no more
    // pixels than a step's breaks may cut.
    bool ArtCanShatter() const;
    bool IsInWall() const { return inWall != 0; }

    // The names the self-tests use.
    void AnchorPointAt(double atAngle, double& outX, double& outY) { GetOwnAnchorPoint(atAngle, outX, outY); }
    bool JoinsPairwisePass() { return GetDefFlag(); }
    double GetOpacity() { return GetDrawScale(); }
    bool CanBreak() const { return CanBreakNow(); }
    bool IsSetIntoWall() const { return IsInWall(); }

protected:
    // Step 1 of both impact kinds: records the strongest breaking impact; true when recorded
    // or when the impact was strong enough to count as breaking.
    bool RecordBreakingImpact(double energy, double impactX, double impactY);
};

// The sprite as a rotatable one, or null.
inline CRotatableSprite* AsRotatable(CGraphicObject* sprite) {
    return sprite && (sprite->classBits & kClassRotatable) ? static_cast<CRotatableSprite*>(sprite) : nullptr;
}
inline CRotatableSprite* AsRotatable(CLinkedListObject* element) {
    return AsRotatable(static_cast<CGraphicObject*>(element));
}

// A loose level object or a piece of one.
class CObjectSprite : public CRotatableSprite {
public:
    Rect fragmentRect;  // the piece's cell in the fragment band; empty for a whole object
    int32_t birthStep = -1;

    explicit CObjectSprite(int32_t artCell);
    ~CObjectSprite() override;
};

inline CObjectSprite* AsObjectSprite(CLinkedListObject* element) {
    auto* sprite = static_cast<CGraphicObject*>(element);
    return sprite && (sprite->classBits & kClassObject) ? static_cast<CObjectSprite*>(sprite) : nullptr;
}

// Scenery: drawn in a pass of its own and never simulated.
class CDecorSprite : public CRotatableSprite {
public:
    explicit CDecorSprite(int32_t artCell);

    void Update(double, World*, Catalogue*, const uint8_t*) override {}
    bool GetDefFlag() override { return false; }
};
