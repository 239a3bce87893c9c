// Builds a pack archive from a pack folder: the build runs it to make the built-in packs.
//   fyq-pack-builder <folder> <archive>
#include <cstdio>
#include <vector>

#include "content/OpenPacks.h"
#include "content/PackArchive.h"
#include "foundation/TString.h"
#include "platform/Text.h"

int main(int argc, char** argv) {
    plat::InitTextLocale();
    if (argc != 3) {
        std::fprintf(stderr, "usage: fyq-pack-builder <pack folder> <archive>\n");
        return 2;
    }
    const CTString folder(plat::Utf8ToUtf16(argv[1]));
    const CTString archive(plat::Utf8ToUtf16(argv[2]));

    std::vector<PackEntry> entries;
    CTString message;
    if (!ListFolderEntries(entries, folder.c_str(), message) || !SavePackFile(entries, archive.c_str(), message)) {
        plat::Fprintf(stderr, "fyq-pack-builder: %S\n", message.c_str());
        return 1;
    }
    return 0;
}
