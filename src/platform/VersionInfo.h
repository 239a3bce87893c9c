// The version record of an executable file: the ".fyq.version" section of an ELF image.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Files.h"

namespace plat {

struct VersionTranslation {
    uint16_t language = 0;
    uint16_t codePage = 0;
};

struct VersionInfo {
    uint16_t fileVersion[4] = {0, 0, 0, 0};     // major, minor, build, revision
    uint16_t productVersion[4] = {0, 0, 0, 0};
    std::vector<VersionTranslation> translations;
    // Keyed by "\StringFileInfo\LLLLCCCC\Name" (upper-case hex), values as text.
    std::map<std::u16string, std::u16string> strings;

    // The value at a path such as "\StringFileInfo\040904B0\ProductName"; null when absent.
    const std::u16string* Query(std::u16string_view path) const;
};

// Reads the version record of any file. False for a file that is not an ELF image,
// has no such section, or whose section is malformed. Bytes after the image are ignored.
bool ReadVersionInfo(std::u16string_view path, VersionInfo& info);
// The same of a file already open, read from its start whatever its position.
bool ReadVersionInfo(fs::File& file, VersionInfo& info);
// Parses the section's own bytes (exposed for tests). On failure why (when given) says what is
// wrong. The work and memory it takes are bounded by the section's size.
bool ParseVersionSection(const uint8_t* data, std::size_t size, VersionInfo& info, std::string* why = nullptr);

// True when the file is a 64-bit x86-64 ELF image.
bool ExecutableIs64BitBuild(std::u16string_view path);

}  // namespace plat
