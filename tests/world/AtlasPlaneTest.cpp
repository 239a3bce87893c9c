// The tile atlas plane: its layout, the built-in sheet in both forms, pictures with masks,
// edge angles, turned tiles and the fragment band.
#include "world/AtlasPlane.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "content/Tileset.h"
#include "platform/ImageBytes.h"
#include "platform/Scratch.h"

namespace {

// Builds small atlas planes and checks them pixel by pixel, most often by indexing their arrays as
// y * 640 + x. A plane is allocated or loaded first, its mask filled next, and only then can edge
// angles be built from the mask and turned tiles be baked from both. Below the sheet lie the
// turned cells, and below those the band handed out in fragment blocks. Some tests use the shared
// plane because the functions they check look there, so TearDown releases it after every test.
class PlaneTest : public ::testing::Test {
protected:
    void TearDown() override { g_AtlasPlane().Release(); }
    // Binary mode matters: in text mode some platforms would change line-end bytes inside a
    // picture.
    static void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
};

// Notes what the plane reports, in order, so a test can check both what was announced and that
// nothing was announced twice.
struct RecordingSink : IArtworkSink {
    std::vector<std::pair<int32_t, int32_t>> baked;
    std::vector<Rect> written;
    void TileBaked(int32_t id, int32_t orientation) override { baked.emplace_back(id, orientation); }
    void RegionWritten(const Rect& rect) override { written.push_back(rect); }
};

TEST_F(PlaneTest, AllocationLaysOutTheSheetTurnedCellsAndFragmentBand) {
    AtlasPlane plane;
    ASSERT_TRUE(plane.Allocate(640, 416));
    EXPECT_EQ(plane.height, 1248);
    // A sheet 416 high is six and a half cells, counted as seven rows of ten, so the turned cells
    // start at row 448 and id 70.
    EXPECT_EQ(plane.GetCellCount(), 70);
    EXPECT_EQ(plane.fragmentTop, 864);
    // The band is 1248 - 864 = 384 high. In blocks of 16 pixels that is 24 rows of 40, or 960.
    EXPECT_EQ(plane.CountFragmentBlocks(), 960);
    EXPECT_EQ(plane.CountFragmentBlocksInUse(), 0);
    // The global sizes follow the plane allocated here, although it is a local one.
    EXPECT_EQ(g_SheetWidth(), 640);
    EXPECT_EQ(g_SheetHeight(), 1248);
    EXPECT_EQ(plane.pixels.size(), size_t(640) * 1248);
    // The edge map stays empty until BuildEdgeAngles is called.
    EXPECT_TRUE(plane.edges.empty());
    EXPECT_FALSE(plane.Allocate(0, 64));
    EXPECT_FALSE(plane.Allocate(640, 0));
    // A refused size does not leave the earlier plane standing: its pixels are gone.
    EXPECT_FALSE(plane.HasPixels());
}

// A plane's pixels and mask are not cleared in a pass: they must come clear from the memory.
TEST_F(PlaneTest, APlaneAllocatedAgainIsClearWhereTheLastOneWasDrawnOn) {
    // A small and a larger plane, so that clearing is checked for allocations of different sizes.
    for (const int32_t rows : {64, 416}) {
        AtlasPlane plane;
        ASSERT_TRUE(plane.Allocate(640, rows));
        std::fill(plane.pixels.begin(), plane.pixels.end(), 0xFF123456u);
        std::fill(plane.mask.begin(), plane.mask.end(), uint8_t(1));
        // The same size again makes it likely that the very memory just marked comes back.
        ASSERT_TRUE(plane.Allocate(640, rows));
        const size_t lit = size_t(std::count_if(plane.pixels.begin(), plane.pixels.end(), [](uint32_t p) { return p != 0; }));
        const size_t solid = size_t(std::count(plane.mask.begin(), plane.mask.end(), uint8_t(1)));
        EXPECT_EQ(lit, 0u) << "pixels left from the last plane, " << rows << " sheet rows";
        EXPECT_EQ(solid, 0u) << "mask left from the last plane, " << rows << " sheet rows";
    }
}

TEST_F(PlaneTest, FragmentBlocksAreTakenFirstFitAndGivenBack) {
    AtlasPlane plane;
    ASSERT_TRUE(plane.Allocate(640, 64));
    Rect a, b, c;
    ASSERT_TRUE(plane.AllocFragmentBlock(20, 20, a));
    EXPECT_EQ(a, (Rect{0, plane.fragmentTop, 20, plane.fragmentTop + 20}));
    // Sizes are rounded up to blocks of 16: 20 x 20 takes two by two. The rectangle handed back
    // keeps the size asked for.
    EXPECT_EQ(plane.CountFragmentBlocksInUse(), 4);
    ASSERT_TRUE(plane.AllocFragmentBlock(16, 40, b));
    // The first two columns of blocks are taken, so the next free one starts at 32. 16 x 40 needs
    // one block by three, which makes 4 + 3 = 7.
    EXPECT_EQ(b.left, 32);
    EXPECT_EQ(plane.CountFragmentBlocksInUse(), 7);
    // Freeing takes the rectangle as it was handed out and rounds it up again, so all four blocks
    // return and three stay in use.
    plane.FreeFragmentBlock(a);
    EXPECT_EQ(plane.CountFragmentBlocksInUse(), 3);
    ASSERT_TRUE(plane.AllocFragmentBlock(16, 16, c));
    // The search starts at the top left each time, so the gap just freed is used before the space
    // behind it.
    EXPECT_EQ(c.left, 0);
    EXPECT_EQ(c.top, plane.fragmentTop);

    // Rectangles that are not wholly in the band are ignored.
    plane.FreeFragmentBlock(Rect{0, plane.fragmentTop - 16, 16, plane.fragmentTop + 16});
    plane.FreeFragmentBlock(Rect{624, plane.fragmentTop, 656, plane.fragmentTop + 16});
    plane.FreeFragmentBlock(Rect{});
    EXPECT_EQ(plane.CountFragmentBlocksInUse(), 4);
    EXPECT_FALSE(plane.AllocFragmentBlock(0, 10, c));
    EXPECT_FALSE(plane.AllocFragmentBlock(656, 16, c));
}

TEST_F(PlaneTest, AFullBandRefusesTheNextBlock) {
    AtlasPlane plane;
    ASSERT_TRUE(plane.Allocate(640, 64));
    Rect all, one;
    ASSERT_TRUE(plane.AllocFragmentBlock(640, 384, all));
    EXPECT_EQ(plane.CountFragmentBlocksInUse(), 960);
    EXPECT_FALSE(plane.AllocFragmentBlock(1, 1, one));
    // Gives back only the last block of the band, so the next search has to go through all 960 to
    // find it.
    plane.FreeFragmentBlock(Rect{624, plane.fragmentTop + 368, 640, plane.fragmentTop + 384});
    ASSERT_TRUE(plane.AllocFragmentBlock(1, 1, one));
    EXPECT_EQ(one.left, 624);
}

TEST_F(PlaneTest, FragmentPixelsAreWrittenNeverSolidAndReported) {
    AtlasPlane plane;
    RecordingSink sink;
    plane.sink = &sink;
    ASSERT_TRUE(plane.Allocate(640, 64));
    Rect block;
    ASSERT_TRUE(plane.AllocFragmentBlock(3, 2, block));
    // Marks the whole plane solid first, so that the writing can be seen to clear the mask.
    std::fill(plane.mask.begin(), plane.mask.end(), 1);
    const uint32_t piece[] = {1, 2, 3, 99, 4, 5, 6, 99};  // stride 4
    plane.WriteFragmentPixels(block, piece, 4);
    const size_t at = size_t(block.top) * 640 + size_t(block.left);
    EXPECT_EQ(plane.pixels[at + 2], 3u);
    // With a stride of 4 the second row starts at piece[4]; the 99s fill up the stride and must
    // not be copied.
    EXPECT_EQ(plane.pixels[at + 640], 4u);
    EXPECT_EQ(plane.pixels[at + 3], 0u);
    EXPECT_EQ(plane.mask[at + 641], 0);
    // One pixel right of the piece the mask keeps its 1, although that pixel belongs to the same
    // 16 x 16 block.
    EXPECT_EQ(plane.mask[at + 3], 1);
    ASSERT_EQ(sink.written.size(), 1u);
    EXPECT_EQ(sink.written[0], block);
}

// A blank plane whose tile 1 holds distinct pixels, a solid lower half and its edge angles.
class TurnedTiles : public PlaneTest {
protected:
    void SetUp() override {
        // A sheet of 256 rows holds four rows of ten cells, so the first turned cell has id 40.
        ASSERT_TRUE(plane.CreateBlank(256));
        for (int32_t y = 0; y < 64; ++y) {
            for (int32_t x = 0; x < 64; ++x) {
                const size_t at = size_t(y) * 640 + size_t(64 + x);
                // The low bits number the pixels from 0 to 4095, so any two swapped by a turn can
                // be told apart.
                plane.pixels[at] = 0xFF000000u | uint32_t(x + 64 * y);
                // The wedge above the right half breaks the tile's symmetry; with the lower half
                // alone, a mirrored mask would look the same as the plain one.
                plane.mask[at] = (y >= 32 || (x > 40 && y > x - 20)) ? 1 : 0;
                plane.mask[size_t(y) * 640 + size_t(128 + x)] = 1;
            }
        }
        // Has to follow the filling, because the angles are derived from the mask as it is at this
        // moment.
        ASSERT_TRUE(plane.BuildEdgeAngles());
    }
    AtlasPlane plane;
};

TEST_F(TurnedTiles, EveryOrientationMovesPixelsAndTurnsAngles) {
    for (int32_t o = 1; o < 8; ++o) {
        // Forgets the last orientation's cell, so each one is baked anew into cell 40.
        plane.ResetTurnedTiles();
        const int32_t id = plane.BakeTurnedTiles(1, o, 1);
        ASSERT_EQ(id, 40) << o;
        const Rect cell = GetTileCellRect(id);
        for (int32_t y = 0; y < 64; ++y) {
            for (int32_t x = 0; x < 64; ++x) {
                int32_t sx, sy;
                // Works backwards: for a place in the turned cell it gives the place in the source
                // tile whose pixel belongs there.
                OrientCellPixel(o, x, y, &sx, &sy);
                const size_t from = size_t(sy) * 640 + size_t(64 + sx);
                const size_t to = size_t(cell.top + y) * 640 + size_t(cell.left + x);
                ASSERT_EQ(plane.pixels[to], plane.pixels[from]) << o << " " << x << "," << y;
                ASSERT_EQ(plane.mask[to], plane.mask[from]);
                // Moving the edge value is not enough, since the outline's direction turns along
                // with the tile.
                ASSERT_EQ(plane.edges[to], OrientDirection(o, plane.edges[from])) << o << " " << x << "," << y;
                // Exactly one of the two holds: a pixel is either empty in the edge map or solid
                // in the mask.
                ASSERT_NE(plane.edges[to] == 255, plane.mask[to] == 1);
            }
        }
    }
}

TEST_F(TurnedTiles, BakingReusesCellsAndRefusesPastSixtyFour) {
    RecordingSink sink;
    plane.sink = &sink;
    EXPECT_EQ(plane.BakeTurnedTiles(1, 1, 1), 40);
    EXPECT_EQ(plane.BakeTurnedTiles(1, 1, 1), 40);
    EXPECT_EQ(plane.turnedCount, 1);
    EXPECT_EQ(plane.BakeTurnedTiles(1, 2, 1), 41);
    EXPECT_EQ(plane.BakeTurnedTiles(1, 8, 1), 1);  // only the low three bits count: no turn
    EXPECT_EQ(plane.BakeTurnedTiles(7, 0, 3), 7);
    EXPECT_EQ(plane.SourceTileId(41), 1);
    EXPECT_EQ(plane.SourceTileId(5), 5);
    // Five calls have been made but only two baked a cell; reuse and orientation 0 report nothing.
    ASSERT_EQ(sink.baked.size(), 2u);
    EXPECT_EQ(sink.baked[1], (std::pair<int32_t, int32_t>{41, 2}));

    // A run of frames is reused only as the same run.
    plane.ResetTurnedTiles();
    EXPECT_EQ(plane.BakeTurnedTiles(1, 3, 2), 40);
    // Frame 2 is found in the second cell of the run just baked, so a single tile may be taken out
    // of the middle of a run.
    EXPECT_EQ(plane.BakeTurnedTiles(2, 3, 1), 41);
    EXPECT_EQ(plane.BakeTurnedTiles(1, 3, 1), 40);
    // Frames 0 and 1 need neighbouring cells. Tile 1 is in cell 40 but tile 0 is not before it, so
    // the pair is baked afresh into 42 and 43.
    EXPECT_EQ(plane.BakeTurnedTiles(0, 3, 2), 42);

    plane.ResetTurnedTiles();
    int32_t baked = 0;
    // 72 different pairs of tile and orientation, from tiles 0 to 17 with four turns each, so no
    // request can be met by reuse.
    for (int32_t k = 0; k < 72; ++k) {
        if (plane.BakeTurnedTiles(k / 4, (k % 4) + 1, 1) >= 0) ++baked;
    }
    EXPECT_EQ(baked, 64);
    EXPECT_EQ(plane.BakeTurnedTiles(30, 5, 1), -1);
}

TEST_F(PlaneTest, TurnedCellsNeverReachTheFragmentBand) {
    AtlasPlane plane;
    ASSERT_TRUE(plane.CreateBlank(416));  // turned cells from row 448, the band from row 864
    int32_t baked = 0;
    for (int32_t k = 0; k < 64; ++k) {
        // The first 40 rounds use orientation 1 and the rest orientation 2, so every round needs a
        // cell of its own.
        const int32_t id = plane.BakeTurnedTiles(k % 40, 1 + k / 40, 1);
        if (id < 0) break;
        EXPECT_LE(GetTileCellRect(id).bottom, plane.fragmentTop);
        ++baked;
    }
    // Between rows 448 and 864 there are 416 rows, room for six whole rows of ten cells. The band
    // therefore ends the baking before the limit of 64 does.
    EXPECT_EQ(baked, 60);
}

TEST_F(PlaneTest, BakingNeedsTheMapsAndASourceInsideTheSheet) {
    AtlasPlane plane;
    EXPECT_EQ(plane.BakeTurnedTiles(1, 1, 1), -1);
    ASSERT_TRUE(plane.Allocate(640, 416));
    EXPECT_EQ(plane.BakeTurnedTiles(1, 1, 1), -1);  // no edge-angle map yet
    ASSERT_TRUE(plane.BuildEdgeAngles());
    EXPECT_EQ(plane.BakeTurnedTiles(65, 1, 1), -1);  // cells 60-69 are cut off by the 416-row sheet
    // Cell 59 ends at row 384, wholly on the sheet, and its turned copy gets the first id after
    // the 70 sheet cells.
    EXPECT_EQ(plane.BakeTurnedTiles(59, 1, 1), 70);
    EXPECT_EQ(plane.BakeTurnedTiles(-1, 1, 1), -1);
}

TEST_F(PlaneTest, EdgeAnglesFollowStraightOutlines) {
    AtlasPlane plane;
    ASSERT_TRUE(plane.CreateBlank(64));
    // Tile 0: solid lower half. Tile 1: solid left half. Tile 2: one lone pixel.
    for (int32_t y = 0; y < 64; ++y) {
        for (int32_t x = 0; x < 64; ++x) {
            plane.mask[size_t(y) * 640 + size_t(x)] = y >= 32;
            plane.mask[size_t(y) * 640 + size_t(64 + x)] = x < 32;
        }
    }
    // Tile 2 starts at column 128, so the pixel is at (20, 20) within its cell.
    plane.mask[size_t(20) * 640 + 128 + 20] = 1;
    ASSERT_TRUE(plane.BuildEdgeAngles());
    auto at = [&](int32_t x, int32_t y) { return plane.edges[size_t(y) * 640 + size_t(x)]; };
    EXPECT_EQ(at(10, 10), kEdgeEmpty);
    EXPECT_EQ(at(10, 40), kEdgeSolid);
    EXPECT_EQ(at(20, 32), 192);        // the floor's top, walked east forward and west back
    EXPECT_EQ(at(20, 63), 192);        // its underside along the cell's bottom edge walks the same way
    EXPECT_EQ(at(64 + 31, 20), 0);     // the wall's face, walked up forward and down back
    EXPECT_EQ(at(64 + 0, 20), 0);      // its back along the cell's left edge walks the same way
    EXPECT_EQ(at(128 + 20, 20), 0);    // a lone pixel: both walks stay put
    EXPECT_EQ(at(20, 64 + 100), kEdgeEmpty);  // below the sheet
}

TEST_F(PlaneTest, ReadTileMaskPixelIsSolidWhereItCannotLook) {
    // ReadTileMaskPixel is given only the map, so the plane's size has to come from the shared
    // plane; a local one would not do.
    ASSERT_TRUE(g_AtlasPlane().CreateBlank(64));
    // Pixel (7, 5) of tile 1. The value 42 is set by hand so that a hit cannot be mistaken for
    // empty or solid.
    g_AtlasPlane().edges[size_t(5) * 640 + 64 + 7] = 42;
    const uint8_t* map = g_AtlasPlane().edges.data();
    EXPECT_EQ(ReadTileMaskPixel(map, 1, 7, 5), 42);
    EXPECT_EQ(ReadTileMaskPixel(map, 1, 64 + 7, 128 + 5), 42);  // x & 63, y & 63
    EXPECT_EQ(ReadTileMaskPixel(map, 0, 7, 5), kEdgeEmpty);
    // A missing map, a negative place and a tile off the plane all read as solid, so whoever asks
    // is stopped rather than let through.
    EXPECT_EQ(ReadTileMaskPixel(nullptr, 1, 7, 5), kEdgeSolid);
    EXPECT_EQ(ReadTileMaskPixel(map, 1, -1, 5), kEdgeSolid);
    EXPECT_EQ(ReadTileMaskPixel(map, 1000, 0, 0), kEdgeSolid);  // cell row 100 is off the plane
}

TEST_F(PlaneTest, ImagesAreBlittedWithTheirMaskOrTheirAlpha) {
    AtlasPlane plane;
    ASSERT_TRUE(plane.Allocate(640, 8));
    // The alphas 0x7F and 0x80 lie on either side of the limit: with no mask, 0x80 and above is
    // solid.
    DecodedImage image{{0xFF010101, 0x7F020202, 0x80030303, 0xFF040404}, 2, 2};
    plane.BlitImageIntoPlane(image, nullptr, 0, 0);
    EXPECT_EQ(plane.mask[0], 1);
    EXPECT_EQ(plane.mask[1], 0);
    EXPECT_EQ(plane.mask[640], 1);

    // A mask of the same size decides: bright and opaque is solid.
    const DecodedImage mask{{0xFFFFFFFF, 0xFF808080, 0x7FFFFFFF, 0xFF7F7F7F}, 2, 2};
    plane.BlitImageIntoPlane(image, &mask, 10, 0);
    EXPECT_EQ(plane.mask[10], 1);
    EXPECT_EQ(plane.mask[11], 1);   // 128 * 3 = 384
    EXPECT_EQ(plane.mask[650], 0);  // not opaque
    EXPECT_EQ(plane.mask[651], 0);  // 127 * 3 is too dark
    // The mask decides only solidity; the picture's pixel keeps its own colour and alpha.
    EXPECT_EQ(plane.pixels[11], 0x7F020202u);

    // A mask of another size is ignored; pixels off the sheet are not placed.
    const DecodedImage small{{0xFFFFFFFF}, 1, 1};
    // At row 7 of an 8-row sheet only the image's first row fits. The 1 x 1 mask is passed over,
    // so the alpha 0x7F leaves pixel 21 open.
    plane.BlitImageIntoPlane(image, &small, 20, 7);
    EXPECT_EQ(plane.mask[size_t(7) * 640 + 21], 0);
    EXPECT_EQ(plane.pixels[size_t(8) * 640 + 20], 0u);
    // One row above the sheet and at its last column, only the image's lower left pixel falls
    // inside.
    plane.BlitImageIntoPlane(image, nullptr, 639, -1);
    EXPECT_EQ(plane.pixels[639], 0x80030303u);  // the image's second row lands on row 0
}

TEST_F(PlaneTest, BitmapIndicesDecideColourAlphaAndSolidity) {
    fyqtest::Scratch scratch;
    std::vector<uint32_t> palette(256, 0);
    // Entries 199 and 200 are neighbours on either side of the limit for solid: index 199 is solid
    // and 200 is open.
    palette[0] = 0x123456;
    palette[199] = 0xC7C7C7;
    palette[200] = 0xC8C8C8;
    const std::string path = scratch.Join("sheet.bmp");
    WriteFile(path, testimg::Bmp8(3, 1, palette, {0, 199, 200}));
    AtlasPlane plane;
    ASSERT_TRUE(plane.LoadBuiltInBitmap(plat::Utf8ToUtf16(path).c_str()));
    EXPECT_EQ(plane.pixels[0], 0x00123456u);  // index 0 keeps alpha 0
    EXPECT_EQ(plane.pixels[1], 0xFFC7C7C7u);
    EXPECT_EQ(plane.pixels[2], 0xFFC8C8C8u);
    // Solidity goes by the index and not by the alpha, so a clear pixel of index 0 is still solid.
    EXPECT_EQ(plane.mask[0], 1);
    EXPECT_EQ(plane.mask[1], 1);
    EXPECT_EQ(plane.mask[2], 0);
    // Loading also fills the shared palette, where the entry has no alpha added.
    EXPECT_EQ(SurfacePalette[199], 0xC7C7C7u);
    EXPECT_EQ(plane.sheetHeight, 1);

    // Entries past a short colour table are 0.
    WriteFile(path, testimg::Bmp8(1, 1, {0x111111, 0x222222}, {1}));
    ASSERT_TRUE(plane.LoadBuiltInBitmap(plat::Utf8ToUtf16(path).c_str()));
    EXPECT_EQ(SurfacePalette[1], 0x222222u);
    EXPECT_EQ(SurfacePalette[2], 0u);

    EXPECT_FALSE(plane.LoadBuiltInBitmap(plat::Utf8ToUtf16(scratch.Join("missing.bmp")).c_str()));
}

TEST_F(PlaneTest, APictureFileBringsItsMaskFileAlong) {
    fyqtest::Scratch scratch;
    const std::vector<uint32_t> art = {0xFF101010, 0x00000000};
    WriteFile(scratch.Join("art.v2.png"), testimg::PngRgba(2, 1, art));
    // The mask says the opposite of the picture's alpha: black over the opaque pixel, white over
    // the clear one. By alpha the result would be 1 and 0, by mask it is 0 and 1.
    WriteFile(scratch.Join("art.v2.mask.png"), testimg::PngRgba(2, 1, {0xFF000000, 0xFFFFFFFF}));
    AtlasPlane plane;
    ASSERT_TRUE(plane.LoadBuiltInPng(plat::Utf8ToUtf16(scratch.Join("art.v2.png")).c_str()));
    EXPECT_EQ(plane.width, 2);
    EXPECT_EQ(plane.pixels[0], 0xFF101010u);
    EXPECT_EQ(plane.mask[0], 0);  // the mask, not the alpha, decides
    EXPECT_EQ(plane.mask[1], 1);
    // A dot in a folder's name does not start an extension, so the ending is added; otherwise only
    // the last extension is replaced, which is how art.v2.png finds its mask.
    EXPECT_EQ(MaskFileFor(CTString(u"a.b/c")), CTString(u"a.b/c.mask.png"));
    EXPECT_EQ(MaskFileFor(CTString(u"tiles.png")), CTString(u"tiles.mask.png"));
}

TEST_F(PlaneTest, LoadImagesPlacesWhatDecodesAndSkipsTheRest) {
    const std::vector<uint8_t> red = testimg::PngRgba(2, 2, std::vector<uint32_t>(4, 0xFFFF0000));
    const std::vector<uint8_t> blue = testimg::PngRgba(1, 1, {0xFF0000FF});
    const std::vector<uint8_t> mask = testimg::PngRgba(2, 2, std::vector<uint32_t>(4, 0xFF000000));
    AtlasImageSource sources[3];
    // The sources only point into the vectors above, which therefore have to live until LoadImages
    // has returned.
    sources[0].bytes = red.data();
    sources[0].byteCount = red.size();
    sources[0].maskBytes = mask.data();
    sources[0].maskByteCount = mask.size();
    sources[0].width = 2;
    sources[0].height = 2;
    sources[1].bytes = blue.data();
    sources[1].byteCount = blue.size();
    sources[1].x = 5;
    sources[1].width = 3;  // not its size: skipped
    sources[2].bytes = blue.data();
    sources[2].byteCount = blue.size();
    sources[2].x = 4;
    sources[2].y = 1;
    AtlasPlane plane;
    // One source that cannot be placed does not fail the call as long as another can.
    ASSERT_TRUE(plane.LoadImages(sources, 3, 640, 64));
    EXPECT_EQ(plane.sheetHeight, 64);
    EXPECT_EQ(plane.pixels[1], 0xFFFF0000u);
    EXPECT_EQ(plane.mask[1], 0);  // its black mask makes it open
    EXPECT_EQ(plane.pixels[5], 0u);
    EXPECT_EQ(plane.pixels[640 + 4], 0xFF0000FFu);
    EXPECT_EQ(plane.mask[640 + 4], 1);

    // This is the source with the wrong width on its own: nothing is placed, so the load fails.
    EXPECT_FALSE(plane.LoadImages(sources + 1, 1, 640, 64));
    EXPECT_FALSE(plane.LoadImages(sources, 0, 640, 64));
    EXPECT_FALSE(plane.LoadImages(sources, 1, 640, 0));
}

// The test sheet is embedded as picture, mask and bitmap, the way the game carries its own.
TEST_F(PlaneTest, TheSheetsPictureAndBitmapFormsAgreePixelForPixel) {
    AtlasPlane picture;
    AtlasPlane bitmap;
    ASSERT_TRUE(picture.LoadBuiltInPng(u"TESTSHEET"));
    ASSERT_TRUE(bitmap.LoadBuiltInBitmap(u"TESTSHEET"));
    // Stops here if the sizes differ, since the comparisons below only mean something for sheets
    // of the same size.
    ASSERT_EQ(picture.pixels.size(), bitmap.pixels.size());
    EXPECT_EQ(picture.width, 640);
    EXPECT_EQ(picture.sheetHeight, 64);
    EXPECT_EQ(picture.pixels, bitmap.pixels);
    EXPECT_EQ(picture.mask, bitmap.mask);
    ASSERT_TRUE(picture.BuildEdgeAngles());
    ASSERT_TRUE(bitmap.BuildEdgeAngles());
    EXPECT_EQ(picture.edges, bitmap.edges);
    EXPECT_EQ(picture.mask[0], 1);           // cell 0 is wall
    EXPECT_EQ(picture.mask[64 + 10], 0);     // cell 1's open half
    EXPECT_EQ(picture.pixels[128] >> 24, 0u);  // cell 2's clear ground
    // An unknown name is reported as a failure rather than giving an empty sheet.
    EXPECT_FALSE(picture.LoadBuiltInPng(u"NOSUCHSHEET"));
    AtlasPlane either;
    EXPECT_TRUE(either.LoadBuiltIn(u"TESTSHEET"));
}

TEST_F(PlaneTest, LevelTilesAreCutIntoAFragmentBlock) {
    ASSERT_TRUE(g_AtlasPlane().CreateBlank(64));
    // Tile 1: a 10 x 6 solid patch at (20, 30) with coloured pixels.
    for (int32_t y = 30; y < 36; ++y) {
        for (int32_t x = 20; x < 30; ++x) {
            // Written straight into the edge map, with no mask and no BuildEdgeAngles, because
            // cutting reads solidity from the edges.
            g_AtlasPlane().edges[size_t(y) * 640 + size_t(64 + x)] = kEdgeSolid;
            // Alpha is 0 here on purpose: the cut piece comes out as 0xFFABCDEF, so cutting makes
            // solid pixels opaque.
            g_AtlasPlane().pixels[size_t(y) * 640 + size_t(64 + x)] = 0x00ABCDEF;
        }
    }
    // Two by two cells, row by row, with tile 1 at the top right. Its pixel (20, 30) is therefore
    // at (64 + 20, 30) = (84, 30) in the level.
    const std::vector<uint16_t> grid = {0, 1, 0, 0};
    Rect block, tight;
    ASSERT_TRUE(CutLevelTilesIntoImage(g_AtlasPlane(), grid.data(), 2, 2, Rect{0, 0, 200, 200}, block, tight));
    EXPECT_EQ(tight, (Rect{84, 30, 94, 36}));
    // The block is as large as the solid patch found, not as the 200 x 200 asked for, which saves
    // room in the band.
    EXPECT_EQ(block.Width(), 10);
    EXPECT_EQ(block.Height(), 6);
    EXPECT_EQ(g_AtlasPlane().pixels[size_t(block.top) * 640 + size_t(block.left)], 0xFFABCDEFu);
    EXPECT_TRUE(IsLevelPixelSolid(g_AtlasPlane(), grid.data(), 2, 2, 84, 30));
    EXPECT_FALSE(IsLevelPixelSolid(g_AtlasPlane(), grid.data(), 2, 2, 83, 30));
    EXPECT_TRUE(IsLevelPixelSolid(g_AtlasPlane(), grid.data(), 2, 2, 200, 30));  // off the grid
    // Covers only the top left cell, where tile 0 has nothing solid, so there is nothing to cut.
    EXPECT_FALSE(CutLevelTilesIntoImage(g_AtlasPlane(), grid.data(), 2, 2, Rect{0, 0, 60, 60}, block, tight));
    // Off the grid single pixels read as solid, yet a cut lying wholly outside still yields
    // nothing.
    EXPECT_FALSE(CutLevelTilesIntoImage(g_AtlasPlane(), grid.data(), 2, 2, Rect{300, 300, 400, 400}, block, tight));
}

}  // namespace
