// A player's ship: a rotatable sprite that, once a step, takes its input byte, turns, thrusts,
// reaches with the grapple for a drum, couples the drum on a rigid rod and lets it go again.
#pragma once

#include <cstdint>

#include "world/Sprite.h"
#include "world/TowObject.h"

class Level;

// Where a ship takes its input byte from when it does not use the byte the main loop writes.
class IInputSource {
public:
    virtual ~IInputSource() = default;
    virtual uint8_t NextInput() = 0;
};

// Input bits of a step.
inline constexpr int32_t kInputRight = 1;
inline constexpr int32_t kInputLeft = 2;
inline constexpr int32_t kInputThrust = 4;
inline constexpr int32_t kInputGrapple = 8;

// The low-detail switch: no exhaust particles while it is on.
extern int32_t LowDetail;

inline constexpr double kShipRotFriction = 0.007;
inline constexpr int32_t kShipInset = 1;

class CShipSprite : public CRotatableSprite {
public:
    int32_t active = 1;  // a ship the world steps with its rod
    int32_t inputBits = 0;
    int32_t reaching = 0;
    int32_t hasRod = 0;
    double thrustSoundTimer = 0.0;
    double reachSoundTimer = 0.0;
    CRotatableSprite* target = nullptr;  // the drum reached for or towed; not owned
    CLinkedSprite* rod = nullptr;        // owned
    double hookX = 0.0;
    double hookY = 0.0;
    double exhaustCarry = 0.0;
    int32_t sourceBits = 0;
    IInputSource* inputSource = nullptr;  // not owned
    bool seekNearest = false;
    int32_t grappleLatch = 0;  // 1 a press acted on, 2 a press that let the drum go
    int32_t tracedUpdates = 0;  // updates made while the particle trace is open

    explicit CShipSprite(int32_t artCell);
    ~CShipSprite() override;

    void Update(double dt, World* world, Catalogue* level, const uint8_t* planeMask) override;
    void DrawSoftware(Surface* target, Surface* plane, int32_t viewX, int32_t viewY) override;
    void DrawQuads(const QuadTarget& target, int32_t viewX, int32_t viewY) override;

    CTowObject* FindGrappleTarget(World* world);
    void DropRod();
    // The world's step solves the rod once the sprite pairs are done.
    void SolveRod(double dt) { ::SolveRod(rod, dt); }
    void Push(double atAngle, double strength, double dt);
    void PlayEngineSound(int32_t kind, double dt);

    // The object the rod holds, or null without a rod.
    CRotatableSprite* RodObject() const { return hasRod ? target : nullptr; }
    void SetTowedObject(CRotatableSprite* object) { target = object; }
    CRotatableSprite* TowedObject() const { return target; }
    void SetInputSource(IInputSource* source) { inputSource = source; }
    IInputSource* GetInputSource() const { return inputSource; }
    void SetSeekNearest(bool value) { seekNearest = value; }

    // The names the self-tests use.
    // Held until changed: without an input source these bits join every step's input.
    void SetInput(int32_t bits) { sourceBits = bits; }
    int32_t InputBits() const { return sourceBits; }
    int32_t HookState() const { return hasRod; }
    void LetGo() { DropRod(); }
    bool TakesAnyDrum() const { return seekNearest; }
    CTowObject* NearestFreeDrum(World* world) { return FindGrappleTarget(world); }
    void CoupledFlag(int32_t value) { hasRod = value; }

private:
    void ContactTarget();
    void Grapple(double dt, World* world, Catalogue* level, const uint8_t* planeMask);
    void ThrowExhaust(Catalogue* level, const uint8_t* planeMask, double rate, int32_t kickBase, bool reach,
                      double dt, World* world);
    void TracePlume(World* world);
};

// The sprite as a ship, or null.
inline CShipSprite* AsShip(CGraphicObject* sprite) {
    return sprite && (sprite->classBits & kClassShip) ? static_cast<CShipSprite*>(sprite) : nullptr;
}
inline CShipSprite* AsShip(CLinkedListObject* element) { return AsShip(static_cast<CGraphicObject*>(element)); }

// The nose direction of a byte angle: theta = (a + 192) x kByteToRad in single precision.
void NoseDirection(double atAngle, float& c, float& s);
