// A raced ghost drawn beside the run: two faint sprites (the ghost's ship and what it towed)
// placed at the recorded poses step by step. They live in the world's ghost pass, which is never
// stepped, never touched and never hashed.
#pragma once

#include <cstdint>

#include "world/Sprite.h"

class CGhostRecorder;
struct Ghost;
class Tileset;
class World;

inline constexpr uint32_t kGhostTint = 0x60FFFFFFu;

class CGhostSprite : public CDecorSprite {
public:
    CGhostSprite* partner = nullptr;  // on the ship's sprite: the tow's sprite; not owned
    int32_t rodShown = 0;
    int32_t hidden = 0;

    explicit CGhostSprite(int32_t artCell);

    void DrawSoftware(Surface* target, Surface* plane, int32_t viewX, int32_t viewY) override;
    void DrawQuads(const QuadTarget& target, int32_t viewX, int32_t viewY) override;
    // 0 while hidden, else 1: what drawing scales the sprite by.
    double GetDrawScale() override { return hidden ? 0.0 : 1.0; }
    double Opacity() { return GetDrawScale(); }

    // The previous pose becomes the current one, then the current is set.
    void MoveTo(double px, double py, double heading);

private:
    // The rod from this sprite's blended position to its partner's hook, moved by the view;
    // false when no rod is shown.
    bool RodEnds(int32_t viewX, int32_t viewY, double& x0, double& y0, double& x1, double& y1);
};

// Shows a ghost beside a starting run when it has poses and is of this level: makes the two
// sprites from the tileset's "ship" and towed objects, appends them to the ghost pass and hands
// them to the recorder. False when nothing is shown.
bool ShowGhostInWorld(World& world, const Tileset& tileset, const CTString& levelId, const CTString& towedName,
                      const Ghost& ghost, CGhostRecorder& recorder);
