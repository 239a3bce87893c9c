#include "content/TilesetImages.h"

#include <string>


namespace {

// The pack's own spelling of an entry named alike without regard to case, or null.
const CTString* HeldEntry(const PackContext& pack, const CTString& name) {
    if (name.IsEmpty()) return nullptr;
    const int64_t at = pack.FindName(name.c_str());
    return at < 0 ? nullptr : &pack.names[static_cast<size_t>(at)];
}

void AddPictureAndMask(const PackContext& pack, const CTString& file, std::vector<CTString>& names) {
    if (const CTString* picture = HeldEntry(pack, file)) names.push_back(*picture);
    if (const CTString* mask = HeldEntry(pack, MaskPictureName(file))) names.push_back(*mask);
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
    if (HeldEntry(pack, tileset.atlas) != nullptr) {
        AddPictureAndMask(pack, tileset.atlas, names);
        return;
    }
    for (const TilesetImage& image : tileset.images) AddPictureAndMask(pack, image.file, names);
}
