#include "content/TilesetImages.h"

#include <map>
#include <span>
#include <string>

#include "content/TileObjects.h"
#include "platform/Image.h"

namespace {

// Whether the pack holds an entry named alike without regard to case; adds it to names, as a
// folder pack's file spells it (an archive's names are known by their keys: as asked).
bool AddHeldEntry(const PackContext& pack, const CTString& name, std::vector<CTString>& names) {
    if (name.IsEmpty()) return false;
    const int64_t at = pack.FindName(name.c_str());
    if (at < 0) return false;
    names.push_back(pack.isFile ? name : pack.names[static_cast<size_t>(at)]);
    return true;
}

void AddPictureAndMask(const PackContext& pack, const CTString& file, std::vector<CTString>& names) {
    AddHeldEntry(pack, file, names);
    AddHeldEntry(pack, MaskPictureName(file), names);
}

// What a picture of the pack is: its size, or why it gives none.
struct PictureSize {
    int32_t w = 0;
    int32_t h = 0;
    CTString why;
};

PictureSize SizeOfPicture(const PackContext& pack, const CTString& file) {
    PictureSize size;
    if (!pack.HasEntry(file.c_str())) {
        size.why.Format(u"the pack holds no picture %s", file.c_str());
        return size;
    }
    std::vector<uint8_t> bytes;
    CTString message;
    std::string reason;
    if (!ReadPackEntry(pack, file.c_str(), bytes, message)) {
        size.why.Format(u"its picture %s cannot be read: %s", file.c_str(), message.c_str());
    } else if (!plat::ReadPictureSize(std::span<const uint8_t>(bytes), size.w, size.h, reason)) {
        size.why.Format(u"its picture %s cannot be read: %S", file.c_str(), reason.c_str());
    }
    return size;
}

}  // namespace

CTString MaskPictureName(const CTString& file) {
    std::u16string name(file.View());
    const size_t point = name.rfind(u'.');
    if (point != std::u16string::npos && point > 0) name.erase(point);
    name += u".mask.png";
    return CTString(std::u16string_view(name));
}

void ListTilesetPictureFiles(const Tileset& tileset, const PackContext& pack, std::vector<CTString>& names) {
    names.clear();
    if (!tileset.atlas.IsEmpty() && pack.HasEntry(tileset.atlas.c_str())) {
        AddPictureAndMask(pack, tileset.atlas, names);
        return;
    }
    for (const TilesetImage& image : tileset.images) AddPictureAndMask(pack, image.file, names);
}

bool CheckArtInSizelessPictures(const Tileset& tileset, const PackContext& pack, CTString& message) {
    const bool fromAtlas = !tileset.atlas.IsEmpty() && pack.HasEntry(tileset.atlas.c_str());
    std::map<int32_t, PictureSize> sizes;  // by image, each read once
    for (const TileObject& object : tileset.objects) {
        if (object.tile >= 0 || object.image < 0 || object.image >= tileset.ImageCount()) continue;
        const TilesetImage& image = tileset.ImageAt(object.image);
        if (image.w > 0 && image.h > 0) continue;  // held to its size as the document was read
        // The art as the document gives it, in its image, and in the picture its pixels come from.
        const int64_t srcX = int64_t{object.x} - image.x, srcY = int64_t{object.y} - image.y;
        int64_t x = object.x, y = object.y;
        CTString file = tileset.atlas;
        PictureSize size{tileset.PlaneWidth(), tileset.PlaneHeight(), CTString()};
        if (!fromAtlas) {
            x = srcX;
            y = srcY;
            file = image.file;
            auto known = sizes.find(object.image);
            if (known == sizes.end()) known = sizes.emplace(object.image, SizeOfPicture(pack, image.file)).first;
            size = known->second;
        }
        CTString where;
        where.Format(u"gives object %s artwork at %d,%d %dx%d in image \"%s\", which gives no size", object.name.c_str(),
                     ShownInt(srcX), ShownInt(srcY), object.w, object.h, image.name.c_str());
        if (!size.why.IsEmpty()) {
            message.Format(u"%s, and %s", where.c_str(), size.why.c_str());
            return false;
        }
        if (x < 0 || y < 0 || x + object.w > size.w || y + object.h > size.h) {
            message.Format(u"%s, and that is not inside %s %s (%dx%d)", where.c_str(), fromAtlas ? u"the atlas" : u"its picture",
                           file.c_str(), size.w, size.h);
            return false;
        }
    }
    return true;
}
