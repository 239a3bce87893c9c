/*
 * Ties a string to one settings value under a registry-style path. SetKey splits the path into
 * root and subkey and stores the value name; each read, write or type query then asks IsGameKey
 * before it turns to the settings store. The store is addressed by value name alone, because a
 * single key is kept, so SetKey has to come before any access that should reach it.
 */
#include "foundation/RegString.h"

#include <string>

#include "platform/SettingsStore.h"
#include "platform/Text.h"

namespace {

constexpr const WCHAR* kGameKey = u"Software\\Ferrow\\Vandle";

std::u16string Name(const CTString& valueName) { return std::u16string(valueName.View()); }

}  // namespace

CTRegString::~CTRegString() = default;

bool CTRegString::SetKey(const WCHAR* path, const WCHAR* valueNameText) {
    valid = false;
    root = Root::None;

    std::u16string_view full(path != nullptr ? path : u"");
    // The first backslash ends the root: "HKCU\Software\X" gives "HKCU" and "Software\X". Without
    // one the whole path is the root and the subkey stays empty.
    std::size_t slash = full.find(u'\\');
    std::u16string rootName(full.substr(0, slash));
    std::u16string_view sub = slash == std::u16string_view::npos ? std::u16string_view() : full.substr(slash + 1);

    struct Known {
        const char16_t* name;
        Root root;
    };
    static const Known kRoots[] = {
        {u"HKLM", Root::LocalMachine},
        {u"HKCU", Root::CurrentUser},
        {u"HKU", Root::Users},
        {u"HKCR", Root::ClassesRoot},
    };
    for (const Known& known : kRoots) {
        if (plat::CmpLocaleNoCase16(rootName.c_str(), known.name) == 0) {
            root = known.root;
            break;
        }
    }

    subKey = CTString(sub);
    valueName = valueNameText != nullptr ? valueNameText : u"";

    if (root == Root::None) return false;
    // A bare root such as "HKCU" returns true yet stays invalid, so IsGameKey refuses it.
    valid = !subKey.IsEmpty();
    // A subkey that is not empty proves that path was not null.
    if (valid) Format(u"%s\\%s", path, valueName.c_str());
    return true;
}

bool CTRegString::IsGameKey() const {
    return valid && root == Root::CurrentUser && plat::CmpLocaleNoCase16(subKey.c_str(), kGameKey) == 0;
}

bool CTRegString::WriteDword(uint32_t value) {
    if (!IsGameKey()) return true;  // not kept anywhere on this system
    return plat::SettingsStore::Instance().WriteNumber(Name(valueName), value);
}

bool CTRegString::WriteString(const CTString& text) {
    if (!IsGameKey()) return true;
    return plat::SettingsStore::Instance().WriteText(Name(valueName), std::u16string(text.View()));
}

bool CTRegString::HasValue() {
    return GetValueType() != 0;
}

uint32_t CTRegString::GetValueType() {
    if (!IsGameKey()) return 0;
    return static_cast<uint32_t>(plat::SettingsStore::Instance().KindOf(Name(valueName)));
}

bool CTRegString::ReadDword(uint32_t& out) {
    if (!IsGameKey()) return false;
    return plat::SettingsStore::Instance().ReadNumber(Name(valueName), out);
}

bool CTRegString::ReadString(CTString& out) {
    if (!IsGameKey()) return false;
    // Read into a local first, so out keeps its text when the read fails.
    std::u16string text;
    if (!plat::SettingsStore::Instance().ReadText(Name(valueName), text)) return false;
    out = CTString(std::u16string_view(text));
    return true;
}
