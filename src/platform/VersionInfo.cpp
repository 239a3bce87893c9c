// The version record of an executable: the ".fyq.version" section of an ELF64 image, found
// through the section headers. Every offset and size is checked: the file may be a download.
#include "platform/VersionInfo.h"

#include <cstdio>
#include <cstring>

#include <elf.h>

#include "platform/Files.h"
#include "platform/Text.h"

namespace plat {

namespace {

constexpr char kSectionName[] = ".fyq.version";
constexpr char kMagic[8] = {'F', 'Y', 'Q', 'V', 'E', 'R', '0', '1'};
constexpr uint64_t kMaxSectionHeaders = 1u << 16;
constexpr uint64_t kMaxNameTable = 16u << 20;
constexpr uint64_t kMaxVersionSection = 1u << 20;
// "\StringFileInfo\LLLLCCCC\" before each string's name.
constexpr uint64_t kStringKeyPrefix = 26;
// How many characters of keys and values a record may expand to, per byte of it and besides.
constexpr uint64_t kMaxHeldPerByte = 64;
// Flat allowance added to the per-byte one, so a short record with a few translations is not
// refused for its size alone.
constexpr uint64_t kMaxHeldSlack = 1u << 16;

// A little-endian cursor over untrusted bytes.
class Reader {
public:
    // pos_ never passes size_, so size_ - pos_ in the checks below cannot wrap. A failed read
    // leaves the cursor where it was, except in Text, which may already have taken the length.
    Reader(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool U16(uint16_t& v) {
        if (size_ - pos_ < 2) return false;
        // Low byte first: 34 12 gives 0x1234.
        v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
        pos_ += 2;
        return true;
    }
    // p points into the caller's buffer, so it lasts no longer than that buffer.
    bool Bytes(std::size_t n, const uint8_t*& p) {
        if (size_ - pos_ < n) return false;
        p = data_ + pos_;
        pos_ += n;
        return true;
    }
    // A two-byte length, counted in bytes rather than characters, then that much UTF-8.
    bool Text(std::u16string& out) {
        uint16_t n;
        const uint8_t* p;
        if (!U16(n) || !Bytes(n, p)) return false;
        out = Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(p), n));
        return true;
    }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Written as a subtraction because offset + size could wrap round to a small number. In a file of
// 1000 bytes, offset 900 with size 100 passes and size 101 does not.
bool InFile(uint64_t offset, uint64_t size, uint64_t fileSize) {
    return offset <= fileSize && size <= fileSize - offset;
}

// A short read counts as a failure, like an error.
bool ReadExact(fs::File& file, void* buffer, uint64_t size, uint64_t offset) {
    return file.ReadAt(buffer, size, offset) == static_cast<int64_t>(size);
}

bool ReadElfHeader(fs::File& file, Elf64_Ehdr& header) {
    std::memset(&header, 0, sizeof header);
    if (!ReadExact(file, &header, sizeof header, 0)) return false;
    // The header's fields are used as they lie, without swapping bytes, so only little-endian
    // images pass.
    return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64 &&
           header.e_ident[EI_DATA] == ELFDATA2LSB;
}

// The bytes of the named section; false when the file is no ELF64 image or has no such section.
bool ReadSection(fs::File& file, const char* wanted, std::string& bytes) {
    if (!file.IsOpen()) return false;
    int64_t fileSizeSigned = file.Size();
    if (fileSizeSigned < 0) return false;
    const uint64_t fileSize = static_cast<uint64_t>(fileSizeSigned);
    Elf64_Ehdr eh;
    if (!ReadElfHeader(file, eh)) return false;
    // Entries may be longer than Elf64_Shdr, never shorter: the copy in header() below would run
    // past the last one.
    if (eh.e_shoff == 0 || eh.e_shentsize < sizeof(Elf64_Shdr)) return false;

    // Section 0 holds the real count and name-table index when they do not fit the header.
    Elf64_Shdr first;
    if (!InFile(eh.e_shoff, sizeof first, fileSize) || !ReadExact(file, &first, sizeof first, eh.e_shoff)) return false;
    uint64_t count = eh.e_shnum != 0 ? eh.e_shnum : first.sh_size;
    uint64_t nameIndex = eh.e_shstrndx != SHN_XINDEX ? eh.e_shstrndx : first.sh_link;
    if (count == 0 || count > kMaxSectionHeaders || nameIndex >= count) return false;
    // Checked before the table is allocated, so a small file cannot claim a large one.
    if (count > (UINT64_MAX / eh.e_shentsize) || !InFile(eh.e_shoff, count * eh.e_shentsize, fileSize)) return false;

    std::string table(static_cast<std::size_t>(count * eh.e_shentsize), '\0');
    if (!ReadExact(file, table.data(), table.size(), eh.e_shoff)) return false;
    auto header = [&](uint64_t i) {
        Elf64_Shdr sh;
        // Steps by the file's own entry size, and copies because an entry need not be aligned. i
        // must be below count.
        std::memcpy(&sh, table.data() + i * eh.e_shentsize, sizeof sh);
        return sh;
    };

    Elf64_Shdr names = header(nameIndex);
    // A NOBITS section takes up no bytes in the file, so its offset and size describe nothing to
    // read.
    if (names.sh_type == SHT_NOBITS || names.sh_size == 0 || names.sh_size > kMaxNameTable ||
        !InFile(names.sh_offset, names.sh_size, fileSize)) {
        return false;
    }
    std::string nameTable(static_cast<std::size_t>(names.sh_size), '\0');
    if (!ReadExact(file, nameTable.data(), nameTable.size(), names.sh_offset)) return false;

    const std::size_t wantedLength = std::strlen(wanted);
    // Section 0 is the reserved entry, not a real section.
    for (uint64_t i = 1; i < count; ++i) {
        Elf64_Shdr sh = header(i);
        if (sh.sh_name >= nameTable.size()) continue;
        std::size_t available = nameTable.size() - sh.sh_name;
        if (available < wantedLength + 1) continue;
        // The terminator is compared too, so a longer name that merely begins with the wanted one
        // does not match; the length check above keeps this inside the table.
        if (std::memcmp(nameTable.data() + sh.sh_name, wanted, wantedLength + 1) != 0) continue;
        if (sh.sh_type == SHT_NOBITS || sh.sh_size > kMaxVersionSection || !InFile(sh.sh_offset, sh.sh_size, fileSize)) {
            // The first section of that name decides; a bad one ends the search.
            return false;
        }
        bytes.assign(static_cast<std::size_t>(sh.sh_size), '\0');
        return ReadExact(file, bytes.data(), bytes.size(), sh.sh_offset);
    }
    return false;
}

// Language 0x0409 and code page 0x04B0 with the name ProductName give
// "\StringFileInfo\040904B0\ProductName".
std::u16string StringKey(const VersionTranslation& t, const std::u16string& name) {
    return FormatW(u"\\StringFileInfo\\%04X%04X\\", static_cast<unsigned>(t.language), static_cast<unsigned>(t.codePage)) +
           name;
}

}  // namespace

// An exact match wins; otherwise the map is walked in key order and the first key equal without
// regard to case is taken. The pointer is into strings and lasts while that entry does.
const std::u16string* VersionInfo::Query(std::u16string_view path) const {
    auto it = strings.find(std::u16string(path));
    if (it != strings.end()) return &it->second;
    std::u16string folded = ToUpper16(path);
    for (const auto& [key, value] : strings) {
        if (ToUpper16(key) == folded) return &value;
    }
    return nullptr;
}

// The layout is the mark, four file and four product version numbers, a counted list of
// translations, then a counted list of name and value texts. info is emptied first and filled only
// at the end, so a refused record leaves it empty, not half read.
bool ParseVersionSection(const uint8_t* data, std::size_t size, VersionInfo& info, std::string* why) {
    info = VersionInfo();
    auto refuse = [&](std::string text) {
        if (why) *why = std::move(text);
        return false;
    };
    if (data == nullptr || size < sizeof kMagic || std::memcmp(data, kMagic, sizeof kMagic) != 0)
        return refuse("the version record does not start with its mark");
    Reader r(data + sizeof kMagic, size - sizeof kMagic);
    VersionInfo parsed;
    for (auto& v : parsed.fileVersion) {
        if (!r.U16(v)) return refuse("the version record is cut short");
    }
    for (auto& v : parsed.productVersion) {
        if (!r.U16(v)) return refuse("the version record is cut short");
    }
    uint16_t translations;
    if (!r.U16(translations)) return refuse("the version record is cut short");
    for (uint16_t i = 0; i < translations; ++i) {
        VersionTranslation t;
        if (!r.U16(t.language) || !r.U16(t.codePage)) return refuse("the version record is cut short");
        parsed.translations.push_back(t);
    }
    uint16_t count;
    if (!r.U16(count)) return refuse("the version record is cut short");
    std::vector<std::pair<std::u16string, std::u16string>> strings;
    uint64_t characters = 0;
    for (uint16_t i = 0; i < count; ++i) {
        std::u16string key, value;
        if (!r.Text(key) || !r.Text(value)) return refuse("the version record is cut short");
        // Also catches a name whose first byte is zero, since the conversion ends there.
        if (key.empty()) return refuse("the version record has a string without a name");
        characters += kStringKeyPrefix + key.size() + value.size();
        strings.emplace_back(std::move(key), std::move(value));
    }
    // Every string is held once per translation: a small record listing many of both would
    // cost far more to hold than it took to send. What it may cost grows with its size.
    const uint64_t held = characters * translations;
    // A record of 1000 bytes may hold 64 * 1000 + 65536 = 129536 characters. The 16-bit counts and
    // lengths keep held below 2^50, so the product above cannot overflow.
    if (held > kMaxHeldPerByte * size + kMaxHeldSlack) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "the version record's %u translations of %u strings would hold %llu characters; "
                      "a record of %zu bytes may hold at most %llu",
                      unsigned(translations), unsigned(count), static_cast<unsigned long long>(held), size,
                      static_cast<unsigned long long>(kMaxHeldPerByte * size + kMaxHeldSlack));
        return refuse(text);
    }
    for (const auto& [key, value] : strings) {
        // emplace keeps the first value when a name comes twice. With no translations, no string
        // is kept at all.
        for (const auto& t : parsed.translations) parsed.strings.emplace(StringKey(t, key), value);
    }
    info = std::move(parsed);
    return true;
}

bool ReadVersionInfo(std::u16string_view path, VersionInfo& info) {
    fs::File file = fs::OpenRead(path);
    // A file that could not be opened is turned away by the IsOpen check in ReadSection.
    return ReadVersionInfo(file, info);
}

bool ReadVersionInfo(fs::File& file, VersionInfo& info) {
    info = VersionInfo();
    std::string bytes;
    if (!ReadSection(file, kSectionName, bytes)) return false;
    return ParseVersionSection(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), info);
}

// Reads the ELF header alone, so an image without a version record can still give true.
bool ExecutableIs64BitBuild(std::u16string_view path) {
    fs::File file = fs::OpenRead(path);
    if (!file.IsOpen()) return false;
    Elf64_Ehdr eh;
    if (!ReadElfHeader(file, eh)) return false;
    return eh.e_machine == EM_X86_64;
}

}  // namespace plat
