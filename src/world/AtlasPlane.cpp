/*
 * Holds a level's tile art as one plane of pixels with a matching mask of solid pixels and a map
 * of edge angles, and decodes the pictures that fill it. Loading decodes a picture, allocates the
 * plane and copies the pixels and mask in; BuildEdgeAngles must follow before tiles can be turned
 * or level pixels tested against real art. The sheet fills the top rows, turned copies take the
 * cells numbered after it, and the band from fragmentTop down holds loose pieces, whose space is
 * tracked in blocks. Later writes to turned cells and pieces are announced to the sink when one is
 * set.
 */
#include "world/AtlasPlane.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "platform/Diagnostics.h"
#include "platform/Files.h"
#include "platform/Image.h"
#include "platform/Maths.h"
#include "platform/Resources.h"
#include "platform/Text.h"

namespace {

constexpr uint64_t kMaxImageFileBytes = 256ull * 1024 * 1024;
// A plane above this many pixels is refused rather than attempted.
constexpr int64_t kMaxPlanePixels = int64_t(1) << 28;

// Takes the pixel storage over without copying it, so the source should not be read afterwards.
void ToDecoded(plat::DecodedPixels& from, DecodedImage& to) {
    to.pixels = std::move(from.pixels);
    to.width = from.width;
    to.height = from.height;
}

// A null name counts as an empty one, leaving just the suffix.
std::u16string WithSuffix(const WCHAR* name, std::u16string_view suffix) {
    std::u16string s(name ? name : u"");
    s.append(suffix);
    return s;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Decoding

bool DecodeWicFrame(const uint8_t* bytes, size_t size, int32_t expectWidth, int32_t expectHeight, DecodedImage& out,
                    std::string* why) {
    // Always returns false, so a failure can record its reason and leave in one statement; a
    // caller that wants no reason passes null.
    auto refuse = [why](std::string text) {
        if (why) *why = std::move(text);
        return false;
    };
    if (bytes == nullptr || size == 0) return refuse("the picture is empty");
    const std::span<const uint8_t> span(bytes, size);
    // The format is recognised from the bytes, not from a name; whatever does not look like a
    // bitmap goes to the PNG decoder.
    if (plat::LooksLikeBmp(span)) {
        // A paletted bitmap decodes to opaque colours, as a system decoder gives them.
        plat::Bitmap8 bitmap;
        if (!plat::DecodeBmp8(span, bitmap)) return refuse("the picture is not an 8-bit bitmap this game reads");
        // An expected size of zero or less accepts any size in that direction.
        if ((expectWidth > 0 && bitmap.width != expectWidth) || (expectHeight > 0 && bitmap.height != expectHeight)) {
            // A direction without an expectation repeats the real size: a 320 x 200 picture where
            // only a width of 640 was asked for is reported as not the expected 640 x 200.
            return refuse(plat::FormatA("the picture is %d x %d pixels, not the expected %d x %d", bitmap.width,
                                        bitmap.height, expectWidth > 0 ? expectWidth : bitmap.width,
                                        expectHeight > 0 ? expectHeight : bitmap.height));
        }
        // Filled apart from the caller's image, so a failed allocation leaves out untouched.
        DecodedImage image;
        try {
            image.pixels.resize(bitmap.indices.size());
        } catch (const std::bad_alloc&) {
            return refuse("out of memory for the pixels");
        }
        for (size_t i = 0; i < bitmap.indices.size(); ++i) image.pixels[i] = 0xFF000000u | bitmap.palette[bitmap.indices[i]];
        image.width = bitmap.width;
        image.height = bitmap.height;
        out = std::move(image);
        return true;
    }
    plat::DecodedPixels decoded;
    // The PNG decoder checks the expected size and is handed the place for the reason, so nothing
    // is added here.
    if (!plat::DecodePng(span, expectWidth, expectHeight, decoded, why)) return false;
    ToDecoded(decoded, out);
    return true;
}

bool DecodeMemoryImage(const uint8_t* bytes, size_t size, int32_t expectWidth, int32_t expectHeight,
                       DecodedImage& out, std::string* why) {
    return DecodeWicFrame(bytes, size, expectWidth, expectHeight, out, why);
}

// A name that is not found needs no test of its own, since DecodeWicFrame refuses an empty span.
bool DecodeResourceImage(const WCHAR* name, int32_t expectWidth, int32_t expectHeight, DecodedImage& out) {
    if (name == nullptr) return false;
    const std::span<const uint8_t> bytes = plat::res::Find(u"RCDATA", std::u16string_view(name));
    return DecodeWicFrame(bytes.data(), bytes.size(), expectWidth, expectHeight, out);
}

bool DecodeFileImage(const WCHAR* path, int32_t expectWidth, int32_t expectHeight, DecodedImage& out) {
    if (path == nullptr || path[0] == 0) return false;
    std::string bytes;
    std::string message;
    // The text of a failed read is dropped here; callers learn only that the picture did not load.
    if (!plat::fs::ReadFile(std::u16string_view(path), kMaxImageFileBytes, bytes, message)) return false;
    return DecodeWicFrame(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), expectWidth, expectHeight,
                          out);
}

// Swaps the extension for the mask's: "art/tiles.png" becomes "art/tiles.mask.png".
CTString MaskFileFor(const CTString& picture) {
    std::u16string name(picture.View());
    const size_t slash = name.find_last_of(u"/\\");
    const size_t dot = name.find_last_of(u'.');
    // A dot before the last slash belongs to a folder, so "art.v2/tiles" keeps its whole name and
    // becomes "art.v2/tiles.mask.png".
    if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) name.resize(dot);
    name.append(u".mask.png");
    return CTString(std::u16string_view(name));
}

// The mask is looked for where the picture was found: beside a resource under the name with _MASK
// added, beside a file under the name MaskFileFor gives. The two flags are set separately, because
// a picture without a mask is still usable.
ImageWithMask LoadImageWithMask(const WCHAR* name) {
    ImageWithMask result;
    if (name == nullptr || name[0] == 0) return result;
    // Once the name exists as a resource the file of that name is not tried, even if the resource
    // fails to decode.
    if (plat::res::Exists(u"RCDATA", std::u16string_view(name))) {
        result.imageLoaded = DecodeResourceImage(name, 0, 0, result.image);
        const std::u16string maskName = WithSuffix(name, u"_MASK");
        result.maskLoaded = DecodeResourceImage(maskName.c_str(), 0, 0, result.mask);
        return result;
    }
    result.imageLoaded = DecodeFileImage(name, 0, 0, result.image);
    const CTString maskFile = MaskFileFor(CTString(name));
    result.maskLoaded = DecodeFileImage(maskFile.c_str(), 0, 0, result.mask);
    return result;
}

// ---------------------------------------------------------------------------------------------
// The plane

bool AtlasPlane::Allocate(int32_t planeWidth, int32_t sheetRows) {
    // The old plane goes first, so a refusal at any point below leaves an empty plane and never a
    // half-sized one.
    Release();
    if (planeWidth <= 0 || sheetRows <= 0) return false;
    // Keeps the sum on the next line from overflowing.
    if (sheetRows > INT32_MAX - kPlaneSpareRows) return false;
    const int32_t total = sheetRows + kPlaneSpareRows;
    // Multiplied in 64 bits, as the product can pass the 32-bit range. A plane 640 wide may have
    // up to 419430 rows, the spare ones included.
    if (int64_t(planeWidth) * total > kMaxPlanePixels) return false;
    try {
        // Made at their size, so they start zero without a pass over them.
        decltype(pixels)(size_t(planeWidth) * size_t(total)).swap(pixels);
        decltype(mask)(size_t(planeWidth) * size_t(total)).swap(mask);
        // One byte for each block of the fragment band, all free at first. Columns left over when
        // the width is not a multiple of the block size are not tracked.
        blocks.assign(size_t(planeWidth / kFragmentBlock) * kFragmentBlockRows, 0);
    } catch (const std::bad_alloc&) {
        Release();
        return false;
    }
    width = planeWidth;
    height = total;
    sheetHeight = sheetRows;
    // A last row of cells that is only partly filled still counts: with cells of 64, a sheet of
    // 100 rows has two rows of cells. Turned tiles are numbered on from this count.
    cellCount = ((sheetRows + kTileCell - 1) / kTileCell) * kCellsPerRow;
    turnedCount = 0;
    fragmentTop = sheetRows + kFragmentBandOffset;
    blocksPerRow = planeWidth / kFragmentBlock;
    blockRows = kFragmentBlockRows;
    // Passes on the height with the spare rows, so turned cells and pieces lie within the
    // announced size.
    SetSheetSize(width, height);
    return true;
}

// Returns the plane to its empty state. Swapping with empty vectors gives the memory back, where
// clear would keep the capacity. The sink is left as it is.
void AtlasPlane::Release() {
    // Allocate comes through here too, so the number also moves on with every new plane, and one
    // noted earlier no longer matches.
    ++generation;
    decltype(pixels)().swap(pixels);
    decltype(mask)().swap(mask);
    decltype(edges)().swap(edges);
    std::vector<uint8_t>().swap(blocks);
    width = 0;
    height = 0;
    sheetHeight = 0;
    cellCount = 0;
    turnedCount = 0;
    std::memset(turnedSource, 0, sizeof turnedSource);
    std::memset(turnedOrientation, 0, sizeof turnedOrientation);
    fragmentTop = 0;
    blocksPerRow = 0;
    blockRows = 0;
}

bool AtlasPlane::CreateBlank(int32_t sheetRows) {
    if (!Allocate(640, sheetRows)) return false;
    try {
        // A blank plane is marked empty throughout straight away, because IsLevelPixelSolid treats
        // a missing edge map as solid everywhere.
        edges.assign(pixels.size(), kEdgeEmpty);
    } catch (const std::bad_alloc&) {
        Release();
        return false;
    }
    return true;
}

// Copies a picture in with its top left corner at x, y, clipping what falls outside. Pixels
// replace what was there without blending, transparent ones included, so where pictures overlap
// the later one wins.
void AtlasPlane::BlitImageIntoPlane(const DecodedImage& image, const DecodedImage* imageMask, int32_t x, int32_t y) {
    if (pixels.empty() || image.width <= 0 || image.height <= 0) return;
    if (image.pixels.size() < size_t(image.width) * size_t(image.height)) return;
    // A mask of another size cannot be matched pixel for pixel, so the picture's alpha is used in
    // its place.
    const bool useMask = imageMask != nullptr && imageMask->width == image.width &&
                         imageMask->height == image.height && imageMask->pixels.size() == image.pixels.size();
    for (int32_t j = 0; j < image.height; ++j) {
        // Added in 64 bits so that a far-off position cannot overflow before it is tested.
        const int64_t py = int64_t(y) + j;
        // Clipped to the sheet and not to the plane's height, because the spare rows below belong
        // to turned tiles and pieces.
        if (py < 0 || py >= sheetHeight) continue;
        for (int32_t i = 0; i < image.width; ++i) {
            const int64_t px = int64_t(x) + i;
            if (px < 0 || px >= width) continue;
            const size_t from = size_t(j) * size_t(image.width) + size_t(i);
            const size_t to = size_t(py) * size_t(width) + size_t(px);
            const uint32_t p = image.pixels[from];
            pixels[to] = p;
            if (useMask) {
                const uint32_t m = imageMask->pixels[from];
                const uint32_t sum = ((m >> 16) & 255) + ((m >> 8) & 255) + (m & 255);
                // Solid needs an opaque mask pixel of at least middle brightness: three channels
                // of 128 add up to 384 and pass, three of 127 give 381 and do not. Pure red, with
                // 255, does not either.
                mask[to] = ((m >> 24) >= 128 && sum >= 384) ? 1 : 0;
            } else {
                mask[to] = (p >> 24) >= 128 ? 1 : 0;
            }
        }
    }
}

bool AtlasPlane::LoadBuiltInPng(const WCHAR* name) {
    const ImageWithMask loaded = LoadImageWithMask(name);
    if (!loaded.imageLoaded) return false;
    // The plane takes the picture's own size, and its height becomes the number of sheet rows. The
    // edge map stays empty until BuildEdgeAngles is called.
    if (!Allocate(loaded.image.width, loaded.image.height)) return false;
    BlitImageIntoPlane(loaded.image, loaded.maskLoaded ? &loaded.mask : nullptr, 0, 0);
    return true;
}

// Loads an 8-bit bitmap from a resource of that name, or else from a file. Solidity comes from the
// palette index here, so no separate mask is looked for.
bool AtlasPlane::LoadBuiltInBitmap(const WCHAR* name) {
    if (name == nullptr || name[0] == 0) return false;
    std::span<const uint8_t> bytes = plat::res::Find(u"BITMAP", std::u16string_view(name));
    std::string fileBytes;
    if (bytes.empty()) {
        std::string message;
        if (!plat::fs::ReadFile(std::u16string_view(name), kMaxImageFileBytes, fileBytes, message)) return false;
        // The span points into fileBytes, which is declared outside this block so that it lives
        // until decoding is done.
        bytes = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(fileBytes.data()), fileBytes.size());
    }
    plat::Bitmap8 bitmap;
    if (!plat::DecodeBmp8(bytes, bitmap)) return false;
    // Entries past the bitmap's own count are cleared, so no colours of an earlier bitmap remain.
    // The palette is replaced before Allocate, and so also when the plane is then refused.
    for (int32_t i = 0; i < 256; ++i) SurfacePalette[i] = i < bitmap.paletteCount ? bitmap.palette[i] : 0u;
    if (!Allocate(bitmap.width, bitmap.height)) return false;
    for (int32_t y = 0; y < bitmap.height; ++y) {
        for (int32_t x = 0; x < bitmap.width; ++x) {
            const uint8_t index = bitmap.indices[size_t(y) * size_t(bitmap.width) + size_t(x)];
            const size_t to = size_t(y) * size_t(width) + size_t(x);
            // Index 0 is the transparent colour; indices below 200 are the solid part of the palette.
            pixels[to] = index == 0 ? (SurfacePalette[0] & 0xFFFFFFu) : (0xFF000000u | SurfacePalette[index]);
            mask[to] = index < 200 ? 1 : 0;
        }
    }
    return true;
}

// LoadBuiltInPng goes first, and the bitmap path is tried only when it fails.
bool AtlasPlane::LoadBuiltIn(const WCHAR* name) {
    if (LoadBuiltInPng(name)) return true;
    return LoadBuiltInBitmap(name);
}

bool AtlasPlane::LoadImages(const AtlasImageSource* sources, int32_t count, int32_t planeWidth, int32_t planeHeight,
                            CTString* why) {
    // Cleared at the start because note writes only into an empty text; one left from before would
    // hide the new reason.
    if (why) why->Empty();
    if (sources == nullptr || count < 1 || planeWidth <= 0 || planeHeight <= 0) return false;
    if (!Allocate(planeWidth, planeHeight)) return false;
    // The first picture refused, in words: a skipped picture leaves a hole in the level's art.
    auto note = [why](const CTString& name, const std::string& reason) {
        // Later refusals are ignored, so the text names the first picture or mask that failed.
        if (why == nullptr || !why->IsEmpty()) return;
        why->Format(u"%s: %S", name.IsEmpty() ? u"a picture of the tileset" : name.c_str(), reason.c_str());
    };
    int32_t placed = 0;
    for (int32_t i = 0; i < count; ++i) {
        const AtlasImageSource& source = sources[i];
        // Bytes held in memory take precedence; the path is looked at only when there are none.
        if (source.bytes != nullptr && source.byteCount > 0) {
            DecodedImage image;
            std::string reason;
            if (!DecodeMemoryImage(source.bytes, source.byteCount, source.width, source.height, image, &reason)) {
                note(source.name, reason);
                // One bad picture does not stop the rest: its place stays as Allocate left it,
                // zero and not solid.
                continue;
            }
            DecodedImage imageMask;
            bool haveMask = false;
            if (source.maskBytes != nullptr && source.maskByteCount > 0) {
                // The mask is decoded without an expected size, so that a mismatch gets its own
                // message below and is not taken for an undecodable picture.
                haveMask = DecodeMemoryImage(source.maskBytes, source.maskByteCount, 0, 0, imageMask, &reason);
                if (!haveMask) {
                    // The refusal is noted, but the picture is still placed, with its alpha
                    // deciding what is solid.
                    note(source.maskName, reason);
                } else if (imageMask.width != image.width || imageMask.height != image.height) {
                    // A mask that does not fit its picture is left out; the level still flies.
                    haveMask = false;
                    CTString line;
                    line.Format(u"%s is %d x %d pixels and its picture %d x %d: the mask is ignored and the "
                                u"picture's alpha says what is solid",
                                source.maskName.IsEmpty() ? u"a mask of the tileset" : source.maskName.c_str(),
                                imageMask.width, imageMask.height, image.width, image.height);
                    plat::LogLine(line.View());
                }
            }
            BlitImageIntoPlane(image, haveMask ? &imageMask : nullptr, source.x, source.y);
            ++placed;
            continue;
        }
        if (source.path.IsEmpty()) continue;
        const ImageWithMask loaded = LoadImageWithMask(source.path.c_str());
        if (!loaded.imageLoaded) continue;
        BlitImageIntoPlane(loaded.image, loaded.maskLoaded ? &loaded.mask : nullptr, source.x, source.y);
        ++placed;
    }
    // One placed picture is enough for success, so the reason can be filled even when the result
    // is true.
    return placed > 0;
}

Surface AtlasPlane::DescribeSurface() {
    Surface s;
    // The last argument is the length of a row in bytes, at four bytes a pixel.
    s.Init(GetPlanePixels(), width, height, width * 4);
    return s;
}

// ---------------------------------------------------------------------------------------------
// Edge angles

bool IsEdgePixel(int32_t x, int32_t y, const uint8_t* maskBytes, int32_t maskWidth, const Rect& cell) {
    // Takes plane coordinates and tells whether a solid pixel has at least one empty neighbour
    // among the eight around it.
    if (maskBytes == nullptr) return false;
    if (x < cell.left || x >= cell.right || y < cell.top || y >= cell.bottom) return false;
    if (maskBytes[size_t(y) * size_t(maskWidth) + size_t(x)] == 0) return false;
    static const int32_t kAround[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
    for (const auto& d : kAround) {
        const int32_t nx = x + d[0];
        const int32_t ny = y + d[1];
        // Each cell is judged alone: whatever lies beyond it counts as empty, so the outermost
        // pixels of a fully solid cell are all edge, 252 of them in a cell of 64 by 64.
        if (nx < cell.left || nx >= cell.right || ny < cell.top || ny >= cell.bottom) return true;
        if (maskBytes[size_t(ny) * size_t(maskWidth) + size_t(nx)] == 0) return true;
    }
    return false;
}

namespace {

// Four steps along the cell's edge pixels, trying the neighbours in the given order and never
// stepping straight back; a step with nowhere to go stays put.
void WalkEdge(const uint8_t* edge, const Rect& cell, int32_t& x, int32_t& y, const int32_t (*order)[2]) {
    // Start values that no neighbour can have, so the first step is barred from nothing.
    int32_t prevX = INT32_MIN;
    int32_t prevY = INT32_MIN;
    for (int step = 0; step < 4; ++step) {
        for (int k = 0; k < 4; ++k) {
            const int32_t nx = x + order[k][0];
            const int32_t ny = y + order[k][1];
            if (nx < cell.left || nx >= cell.right || ny < cell.top || ny >= cell.bottom) continue;
            // Only the pixel just left is barred, so on a small closed outline the walk may come
            // round to its start again.
            if (nx == prevX && ny == prevY) continue;
            // The flags cover a single cell, so they are indexed from its corner with a row length
            // of kTileCell and not the plane's width.
            if (!edge[size_t(ny - cell.top) * kTileCell + size_t(nx - cell.left)]) continue;
            prevX = x;
            prevY = y;
            x = nx;
            y = ny;
            // The first open neighbour is taken, which is why the order given decides which way
            // round the outline the walk goes.
            break;
        }
    }
}

// Turns the ends of the two walks into an angle of 256 units to the full turn. The forward end is
// f and the backward end b; their distance across and their difference in height give the slope.
uint8_t EdgeAngle(int32_t fx, int32_t fy, int32_t bx, int32_t by) {
    // Rows count downwards, so y is turned into a height for the comparisons below.
    const int32_t forwardHeight = kTileCell - fy;
    const int32_t backHeight = kTileCell - by;
    const int32_t dx = bx > fx ? bx - fx : fx - bx;
    const int32_t dy = forwardHeight > backHeight ? forwardHeight - backHeight : backHeight - forwardHeight;
    const bool up = forwardHeight >= backHeight;
    double angle;
    // Both walks ending on one pixel (a lone pixel or a one-pixel spike) falls into dx = 0: up, 0.
    if (dx == 0) {
        angle = up ? 0.0 : 128.0;
    } else if (dy == 0) {
        // The ends are level: 64 with the forward end on the left, 192 with it on the right.
        angle = fx < bx ? 64.0 : 192.0;
    } else {
        // The slope as a part of 256, always below a quarter turn; the branches then place it in
        // its quadrant. Ends 2 apart across and 6 in height give 13.1: with the forward end higher
        // and to the left that is stored as 13, higher and to the right as 242, lower and to the
        // left as 114.
        const double a = plat::math::Atan(double(dx) / double(dy)) / 6.2831855 * 256.0;
        if (fx < bx && !up) {
            angle = 128.0 - a;
        } else if (bx < fx && !up) {
            angle = a + 128.0;
        } else if (bx < fx && up) {
            angle = 256.0 - a;
        } else {
            angle = a;
        }
    }
    const int32_t stored = int32_t(angle);
    // Values from 254 up are kept for the solid and empty marks, so an angle that close to a full
    // turn is stored as 0.
    return stored >= 254 ? 0 : uint8_t(stored);
}

}  // namespace

// Works out the edge map from the mask, so it must run again after the mask changes. It marks the
// whole plane empty and then fills in the sheet's cells. If memory runs out the map is left
// missing, while the pixels and mask stay.
bool AtlasPlane::BuildEdgeAngles() {
    if (mask.empty() || width <= 0 || height <= 0) return false;
    try {
        // The old map is given back before the new one is made, so the two are not held at once.
        decltype(edges)().swap(edges);
        edges.assign(size_t(width) * size_t(height), kEdgeEmpty);
    } catch (const std::bad_alloc&) {
        decltype(edges)().swap(edges);
        return false;
    }
    // Turned cells are copies of the old map; they are baked again against the new one.
    turnedCount = 0;

    // Forward tries up, right, down, left, and backward tries left, down, right, up, so from the
    // same pixel the two tend to set off along the outline in opposite directions.
    static const int32_t kForward[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    static const int32_t kBackward[4][2] = {{-1, 0}, {0, 1}, {1, 0}, {0, -1}};
    uint8_t edge[kTileCell * kTileCell];
    for (int32_t t = 0; t < cellCount; ++t) {
        Rect cell = GetTileCellRect(t);
        // The last cells can reach past the plane, so they are cut before any pixel is read.
        cell.right = std::min(cell.right, width);
        cell.bottom = std::min(cell.bottom, height);
        if (cell.IsEmpty()) continue;
        std::memset(edge, 0, sizeof edge);
        // All flags of the cell are set before any walk starts, because a walk looks at neighbours
        // that come later in the scan.
        for (int32_t y = cell.top; y < cell.bottom; ++y) {
            for (int32_t x = cell.left; x < cell.right; ++x) {
                edge[size_t(y - cell.top) * kTileCell + size_t(x - cell.left)] =
                    IsEdgePixel(x, y, mask.data(), width, cell) ? 1 : 0;
            }
        }
        for (int32_t y = cell.top; y < cell.bottom; ++y) {
            for (int32_t x = cell.left; x < cell.right; ++x) {
                const size_t at = size_t(y) * size_t(width) + size_t(x);
                if (mask[at] == 0) continue;  // stays empty
                if (!edge[size_t(y - cell.top) * kTileCell + size_t(x - cell.left)]) {
                    // Solid with no empty neighbour: inside the shape, where no angle applies.
                    edges[at] = kEdgeSolid;
                    continue;
                }
                // Both walks start from this pixel, and their ends alone decide its angle.
                int32_t fx = x, fy = y, bx = x, by = y;
                WalkEdge(edge, cell, fx, fy, kForward);
                WalkEdge(edge, cell, bx, by, kBackward);
                edges[at] = EdgeAngle(fx, fy, bx, by);
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Turned tiles

int32_t AtlasPlane::BakeTurnedTiles(int32_t firstTile, int32_t orientation, int32_t count) {
    // Makes turned copies of a run of sheet tiles in the spare cells and returns the id of the
    // first, or -1 when it cannot. The low two bits of the orientation are quarter turns and the
    // next one mirrors. The edge map must exist, since its angles are turned along with the art.
    if (pixels.empty() || mask.empty() || edges.empty()) return -1;
    const int32_t o = orientation & 7;
    if (o == 0) return firstTile;
    if (count < 1) count = 1;
    if (firstTile < 0) return -1;

    // Reuse a run baked before for the same tiles and turn.
    for (int32_t p = 0; p + count <= turnedCount; ++p) {
        // Only the recorded contents are compared, so a match may also be part of a longer run or
        // span two runs baked one after the other.
        bool same = true;
        for (int32_t i = 0; i < count && same; ++i) {
            same = turnedSource[p + i] == uint32_t(firstTile + i) && turnedOrientation[p + i] == o;
        }
        if (same) return cellCount + p;
    }

    // Subtracted rather than added, so a very large count cannot overflow.
    if (count > kMaxTurnedTiles - turnedCount) return -1;
    const int64_t lastNew = int64_t(cellCount) + turnedCount + count - 1;
    // Level grids and turnedSource hold tile ids in 16 bits, so neither the new ids nor the source
    // ids may go past 0xFFFF.
    if (lastNew > 0xFFFF || int64_t(firstTile) + count - 1 > 0xFFFF) return -1;
    // Every cell is checked before the first is written, so a refusal leaves neither copies nor
    // records behind.
    for (int32_t i = 0; i < count; ++i) {
        const Rect source = GetTileCellRect(firstTile + i);
        // Sources must lie wholly within the sheet, so a turned tile is never turned again and a
        // partly filled last row of cells is refused.
        if (source.right > width || source.bottom > sheetHeight) return -1;
        // New cells stay above the fragment band.
        const Rect target = GetTileCellRect(cellCount + turnedCount + i);
        if (target.right > width || target.bottom > fragmentTop) return -1;
    }

    const int32_t turns = o & 3;
    const bool mirror = (o & 4) != 0;
    const int32_t firstNew = cellCount + turnedCount;
    for (int32_t i = 0; i < count; ++i) {
        const Rect source = GetTileCellRect(firstTile + i);
        const int32_t id = firstNew + i;
        const Rect target = GetTileCellRect(id);
        for (int32_t r = 0; r < kTileCell; ++r) {
            for (int32_t c = 0; c < kTileCell; ++c) {
                // Works backwards from each target pixel to the source it comes from, so every
                // target is filled exactly once. With one turn, the target's top left is read from
                // the source's bottom left, which is a quarter turn clockwise.
                int32_t sx = c, sy = r;
                switch (turns) {
                case 1: sx = r; sy = 63 - c; break;
                case 2: sx = 63 - c; sy = 63 - r; break;
                case 3: sx = 63 - r; sy = c; break;
                default: break;
                }
                // Flipping the source column last amounts to mirroring the tile first and then
                // turning it; angles below follow the same order.
                if (mirror) sx = 63 - sx;
                const size_t from = size_t(source.top + sy) * size_t(width) + size_t(source.left + sx);
                const size_t to = size_t(target.top + r) * size_t(width) + size_t(target.left + c);
                pixels[to] = pixels[from];
                mask[to] = mask[from];
                // Walk ends lie at most eight pixels apart, so no stored angle is within five of
                // a quarter turn and a turned one can never come out as 254 or 255.
                const uint8_t m = edges[from];
                // The solid and empty marks are not angles and are copied unchanged.
                if (m >= kEdgeSolid) {
                    edges[to] = m;
                } else {
                    // Mirroring negates the angle, and each clockwise quarter adds 64: a stored
                    // 13, mirrored and turned once, becomes 51. The mask brings negatives back
                    // into range, so mirroring 13 alone gives 243.
                    const int32_t d = mirror ? -int32_t(m) : int32_t(m);
                    edges[to] = uint8_t((d + turns * 64) & 255);
                }
            }
        }
        turnedSource[turnedCount] = uint16_t(firstTile + i);
        turnedOrientation[turnedCount] = uint8_t(o);
        ++turnedCount;
        // Told only when the cell is complete and recorded, so the sink can already look the id
        // up.
        if (sink) sink->TileBaked(id, o);
    }
    return firstNew;
}

// Gives the sheet tile a turned copy was made from, and returns other ids unchanged. One lookup is
// enough, because copies are made only from the sheet.
int32_t AtlasPlane::SourceTileId(int32_t id) const {
    const int32_t k = id - cellCount;
    if (k >= 0 && k < turnedCount) return turnedSource[k];
    return id;
}

// ---------------------------------------------------------------------------------------------
// Fragment band

bool AtlasPlane::AllocFragmentBlock(int32_t w, int32_t h, Rect& out) {
    // Finds and marks room for a piece of w by h pixels. It only reserves: the pixels keep what
    // they held until WriteFragmentPixels is called.
    if (w <= 0 || h <= 0 || blocks.empty()) return false;
    // Rounded up to whole blocks, so a piece one pixel wider than a block takes two.
    const int32_t bw = (w + kFragmentBlock - 1) / kFragmentBlock;
    const int32_t bh = (h + kFragmentBlock - 1) / kFragmentBlock;
    if (bw > blocksPerRow || bh > blockRows) return false;
    // Takes the first free place, going through the rows from the top and each from the left.
    for (int32_t row = 0; row + bh <= blockRows; ++row) {
        for (int32_t col = 0; col + bw <= blocksPerRow; ++col) {
            bool free = true;
            for (int32_t j = 0; j < bh && free; ++j) {
                for (int32_t i = 0; i < bw && free; ++i) free = blocks[size_t(row + j) * blocksPerRow + size_t(col + i)] == 0;
            }
            if (!free) continue;
            for (int32_t j = 0; j < bh; ++j) {
                for (int32_t i = 0; i < bw; ++i) blocks[size_t(row + j) * blocksPerRow + size_t(col + i)] = 1;
            }
            // The rectangle has the exact size asked for, not the rounded one; FreeFragmentBlock
            // rounds it out again to the same blocks.
            out.left = kFragmentBlock * col;
            out.top = fragmentTop + kFragmentBlock * row;
            out.right = out.left + w;
            out.bottom = out.top + h;
            return true;
        }
    }
    return false;
}

// Guards both freeing and writing: a rectangle that is empty or reaches out of the band is turned
// away, so neither can touch sheet art or turned tiles.
bool AtlasPlane::FragmentRectInBand(const Rect& rect) const {
    if (blocks.empty() || rect.IsEmpty()) return false;
    if (rect.left < 0 || rect.top < fragmentTop) return false;
    return rect.right <= width && rect.bottom <= fragmentTop + kFragmentBlock * blockRows;
}

// Expects the rectangle AllocFragmentBlock gave out. Every block it touches is freed whole, so
// another rectangle could release a neighbour's space.
void AtlasPlane::FreeFragmentBlock(const Rect& rect) {
    if (!FragmentRectInBand(rect)) return;
    // The bottom lies one past the last row, so one is taken off; otherwise a piece ending on a
    // block border would free the next block as well.
    for (int32_t row = (rect.top - fragmentTop) / kFragmentBlock; row <= (rect.bottom - 1 - fragmentTop) / kFragmentBlock;
         ++row) {
        for (int32_t col = rect.left / kFragmentBlock; col <= (rect.right - 1) / kFragmentBlock; ++col) {
            // The band check allows the plane's full width, which can reach past the last tracked
            // block.
            if (col < blocksPerRow) blocks[size_t(row) * blocksPerRow + size_t(col)] = 0;
        }
    }
}

// The stride counts pixels, not bytes. The edge map is left alone, since the band has no angles in
// it.
void AtlasPlane::WriteFragmentPixels(const Rect& rect, const uint32_t* source, int32_t stride) {
    if (source == nullptr || !FragmentRectInBand(rect)) return;
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        const uint32_t* from = source + size_t(y - rect.top) * size_t(stride);
        const size_t to = size_t(y) * size_t(width) + size_t(rect.left);
        std::memcpy(&pixels[to], from, size_t(rect.Width()) * 4);
        // Pieces are never solid in the plane.
        std::memset(&mask[to], 0, size_t(rect.Width()));
    }
    // Sent once for the whole rectangle, after its last row is in place.
    if (sink) sink->RegionWritten(rect);
}

int32_t AtlasPlane::CountFragmentBlocksInUse() const {
    // Counts blocks and not pieces: one piece two blocks wide and two high adds four.
    return int32_t(std::count(blocks.begin(), blocks.end(), uint8_t(1)));
}

// ---------------------------------------------------------------------------------------------
// Readers and the level's own art

Rect GetTileCellRect(int32_t tile) {
    // Cells are numbered along each row and then downwards. Nothing is checked against the plane,
    // so callers compare the result with its size.
    const int32_t left = (tile % kCellsPerRow) * kTileCell;
    const int32_t top = (tile / kCellsPerRow) * kTileCell;
    return Rect{left, top, left + kTileCell, top + kTileCell};
}

uint8_t ReadTileMaskPixel(const uint8_t* map, int32_t tile, int32_t x, int32_t y) {
    // Input that cannot be looked up reads as solid, so a missing map stops things and does not
    // let them through.
    if (map == nullptr || tile < 0 || x < 0 || y < 0) return kEdgeSolid;
    // Positions wrap within the cell: x of 70 reads column 6.
    const int64_t px = int64_t(tile % kCellsPerRow) * kTileCell + (x & 63);
    const int64_t py = int64_t(tile / kCellsPerRow) * kTileCell + (y & 63);
    // The global sheet size bounds the read and gives the row length, so the map passed in must
    // have that size.
    if (px >= g_SheetWidth() || py >= g_SheetHeight()) return kEdgeSolid;
    return map[size_t(py) * size_t(g_SheetWidth()) + size_t(px)];
}

bool IsLevelPixelSolid(const AtlasPlane& plane, const uint16_t* grid, int32_t gridWidth, int32_t gridHeight, int32_t x,
                       int32_t y) {
    // Missing data and places outside the level count as solid, so the level is closed on all
    // sides.
    if (grid == nullptr || plane.edges.empty() || gridWidth <= 0 || gridHeight <= 0) return true;
    if (x < 0 || y < 0 || x >= gridWidth * kTileCell || y >= gridHeight * kTileCell) return true;
    // Division finds the grid cell and the remainder the place within its tile: x of 130 is column
    // 2 of the grid and column 2 of that tile.
    const int32_t t = grid[size_t(y / kTileCell) * size_t(gridWidth) + size_t(x / kTileCell)];
    const int32_t px = (t % kCellsPerRow) * kTileCell + x % kTileCell;
    const int32_t py = (t / kCellsPerRow) * kTileCell + y % kTileCell;
    if (px >= plane.width || py >= plane.height) return true;
    // Edge pixels and inner ones are both solid; only the empty mark is not.
    return plane.edges[size_t(py) * size_t(plane.width) + size_t(px)] != kEdgeEmpty;
}

// Copies the solid level pixels inside box into a new piece in the fragment band. The level grid
// is only read. On success outBlock is the place in the plane and outTight the same-sized area in
// the level; on failure neither is written, and the caller later frees the block.
bool CutLevelTilesIntoImage(AtlasPlane& plane, const uint16_t* grid, int32_t gridWidth, int32_t gridHeight,
                            const Rect& box, Rect& outBlock, Rect& outTight) {
    if (plane.pixels.empty() || plane.edges.empty() || grid == nullptr || gridWidth <= 0 || gridHeight <= 0) {
        return false;
    }
    // Without this the area beyond the level would count as solid and be cut out too.
    Rect clipped{std::max(box.left, 0), std::max(box.top, 0), std::min(box.right, gridWidth * kTileCell),
                 std::min(box.bottom, gridHeight * kTileCell)};
    if (clipped.IsEmpty()) return false;
    // Starts inside out, so the first solid pixel sets all four sides, and a right side still at
    // INT32_MIN means none was found.
    Rect tight{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int32_t y = clipped.top; y < clipped.bottom; ++y) {
        for (int32_t x = clipped.left; x < clipped.right; ++x) {
            if (!IsLevelPixelSolid(plane, grid, gridWidth, gridHeight, x, y)) continue;
            tight.left = std::min(tight.left, x);
            tight.top = std::min(tight.top, y);
            // One is added because right and bottom lie just past the last pixel.
            tight.right = std::max(tight.right, x + 1);
            tight.bottom = std::max(tight.bottom, y + 1);
        }
    }
    if (tight.right == INT32_MIN) return false;
    Rect block;
    if (!plane.AllocFragmentBlock(tight.Width(), tight.Height(), block)) return false;
    std::vector<uint32_t> image;
    try {
        image.assign(size_t(tight.Width()) * size_t(tight.Height()), 0u);
    } catch (const std::bad_alloc&) {
        // The block is already marked as used, so it must be given back before leaving.
        plane.FreeFragmentBlock(block);
        return false;
    }
    for (int32_t y = tight.top; y < tight.bottom; ++y) {
        for (int32_t x = tight.left; x < tight.right; ++x) {
            // The tight box can still hold gaps; these stay at zero and so transparent.
            if (!IsLevelPixelSolid(plane, grid, gridWidth, gridHeight, x, y)) continue;
            const int32_t t = grid[size_t(y / kTileCell) * size_t(gridWidth) + size_t(x / kTileCell)];
            const int32_t px = (t % kCellsPerRow) * kTileCell + x % kTileCell;
            const int32_t py = (t / kCellsPerRow) * kTileCell + y % kTileCell;
            // Solid because it lies outside the plane: no art to carry, so opaque black.
            const bool inside = px < plane.width && py < plane.height;
            // The alpha is forced to full, so each solid pixel shows in the piece even where the
            // tile's art was transparent.
            image[size_t(y - tight.top) * size_t(tight.Width()) + size_t(x - tight.left)] =
                inside ? (plane.pixels[size_t(py) * size_t(plane.width) + size_t(px)] | 0xFF000000u) : 0xFF000000u;
        }
    }
    // The image is packed without padding, so its stride is its width.
    plane.WriteFragmentPixels(block, image.data(), tight.Width());
    outBlock = block;
    outTight = tight;
    return true;
}
