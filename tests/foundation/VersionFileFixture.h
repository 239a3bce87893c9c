// Writes small ELF images that carry (or lack) the game's version record, for the version tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace foundation_test {

// What a version section holds. Numbers left unset are written as zeros, and the strings go out in
// list order. The writer stores list counts and string lengths in 16 bits, so each must stay at or
// below 65535.
struct VersionRecord {
    uint16_t fileVersion[4] = {0, 0, 0, 0};
    uint16_t productVersion[4] = {0, 0, 0, 0};
    std::vector<std::pair<uint16_t, uint16_t>> translations;  // language, code page
    std::vector<std::pair<std::string, std::string>> strings;  // key, UTF-8 value
};

// Collects bytes in little-endian order on any host, because the wider writes split the value by
// shifting: U16(0x0409) appends 09 then 04.
class ByteWriter {
public:
    void U8(uint8_t v) { bytes.push_back(v); }
    void U16(uint16_t v) {
        U8(static_cast<uint8_t>(v));
        U8(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v) {
        U16(static_cast<uint16_t>(v));
        U16(static_cast<uint16_t>(v >> 16));
    }
    void U64(uint64_t v) {
        U32(static_cast<uint32_t>(v));
        U32(static_cast<uint32_t>(v >> 32));
    }
    void Text(const std::string& s) { bytes.insert(bytes.end(), s.begin(), s.end()); }
    // Pads with zeros until the size, counted from the start of the buffer, is a multiple of n. n
    // must not be 0.
    void Align(std::size_t n) {
        while (bytes.size() % n != 0) U8(0);
    }
    std::vector<uint8_t> bytes;
};

// The section's bytes as the build lays them out.
inline std::vector<uint8_t> VersionSectionBytes(const VersionRecord& record) {
    ByteWriter w;
    // The tag takes 8 bytes and the two version numbers 16, so the translation count sits at
    // offset 24.
    w.Text("FYQVER01");
    for (uint16_t v : record.fileVersion) w.U16(v);
    for (uint16_t v : record.productVersion) w.U16(v);
    w.U16(static_cast<uint16_t>(record.translations.size()));
    for (const auto& [language, codePage] : record.translations) {
        w.U16(language);
        w.U16(codePage);
    }
    w.U16(static_cast<uint16_t>(record.strings.size()));
    for (const auto& [key, value] : record.strings) {
        // The length counts UTF-8 bytes, not characters, and no terminator follows the text.
        w.U16(static_cast<uint16_t>(key.size()));
        w.Text(key);
        w.U16(static_cast<uint16_t>(value.size()));
        w.Text(value);
    }
    // bytes is a member of w, so without the move the return would copy it.
    return std::move(w.bytes);
}

// A 64-bit little-endian x86-64 ELF image with one data section besides the name table.
inline void WriteElfImage(const std::filesystem::path& path, const std::string& sectionName,
                          const std::vector<uint8_t>& sectionBytes) {
    // ELF name tables begin with a zero byte, so that offset 0 means no name. For ".data" the
    // section name starts at 1 and ".shstrtab" at 1 + 5 + 1 = 7.
    const std::string names = std::string(1, '\0') + sectionName + '\0' + ".shstrtab" + '\0';
    const uint32_t dataName = 1;
    const uint32_t namesName = static_cast<uint32_t>(1 + sectionName.size() + 1);

    ByteWriter w;
    const uint64_t dataOffset = 64;
    const uint64_t namesOffset = dataOffset + sectionBytes.size();
    uint64_t headersOffset = namesOffset + names.size();
    // Rounds up to a multiple of 8 and must agree with the Align(8) below. Four data bytes in
    // ".data" give 64 + 4 + 17 = 85, so the headers start at 88.
    headersOffset = (headersOffset + 7) / 8 * 8;

    // File header.
    w.Text("\x7F" "ELF");
    w.U8(2);  // 64-bit
    w.U8(1);  // little-endian
    w.U8(1);  // version
    while (w.bytes.size() < 16) w.U8(0);
    w.U16(2);   // executable
    w.U16(62);  // x86-64
    w.U32(1);
    w.U64(0);  // entry
    w.U64(0);  // program headers
    w.U64(headersOffset);
    w.U32(0);
    w.U16(64);  // header size
    w.U16(0);
    w.U16(0);
    w.U16(64);  // section header size
    w.U16(3);   // sections
    w.U16(2);   // name table index

    w.bytes.insert(w.bytes.end(), sectionBytes.begin(), sectionBytes.end());
    w.Text(names);
    w.Align(8);

    // Appends one section header. The fields add up to 64 bytes, the entry size stated in the file
    // header.
    auto section = [&](uint32_t name, uint32_t type, uint64_t offset, uint64_t size) {
        w.U32(name);
        w.U32(type);
        w.U64(0);  // flags
        w.U64(0);  // address
        w.U64(offset);
        w.U64(size);
        w.U32(0);
        w.U32(0);
        w.U64(1);  // alignment
        w.U64(0);
    };
    // ELF reserves index 0 for an empty header. The order of these calls sets the indexes: the
    // name table comes third, which is the index 2 given in the file header.
    section(0, 0, 0, 0);
    // Type 1 is plain program data and type 3 below is a string table.
    section(dataName, 1, dataOffset, sectionBytes.size());
    section(namesName, 3, namesOffset, names.size());

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(w.bytes.data()), static_cast<std::streamsize>(w.bytes.size()));
}

inline void WriteTextFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

}  // namespace foundation_test
