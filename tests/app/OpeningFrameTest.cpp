// The first built-in level's opening frame drawn into a software surface the way a flown run
// draws it: the tile layer, then the world's passes, then a line of HUD text. The pixels that
// must be there are checked, and the frame is written beside the build as a picture to look at.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/RunRoster.h"
#include "app/WorldBanners.h"
#include "content/Catalogue.h"
#include "platform/PngWriter.h"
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

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr uint32_t kHudColour = 0x3DB3F2;  // 0x00BBGGRR: the accent amber

struct Frame {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kWidth) * kHeight, 0xFF000000u);
    Surface surface;
    Frame() { surface.Init(pixels.data(), kWidth, kHeight, 0); }
    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * kWidth + size_t(x)] & 0xFFFFFFu; }
    // Pixels inside the rectangle that differ from another frame.
    int32_t Differences(const Frame& other, const Rect& r) const {
        int32_t n = 0;
        for (int32_t y = std::max(0, r.top); y < std::min(kHeight, r.bottom); ++y)
            for (int32_t x = std::max(0, r.left); x < std::min(kWidth, r.right); ++x) n += At(x, y) != other.At(x, y);
        return n;
    }
};

class OpeningFrame : public ::testing::Test {
protected:
    void SetUp() override {
        BuildTrigTables();
        ClearShapeCache();
        savedOutput_ = SetWorldSoundOutput(nullptr);
        catalogue_ = std::make_unique<Catalogue>(
            std::vector<CTString>{CTString(plat::Utf8ToUtf16(std::string(FYQ_BUILD_DIR) + "/levels"))});
        const auto* first = static_cast<const CLevelObject*>(catalogue_->levels.GetHead());
        ASSERT_NE(first, nullptr) << "no built-in level in " << FYQ_BUILD_DIR << "/levels";
        ASSERT_TRUE(catalogue_->LoadLevel(first));
        CTString artName;
        ASSERT_TRUE(LoadLevelArt(&catalogue_->CurrentTileset(), &catalogue_->PackAt(catalogue_->current).context, artName));
        ASSERT_TRUE(BuildLevelCollisionField(&catalogue_->level, g_AtlasPlane.edges.data()));
        ASSERT_EQ(BuildRunWorld(&world_, catalogue_.get(), 1, roster_), 1);
        SpawnLevelMovers(&world_, catalogue_.get());
        const std::u16string hud = plat::Utf8ToUtf16(std::string(FYQ_BUILD_DIR) + "/fyq-hud.ttf");
        const char16_t* faces[] = {u"Courier New"};
        ASSERT_EQ(font_.BakeFirstAvailable(hud.c_str(), faces, 1, 22, true), 0);
        g_FrameBlend = 1.0;
    }
    void TearDown() override {
        world_.Clear();
        roster_.Clear();
        g_LevelField.Release();
        ClearShapeCache();
        g_AtlasPlane.Release();
        SetWorldSoundOutput(savedOutput_);
    }

    // The view centred on the ship, kept inside the level.
    void ViewOffset(int32_t& viewX, int32_t& viewY) {
        CShipSprite* ship = roster_.Seat(0).ship;
        viewX = kWidth / 2 - static_cast<int32_t>(ship->x);
        viewY = kHeight / 2 - static_cast<int32_t>(ship->y);
        viewX = std::min(0, std::max(viewX, kWidth - catalogue_->widthPx));
        viewY = std::min(0, std::max(viewY, kHeight - catalogue_->heightPx));
    }

    void DrawTiles(Frame& frame, int32_t viewX, int32_t viewY) {
        Surface plane = g_AtlasPlane.DescribeSurface();
        for (int32_t row = 0; row < catalogue_->heightCells; ++row) {
            for (int32_t col = 0; col < catalogue_->widthCells; ++col) {
                const int32_t tile = catalogue_->grid[size_t(row) * catalogue_->widthCells + size_t(col)];
                BlendBlit(frame.surface, col * kTileCell + viewX, row * kTileCell + viewY, plane, GetTileCellRect(tile),
                          255, 0xFFFFFF);
            }
        }
    }

    std::unique_ptr<Catalogue> catalogue_;
    World world_;
    RunRoster roster_;
    FontAtlas font_;
    IWorldSoundOutput* savedOutput_ = nullptr;
};

TEST_F(OpeningFrame, ShowsTilesShipDrumAndHudText) {
    int32_t viewX = 0, viewY = 0;
    ViewOffset(viewX, viewY);
    const Rect view{0, 0, kWidth, kHeight};
    Surface plane = g_AtlasPlane.DescribeSurface();

    Frame tiles, full;
    DrawTiles(tiles, viewX, viewY);
    DrawTiles(full, viewX, viewY);
    world_.DrawSoftware(&full.surface, &plane, viewX, viewY, view);
    font_.DrawStyled(&full.surface, 16, 12, u"TIME 0.0   DRUMS 0/1", kHudColour, kAlignLeft, kStyleShadow, 0, 255);

    std::string message;
    const std::string picture = std::string(FYQ_BUILD_DIR) + "/opening-frame-software.png";
    EXPECT_TRUE(plat::WritePngFile(plat::Utf8ToUtf16(picture), full.pixels.data(), kWidth, kHeight, kWidth, message))
        << picture << " " << message;

    // Tile edges: along the ship's row, solid rock and open cave both appear, and the rock is drawn.
    int32_t solid = 0, open = 0, solidDrawn = 0;
    for (int32_t y = 0; y < kHeight; y += 7) {
        for (int32_t x = 0; x < kWidth; x += 7) {
            const bool isSolid = IsLevelPixelSolid(g_AtlasPlane, catalogue_->grid, catalogue_->widthCells,
                                                   catalogue_->heightCells, x - viewX, y - viewY);
            solid += isSolid;
            open += !isSolid;
            solidDrawn += isSolid && tiles.At(x, y) != 0;
        }
    }
    EXPECT_GT(solid, 100);
    EXPECT_GT(open, 100);
    EXPECT_GT(solidDrawn, solid * 9 / 10);

    // The ship and its drum cover pixels where they stand.
    CShipSprite* ship = roster_.Seat(0).ship;
    CTowObject* drum = nullptr;
    for (CLinkedListObject* e = world_.MainList().GetHead(); e && !drum; e = e->next) drum = dynamic_cast<CTowObject*>(e);
    ASSERT_NE(drum, nullptr);
    const auto around = [&](CGraphicObject* s, int32_t r) {
        const int32_t cx = static_cast<int32_t>(s->x) + viewX, cy = static_cast<int32_t>(s->y) + viewY;
        return Rect{cx - r, cy - r, cx + r, cy + r};
    };
    EXPECT_GT(full.Differences(tiles, around(ship, 20)), 150) << "ship";
    EXPECT_GT(full.Differences(tiles, around(drum, 20)), 150) << "drum";
    // HUD text: its box holds text-coloured pixels.
    const int32_t textWidth = font_.MeasureText(u"TIME 0.0   DRUMS 0/1");
    const Rect textBox{16, 12, 16 + textWidth, 12 + font_.lineHeight};
    EXPECT_GT(full.Differences(tiles, textBox), 200) << "HUD text";
    int32_t amber = 0;
    for (int32_t y = textBox.top; y < textBox.bottom; ++y)
        for (int32_t x = textBox.left; x < textBox.right; ++x) amber += full.At(x, y) == 0xF2B33Du;
    EXPECT_GT(amber, 50);
}

}  // namespace
