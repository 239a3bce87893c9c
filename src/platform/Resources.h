// Resources embedded into the executable at build time from the resource manifest.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plat::res {

// The bytes of a resource, empty when there is none. Types and names compare without regard to case.
std::span<const uint8_t> Find(std::u16string_view type, std::u16string_view name);
std::span<const uint8_t> Find(std::u16string_view type, int id);
bool Exists(std::u16string_view type, std::u16string_view name);
// Names of a type's named resources, sorted by their upper-cased form (ids are left out).
std::vector<std::u16string> EnumNames(std::u16string_view type);

}  // namespace plat::res
