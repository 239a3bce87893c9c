// The pack archive reader; what it takes, the writer must write and the reader take back alike.
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "content/PackArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<PackEntry> list;
    CTString message;
    if (!ReadPack(list, data, size, message)) {
        if (message.IsEmpty()) fuzz::Broken("a refused pack says why");
        return 0;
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
