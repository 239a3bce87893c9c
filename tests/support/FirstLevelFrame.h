// The first built-in level (from the levels folder beside the build) made ready to draw: its art
// on the plane, its field, a run's world for one seat with its movers, and the HUD face baked.
// Draws its tile layer into either target, and a line of HUD text.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/RunRoster.h"
#include "content/Catalogue.h"
#include "platform/Text.h"
#include "render/FontAtlas.h"
#include "world/AtlasPlane.h"
#include "world/CollisionField.h"
#include "world/LevelArt.h"
#include "world/Shape.h"
#include "world/ShipSprite.h"
#include "world/TowObject.h"
#include "world/TrigTables.h"
#include "world/World.h"
#include "world/WorldSound.h"

namespace test_support {

inline constexpr char16_t kHudLine[] = u"TIME 0.0   DRUMS 0/1";
inline constexpr uint32_t kHudColour = 0x3DB3F2;  // 0x00BBGGRR: the accent amber, 0xF2B33D
inline constexpr int32_t kHudX = 16;
inline constexpr int32_t kHudY = 12;

// The first level of the levels folder beside the build, its art on the plane and its field built;
// the catalogue stays empty (and the test fails) when anything cannot be had.
inline void LoadFirstBuiltInLevel(std::unique_ptr<Catalogue>& out) {
    out.reset();
    auto catalogue = std::make_unique<Catalogue>(
        std::vector<CTString>{CTString(plat::Utf8ToUtf16(std::string(FYQ_BUILD_DIR) + "/levels"))});
    const auto* first = static_cast<const CLevelObject*>(catalogue->levels.GetHead());
    ASSERT_NE(first, nullptr) << "no built-in level in " << FYQ_BUILD_DIR << "/levels";
    ASSERT_TRUE(catalogue->LoadLevel(first));
    CTString artName;
    ASSERT_TRUE(LoadLevelArt(&catalogue->CurrentTileset(), &catalogue->PackAt(catalogue->current).context, artName));
    ASSERT_TRUE(BuildLevelCollisionField(catalogue.get(), g_AtlasPlane().edges.data()));
    out = std::move(catalogue);
}

class FirstLevelFrame {
public:
    std::unique_ptr<Catalogue> catalogue;
    World world;
    RunRoster roster;
    FontAtlas hud;
    IWorldSoundOutput* savedOutput = nullptr;

    // Fails the test (and leaves ready false) when anything cannot be had.
    void SetUp() {
        BuildTrigTables();
        ClearShapeCache();
        savedOutput = SetWorldSoundOutput(nullptr);
        LoadFirstBuiltInLevel(catalogue);
        ASSERT_TRUE(catalogue);
        ASSERT_EQ(BuildRunWorld(&world, catalogue.get(), 1, roster), 1);
        SpawnLevelMovers(&world, catalogue.get());
        const std::u16string file = plat::Utf8ToUtf16(std::string(FYQ_BUILD_DIR) + "/fyq-hud.ttf");
        const char16_t* faces[] = {u"Courier New"};
        ASSERT_EQ(hud.BakeFirstAvailable(file.c_str(), faces, 1, 22, true), 0);
        g_FrameBlend() = 1.0;
        ready = true;
    }

    void TearDown() {
        world.Clear();
        roster.Clear();
        g_LevelField().Release();
        ClearShapeCache();
        g_AtlasPlane().Release();
        SetWorldSoundOutput(savedOutput);
    }

    CShipSprite* Ship() { return roster.Seat(0).ship; }
    CTowObject* Drum() {
        for (CLinkedListObject* e = world.MainList().GetHead(); e; e = e->next)
            if (auto* drum = dynamic_cast<CTowObject*>(e)) return drum;
        return nullptr;
    }

    // The view of the given size centred on the ship, kept inside the level.
    void ViewOffset(int32_t width, int32_t height, int32_t& viewX, int32_t& viewY) {
        viewX = width / 2 - static_cast<int32_t>(Ship()->x);
        viewY = height / 2 - static_cast<int32_t>(Ship()->y);
        viewX = std::min(0, std::max(viewX, width - catalogue->widthPx));
        viewY = std::min(0, std::max(viewY, height - catalogue->heightPx));
    }

    template <typename DrawCell>
    void ForEachTile(DrawCell draw) {
        for (int32_t row = 0; row < catalogue->heightCells; ++row)
            for (int32_t col = 0; col < catalogue->widthCells; ++col)
                draw(col * kTileCell, row * kTileCell,
                     GetTileCellRect(catalogue->grid[size_t(row) * catalogue->widthCells + size_t(col)]));
    }

    void DrawTiles(Surface& surface, int32_t viewX, int32_t viewY) {
        Surface plane = g_AtlasPlane().DescribeSurface();
        ForEachTile([&](int32_t x, int32_t y, const Rect& cell) {
            BlendBlit(surface, x + viewX, y + viewY, plane, cell, 255, 0xFFFFFF);
        });
    }

    void DrawTiles(const QuadTarget& target, int32_t viewX, int32_t viewY) {
        ForEachTile([&](int32_t x, int32_t y, const Rect& cell) {
            target.batch->AddQuad(target.atlas, BlendMode::Alpha, ShaderKind::Colour,
                                  MakeSpriteQuad(x + viewX, y + viewY, cell, 0.0, 0xFFFFFFFFu, -1, -1, 1.0));
        });
    }

    bool ready = false;
};

}  // namespace test_support
