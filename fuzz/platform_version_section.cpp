// The version record of a downloaded release: the section's own bytes, and (for inputs that
// start like an ELF image) the image whose section headers lead to it.
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "platform/Text.h"
#include "platform/VersionInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    plat::VersionInfo info;
    std::string why;
    if (size >= 4 && std::memcmp(data, "\x7F" "ELF", 4) == 0) {
        const std::u16string path = plat::Utf8ToUtf16(fuzz::WriteScratch(data, size, ".elf"));
        plat::ReadVersionInfo(path, info);
        plat::ExecutableIs64BitBuild(path);
    } else if (!plat::ParseVersionSection(data, size, info, &why) && why.empty()) {
        fuzz::Broken("a refused record says why");
    }
    info.Query(u"\\stringfileinfo\\040904b0\\productversion");
    return 0;
}
