// The front end's six text faces, carried in the program's resources and installed once as
// private fonts, and the bounded cache of their atlases by (face, pixel size): the UI scales
// with the window and so asks for many sizes. Also the three atlases of text drawn in the world.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "render/FontAtlas.h"

inline constexpr int32_t kUIFaceCount = 6;
inline constexpr int32_t kUIFaceCacheSize = 96;

// Advanced once per drawn or measured screen (each UIKit built); the cache stamps entries with it.
extern uint32_t UIFrameCounter;

// Installs the six faces the first time; afterwards the remembered result (true when all six
// were there). A face that failed is not retried.
bool InstallUIFaces();

// The atlas of a face 0..5 at a pixel size, baked on first use; null for any other face, when
// baking fails, or when all 96 entries were used in this UI frame or the one before.
FontAtlas* UIFaceAtSize(int32_t face, int32_t pixelSize);

// A face at a pixel size.
using UIFaceSize = std::pair<int32_t, int32_t>;

// While one lives, a face not baked yet is noted instead of baked, and UIFaceAtSize gives null
// for it: a screen drawn once into nothing names every face its real draw will ask for.
class UIFaceNeeds {
public:
    UIFaceNeeds();
    ~UIFaceNeeds();
    UIFaceNeeds(const UIFaceNeeds&) = delete;
    UIFaceNeeds& operator=(const UIFaceNeeds&) = delete;
    // The faces asked for that were not baked, each once, in the order first asked.
    const std::vector<UIFaceSize>& Missing() const { return missing_; }
    void Note(const UIFaceSize& size);

private:
    std::vector<UIFaceSize> missing_;
    UIFaceNeeds* outer_ = nullptr;
};

// Bakes the faces not in the cache side by side on worker threads and keeps them as
// UIFaceAtSize would have, one after another; returns how many were baked.
int32_t BakeUIFaces(std::span<const UIFaceSize> faces);
// Work for the thread that bakes while the faces bake on workers: the next BakeUIFaces with faces
// to bake runs it once, after starting them. Null takes back work no bake has run.
void SetWorkWhileFacesBake(std::function<void()> work);

// The atlas of world-text slot 0..2, baked on first use, else the slot's fallback (never null).
const FontAtlas* WorldTextFont(int32_t slot);

// The tear-down: every cached and world-text atlas released and the faces removed.
void ReleaseUIFaces();

// For the tests and benchmarks.
int32_t UIFaceCacheCount();
uint64_t UIFaceBakes();
// The most times any one (face, size) was baked since start-up.
int32_t UIFaceMostBakesOfOneSize();
