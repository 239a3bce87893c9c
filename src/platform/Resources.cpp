// Resources embedded by the build (cmake/GenerateResources.cmake): lookups over its table.
#include "platform/Resources.h"

#include <algorithm>

#include "platform/ResourceTable.h"
#include "platform/Text.h"

namespace plat::res {

namespace detail {

// The empty table of a program linked without a resource object; the build's table replaces it.
__attribute__((weak)) const Entry* Table(int& count) {
    count = 0;
    return nullptr;
}

}  // namespace detail

namespace {

// A null b matches nothing, not even an empty a. The zero check inside the loop stops before
// reading past b's end, and the last one refuses a mere prefix: "ICON" against "ICONS" leaves i at
// 4, where b still holds 'S'.
bool SameUpperCased(std::u16string_view a, const char16_t* b) {
    if (b == nullptr) return false;
    std::size_t i = 0;
    for (; i < a.size(); ++i) {
        if (b[i] == 0 || ToUpper16(a[i]) != ToUpper16(b[i])) return false;
    }
    return b[i] == 0;
}

std::span<const uint8_t> Bytes(const detail::Entry& e) {
    // An entry with a missing or reversed range reads as empty, just like a resource that was not
    // found.
    if (e.begin == nullptr || e.end == nullptr || e.end < e.begin) return {};
    return std::span<const uint8_t>(e.begin, static_cast<std::size_t>(e.end - e.begin));
}

}  // namespace

// The first match in table order wins. The span points at the table's own bytes; nothing is
// copied.
std::span<const uint8_t> Find(std::u16string_view type, std::u16string_view name) {
    int count = 0;
    const detail::Entry* table = detail::Table(count);
    for (int i = 0; table != nullptr && i < count; ++i) {
        const detail::Entry& e = table[i];
        if (e.name != nullptr && SameUpperCased(type, e.type) && SameUpperCased(name, e.name)) return Bytes(e);
    }
    return {};
}

std::span<const uint8_t> Find(std::u16string_view type, int id) {
    int count = 0;
    const detail::Entry* table = detail::Table(count);
    for (int i = 0; table != nullptr && i < count; ++i) {
        const detail::Entry& e = table[i];
        // The null name check matters for id -1, which named entries carry too.
        if (e.name == nullptr && e.id == id && SameUpperCased(type, e.type)) return Bytes(e);
    }
    return {};
}

// Tells an entry with no bytes from an absent one, which Find cannot: both give it an empty span.
bool Exists(std::u16string_view type, std::u16string_view name) {
    int count = 0;
    const detail::Entry* table = detail::Table(count);
    for (int i = 0; table != nullptr && i < count; ++i) {
        const detail::Entry& e = table[i];
        if (e.name != nullptr && SameUpperCased(type, e.type) && SameUpperCased(name, e.name)) return true;
    }
    return false;
}

std::vector<std::u16string> EnumNames(std::u16string_view type) {
    std::vector<std::u16string> names;
    int count = 0;
    const detail::Entry* table = detail::Table(count);
    for (int i = 0; table != nullptr && i < count; ++i) {
        const detail::Entry& e = table[i];
        if (e.name != nullptr && SameUpperCased(type, e.type)) names.emplace_back(e.name);
    }
    // Names that differ only in case compare equal, so they stay in table order, and duplicates
    // are kept.
    std::stable_sort(names.begin(), names.end(), [](const std::u16string& a, const std::u16string& b) {
        return ToUpper16(a) < ToUpper16(b);
    });
    return names;
}

}  // namespace plat::res
