#include "content/TilesetImages.h"

#include <string>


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
