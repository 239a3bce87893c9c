// The pack archive reader; what it takes, the writer must write and the reader take back alike.
// Read as a file through its index, each entry when asked for, the archive is taken exactly
// when the whole reader takes it, with the same bytes.
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "content/PackArchive.h"
#include "platform/Text.h"

namespace {

// The file's index and every entry read on demand: whether they took it, and what they read.
// names: each entry's name, read from the file; found: where the index finds each name.
bool ReadOnDemand(const uint8_t* data, size_t size, std::vector<std::vector<uint8_t>>& read,
                  std::vector<CTString>& names, std::vector<int64_t>& found, CTString& message) {
    const std::u16string path = plat::Utf8ToUtf16(fuzz::WriteScratch(data, size, ".fyqpack"));
    PackFileIndex index;
    if (!LoadPackFileIndex(index, path.c_str(), message)) return false;
    PackFileReader reader(index);
    read.resize(index.entries.size());
    names.resize(index.entries.size());
    for (size_t i = 0; i < index.entries.size(); ++i) {
        if (!reader.Read(i, read[i], message) || !reader.ReadName(i, names[i], message)) return false;
        found.push_back(index.Find(names[i].View()));
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<PackEntry> list;
    CTString message;
    const bool taken = ReadPack(list, data, size, message);
    std::vector<std::vector<uint8_t>> read;
    std::vector<CTString> names;
    std::vector<int64_t> found;
    CTString onDemand;
    if (ReadOnDemand(data, size, read, names, found, onDemand) != taken) fuzz::Broken("the index and its reads take what the reader takes");
    if (!taken) {
        if (message.IsEmpty() || onDemand.IsEmpty()) fuzz::Broken("a refused pack says why");
        return 0;
    }
    if (read.size() != list.size()) fuzz::Broken("the index holds every entry");
    for (size_t i = 0; i < list.size(); ++i) {
        if (read[i] != list[i].bytes) fuzz::Broken("an entry read on demand is the one the reader read");
        if (names[i] != list[i].name) fuzz::Broken("an entry's name read on demand is the one the reader read");
        // The index finds a name where the whole reader's list does: the first entry alike.
        if (found[i] != FindPackEntry(list, names[i].c_str()) - list.data())
            fuzz::Broken("the index finds each name where the list does");
    }
    std::vector<uint8_t> again;
    CTString why;
    if (!WritePack(list, again, false, &why)) fuzz::Broken("the writer writes what the reader took");
    std::vector<PackEntry> back;
    if (!ReadPack(back, again.data(), again.size(), message) || back.size() != list.size())
        fuzz::Broken("the reader takes back what the writer wrote");
    for (size_t i = 0; i < list.size(); ++i) {
        if (back[i].name != list[i].name || back[i].bytes != list[i].bytes) fuzz::Broken("entries come back alike");
    }
    return 0;
}
