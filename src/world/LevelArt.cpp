/*
 * Chooses and loads the artwork for a level, then derives the edge angles from it. LoadLevelArt
 * tries the pack's pictures first, through LoadPackArtImages, and turns to the built-in sheet when
 * the pack places nothing and reports no fault. A reported fault stops the load instead. The art
 * goes into the shared plane that g_AtlasPlane() returns, so each load replaces what was there.
 */
#include "world/LevelArt.h"

#include <string>

#include "content/OpenPacks.h"
#include "content/Tileset.h"
#include "content/TilesetImages.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "world/AtlasPlane.h"
#include "world/SmallSprite.h"

std::vector<TilesetImageRect> ListTilesetImageRects(const Tileset& tileset, const PackContext& pack) {
    std::vector<TilesetImageRect> rects;
    // An atlas that is named but absent from the pack falls through to the table of images.
    if (!tileset.atlas.IsEmpty() && pack.HasEntry(tileset.atlas.c_str())) {
        rects.push_back(TilesetImageRect{tileset.atlas, 0, 0, tileset.PlaneWidth(), tileset.PlaneHeight()});
        return rects;
    }
    for (const TilesetImage& image : tileset.images) {
        rects.push_back(TilesetImageRect{image.file, image.x, image.y, image.w, image.h});
    }
    return rects;
}

std::vector<CTString> ListTilesetImageEntries(const Tileset& tileset, const PackContext& pack) {
    // The catalogue fingerprints the same files; one list keeps the two from drifting apart.
    std::vector<CTString> names;
    ListTilesetPictureFiles(tileset, pack, names);
    return names;
}

bool LoadPackArtImages(AtlasPlane& plane, const Tileset& tileset, const PackContext& pack, CTString* why) {
    if (why) why->Empty();
    const std::vector<TilesetImageRect> rects = ListTilesetImageRects(tileset, pack);
    if (rects.empty()) return false;
    // The bytes must outlive the sources that point at them.
    std::vector<std::vector<uint8_t>> pictures(rects.size());
    std::vector<std::vector<uint8_t>> masks(rects.size());
    std::vector<AtlasImageSource> sources(rects.size());
    // A picture the pack holds but that gives no bytes is as bad as one that does not decode.
    CTString unread;
    // An absent file is passed over without a message, so a mask is optional. Only the first
    // failure is kept, and a read that succeeds with no bytes counts as one.
    auto read = [&pack, &unread](const CTString& file, std::vector<uint8_t>& bytes) {
        if (!pack.HasEntry(file.c_str())) return;
        CTString message;
        const bool ok = ReadPackEntry(pack, file.c_str(), bytes, message);
        if (unread.IsEmpty() && (!ok || bytes.empty()))
            unread.Format(u"%s: %s", file.c_str(), ok || message.IsEmpty() ? u"the picture is empty" : message.c_str());
    };
    for (size_t i = 0; i < rects.size(); ++i) {
        read(rects[i].file, pictures[i]);
        const CTString maskFile = MaskPictureName(rects[i].file);
        read(maskFile, masks[i]);
        AtlasImageSource& source = sources[i];
        source.name = rects[i].file;
        source.maskName = maskFile;
        // An empty vector's data() need not be null, so absence is spelled out for the loader. The
        // pointers hold because the byte vectors are not touched again before LoadImages.
        source.bytes = pictures[i].empty() ? nullptr : pictures[i].data();
        source.byteCount = pictures[i].size();
        source.maskBytes = masks[i].empty() ? nullptr : masks[i].data();
        source.maskByteCount = masks[i].size();
        source.x = rects[i].x;
        source.y = rects[i].y;
        source.width = rects[i].width;
        source.height = rects[i].height;
    }
    const bool placed =
        plane.LoadImages(sources.data(), int32_t(sources.size()), tileset.PlaneWidth(), tileset.PlaneHeight(), why);
    // The plane's own message wins. A read failure is reported even when other pictures were
    // placed and the result is true, so a caller has to look at why as well.
    if (why && why->IsEmpty()) *why = unread;
    return placed;
}

bool AtlasPlane::LoadTilesetArtwork(const Tileset& tileset, const PackContext& pack, CTString* why) {
    if (why) why->Empty();
    // A closed pack gives false with why left empty.
    return pack.open && LoadPackArtImages(*this, tileset, pack, why);
}

void LoadShipColours(const Tileset* tileset, uint32_t colours[5]) {
    const TileObject* ship = tileset ? tileset->FindObject(u"ship") : nullptr;
    // A null tileset, a missing object and one without exhaust colours all end at the classic set.
    const uint32_t* from = ship != nullptr && ship->hasExhaust ? ship->exhaust : kClassicExhaust;
    for (int i = 0; i < 5; ++i) colours[i] = from[i];
}

namespace {

// A file that cannot be opened is skipped silently, so a failed dump does not stop the level from
// loading.
void WriteWhole(const std::string& path, const void* data, size_t size) {
    plat::fs::File file = plat::fs::CreateWrite(plat::Utf8ToUtf16(path));
    if (file.IsOpen()) file.Write(data, size);
}

}  // namespace

bool LoadLevelArt(const Tileset* tileset, const PackContext* pack, CTString& artName, CTString* why) {
    artName.Empty();
    if (why) why->Empty();
    CTString refused;
    const bool fromPack = tileset != nullptr && pack != nullptr && pack->open &&
                          LoadPackArtImages(g_AtlasPlane(), *tileset, *pack, &refused);
    // The message decides here, not the returned flag: one unreadable picture refuses the art
    // though others were placed. Releasing the plane drops those.
    if (!refused.IsEmpty()) {
        g_AtlasPlane().Release();
        if (why) why->Format(u"The pictures of %s could not be used: %s", pack->path.c_str(), refused.c_str());
        return false;
    }
    if (!fromPack) {
        g_AtlasPlane().Release();
        // The bitmap is tried only when the PNG fails.
        if (!g_AtlasPlane().LoadBuiltInPng() && !g_AtlasPlane().LoadBuiltInBitmap()) return false;
    }
    // Must follow the loading, since the angles come from the art now on the plane. artName is
    // still empty if this fails.
    if (!g_AtlasPlane().BuildEdgeAngles()) return false;
    artName = fromPack ? pack->path : CTString(u"IDB_BRAXO");

    std::string prefix;
    if (plat::GetEnvA("FYQ_DUMP_COLLISION", prefix) && !prefix.empty() && !g_AtlasPlane().mask.empty() &&
        !g_AtlasPlane().edges.empty()) {
        // The raw files hold bare map bytes, so the text file carries the width and height needed
        // to read them. A prefix of out/a gives out/a.solid.raw.
        WriteWhole(prefix + ".solid.raw", g_AtlasPlane().mask.data(), g_AtlasPlane().mask.size());
        WriteWhole(prefix + ".collision.raw", g_AtlasPlane().edges.data(), g_AtlasPlane().edges.size());
        const std::string dims = plat::FormatA("%d %d\n", g_AtlasPlane().width, g_AtlasPlane().height);
        WriteWhole(prefix + ".dims.txt", dims.data(), dims.size());
    }
    return true;
}
