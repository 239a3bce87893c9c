#include "ui/UIFaces.h"

#include <algorithm>
#include <memory>
#include <string>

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

std::u16string FamilyOf(int32_t face) {
    return g_Families[face].empty() ? std::u16string(kFaces[face].family) : g_Families[face];
}

bool Bake(FontAtlas& atlas, int32_t face, int32_t pixelSize) {
    ++g_Bakes;
    if (pixelSize >= 0 && pixelSize <= kMostPixelSize) ++g_BakesBySize[face][pixelSize];
    const std::u16string family = FamilyOf(face);
    return BakeFontAtlas(atlas, nullptr, family.c_str(), pixelSize, kFaces[face].bold);
}

}  // namespace

bool InstallUIFaces() {
    if (g_Installed) return g_InstallOk;
    g_Installed = true;
    bool all = true;
    for (int32_t i = 0; i < kUIFaceCount; ++i) {
        const std::span<const uint8_t> bytes = plat::res::Find(u"FYQFONT", kFaces[i].resource);
        if (!bytes.empty()) {
            std::u16string family;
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
    for (int32_t i = 0; i < g_CacheCount; ++i) {
        FaceCacheEntry& entry = g_Cache[i];
        if (entry.face == face && entry.pixelSize == pixelSize) {
            entry.stamp = UIFrameCounter;
            return entry.atlas.get();
        }
    }
    int32_t place = g_CacheCount;
    bool victim = false;
    if (g_CacheCount >= kUIFaceCacheSize) {
        // Never an atlas used in this UI frame or the one before: a window being resized would
        // otherwise bake the same sizes over and over.
        int32_t oldest = -1;
        for (int32_t i = 0; i < g_CacheCount; ++i) {
            if (g_Cache[i].stamp + 1 < UIFrameCounter && (oldest < 0 || g_Cache[i].stamp < g_Cache[oldest].stamp))
                oldest = i;
        }
        if (oldest < 0) return nullptr;
        g_Cache[oldest].atlas.reset();  // releases its texture with the renderer
        place = oldest;
        victim = true;
    }
    auto atlas = std::make_unique<FontAtlas>();
    if (!Bake(*atlas, face, pixelSize)) {
        if (victim) {
            if (place != g_CacheCount - 1) g_Cache[place] = std::move(g_Cache[g_CacheCount - 1]);
            g_Cache[g_CacheCount - 1] = FaceCacheEntry{};
            --g_CacheCount;
        }
        return nullptr;
    }
    FaceCacheEntry& entry = g_Cache[place];
    entry.face = face;
    entry.pixelSize = pixelSize;
    entry.atlas = std::move(atlas);
    entry.stamp = UIFrameCounter;
    if (!victim) ++g_CacheCount;
    return entry.atlas.get();
}

const FontAtlas* WorldTextFont(int32_t slot) {
    if (slot < 0 || slot > 2) return &HudFont;
    FontAtlas& atlas = g_WorldText[slot];
    if (!atlas.HasGlyphs() && !g_WorldTried[slot]) {
        g_WorldTried[slot] = true;
        if (InstallUIFaces()) Bake(atlas, kWorldSlots[slot].face, kWorldSlots[slot].pixelSize);
    }
    if (atlas.HasGlyphs()) return &atlas;
    static const FontAtlas* const kFallback[3] = {&UiFont, &HudFont, &HudSmallFont};
    return kFallback[slot];
}

void ReleaseUIFaces() {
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
