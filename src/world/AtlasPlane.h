// The tile atlas plane: one picture holding every tile of the current tileset in 64 x 64 cells,
// ten to a row, with its solidity mask and the edge-angle map the collision code reads. Below
// the sheet it keeps room for turned copies of tiles and a band of 16-pixel blocks for the
// pictures of broken pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/TString.h"
#include "foundation/UnsetAllocator.h"
#include "platform/Image.h"
#include "world/Surface.h"

class PackContext;
class Tileset;

// The current run's tile-sheet size: the plane width and the plane's total height (sheet height
// + 832). Every allocation of a plane sets them; the collision field indexes a sheet mask
// through them.
int32_t g_SheetWidth();
int32_t g_SheetHeight();
void SetSheetSize(int32_t width, int32_t height);

inline constexpr int32_t kTileCell = 64;
inline constexpr int32_t kCellsPerRow = 10;
// Rows below the sheet: turned tiles from the first whole cell row, then the fragment band.
inline constexpr int32_t kPlaneSpareRows = 832;
inline constexpr int32_t kFragmentBandOffset = 448;
inline constexpr int32_t kFragmentBlock = 16;
inline constexpr int32_t kFragmentBlockRows = 24;
inline constexpr int32_t kMaxTurnedTiles = 64;
// Edge-angle map values that are not angles.
inline constexpr uint8_t kEdgeEmpty = 255;
inline constexpr uint8_t kEdgeSolid = 254;

// Told of every change to the plane's pixels (the graphics pool counts them).
class IArtworkSink {
public:
    virtual ~IArtworkSink() = default;
    virtual void TileBaked(int32_t tileId, int32_t orientation) = 0;
    virtual void RegionWritten(const Rect& rect) = 0;
};

struct DecodedImage {
    plat::PixelRows pixels;  // 0xAARRGGBB, rows of width words
    int32_t width = 0;
    int32_t height = 0;
};

// One image of a tileset to place on the plane: from bytes when there are any, else from the file.
struct AtlasImageSource {
    CTString path;
    CTString name;      // the picture's and its mask's file names in their pack, for messages
    CTString maskName;

    const uint8_t* bytes = nullptr;
    size_t byteCount = 0;
    const uint8_t* maskBytes = nullptr;
    size_t maskByteCount = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;

    AtlasImageSource() = default;
};

class AtlasPlane {
public:
    AtlasPlane() = default;
    ~AtlasPlane() = default;
    AtlasPlane(const AtlasPlane&) = delete;
    AtlasPlane& operator=(const AtlasPlane&) = delete;

    // In the record's order: pixels first.
    // The spare rows stay untouched until fragments or turned tiles are drawn there.
    std::vector<uint32_t, ZeroedAllocator<uint32_t>> pixels;  // width x (sheet height + 832)
    std::vector<uint8_t, ZeroedAllocator<uint8_t>> mask;      // 1 solid, 0 not
    std::vector<uint8_t, UnsetAllocator<uint8_t>> edges;     // 255 empty, 254 solid inside, else the outline's byte angle; empty until built
    int32_t width = 0;
    int32_t height = 0;             // sheet height + 832
    int32_t sheetHeight = 0;
    int32_t cellCount = 0;          // ceil(sheet height / 64) * 10: also the first turned tile's id
    int32_t turnedCount = 0;
    uint16_t turnedSource[kMaxTurnedTiles] = {};
    uint8_t turnedOrientation[kMaxTurnedTiles] = {};
    int32_t fragmentTop = 0;
    int32_t blocksPerRow = 0;
    int32_t blockRows = 0;
    std::vector<uint8_t> blocks;    // 1 used
    IArtworkSink* sink = nullptr;   // not owned; kept across loads
    // Counts releases (every load releases first): whoever remembers what it put on the plane
    // keeps the count with it, so that a plane loaded or released since is told apart.
    uint64_t generation = 0;

    bool Allocate(int32_t planeWidth, int32_t sheetRows);
    void Release();
    bool CreateBlank(int32_t sheetRows);
    bool HasPixels() const { return !pixels.empty(); }

    // The built-in sheet: the picture and its mask first, else the 8-bit bitmap.
    bool LoadBuiltIn(const WCHAR* name = u"IDB_BRAXO");
    bool LoadBuiltInPng(const WCHAR* name = u"IDB_BRAXO");
    bool LoadBuiltInBitmap(const WCHAR* name = u"IDB_BRAXO");
    // False when nothing could be placed. With why given, a picture (or mask) held in memory that
    // does not decode refuses the whole load, and why says which and what is wrong with it.
    bool LoadImages(const AtlasImageSource* sources, int32_t count, int32_t planeWidth, int32_t planeHeight,
                    CTString* why = nullptr);
    // The pack tileset's pictures (LoadPackArtImages).
    bool LoadTilesetArtwork(const Tileset& tileset, const PackContext& pack, CTString* why = nullptr);
    // Copies the image into the sheet at (x, y); a mask of exactly the image's size decides
    // solidity (bright and opaque), else the image's own alpha does.
    void BlitImageIntoPlane(const DecodedImage& image, const DecodedImage* imageMask, int32_t x, int32_t y);

    bool BuildEdgeAngles();
    bool LabelTileRegions() { return BuildEdgeAngles(); }

    void ResetTurnedTiles() { turnedCount = 0; }
    // First id of the baked run, the id itself when no turn is asked, or -1 when refused.
    int32_t BakeTurnedTiles(int32_t firstTile, int32_t orientation, int32_t count);
    // The source tile of a turned tile's id; other ids unchanged.
    int32_t SourceTileId(int32_t id) const;

    bool AllocFragmentBlock(int32_t w, int32_t h, Rect& out);
    void FreeFragmentBlock(const Rect& rect);
    void WriteFragmentPixels(const Rect& rect, const uint32_t* source, int32_t stride);
    int32_t CountFragmentBlocksInUse() const;
    int32_t CountFragmentBlocks() const { return blocksPerRow * blockRows; }

    int32_t GetCellCount() const { return cellCount; }
    uint32_t* GetPlanePixels() { return pixels.empty() ? nullptr : pixels.data(); }
    // The plane described as a 32-bit surface for drawing.
    Surface DescribeSurface();

private:
    bool FragmentRectInBand(const Rect& rect) const;
};

// The plane of the current run's level artwork (world/RunState.h).
AtlasPlane& g_AtlasPlane();

Rect GetTileCellRect(int32_t tile);
// The byte at (x & 63, y & 63) of tile t's cell in a per-pixel map of the current run's plane size;
// 254 when the map is missing, a coordinate is negative or the position is outside the plane.
uint8_t ReadTileMaskPixel(const uint8_t* map, int32_t tile, int32_t x, int32_t y);
bool IsEdgePixel(int32_t x, int32_t y, const uint8_t* mask, int32_t maskWidth, const Rect& cell);
// A level pixel is solid unless the edge-angle byte under it says empty; a pixel outside the grid
// or whose tile lies outside the plane is solid.
bool IsLevelPixelSolid(const AtlasPlane& plane, const uint16_t* grid, int32_t gridWidth, int32_t gridHeight, int32_t x,
                       int32_t y);
bool CutLevelTilesIntoImage(AtlasPlane& plane, const uint16_t* grid, int32_t gridWidth, int32_t gridHeight,
                            const Rect& box, Rect& outBlock, Rect& outTight);

// The current run's plane's helpers under the names the tests use.
inline bool AllocFragmentBlock(int32_t w, int32_t h, Rect& out) { return g_AtlasPlane().AllocFragmentBlock(w, h, out); }
inline void FreeFragmentBlock(const Rect& rect) { g_AtlasPlane().FreeFragmentBlock(rect); }
inline void WriteFragmentPixels(const Rect& rect, const uint32_t* source, int32_t stride) {
    g_AtlasPlane().WriteFragmentPixels(rect, source, stride);
}
inline int32_t CountFragmentBlocksInUse() { return g_AtlasPlane().CountFragmentBlocksInUse(); }
inline int32_t CountFragmentBlocks() { return g_AtlasPlane().CountFragmentBlocks(); }
inline int32_t FragmentBandBlockCount() { return g_AtlasPlane().CountFragmentBlocks(); }
inline uint32_t* GetPlanePixels() { return g_AtlasPlane().GetPlanePixels(); }

// Image decoding for the plane. Each returns false and leaves the target as it was on failure;
// why (when given) then says what was wrong with the picture. Expected sizes above 0 must match.
bool DecodeWicFrame(const uint8_t* bytes, size_t size, int32_t expectWidth, int32_t expectHeight, DecodedImage& out,
                    std::string* why = nullptr);
bool DecodeMemoryImage(const uint8_t* bytes, size_t size, int32_t expectWidth, int32_t expectHeight,
                       DecodedImage& out, std::string* why = nullptr);
bool DecodeResourceImage(const WCHAR* name, int32_t expectWidth, int32_t expectHeight, DecodedImage& out);
bool DecodeFileImage(const WCHAR* path, int32_t expectWidth, int32_t expectHeight, DecodedImage& out);

struct ImageWithMask {
    DecodedImage image;
    DecodedImage mask;
    bool imageLoaded = false;
    bool maskLoaded = false;
};
// RCDATA name with RCDATA name + "_MASK"; else the file name with the file whose extension is
// replaced by ".mask.png".
ImageWithMask LoadImageWithMask(const WCHAR* name);
// The picture's file name with everything from its last "." (of the last path part) replaced
// by ".mask.png"; with no "." the suffix is appended.
CTString MaskFileFor(const CTString& picture);
