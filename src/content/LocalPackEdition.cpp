#include "content/LocalPackEdition.h"

#include <string>
#include <string_view>
#include <vector>

#include "content/PackArchive.h"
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
        std::vector<PackEntry> entries;
        CTString message;
        if (!LoadPackFile(entries, path.c_str(), message)) return false;
        if (const PackEntry* manifest = FindPackEntry(entries, u"pack.json")) {
            text.assign(manifest->bytes.begin(), manifest->bytes.end());
        }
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
