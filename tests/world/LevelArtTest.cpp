// A pack's pictures on their way to the atlas plane: a picture the pack holds that cannot be
// used refuses the level's art, and the player is told which picture and what is wrong with it.
#include "world/LevelArt.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "content/OpenPacks.h"
#include "content/Tileset.h"
#include "platform/ImageBytes.h"
#include "platform/Text.h"
#include "world/AtlasPlane.h"
#include "world/Shape.h"

#include "support/DamagedArchive.h"
#include "support/FileBytes.h"
#include "support/TestText.h"
namespace {

// Where the tests' pack archive is written: each test writes its own.
std::string PackPath() {
    static const std::string path = (std::filesystem::temp_directory_path() /
                                     ("fyq-level-art-" + std::to_string(::getpid()) + ".fyqpack")).string();
    return path;
}

// One 64 x 64 picture, tiles.png, at the plane's corner.
Tileset OnePictureTileset() {
    Tileset tileset;
    TilesetImage image;
    image.name = u"tiles";
    image.file = u"tiles.png";
    image.w = 64;
    image.h = 64;
    tileset.images.push_back(image);
    return tileset;
}

// The files as a pack archive on disk, opened as the game opens one; when damaged names an
// entry, its checksum is changed first.
PackContext PackOf(const std::vector<std::pair<std::u16string, std::vector<uint8_t>>>& files,
                   const std::string& damaged = "") {
    std::vector<PackEntry> entries;
    for (const auto& [name, bytes] : files) EXPECT_TRUE(AddPackEntry(entries, name.c_str(), bytes.data(), bytes.size()));
    uint32_t method = 0;
    EXPECT_TRUE(fyqtest::WriteBytes(PackPath(), fyqtest::DamagedArchive(entries, damaged, fyqtest::Damage::kChecksum, method)));
    PackContext pack;
    CTString message;
    EXPECT_TRUE(OpenPackPath(pack, CTString(std::u16string_view(plat::Utf8ToUtf16(PackPath()))).c_str(), message))
        << Narrow(message);
    return pack;
}

// A mid-grey PNG of w x h pixels.
std::vector<uint8_t> GreyPng(int32_t w, int32_t h) {
    return testimg::PngRgba(w, h, std::vector<uint32_t>(size_t(w) * size_t(h), 0xFF808080u));
}

// The 41 bytes of a header and a text chunk that declares half a gigabyte and brings none.
std::vector<uint8_t> TextChunkBomb() {
    std::vector<uint8_t> bytes = GreyPng(64, 64);
    bytes.resize(33);
    for (char b : {'\x23', '\0', '\0', '\x0D', 't', 'E', 'X', 't'}) bytes.push_back(static_cast<uint8_t>(b));
    return bytes;
}

std::vector<uint8_t> BitmapHeaderOnly() {
    std::vector<uint8_t> bytes(60, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    return bytes;
}

class LevelArtTest : public ::testing::Test {
protected:
    void TearDown() override {
        g_AtlasPlane().Release();
        std::filesystem::remove(PackPath());
    }
};

TEST_F(LevelArtTest, APictureThatCannotBeUsedIsNamedWithItsReason) {
    const std::string refused = "The pictures of " + PackPath() + " could not be used: ";
    const struct {
        const char* what;
        std::vector<std::pair<std::u16string, std::vector<uint8_t>>> files;
        std::string why;
    } cases[] = {
        {"wrong size", {{u"tiles.png", GreyPng(64, 32)}},
         refused + "tiles.png: the picture is 64 x 32 pixels, not the expected 64 x 64"},
        {"chunk longer than the file", {{u"tiles.png", TextChunkBomb()}},
         refused + "tiles.png: the picture's tEXt chunk at byte 33 declares 587202573 bytes, but only 0 follow"},
        {"not a picture", {{u"tiles.png", std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a'}}},
         refused + "tiles.png: the picture is not a PNG"},
        {"empty", {{u"tiles.png", {}}}, refused + "tiles.png: the picture is empty"},
        {"mask not a picture", {{u"tiles.png", GreyPng(64, 64)}, {u"tiles.mask.png", {'G', 'I', 'F'}}},
         refused + "tiles.mask.png: the picture is not a PNG"},
        {"a bitmap of the wrong kind", {{u"tiles.png", BitmapHeaderOnly()}},
         refused + "tiles.png: the picture is not an 8-bit bitmap this game reads"},
    };
    const Tileset tileset = OnePictureTileset();
    for (const auto& c : cases) {
        const PackContext pack = PackOf(c.files);
        CTString artName(u"stale");
        CTString why;
        EXPECT_FALSE(LoadLevelArt(&tileset, &pack, artName, &why)) << c.what;
        EXPECT_EQ(Narrow(why), c.why) << c.what;
        EXPECT_TRUE(artName.IsEmpty()) << c.what;
        EXPECT_FALSE(g_AtlasPlane().HasPixels()) << c.what << ": no half-loaded art is left on the plane";
    }
}

// An archive's picture is inflated and checked when the level's art is loaded, not when the
// pack is opened: a damaged one is told then, with its pack and its cause.
TEST_F(LevelArtTest, APictureDamagedInItsArchiveIsToldWhenTheArtIsLoaded) {
    const Tileset tileset = OnePictureTileset();
    const PackContext pack = PackOf({{u"tiles.png", std::vector<uint8_t>(4000, 'P')}}, "tiles.png");
    ASSERT_TRUE(pack.open);
    CTString artName(u"stale");
    CTString why;
    EXPECT_FALSE(LoadLevelArt(&tileset, &pack, artName, &why));
    EXPECT_EQ(Narrow(why), "The pictures of " + PackPath() + " could not be used: tiles.png: " + PackPath() +
                               ": \"tiles.png\" fails its checksum");
    EXPECT_FALSE(g_AtlasPlane().HasPixels());
}

TEST_F(LevelArtTest, GoodPicturesLoadWithNothingToSay) {
    const Tileset tileset = OnePictureTileset();
    const PackContext pack = PackOf({{u"tiles.png", GreyPng(64, 64)}, {u"tiles.mask.png", GreyPng(64, 64)}});
    CTString artName;
    CTString why(u"stale");
    ASSERT_TRUE(LoadLevelArt(&tileset, &pack, artName, &why));
    EXPECT_TRUE(why.IsEmpty());
    EXPECT_EQ(Narrow(artName), PackPath());
    EXPECT_EQ(g_AtlasPlane().pixels[0], 0xFF808080u);
}

TEST_F(LevelArtTest, AMaskOfTheWrongSizeIsIgnoredAndThePicturesAlphaDecides) {
    // The picture: its left half opaque, its right half clear; the mask, all bright, would make
    // every pixel solid if it were used.
    std::vector<uint32_t> art(size_t(64) * 64, 0x00808080u);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 32; ++x) art[size_t(y) * 64 + size_t(x)] = 0xFF808080u;
    const std::vector<uint8_t> mask = testimg::PngRgba(32, 64, std::vector<uint32_t>(size_t(32) * 64, 0xFFFFFFFFu));
    const Tileset tileset = OnePictureTileset();
    const PackContext pack = PackOf({{u"tiles.png", testimg::PngRgba(64, 64, art)}, {u"tiles.mask.png", mask}});
    CTString artName;
    CTString why(u"stale");
    ::testing::internal::CaptureStderr();
    const bool loaded = LoadLevelArt(&tileset, &pack, artName, &why);
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(loaded) << Narrow(why);
    EXPECT_TRUE(why.IsEmpty());
    EXPECT_EQ(Narrow(artName), PackPath());
    const AtlasPlane& plane = g_AtlasPlane();
    const size_t row = size_t(10) * size_t(plane.width);
    EXPECT_EQ(plane.mask[row + 5], 1);
    EXPECT_EQ(plane.mask[row + 40], 0) << "the mask, not the alpha, decided";
    EXPECT_EQ(plane.edges[row + 40], 255);
    EXPECT_EQ(plane.edges[row + 5], 254);
    EXPECT_NE(log.find("FYQ: tiles.mask.png is 32 x 64 pixels and its picture 64 x 64: the mask is ignored and the "
                       "picture's alpha says what is solid\n"),
              std::string::npos)
        << log;
}

// A 64 x 64 picture opaque within the given distance of the cell's pivot (31, 31), clear outside.
std::vector<uint8_t> DiscPng(int32_t reach) {
    std::vector<uint32_t> art(size_t(64) * 64, 0u);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            if ((x - 31) * (x - 31) + (y - 31) * (y - 31) <= reach * reach)
                art[size_t(y) * 64 + size_t(x)] = 0xFF808080u;
    return testimg::PngRgba(64, 64, art);
}

TEST_F(LevelArtTest, AShapeTracedFromArtFollowsArtLoadedSinceAtTheSameRectangle) {
    ClearShapeCache();
    const Tileset tileset = OnePictureTileset();
    CTString artName;
    const PackContext small = PackOf({{u"tiles.png", DiscPng(10)}});
    ASSERT_TRUE(LoadLevelArt(&tileset, &small, artName));
    const Shape* before = GetTileShape(0, 0);
    ASSERT_NE(before, nullptr);
    EXPECT_NEAR(before->radius, 10.0, 1.0);

    // Other pixels in the same cell: the shape is traced afresh from them, as a fresh process would.
    const PackContext large = PackOf({{u"tiles.png", DiscPng(25)}});
    ASSERT_TRUE(LoadLevelArt(&tileset, &large, artName));
    const Shape* after = GetTileShape(0, 0);
    ASSERT_NE(after, nullptr);
    EXPECT_NEAR(after->radius, 25.0, 1.0);
    Shape fresh;
    ASSERT_TRUE(fresh.BuildFromArt(GetTileCellRect(0), 31, 31, g_AtlasPlane().GetPlanePixels(), g_AtlasPlane().width, 0,
                                   g_AtlasPlane().height));
    EXPECT_EQ(after->count, fresh.count);
    EXPECT_EQ(after->radius, fresh.radius);
    ClearShapeCache();
}

TEST_F(LevelArtTest, APackWithoutThePicturesHasNothingToRefuse) {
    // Its tileset's pictures are not in the pack: the built-in sheet is the art, without a word.
    const Tileset tileset = OnePictureTileset();
    const PackContext pack = PackOf({{u"other.png", GreyPng(1, 1)}});
    AtlasPlane plane;
    CTString why(u"stale");
    EXPECT_FALSE(LoadPackArtImages(plane, tileset, pack, &why));
    EXPECT_TRUE(why.IsEmpty());
}

}  // namespace
