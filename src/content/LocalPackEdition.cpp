#include "content/LocalPackEdition.h"

#include <string>
#include <string_view>
#include <vector>

#include "content/OpenPacks.h"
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

    std::string text;
    if (IsArchivePath(path.View())) {
        // Opened as the catalogue opens it: a pack it would refuse is not merged by its id.
        PackContext pack;
        CTString message;
        if (!OpenPackPath(pack, path.c_str(), message)) return false;
        std::vector<uint8_t> bytes;
        if (pack.HasEntry(u"pack.json") && ReadPackEntry(pack, u"pack.json", bytes, message))
            text.assign(bytes.begin(), bytes.end());
    } else {
        CTString manifestPath;
        manifestPath.Format(u"%s/pack.json", path.c_str());
        std::string message;
        if (!ReadWholeFile(manifestPath.c_str(), text, message)) return false;
    }

    JsonDocument manifest;
    std::string parseMessage;
    if (!ParseJsonText(text, manifest, parseMessage) || !manifest.is_object()) return false;

    if (const JsonDocument* value = FindMember(manifest, "id"); value && value->is_string()) {
        id = Utf8ToWide(value->get_ref<const std::string&>());
    }
    if (const JsonDocument* value = FindMember(manifest, "edition"); value && value->is_string()) {
        ParseEdition(value->get_ref<const std::string&>(), edition);
    }
    if (title != nullptr) {
        if (const JsonDocument* value = FindMember(manifest, "title"); value && value->is_string()) {
            *title = Utf8ToWide(value->get_ref<const std::string&>());
        }
    }
    return !id.IsEmpty();
}
