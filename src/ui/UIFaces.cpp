/*
 * Bakes text faces into atlases on demand and keeps them for reuse, keyed by face and pixel size.
 * UIFaceAtSize is the ordinary path: it installs the fonts, looks in the cache, then notes the
 * face for a living UIFaceNeeds or bakes it into a free place. BakeUIFaces fills the same cache
 * ahead of time, with only the baking itself on worker threads. UIFrameCounter is the clock for
 * eviction. World text has three atlases of its own outside the cache; ReleaseUIFaces empties both
 * and lets a later call install again.
 */
#include "ui/UIFaces.h"

#include <algorithm>
#include <future>
#include <memory>
#include <string>
#include <utility>

#include "platform/Font.h"
#include "platform/Resources.h"

uint32_t UIFrameCounter = 0;

namespace {

struct UIFace {
    const char16_t* resource;
    const char16_t* family;  // used when the resource cannot name its own
    bool bold;
};

constexpr UIFace kFaces[kUIFaceCount] = {
    {u"FYQFONT_CONDENSED_SEMI", u"Barlow Condensed SemiBold", false},
    {u"FYQFONT_CONDENSED_BOLD", u"Barlow Condensed", true},
    {u"FYQFONT_BODY", u"Barlow", false},
    {u"FYQFONT_BODY_MEDIUM", u"Barlow Medium", false},
    {u"FYQFONT_MONO", u"IBM Plex Mono", false},
    {u"FYQFONT_MONO_MEDIUM", u"IBM Plex Mono Medium", false},
};

struct FaceCacheEntry {
    int32_t face = 0;
    int32_t pixelSize = 0;
    std::unique_ptr<FontAtlas> atlas;
    uint32_t stamp = 0;
};

struct WorldTextSlot {
    int32_t face;
    int32_t pixelSize;
};
// Each pair is an index into kFaces and a fixed pixel size: slot 0 is Barlow Condensed in bold at
// 40 pixels.
constexpr WorldTextSlot kWorldSlots[3] = {{1, 40}, {5, 22}, {0, 19}};

bool g_Installed = false;
bool g_InstallOk = false;
int32_t g_Handles[kUIFaceCount] = {};
std::u16string g_Families[kUIFaceCount];
FaceCacheEntry g_Cache[kUIFaceCacheSize];
int32_t g_CacheCount = 0;
uint64_t g_Bakes = 0;
constexpr int32_t kMostPixelSize = 256;
uint16_t g_BakesBySize[kUIFaceCount][kMostPixelSize + 1] = {};
FontAtlas g_WorldText[3];
bool g_WorldTried[3] = {};
std::function<void()> g_WhileBaking;

std::u16string FamilyOf(int32_t face) {
    return g_Families[face].empty() ? std::u16string(kFaces[face].family) : g_Families[face];
}

UIFaceNeeds* g_Needs = nullptr;

void CountBake(int32_t face, int32_t pixelSize) {
    ++g_Bakes;
    if (pixelSize >= 0 && pixelSize <= kMostPixelSize) ++g_BakesBySize[face][pixelSize];
}

// Touches nothing shared but the font registry (which locks): bakes may run side by side.
bool BakeAlone(FontAtlas& atlas, int32_t face, int32_t pixelSize, const std::u16string& family) {
    return BakeFontAtlas(atlas, nullptr, family.c_str(), pixelSize, kFaces[face].bold);
}

bool Bake(FontAtlas& atlas, int32_t face, int32_t pixelSize) {
    CountBake(face, pixelSize);
    return BakeAlone(atlas, face, pixelSize, FamilyOf(face));
}

FaceCacheEntry* FindCached(int32_t face, int32_t pixelSize) {
    for (int32_t i = 0; i < g_CacheCount; ++i) {
        if (g_Cache[i].face == face && g_Cache[i].pixelSize == pixelSize) return &g_Cache[i];
    }
    return nullptr;
}

// The place for a new entry: a free one, else the oldest not used in this UI frame or the one
// before (a window being resized would otherwise bake the same sizes over and over); -1 when
// there is none.
int32_t FreePlace() {
    if (g_CacheCount < kUIFaceCacheSize) return g_CacheCount;
    int32_t oldest = -1;
    for (int32_t i = 0; i < g_CacheCount; ++i) {
        // With the counter at 10, entries stamped 9 or 10 stay and one stamped 8 may go, so an
        // atlas handed out for the current screen is not evicted while that screen is drawn.
        if (g_Cache[i].stamp + 1 < UIFrameCounter && (oldest < 0 || g_Cache[i].stamp < g_Cache[oldest].stamp))
            oldest = i;
    }
    return oldest;
}

// Takes ownership of the atlas. The place must come from FreePlace with no change to the cache in
// between: a place equal to the count appends, a lower one replaces, which keeps entries 0 to
// g_CacheCount - 1 filled without gaps.
FontAtlas* Keep(int32_t place, int32_t face, int32_t pixelSize, std::unique_ptr<FontAtlas> atlas) {
    FaceCacheEntry& entry = g_Cache[place];
    entry.atlas.reset();  // releases an evicted atlas's texture with the renderer
    entry.face = face;
    entry.pixelSize = pixelSize;
    entry.atlas = std::move(atlas);
    entry.stamp = UIFrameCounter;
    if (place == g_CacheCount) ++g_CacheCount;
    return entry.atlas.get();
}

}  // namespace

bool InstallUIFaces() {
    if (g_Installed) return g_InstallOk;
    // Set before the work, so that a failed install is remembered too and not tried again at each
    // call.
    g_Installed = true;
    bool all = true;
    for (int32_t i = 0; i < kUIFaceCount; ++i) {
        const std::span<const uint8_t> bytes = plat::res::Find(u"FYQFONT", kFaces[i].resource);
        if (!bytes.empty()) {
            std::u16string family;
            // A name that cannot be read leaves the entry empty, and FamilyOf then gives the name
            // from kFaces.
            if (plat::font::ReadFontFamilyName(bytes, family)) g_Families[i] = family;
            g_Handles[i] = plat::font::AddPrivateFontMemory(bytes);
        }
        if (!g_Handles[i]) all = false;
    }
    g_InstallOk = all;
    return g_InstallOk;
}

FontAtlas* UIFaceAtSize(int32_t face, int32_t pixelSize) {
    if (face < 0 || face >= kUIFaceCount) return nullptr;
    InstallUIFaces();
    if (FaceCacheEntry* entry = FindCached(face, pixelSize)) {
        entry->stamp = UIFrameCounter;
        return entry->atlas.get();
    }
    if (g_Needs) {
        g_Needs->Note(UIFaceSize{face, pixelSize});
        return nullptr;
    }
    const int32_t place = FreePlace();
    if (place < 0) return nullptr;
    auto atlas = std::make_unique<FontAtlas>();
    if (!Bake(*atlas, face, pixelSize)) return nullptr;
    return Keep(place, face, pixelSize, std::move(atlas));
}

// Lifetimes nest like a stack: the newest collects, and its destructor hands collecting back to
// the one before, so they must end in reverse order of their making.
UIFaceNeeds::UIFaceNeeds() : outer_(g_Needs) { g_Needs = this; }

UIFaceNeeds::~UIFaceNeeds() { g_Needs = outer_; }

void UIFaceNeeds::Note(const UIFaceSize& size) {
    if (std::find(missing_.begin(), missing_.end(), size) == missing_.end()) missing_.push_back(size);
}

int32_t BakeUIFaces(std::span<const UIFaceSize> faces) {
    InstallUIFaces();
    // Members are destroyed last to first: the future from std::async waits for its bake before
    // the atlas that bake writes to is freed, even when an exception leaves the function early.
    struct Work {
        UIFaceSize size;
        std::unique_ptr<FontAtlas> atlas;
        std::future<bool> baked;
    };
    std::vector<Work> work;
    for (const UIFaceSize& size : faces) {
        const auto [face, pixelSize] = size;
        if (face < 0 || face >= kUIFaceCount || FindCached(face, pixelSize)) continue;
        if (std::any_of(work.begin(), work.end(), [&](const Work& w) { return w.size == size; })) continue;
        work.push_back(Work{size, std::make_unique<FontAtlas>(), {}});
    }
    for (Work& w : work) {
        // Counted on this thread, and the family name is passed as a copy, so the workers touch
        // neither the counters nor g_Families.
        CountBake(w.size.first, w.size.second);
        w.baked = std::async(std::launch::async, BakeAlone, std::ref(*w.atlas), w.size.first, w.size.second,
                             FamilyOf(w.size.first));
    }
    if (!work.empty() && g_WhileBaking) {
        // Taken first: the work may bake faces itself.
        const std::function<void()> whileBaking = std::exchange(g_WhileBaking, nullptr);
        whileBaking();
    }
    int32_t kept = 0;
    for (Work& w : work) {
        // Waits for this bake, so atlases enter the cache in the order asked for, whichever
        // finishes first. A failed bake, or one with no place left, is left out of the result.
        if (!w.baked.get()) continue;
        const int32_t place = FreePlace();
        if (place < 0) continue;
        Keep(place, w.size.first, w.size.second, std::move(w.atlas));
        ++kept;
    }
    return kept;
}

void SetWorkWhileFacesBake(std::function<void()> work) { g_WhileBaking = std::move(work); }

const FontAtlas* WorldTextFont(int32_t slot) {
    if (slot < 0 || slot > 2) return &HudFont;
    FontAtlas& atlas = g_WorldText[slot];
    // One attempt per slot until ReleaseUIFaces: after a failure, later calls go straight to the
    // fallback. All six faces must have installed, not just the slot's own, for a bake to be
    // tried.
    if (!atlas.HasGlyphs() && !g_WorldTried[slot]) {
        g_WorldTried[slot] = true;
        if (InstallUIFaces()) Bake(atlas, kWorldSlots[slot].face, kWorldSlots[slot].pixelSize);
    }
    if (atlas.HasGlyphs()) return &atlas;
    static const FontAtlas* const kFallback[3] = {&UiFont, &HudFont, &HudSmallFont};
    return kFallback[slot];
}

void ReleaseUIFaces() {
    // Pointers got from UIFaceAtSize are invalid from here on.
    for (int32_t i = 0; i < g_CacheCount; ++i) g_Cache[i] = FaceCacheEntry{};
    g_CacheCount = 0;
    for (int32_t i = 0; i < 3; ++i) {
        g_WorldText[i].Release();
        g_WorldTried[i] = false;
    }
    for (int32_t i = 0; i < kUIFaceCount; ++i) {
        if (g_Handles[i]) plat::font::RemovePrivateFont(g_Handles[i]);
        g_Handles[i] = 0;
        g_Families[i].clear();
    }
    g_Installed = false;
    g_InstallOk = false;
}

int32_t UIFaceCacheCount() { return g_CacheCount; }
uint64_t UIFaceBakes() { return g_Bakes; }

int32_t UIFaceMostBakesOfOneSize() {
    int32_t most = 0;
    for (const auto& face : g_BakesBySize)
        for (uint16_t n : face) most = std::max<int32_t>(most, n);
    return most;
}
