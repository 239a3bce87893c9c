/*
 * Loads the same artwork by two routes into two separate AtlasPlane objects and counts where their
 * pixels and solidity bytes differ. ComparePlanes does the counting for all three tests, and the
 * converted-sheet test also derives edge maps and passes them to CompareEdgeMaps. Each test first
 * takes a SheetSizeKeeper, because loading a plane changes the sheet size other tests depend on,
 * and compares planes only when both have loaded. Every difference count is expected to be exactly
 * 0, and further checks require the plane to hold real content, so that two blank planes cannot
 * pass.
 */
#include "diagnostics/SheetTests.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "content/Catalogue.h"
#include "content/OpenPacks.h"
#include "content/PackArchive.h"
#include "content/Tileset.h"
#include "diagnostics/SelfTestReport.h"
#include "diagnostics/SelfTestTemp.h"
#include "foundation/TString.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "world/AtlasPlane.h"

namespace {

// These tests load planes of their own, and every load moves the current run's sheet size that
// the runner's synthetic mask is read through: put it back on the way out.
class SheetSizeKeeper {
public:
    // Records whatever size is current at this moment, so it has to be constructed before the
    // test's first load. The destructor then covers the early returns as well.
    SheetSizeKeeper() : width_(g_SheetWidth()), height_(g_SheetHeight()) {}
    ~SheetSizeKeeper() { SetSheetSize(width_, height_); }
    SheetSizeKeeper(const SheetSizeKeeper&) = delete;
    SheetSizeKeeper& operator=(const SheetSizeKeeper&) = delete;

private:
    int32_t width_;
    int32_t height_;
};

// The shorter of the two arrays, so that an index below the count is valid in both pixels and
// mask. A plane that has one of them empty counts as 0 pixels.
int32_t PixelCount(const AtlasPlane& plane) {
    return static_cast<int32_t>(std::min(plane.pixels.size(), plane.mask.size()));
}

CTString JoinPath(const CTString& folder, const CTString& name) {
    CTString path;
    path.Format(u"%s/%s", folder.c_str(), name.c_str());
    return path;
}

}  // namespace

// Colours are compared only under colourMask, while the top byte is always compared on its own.
// With 0x00FFFFFF, the pixels FF102030 and 00102030 add nothing to colour but one to alpha. Two
// empty planes of equal dimensions report no difference at all, which is why the callers also
// check the opaque and solid counts.
PlaneComparison ComparePlanes(const AtlasPlane& a, const AtlasPlane& b, uint32_t colourMask, bool countOnB) {
    PlaneComparison result;
    const int32_t countA = PixelCount(a);
    const int32_t countB = PixelCount(b);
    result.sameSize = a.width == b.width && a.height == b.height && countA == countB;
    if (!result.sameSize) {
        result.pixels = std::max(countA, countB);
        // Opaque, clear and solid stay 0 and firstColour stays -1 on this path, so the callers'
        // content checks fail too and no position is printed.
        result.colour = result.alpha = result.solidity = result.pixels;
        return result;
    }
    result.pixels = countA;
    const AtlasPlane& counted = countOnB ? b : a;
    for (int32_t i = 0; i < countA; ++i) {
        const uint32_t pa = a.pixels[size_t(i)];
        const uint32_t pb = b.pixels[size_t(i)];
        if ((pa & colourMask) != (pb & colourMask)) {
            // Tested before the increment below, so only the first differing pixel is recorded.
            if (result.colour == 0) {
                result.firstColour = i;
                result.firstA = pa;
                result.firstB = pb;
            }
            ++result.colour;
        }
        if ((pa >> 24) != (pb >> 24)) ++result.alpha;
        if (a.mask[size_t(i)] != b.mask[size_t(i)]) ++result.solidity;
        // The top byte splits at the middle: 80 hex counts as opaque, 7F as clear. Each pixel
        // lands in exactly one of the two, so together they add up to result.pixels.
        if ((counted.pixels[size_t(i)] >> 24) >= 128) {
            ++result.opaque;
        } else {
            ++result.clear;
        }
        if (counted.mask[size_t(i)] != 0) ++result.solid;
    }
    return result;
}

int32_t CompareEdgeMaps(const AtlasPlane& a, const AtlasPlane& b) {
    // A map that was never built agrees with nothing, not even another missing one.
    if (a.width != b.width || a.height != b.height || a.edges.empty() || a.edges.size() != b.edges.size()) {
        // The 1 in the list keeps the answer above zero when both planes are completely empty, and
        // the cap keeps a huge size from turning negative in the cast.
        const size_t larger = std::max({a.edges.size(), b.edges.size(), a.pixels.size(), b.pixels.size(), size_t(1)});
        return static_cast<int32_t>(std::min<size_t>(larger, INT32_MAX));
    }
    int32_t differ = 0;
    for (size_t i = 0; i < a.edges.size(); ++i) {
        if (a.edges[i] != b.edges[i]) ++differ;
    }
    return differ;
}

void RunConvertedSheetTest() {
    ReportPrintf("\n7b. the converted sheet against the original\n");
    const SheetSizeKeeper keeper;
    auto png = std::make_unique<AtlasPlane>();
    auto bitmap = std::make_unique<AtlasPlane>();
    const bool pngLoaded = png->LoadBuiltInPng(u"IDB_BRAXO");
    const bool bitmapLoaded = bitmap->LoadBuiltInBitmap(u"IDB_BRAXO");
    CheckFlag("the PNG sheet loads", pngLoaded, 1);
    CheckFlag("the 8-bit sheet still loads", bitmapLoaded, 1);
    if (!pngLoaded || !bitmapLoaded) return;

    // The mask leaves the top byte out of the colour count because alpha has a check of its own
    // below. The content counts are taken on the 8-bit plane.
    const PlaneComparison c = ComparePlanes(*png, *bitmap, 0x00FFFFFFu, true);
    if (!c.sameSize) {
        ReportPrintf("       the PNG sheet is %d x %d, the 8-bit one %d x %d\n", png->width, png->height,
                     bitmap->width, bitmap->height);
    }
    ReportPrintf("       %d pixels: %d opaque, %d clear, %d solid\n", c.pixels, c.opaque, c.clear, c.solid);
    // The width is tested because it divides the index into column and row: at width 640, index
    // 1290 is column 10 of row 2.
    if (c.firstColour >= 0 && png->width > 0) {
        ReportPrintf("       first colour difference at %d,%d: %08lX vs %08lX\n", c.firstColour % png->width,
                     c.firstColour / png->width, c.firstA, c.firstB);
    }
    CheckNear("every pixel is the same colour", c.colour, 0, 0);
    CheckNear("every pixel has the same alpha", c.alpha, 0, 0);
    CheckNear("every pixel agrees about solidity", c.solidity, 0, 0);
    CheckFlag("the sheet has both transparent and opaque pixels", c.clear > 1000 && c.opaque > 1000, 1);
    CheckFlag("and both solid ground and open sky", c.solid > 1000 && c.solid < c.pixels - 1000, 1);

    const bool pngLabelled = png->LabelTileRegions();
    const bool bitmapLabelled = bitmap->LabelTileRegions();
    // A labelling that fails on either plane counts as one difference, so the check cannot pass
    // without two maps to compare.
    const int32_t labelsDiffer = pngLabelled && bitmapLabelled ? CompareEdgeMaps(*png, *bitmap) : 1;
    CheckNear("and the collision derived from them is identical", labelsDiffer, 0, 0);
}

void RunPackedPackTest() {
    ReportPrintf("\n7d. the packed pack against the loose files\n");
    const SheetSizeKeeper keeper;
    auto catalogue = std::make_unique<Catalogue>();
    const Tileset& tileset = catalogue->CurrentTileset();
    const int32_t imageCount = tileset.ImageCount();
    if (!CheckPresent("the pack names its images and an atlas of them", imageCount > 0 && !tileset.atlas.IsEmpty(),
                      "nothing to compare the atlas with"))
        return;
    const int32_t planeWidth = tileset.PlaneWidth();
    const int32_t planeHeight = tileset.PlaneHeight();
    ReportPrintf("       %d image(s), plane %d x %d, atlas %S\n", imageCount, planeWidth, planeHeight,
                 tileset.atlas.c_str());

    const CTString packPath = catalogue->CurrentPackPath();
    // One source for each image, giving its file and the position in the plane where it goes.
    // LoadImages receives a raw pointer to this array, so the array must outlive the call.
    std::vector<AtlasImageSource> loose(static_cast<size_t>(imageCount));
    for (int32_t i = 0; i < imageCount; ++i) {
        const TilesetImage& image = tileset.ImageAt(i);
        loose[size_t(i)].path = JoinPath(packPath, image.file);
        loose[size_t(i)].x = image.x;
        loose[size_t(i)].y = image.y;
    }
    AtlasImageSource atlas;
    atlas.path = JoinPath(packPath, tileset.atlas);

    auto fromLoose = std::make_unique<AtlasPlane>();
    auto fromAtlas = std::make_unique<AtlasPlane>();
    // Both loads are given the same plane size, and the atlas goes in as a single source, so any
    // difference left comes from the pictures or their placement.
    const bool looseLoaded = fromLoose->LoadImages(loose.data(), imageCount, planeWidth, planeHeight);
    const bool atlasLoaded = fromAtlas->LoadImages(&atlas, 1, planeWidth, planeHeight);
    CheckFlag("the loose files load", looseLoaded, 1);
    CheckFlag("the atlas loads", atlasLoaded, 1);
    if (!looseLoaded || !atlasLoaded) return;

    // The full mask takes in the top byte, so a difference in alpha is counted as a colour
    // difference and needs no check of its own.
    const PlaneComparison c = ComparePlanes(*fromAtlas, *fromLoose, 0xFFFFFFFFu, true);
    ReportPrintf("       %d pixels: %d opaque, %d solid\n", c.pixels, c.opaque, c.solid);
    CheckNear("every pixel is the same colour", c.colour, 0, 0);
    CheckNear("and agrees about solidity", c.solidity, 0, 0);
    CheckFlag("and the plane is a picture rather than a hole", c.opaque > 1000 && c.solid > 1000, 1);
    CheckFlag("the pack stacks more than one image", imageCount > 1, 1);
    // Guards ImageAt(1). The tolerance of 64 allows for a gap or rounding of up to about one tile:
    // after a first image 256 high, the second may start near 256 rather than exactly there.
    if (imageCount >= 2) {
        CheckNear("and the second one starts below the first", tileset.ImageAt(1).y, tileset.ImageAt(0).h, 64);
    }
}

void RunPackFileTest() {
    ReportPrintf("\n7e. the pack as one file against the folder\n");
    const SheetSizeKeeper keeper;
    auto catalogue = std::make_unique<Catalogue>();
    const Tileset& tileset = catalogue->CurrentTileset();
    const CTString folder = catalogue->CurrentPackPath();
    if (!CheckPresent("the pack is a folder that names its images", tileset.ImageCount() > 0 && !folder.IsEmpty(),
                      "nothing to pack into one file"))
        return;

    CTString packFile;
    // No separator is added, since the folder name already ends in '/'. The process id in the name
    // keeps runs apart even when the system's temporary folder is the one in use.
    packFile.Format(u"%sfyq-selftest-%u.fyqpack", CTString(std::u16string_view(SelfTestTempPath())).c_str(),
                    plat::ProcessId());

    std::vector<PackEntry> entries;
    CTString message;
    const bool listed = ListFolderEntries(entries, folder.c_str(), message);
    // Nothing is saved when the listing fails, and the one check below then reports either
    // failure.
    const bool saved = listed && SavePackFile(entries, packFile.c_str(), message);
    CheckFlag("the levels folder packs into one file", saved, 1);
    ReportPrintf("       %d file(s) from %S\n", static_cast<int32_t>(entries.size()), folder.c_str());

    PackContext folderPack;
    PackContext filePack;
    CTString folderMessage;
    CTString fileMessage;
    CheckFlag("the folder opens as a source", OpenPackPath(folderPack, folder.c_str(), folderMessage), 1);
    CheckFlag("and so does the file", OpenPackPath(filePack, packFile.c_str(), fileMessage), 1);

    auto folderRecord = std::make_unique<PackRecord>();
    auto fileRecord = std::make_unique<PackRecord>();
    ListPackLevels(*folderRecord, folder.c_str());
    ListPackLevels(*fileRecord, packFile.c_str());
    CheckNear("the file lists the levels the folder does", fileRecord->LevelCount(), folderRecord->LevelCount(), 0);
    // The counts are compared first because the loop indexes both records by the file's count.
    // Unequal counts skip the loop and fail the order check as well.
    bool sameOrder = fileRecord->LevelCount() == folderRecord->LevelCount();
    for (int32_t i = 0; sameOrder && i < fileRecord->LevelCount(); ++i) {
        sameOrder = fileRecord->LevelAt(i).id == folderRecord->LevelAt(i).id;
    }
    CheckFlag("in the same order", sameOrder, 1);

    auto fromFolder = std::make_unique<AtlasPlane>();
    auto fromFile = std::make_unique<AtlasPlane>();
    // Both planes are described by the same tileset object, so only the source of the image bytes
    // differs between the two loads.
    const bool folderLoaded = fromFolder->LoadTilesetArtwork(tileset, folderPack);
    const bool fileLoaded = fromFile->LoadTilesetArtwork(tileset, filePack);
    CheckFlag("the artwork loads from the folder", folderLoaded, 1);
    CheckFlag("and from the file", fileLoaded, 1);
    if (folderLoaded && fileLoaded) {
        const PlaneComparison c = ComparePlanes(*fromFolder, *fromFile, 0xFFFFFFFFu, false);
        CheckNear("every pixel is the same colour", c.colour, 0, 0);
        CheckNear("and agrees about solidity", c.solidity, 0, 0);
        CheckFlag("and the plane is a picture rather than a hole", c.opaque >= 1001, 1);
    }

    // Closed before the file goes, so nothing still refers to it.
    filePack.Close();
    // This record was filled from the pack file, so it is dropped before the file is deleted.
    fileRecord.reset();
    plat::fs::Delete(packFile.View());
}

void RunSheetEquivalenceTests() {
    RunConvertedSheetTest();
    RunPackedPackTest();
    RunPackFileTest();
}
