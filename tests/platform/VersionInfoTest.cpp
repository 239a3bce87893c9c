// The version record: the section's layout, its ELF reader and the 64-bit check.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <elf.h>

#include <gtest/gtest.h>

#include "Scratch.h"
#include "platform/Text.h"
#include "platform/VersionInfo.h"

using fyqtest::Scratch;

namespace {

// Builds a section as cmake/GenerateVersionSection.cmake writes it.
class SectionBuilder {
public:
    // Each setter returns the builder, so calls can be chained up to Bytes. Both lists must hold
    // four numbers, since Bytes writes them as they come, without a count.
    SectionBuilder& Versions(std::vector<uint16_t> file, std::vector<uint16_t> product) {
        file_ = std::move(file);
        product_ = std::move(product);
        return *this;
    }
    SectionBuilder& Translation(uint16_t language, uint16_t codePage) {
        translations_.push_back({language, codePage});
        return *this;
    }
    // Nothing is checked here, not even for an empty key, so that tests can build records the
    // parser must refuse.
    SectionBuilder& String(std::string key, std::string value) {
        strings_.push_back({std::move(key), std::move(value)});
        return *this;
    }
    // Writes the record front to back: 8 bytes of magic, 8 of file version, 8 of product version,
    // then the translation count at offset 24 with four bytes per translation, then the string
    // count and each key and value behind its own length. Numbers are 16-bit, and strings have no
    // terminator. Tests that damage single bytes depend on these offsets.
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> b = {'F', 'Y', 'Q', 'V', 'E', 'R', '0', '1'};
        for (uint16_t v : file_) U16(b, v);
        for (uint16_t v : product_) U16(b, v);
        U16(b, static_cast<uint16_t>(translations_.size()));
        for (const auto& [l, c] : translations_) {
            U16(b, l);
            U16(b, c);
        }
        U16(b, static_cast<uint16_t>(strings_.size()));
        for (const auto& [k, v] : strings_) {
            U16(b, static_cast<uint16_t>(k.size()));
            b.insert(b.end(), k.begin(), k.end());
            // Lengths count UTF-8 bytes, not characters: "Ferrow" with a space and an accented
            // letter has 8 characters and is written with length 9.
            U16(b, static_cast<uint16_t>(v.size()));
            b.insert(b.end(), v.begin(), v.end());
        }
        return b;
    }

private:
    // Appends the low byte first, so 0x04B0 becomes B0 04.
    static void U16(std::vector<uint8_t>& b, uint16_t v) {
        b.push_back(static_cast<uint8_t>(v & 0xFF));
        b.push_back(static_cast<uint8_t>(v >> 8));
    }
    std::vector<uint16_t> file_ = {1, 1, 0, 0};
    std::vector<uint16_t> product_ = {1, 1, 0, 0};
    std::vector<std::pair<uint16_t, uint16_t>> translations_;
    std::vector<std::pair<std::string, std::string>> strings_;
};

// The standard good record: one translation, three strings, 115 bytes. Several tests compute
// offsets or expected counts from it, so a change here has to be carried over to them.
std::vector<uint8_t> GameSection() {
    return SectionBuilder()
        .Versions({1, 1, 113, 0}, {1, 1, 113, 0})
        .Translation(0x0409, 0x04B0)
        .String("ProductName", "Quorvane")
        .String("ProductVersion", "1.1.113 db9a6f7957")
        .String("CompanyName", "Ferrow \xC3\xA9")
        .Bytes();
}

// The defaults describe an image the readers accept; a test changes just the field it is about.
struct ElfOptions {
    unsigned char elfClass = ELFCLASS64;
    uint16_t machine = EM_X86_64;
    std::string sectionName = ".fyq.version";
    bool withSection = true;
};

// A small ELF64 image: header, the section's bytes, a name table, then the section headers
// (null, .fyq.version, .shstrtab).
std::vector<uint8_t> MakeElf(const std::vector<uint8_t>& section, const ElfOptions& o = {}) {
    // The zero bytes are built with an explicit length because the literal "\0" alone would make
    // an empty string. The table starts with the empty name at 0, the section's name follows at 1,
    // and the table's own name comes last.
    std::string names = std::string("\0", 1) + o.sectionName + std::string("\0", 1) + ".shstrtab" + std::string("\0", 1);
    const uint64_t sectionOffset = sizeof(Elf64_Ehdr);
    const uint64_t namesOffset = sectionOffset + section.size();
    uint64_t headersOffset = namesOffset + names.size();
    // Rounds up to a multiple of 8, the alignment of the 64-bit header fields. With the standard
    // record the names end at 203, and the headers go to 208.
    headersOffset = (headersOffset + 7) & ~uint64_t{7};
    const uint16_t count = o.withSection ? 3 : 2;

    Elf64_Ehdr eh{};
    std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
    eh.e_ident[EI_CLASS] = o.elfClass;
    eh.e_ident[EI_DATA] = ELFDATA2LSB;
    eh.e_ident[EI_VERSION] = EV_CURRENT;
    eh.e_type = ET_EXEC;
    eh.e_machine = o.machine;
    eh.e_version = EV_CURRENT;
    eh.e_ehsize = sizeof(Elf64_Ehdr);
    eh.e_shoff = headersOffset;
    eh.e_shentsize = sizeof(Elf64_Shdr);
    eh.e_shnum = count;
    // The name table's header is placed last, so its index is 2 with the version section and 1
    // without it.
    eh.e_shstrndx = static_cast<uint16_t>(count - 1);

    std::vector<Elf64_Shdr> headers(count);
    if (o.withSection) {
        headers[1].sh_name = 1;
        headers[1].sh_type = SHT_PROGBITS;
        headers[1].sh_offset = sectionOffset;
        headers[1].sh_size = section.size();
    }
    Elf64_Shdr& nt = headers[count - 1];
    // Skips the leading zero, the section's name and its terminator: 1 + 12 + 1 = 14 for the
    // default name.
    nt.sh_name = static_cast<uint32_t>(1 + o.sectionName.size() + 1);
    nt.sh_type = SHT_STRTAB;
    nt.sh_offset = namesOffset;
    nt.sh_size = names.size();

    // Filled with zeros first, so the gap before the headers has a defined content.
    std::vector<uint8_t> image(headersOffset + count * sizeof(Elf64_Shdr), 0);
    std::memcpy(image.data(), &eh, sizeof eh);
    // An empty vector may return a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (!section.empty()) std::memcpy(image.data() + sectionOffset, section.data(), section.size());
    std::memcpy(image.data() + namesOffset, names.data(), names.size());
    std::memcpy(image.data() + headersOffset, headers.data(), count * sizeof(Elf64_Shdr));
    return image;
}

// The stream is a temporary that is flushed and closed at the end of the statement, so the file is
// ready to be read when this returns. An existing file is replaced.
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                  static_cast<std::streamsize>(bytes.size()));
}

// Overwrites sizeof(T) bytes in place. Callers name T so that it has the width of the ELF field;
// the whole value must lie inside the image. memcpy avoids any demand on alignment.
template <typename T>
void Patch(std::vector<uint8_t>& image, std::size_t offset, T value) {
    std::memcpy(image.data() + offset, &value, sizeof value);
}

// Finds a header through e_shoff in the image itself, so it has to be called while that field is
// still intact. In a default image, index 1 is the version section and 2 the name table.
std::size_t SectionHeaderAt(const std::vector<uint8_t>& image, int index) {
    Elf64_Ehdr eh;
    std::memcpy(&eh, image.data(), sizeof eh);
    return static_cast<std::size_t>(eh.e_shoff) + static_cast<std::size_t>(index) * sizeof(Elf64_Shdr);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The section's own layout.

TEST(VersionSection, ParsesVersionsTranslationsAndStrings) {
    std::vector<uint8_t> bytes = GameSection();
    plat::VersionInfo info;
    ASSERT_TRUE(plat::ParseVersionSection(bytes.data(), bytes.size(), info));
    EXPECT_EQ(info.fileVersion[0], 1);
    EXPECT_EQ(info.fileVersion[1], 1);
    EXPECT_EQ(info.fileVersion[2], 113);
    EXPECT_EQ(info.fileVersion[3], 0);
    EXPECT_EQ(std::memcmp(info.fileVersion, info.productVersion, sizeof info.fileVersion), 0);
    ASSERT_EQ(info.translations.size(), 1u);
    EXPECT_EQ(info.translations[0].language, 0x0409);
    EXPECT_EQ(info.translations[0].codePage, 0x04B0);
    // Stops the test on null, because the lines below follow the pointer.
    ASSERT_NE(info.Query(u"\\StringFileInfo\\040904B0\\ProductName"), nullptr);
    EXPECT_EQ(*info.Query(u"\\StringFileInfo\\040904B0\\ProductName"), u"Quorvane");
    EXPECT_EQ(*info.Query(u"\\StringFileInfo\\040904B0\\ProductVersion"), u"1.1.113 db9a6f7957");
    EXPECT_EQ(*info.Query(u"\\StringFileInfo\\040904B0\\CompanyName"), u"Ferrow \u00E9");
    // The translation is part of the path: the same key under another code page, 04E4, is not
    // found.
    EXPECT_EQ(info.Query(u"\\StringFileInfo\\040904E4\\ProductName"), nullptr);
    EXPECT_EQ(info.Query(u"\\StringFileInfo\\040904B0\\TarvoLicenseType"), nullptr);
    // One translation times three strings.
    EXPECT_EQ(info.strings.size(), 3u);
}

// One string under two translations makes two entries, each with language and code page as eight
// hex digits in its path. Looking into the map with count is sensitive to case and so shows the
// stored spelling, which Query would hide.
TEST(VersionSection, StringsAreStoredUnderEveryTranslationInUpperCaseHex) {
    std::vector<uint8_t> bytes = SectionBuilder()
                                     .Translation(0x0409, 0x04B0)
                                     .Translation(0x0c0a, 0x04e4)
                                     .String("FileDescription", "Quorvane")
                                     .Bytes();
    plat::VersionInfo info;
    ASSERT_TRUE(plat::ParseVersionSection(bytes.data(), bytes.size(), info));
    ASSERT_EQ(info.translations.size(), 2u);
    EXPECT_EQ(info.strings.count(u"\\StringFileInfo\\040904B0\\FileDescription"), 1u);
    EXPECT_EQ(info.strings.count(u"\\StringFileInfo\\0C0A04E4\\FileDescription"), 1u);
    EXPECT_EQ(info.strings.size(), 2u);
    // Queries, like VerQueryValue's, do not mind case.
    ASSERT_NE(info.Query(u"\\stringfileinfo\\0c0a04e4\\filedescription"), nullptr);
}

TEST(VersionSection, EmptyTablesAndTrailingBytesAreFine) {
    std::vector<uint8_t> bytes = SectionBuilder().Versions({2, 0, 0, 1}, {2, 0, 0, 2}).Bytes();
    // The counts inside the record say where it ends, so bytes left over are no error.
    bytes.resize(bytes.size() + 5, 0);  // padding after the record
    plat::VersionInfo info;
    ASSERT_TRUE(plat::ParseVersionSection(bytes.data(), bytes.size(), info));
    EXPECT_EQ(info.fileVersion[3], 1);
    EXPECT_EQ(info.productVersion[3], 2);
    EXPECT_TRUE(info.translations.empty());
    EXPECT_TRUE(info.strings.empty());
}

// Offers each shorter length of a good record, from 0 to one byte less than the whole, so a cut
// falls inside every number, key and value once. No prefix may pass for a complete record.
TEST(VersionSection, EveryTruncationIsRefused) {
    std::vector<uint8_t> bytes = GameSection();
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        plat::VersionInfo info;
        // Plants an old value, to see that a failed parse does not leave it behind.
        info.fileVersion[0] = 9;
        EXPECT_FALSE(plat::ParseVersionSection(bytes.data(), n, info)) << "size " << n;
        EXPECT_EQ(info.fileVersion[0], 0) << "the record is reset on failure";
        EXPECT_TRUE(info.strings.empty());
    }
}

TEST(VersionSection, MalformedRecordsAreRefused) {
    plat::VersionInfo info;
    EXPECT_FALSE(plat::ParseVersionSection(nullptr, 0, info));
    std::vector<uint8_t> bytes = GameSection();
    std::vector<uint8_t> badMagic = bytes;
    badMagic[7] = '2';
    EXPECT_FALSE(plat::ParseVersionSection(badMagic.data(), badMagic.size(), info));
    // A translation count far beyond the data.
    std::vector<uint8_t> manyTranslations = bytes;
    // Offset 24 is the translation count, after 8 bytes of magic and 16 of versions. 0xFFFF
    // translations would need 262,140 bytes.
    manyTranslations[24] = 0xFF;
    manyTranslations[25] = 0xFF;
    EXPECT_FALSE(plat::ParseVersionSection(manyTranslations.data(), manyTranslations.size(), info));
    // A key length beyond the data (the first key's length follows the string count).
    std::vector<uint8_t> longKey = bytes;
    // Magic, versions, translation count, one translation and string count add up to 32. This
    // holds only while GameSection has exactly one translation.
    std::size_t firstKey = 8 + 16 + 2 + 4 + 2;
    // Low byte first, this makes the length 0xFFF0, or 65,520 bytes.
    longKey[firstKey] = 0xF0;
    longKey[firstKey + 1] = 0xFF;
    EXPECT_FALSE(plat::ParseVersionSection(longKey.data(), longKey.size(), info));
    // An empty key.
    std::vector<uint8_t> emptyKey = SectionBuilder().Translation(0x0409, 0x04B0).String("", "x").Bytes();
    EXPECT_FALSE(plat::ParseVersionSection(emptyKey.data(), emptyKey.size(), info));
}

// 12 KB listing 1,000 translations of 1,000 strings once took seconds and hundreds of MB to read:
// each string is held once per translation. What a record may expand to grows with its size.
TEST(VersionSection, ARecordThatWouldHoldFarMoreThanItsSizeIsRefused) {
    // Keys are made different by their number and values are empty, which keeps the record small
    // for the number of entries it asks for.
    auto build = [](int translations, int strings) {
        SectionBuilder builder;
        for (int t = 0; t < translations; ++t) builder.Translation(static_cast<uint16_t>(t), 0x04B0);
        for (int i = 0; i < strings; ++i) builder.String("S" + std::to_string(i), "");
        return builder.Bytes();
    };
    // The record takes 11,918 bytes but asks for a million entries. The refusal has to come from
    // the product of the two counts, as neither the length nor the layout is wrong.
    const std::vector<uint8_t> bomb = build(1000, 1000);
    EXPECT_LT(bomb.size(), 13000u);
    plat::VersionInfo info;
    std::string why;
    EXPECT_FALSE(plat::ParseVersionSection(bomb.data(), bomb.size(), info, &why));
    EXPECT_NE(why.find("1000 translations of 1000 strings would hold"), std::string::npos) << why;
    EXPECT_TRUE(info.strings.empty());
    // A generous honest record still reads: a dozen translations of twenty strings.
    const std::vector<uint8_t> honest = build(12, 20);
    ASSERT_TRUE(plat::ParseVersionSection(honest.data(), honest.size(), info, &why)) << why;
    // 12 translations times 20 strings.
    EXPECT_EQ(info.strings.size(), 240u);
}

// ---------------------------------------------------------------------------------------------
// The ELF reader.

TEST(VersionInfo, ReadsTheSectionOfAnElfImage) {
    Scratch dir;
    WriteFile(dir.Join("game"), MakeElf(GameSection()));
    plat::VersionInfo info;
    ASSERT_TRUE(plat::ReadVersionInfo(dir.Join16("game"), info));
    EXPECT_EQ(info.fileVersion[2], 113);
    EXPECT_EQ(*info.Query(u"\\StringFileInfo\\040904B0\\ProductName"), u"Quorvane");
    EXPECT_TRUE(plat::ExecutableIs64BitBuild(dir.Join16("game")));
}

TEST(VersionInfo, IgnoresBytesAppendedAfterTheImage) {
    Scratch dir;
    std::vector<uint8_t> image = MakeElf(GameSection());
    // The section is located by offsets from the start of the file, so the reader must not expect
    // the section headers to end it.
    image.insert(image.end(), 4096, 0xA5);  // a signature trailer, say
    WriteFile(dir.Join("signed"), image);
    plat::VersionInfo info;
    EXPECT_TRUE(plat::ReadVersionInfo(dir.Join16("signed"), info));
}

TEST(VersionInfo, AnImageWithoutTheSectionHasNoRecord) {
    Scratch dir;
    ElfOptions o;
    o.withSection = false;
    WriteFile(dir.Join("bare"), MakeElf({}, o));
    plat::VersionInfo info;
    EXPECT_FALSE(plat::ReadVersionInfo(dir.Join16("bare"), info));
    ElfOptions other;
    // One letter short of the real name, so a comparison that accepted a mere prefix would wrongly
    // find the record.
    other.sectionName = ".fyq.versio";
    WriteFile(dir.Join("other"), MakeElf(GameSection(), other));
    EXPECT_FALSE(plat::ReadVersionInfo(dir.Join16("other"), info));
}

TEST(VersionInfo, NonElfAndMissingFilesAreRefused) {
    Scratch dir;
    WriteFile(dir.Join("text.txt"), std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o'});
    WriteFile(dir.Join("empty"), {});
    // Large enough for an ELF header, so it is the first bytes and not the size that must lead to
    // refusal. "MZ" opens Windows executables.
    std::vector<uint8_t> mz(512, 0);
    mz[0] = 'M';
    mz[1] = 'Z';
    WriteFile(dir.Join("game.exe"), mz);
    plat::VersionInfo info;
    for (const char* name : {"text.txt", "empty", "game.exe", "missing"}) {
        EXPECT_FALSE(plat::ReadVersionInfo(dir.Join16(name), info)) << name;
        EXPECT_FALSE(plat::ExecutableIs64BitBuild(dir.Join16(name))) << name;
    }
    EXPECT_FALSE(plat::ReadVersionInfo(dir.Path16(), info));
}

// Each block damages one thing in a copy of an image that ReadsTheSectionOfAnElfImage shows to be
// readable, so the refusal can be put down to that change. The standard image is 400 bytes:
// header, 115 bytes of record from 64, names from 179 and three headers of 64 bytes from 208.
TEST(VersionInfo, MalformedElfImagesAreRefused) {
    Scratch dir;
    const std::vector<uint8_t> good = MakeElf(GameSection());
    plat::VersionInfo info;
    // Rewrites the same file for each case; WriteFile truncates it, so nothing remains of a longer
    // image before it.
    auto refused = [&](std::vector<uint8_t> image, const char* what) {
        WriteFile(dir.Join("bad"), image);
        EXPECT_FALSE(plat::ReadVersionInfo(dir.Join16("bad"), info)) << what;
    };
    {
        auto image = good;
        // The offset equals the file size, the first position at which no byte is left.
        Patch<uint64_t>(image, offsetof(Elf64_Ehdr, e_shoff), image.size());
        refused(image, "section headers past the end");
    }
    {
        auto image = good;
        // Adding the 192 bytes of three headers wraps round to 183, which lies inside the file. A
        // check that adds first and compares afterwards would let it pass.
        Patch<uint64_t>(image, offsetof(Elf64_Ehdr, e_shoff), UINT64_MAX - 8);
        refused(image, "section header offset that overflows");
    }
    {
        auto image = good;
        // 60,000 headers of 64 bytes would need 3,840,000 bytes.
        Patch<uint16_t>(image, offsetof(Elf64_Ehdr, e_shnum), 60000);
        refused(image, "more section headers than the file holds");
    }
    {
        auto image = good;
        // An Elf64_Shdr takes 64 bytes, so with entries of 16 a reader would run into the ones
        // that follow.
        Patch<uint16_t>(image, offsetof(Elf64_Ehdr, e_shentsize), 16);
        refused(image, "section header entries too small");
    }
    {
        auto image = good;
        // The image has headers 0 to 2.
        Patch<uint16_t>(image, offsetof(Elf64_Ehdr, e_shstrndx), 7);
        refused(image, "name table index out of range");
    }
    {
        auto image = good;
        // Starts inside the file but has only four bytes left for 115.
        Patch<uint64_t>(image, SectionHeaderAt(image, 1) + offsetof(Elf64_Shdr, sh_offset), image.size() - 4);
        refused(image, "section bytes past the end");
    }
    {
        auto image = good;
        // Offset 64 plus this size wraps round to 63, so here too the sum looks harmless.
        Patch<uint64_t>(image, SectionHeaderAt(image, 1) + offsetof(Elf64_Shdr, sh_size), UINT64_MAX);
        refused(image, "section size that overflows");
    }
    {
        auto image = good;
        // A SHT_NOBITS section, such as .bss, takes no space in the file, so its offset and size
        // point to nothing that can be read.
        Patch<uint32_t>(image, SectionHeaderAt(image, 1) + offsetof(Elf64_Shdr, sh_type), SHT_NOBITS);
        refused(image, "section without bytes");
    }
    {
        auto image = good;
        // Half the range does not wrap when the offset is added: this is simply far too large and
        // must be refused before memory of that size is asked for.
        Patch<uint64_t>(image, SectionHeaderAt(image, 2) + offsetof(Elf64_Shdr, sh_size), UINT64_MAX / 2);
        refused(image, "name table past the end");
    }
    {
        auto image = good;
        Patch<uint32_t>(image, SectionHeaderAt(image, 1) + offsetof(Elf64_Shdr, sh_name), 0xFFFFFF);
        refused(image, "section name outside the name table");
    }
    {
        auto image = good;
        // The section starts right behind the header, so this hits the fourth byte of the magic,
        // the 'V'.
        image[sizeof(Elf64_Ehdr) + 3] = 'X';  // the record's magic, inside a sound ELF image
        refused(image, "a section with a malformed record");
    }
    {
        auto image = good;
        image.pop_back();
        refused(image, "the last section header cut short");
    }
    // Nothing at all, the ELF magic alone, a header one byte short, and a cut at 200, where the
    // header is whole but the section headers it points to, at 208, are gone.
    for (std::size_t n : {std::size_t{0}, std::size_t{4}, sizeof(Elf64_Ehdr) - 1, std::size_t{200}}) {
        refused(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)), "truncated image");
    }
}

// Each image differs from the accepted one in a single field: the first is 64-bit but for another
// processor, the second names the right processor but the 32-bit class. Both conditions are
// therefore needed.
TEST(VersionInfo, SixtyFourBitCheckWantsElfClass64AndX86_64) {
    Scratch dir;
    ElfOptions arm;
    arm.machine = EM_AARCH64;
    WriteFile(dir.Join("arm"), MakeElf(GameSection(), arm));
    EXPECT_FALSE(plat::ExecutableIs64BitBuild(dir.Join16("arm")));
    ElfOptions elf32;
    elf32.elfClass = ELFCLASS32;
    WriteFile(dir.Join("elf32"), MakeElf(GameSection(), elf32));
    EXPECT_FALSE(plat::ExecutableIs64BitBuild(dir.Join16("elf32")));
    plat::VersionInfo info;
    // The 32-bit class has headers of another layout, so the reader refuses it although a record
    // is present.
    EXPECT_FALSE(plat::ReadVersionInfo(dir.Join16("elf32"), info));
}

// On Linux /proc/self/exe leads to the running program. The test expects that to be an x86-64
// build linked without the version section.
TEST(VersionInfo, TheTestProgramIsThe64BitBuildWithoutARecord) {
    plat::VersionInfo info;
    EXPECT_FALSE(plat::ReadVersionInfo(u"/proc/self/exe", info));
    EXPECT_TRUE(plat::ExecutableIs64BitBuild(u"/proc/self/exe"));
}

TEST(VersionInfo, ReadsASectionAddedToARealExecutable) {
    // The shell's exit status tells whether the tool exists. GTEST_SKIP returns from the test, so
    // nothing below runs without it.
    if (std::system("command -v objcopy >/dev/null 2>&1") != 0) GTEST_SKIP() << "objcopy is not installed";
    Scratch dir;
    WriteFile(dir.Join("section.bin"), GameSection());
    std::string copy = dir.Join("stamped");
    // /proc/self belongs to whichever process opens it, here objcopy, so the stamped copy is made
    // from that tool's program and not from this test's. The single quotes keep spaces in the
    // paths from splitting them.
    std::string command = "objcopy --add-section .fyq.version='" + dir.Join("section.bin") +
                          "' --set-section-flags .fyq.version=readonly,data /proc/self/exe '" + copy + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    plat::VersionInfo info;
    ASSERT_TRUE(plat::ReadVersionInfo(plat::Utf8ToUtf16(copy), info));
    EXPECT_EQ(*info.Query(u"\\StringFileInfo\\040904B0\\ProductVersion"), u"1.1.113 db9a6f7957");
    EXPECT_TRUE(plat::ExecutableIs64BitBuild(plat::Utf8ToUtf16(copy)));
}
