/*
 * Finds the manifest of a pack, through the archive's index or straight from the folder, and
 * leaves its parsing to ReadPackManifestText. Both ways fill the same buffer, which the parser
 * then reads in place.
 */
#include "content/LocalPackEdition.h"

#include <string>
#include <string_view>
#include <vector>

#include "content/OpenPacks.h"
#include "content/RawFiles.h"
#include "foundation/JsonLayer.h"
#include "platform/Text.h"

namespace {

bool IsArchivePath(std::u16string_view path) {
    constexpr std::u16string_view kSuffix = u".fyqpack";
    if (path.size() < kSuffix.size()) return false;
    const std::u16string tail = plat::ToLower16(path.substr(path.size() - kSuffix.size()));
    return tail == kSuffix;
}

}  // namespace

bool ReadLocalPackEdition(const CTString& path, CTString& id, Edition& edition, CTString* title) {
    id.Empty();
    edition = Edition();
    if (title != nullptr) title->Empty();

    std::vector<uint8_t> bytes;
    if (IsArchivePath(path.View())) {
        // Opened as the catalogue opens it: a pack it would refuse is not merged by its id.
        PackContext pack;
        CTString message;
        if (!OpenPackPath(pack, path.c_str(), message)) return false;
        // The result is not looked at: a missing or failed entry leaves bytes empty, and empty
        // text is refused as a manifest below.
        if (pack.HasEntry(u"pack.json")) ReadPackEntry(pack, u"pack.json", bytes, message, nullptr, kDocumentBound);
        // The catalogue opens the pack next.
        KeepArchiveIndex(pack);
    } else {
        CTString manifestPath;
        manifestPath.Format(u"%s/pack.json", path.c_str());
        CTString message;
        if (!ReadFileBytes(manifestPath.c_str(), bytes, message, kDocumentBound)) return false;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());

    CTString shownTitle;
    if (!ReadPackManifestText(text, id, shownTitle, edition)) return false;
    // Set before the id is tested, so a manifest without an id still gives its title though the
    // call returns false.
    if (title != nullptr) *title = shownTitle;
    return !id.IsEmpty();
}
