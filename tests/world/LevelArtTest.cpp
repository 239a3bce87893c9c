// A pack's pictures on their way to the atlas plane: a picture the pack holds that cannot be
// used refuses the level's art, and the player is told which picture and what is wrong with it.
#include "world/LevelArt.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/OpenPacks.h"
#include "content/Tileset.h"
#include "platform/ImageBytes.h"
#include "platform/Text.h"
#include "world/AtlasPlane.h"

#include "support/TestText.h"
namespace {

constexpr char16_t kPackPath[] = u"/packs/broken.fyqpack";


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

PackContext PackOf(const std::vector<std::pair<std::u16string, std::vector<uint8_t>>>& files) {
    PackContext pack;
    pack.open = true;
    pack.isFile = true;
    pack.path = CTString(std::u16string_view(kPackPath));
    for (const auto& [name, bytes] : files) {
        PackEntry entry;
        entry.name = CTString(std::u16string_view(name));
        entry.bytes = bytes;
        pack.entries.push_back(entry);
        pack.names.push_back(entry.name);
    }
    pack.IndexNames();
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
    void TearDown() override { g_AtlasPlane().Release(); }
};

TEST_F(LevelArtTest, APictureThatCannotBeUsedIsNamedWithItsReason) {
    const std::string refused = "The pictures of /packs/broken.fyqpack could not be used: ";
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
        {"bad mask", {{u"tiles.png", GreyPng(64, 64)}, {u"tiles.mask.png", GreyPng(32, 64)}},
         refused + "tiles.mask.png: the picture is 32 x 64 pixels, not the expected 64 x 64"},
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

TEST_F(LevelArtTest, GoodPicturesLoadWithNothingToSay) {
    const Tileset tileset = OnePictureTileset();
    const PackContext pack = PackOf({{u"tiles.png", GreyPng(64, 64)}, {u"tiles.mask.png", GreyPng(64, 64)}});
    CTString artName;
    CTString why(u"stale");
    ASSERT_TRUE(LoadLevelArt(&tileset, &pack, artName, &why));
    EXPECT_TRUE(why.IsEmpty());
    EXPECT_EQ(Narrow(artName), "/packs/broken.fyqpack");
    EXPECT_EQ(g_AtlasPlane().pixels[0], 0xFF808080u);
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
