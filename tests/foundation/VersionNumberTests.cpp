/*
 * Checks version numbers from parsing up to reading them out of a file. The first tests cover
 * VersionNumber alone: parsing, comparing and the zero test. The next ones cover the choice of a
 * translation, which decides the block that CFileVersion looks its strings up in. The
 * CFileVersionFields tests pass a VersionInfo built in memory to ReadFrom, while the
 * CFileVersionFile tests write real files with the fixture and go through the constructor and
 * Read, so a failure in the latter group alone points at the file reading.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "FoundationTestSupport.h"
#include "VersionFileFixture.h"
#include "foundation/VersionNumber.h"
#include "platform/Text.h"

#include "support/TestText.h"
using foundation_test::Str;

namespace {


// Uses EXPECT for each part, so one call reports every part that differs. Failures carry this
// helper's line, so a caller that loops needs a trace to tell its cases apart.
void ExpectParts(const VersionNumber& v, uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    EXPECT_EQ(v.major, a);
    EXPECT_EQ(v.minor, b);
    EXPECT_EQ(v.build, c);
    EXPECT_EQ(v.revision, d);
}

// ---------------------------------------------------------------------------------------------
// VersionNumber

TEST(VersionNumber, ParseTakesUpToFourDecimalParts) {
    struct Case {
        const char16_t* text;
        uint32_t parts[4];
    };
    // The parts follow the token rules for a "." separator. In "1..3" the second dot belongs to
    // the next token, so the tokens are "1" and ".3" and the last two parts have no token and
    // become 0. A part too large for a signed 32-bit number stops at 0x7FFFFFFF, while -1 wraps to
    // 0xFFFFFFFF. A fifth part is dropped.
    const Case cases[] = {
        {u"1.1.206.0", {1, 1, 206, 0}},
        {u"2", {2, 0, 0, 0}},
        {u"x.3", {0, 3, 0, 0}},
        {u"1.2", {1, 2, 0, 0}},
        {u"1.2b", {1, 2, 0, 0}},
        {u"1.2.3.4.5", {1, 2, 3, 4}},
        {u" 7 . \"8\" .9", {7, 8, 9, 0}},
        {u"1..3", {1, 0, 0, 0}},  // ".3" reads as 0
        {u"4294967295.1", {0x7FFFFFFFu, 1, 0, 0}},
        {u"1.-1", {1, 0xFFFFFFFFu, 0, 0}},
    };
    for (const Case& c : cases) {
        VersionNumber v{CTString(c.text)};
        // Adds the case's text to any failure reported inside ExpectParts.
        SCOPED_TRACE(std::string(plat::Utf16ToUtf8(c.text)));
        ExpectParts(v, c.parts[0], c.parts[1], c.parts[2], c.parts[3]);
    }
}

TEST(VersionNumber, ParseOfEmptyTextLeavesTheNumber) {
    VersionNumber v(1, 2, 3, 4);
    v.Parse(CTString());
    ExpectParts(v, 1, 2, 3, 4);
    v.Parse(CTString(u""));
    ExpectParts(v, 1, 2, 3, 4);
    // Text that is not empty replaces the whole number: the missing parts become 0 and do not keep
    // 2, 3 and 4.
    v.Parse(CTString(u"5"));
    ExpectParts(v, 5, 0, 0, 0);
}

TEST(VersionNumber, ComparesPartByPartAsUnsignedNumbers) {
    struct Case {
        VersionNumber a, b;
        bool later, earlier, equal;
    };
    // The first part that differs decides, and parts compare as numbers: 1.10 is later than 1.9,
    // although its text would sort before it.
    const Case cases[] = {
        {{1, 10, 0, 0}, {1, 9, 0, 0}, true, false, false},
        {{1, 2, 3, 4}, {1, 2, 3, 4}, false, false, true},
        {{1, 2, 3, 4}, {1, 2, 3, 5}, false, true, false},
        {{2, 0, 0, 0}, {1, 99, 99, 99}, true, false, false},
        {{1, 0, 7, 0}, {1, 0, 6, 9}, true, false, false},
        {{-1, 0, 0, 0}, {1, 0, 0, 0}, true, false, false},  // 0xFFFFFFFF is the largest part
    };
    int i = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(c.a > c.b, c.later) << "case " << i;
        EXPECT_EQ(c.a < c.b, c.earlier) << "case " << i;
        EXPECT_EQ(c.a == c.b, c.equal) << "case " << i;
        // The same question with the operands swapped, so that < and > cannot disagree about a
        // pair.
        EXPECT_EQ(c.b < c.a, c.later) << "case " << i;
        ++i;
    }
}

TEST(VersionNumber, IsZero) {
    EXPECT_TRUE(VersionNumber().IsZero());
    EXPECT_TRUE(VersionNumber(0, 0, 0, 0).IsZero());
    // A non-zero last part is enough to make the number non-zero.
    EXPECT_FALSE(VersionNumber(0, 0, 0, 1).IsZero());
}

// ---------------------------------------------------------------------------------------------
// Choosing a translation

TEST(VersionTranslation, FollowsTheOrderOfPreference) {
    using T = plat::VersionTranslation;
    struct Case {
        std::vector<T> list;
        uint16_t user;
        T expected;
    };
    // The low 10 bits of a language are its primary language: 0x0C07 and 0x0407 both give 7, so a
    // German user gets the Austrian block. 0x0400 gives 0 and counts as neutral. 0x0809 and 0x0009
    // both give 9, English, and the one without a sublanguage wins even when it stands later in
    // the list. An empty list yields the pair 0, 0.
    const Case cases[] = {
        {{}, 0x0409, {0, 0}},
        {{{0x0407, 1252}, {0x0409, 1200}}, 0x0409, {0x0409, 1200}},        // exactly the user's
        {{{0x0409, 1200}, {0x0C07, 1252}}, 0x0407, {0x0C07, 1252}},        // same primary language
        {{{0x040C, 1252}, {0x0000, 1200}}, 0x0407, {0x0000, 1200}},        // language 0
        {{{0x040C, 1252}, {0x0400, 1200}}, 0x0407, {0x0400, 1200}},        // primary language 0
        {{{0x040C, 1252}, {0x0809, 1252}, {0x0009, 1200}}, 0x0407, {0x0009, 1200}},
        {{{0x040C, 1252}, {0x0809, 1252}}, 0x0407, {0x0809, 1252}},        // English
        {{{0x0409, 0x04B0}}, 0x0407, {0x0409, 0x04B0}},                    // the only pair, for a German user
        {{{0x040C, 1252}, {0x0410, 1252}}, 0x0407, {0x040C, 1252}},        // otherwise the first
    };
    int i = 0;
    for (const Case& c : cases) {
        T chosen = ChooseVersionTranslation(c.list, c.user);
        EXPECT_EQ(chosen.language, c.expected.language) << "case " << i;
        EXPECT_EQ(chosen.codePage, c.expected.codePage) << "case " << i;
        ++i;
    }
}

// ---------------------------------------------------------------------------------------------
// Reading the record

plat::VersionInfo InfoWith(std::vector<plat::VersionTranslation> translations,
                           std::vector<std::pair<std::u16string, std::u16string>> strings) {
    // Fills in the translations and strings alone; the caller sets the fixed version numbers where
    // a test needs them. A key given twice keeps its last value.
    plat::VersionInfo info;
    info.translations = std::move(translations);
    for (auto& [key, value] : strings) info.strings[key] = value;
    return info;
}

TEST(CFileVersionFields, ReadsTheChosenTranslationsStrings) {
    // The block name is the language and the code page as four hex digits each, so the pair
    // 0x0409, 0x04B0 leads to 040904B0.
    plat::VersionInfo info = InfoWith({{0x0409, 0x04B0}},
                                      {{u"\\StringFileInfo\\040904B0\\ProductName", u"Quorvane"},
                                       {u"\\StringFileInfo\\040904B0\\ProductVersion", u"1.1.206 0123abcdef"},
                                       {u"\\StringFileInfo\\040904B0\\CompanyName", u"Ferrow"},
                                       {u"\\StringFileInfo\\040904B0\\FileDescription", u"The game"},
                                       {u"\\StringFileInfo\\040904B0\\TarvoLicenseType", u"Retail"},
                                       {u"\\StringFileInfo\\040904B0\\TarvoComponentName", u"Quorvane"},
                                       {u"\\StringFileInfo\\040904B0\\TarvoComponentID", u"  42"}});
    info.fileVersion[0] = 1;
    info.fileVersion[1] = 1;
    info.fileVersion[2] = 206;
    info.productVersion[0] = 1;
    info.productVersion[1] = 2;

    // No file is named here, so the values checked below come from ReadFrom.
    CFileVersion version(nullptr);
    version.ReadFrom(info, 0x0407);  // a German user still gets the English strings
    EXPECT_TRUE(version.HasFixedInfo());
    ExpectParts(version.fileVersion, 1, 1, 206, 0);
    ExpectParts(version.productVersion, 1, 2, 0, 0);
    EXPECT_EQ(Str(version.productName), u"Quorvane");
    EXPECT_EQ(Str(version.productVersionText), u"1.1.206 0123abcdef");
    EXPECT_EQ(Str(version.companyName), u"Ferrow");
    EXPECT_EQ(Str(version.fileDescription), u"The game");
    EXPECT_EQ(Str(version.licenseType), u"Retail");
    EXPECT_EQ(Str(version.componentName), u"Quorvane");
    // The stored text is "  42": leading blanks do not stop the number from being read.
    EXPECT_EQ(version.componentId, 42);
}

TEST(CFileVersionFields, FallsBackToTheUsEnglishBlock) {
    // The fallback works string by string. ProductName is found in the chosen block 040704B0,
    // while CompanyName and the component id are missing there and come from 040904E4.
    plat::VersionInfo info = InfoWith({{0x0407, 0x04B0}},
                                      {{u"\\StringFileInfo\\040704B0\\ProductName", u"Spiel"},
                                       {u"\\StringFileInfo\\040904E4\\CompanyName", u"Ferrow"},
                                       {u"\\StringFileInfo\\040904E4\\TarvoComponentID", u"7"}});
    CFileVersion version(nullptr);
    version.ReadFrom(info, 0x0407);
    EXPECT_EQ(Str(version.productName), u"Spiel");
    EXPECT_EQ(Str(version.companyName), u"Ferrow");
    EXPECT_EQ(version.componentId, 7);
    // ProductVersion is in neither block, so the field stays empty.
    EXPECT_TRUE(version.productVersionText.IsEmpty());
}

TEST(CFileVersionFields, WithoutTranslationsOnlyTheFallbackIsFound) {
    // With no translations the chosen pair is 0, 0, which makes the block name 00000000. That
    // block is searched like any other, before 040904E4.
    plat::VersionInfo info = InfoWith({}, {{u"\\StringFileInfo\\00000000\\ProductName", u"blank block"},
                                           {u"\\StringFileInfo\\040904E4\\CompanyName", u"Ferrow"}});
    CFileVersion version(nullptr);
    version.ReadFrom(info, 0x0409);
    EXPECT_EQ(Str(version.productName), u"blank block");
    EXPECT_EQ(Str(version.companyName), u"Ferrow");
    EXPECT_EQ(version.componentId, 0);
}

TEST(CFileVersionFields, QueryVersionStringLeavesTheTargetWhenNothingIsFound) {
    // The entry exists in the 040904E4 block alone, so a query that starts from 040904B0 has to
    // reach it through the fallback.
    plat::VersionInfo info = InfoWith({}, {{u"\\StringFileInfo\\040904E4\\Empty", u""}});
    CTString block(u"\\StringFileInfo\\040904B0\\");
    CTString out(u"before");
    // The result is true when the string was not found in either block, the reverse of what a
    // caller might expect.
    EXPECT_TRUE(QueryVersionString(info, block, u"Missing", out));
    EXPECT_EQ(Str(out), u"before");
    // An empty value counts as found: the call returns false and overwrites the target with empty
    // text.
    EXPECT_FALSE(QueryVersionString(info, block, u"Empty", out));
    EXPECT_TRUE(out.IsEmpty());
}

class CFileVersionFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder = foundation_test::ScratchRoot() / "version-files";
        // Succeeds as well when the folder is already there from an earlier test.
        std::filesystem::create_directories(folder);
    }
    std::filesystem::path folder;
};

TEST_F(CFileVersionFile, ReadsTheRecordOfAnExecutableImage) {
    foundation_test::VersionRecord record;
    record.fileVersion[0] = 1;
    record.fileVersion[1] = 1;
    record.fileVersion[2] = 206;
    record.productVersion[0] = 1;
    record.productVersion[1] = 1;
    record.productVersion[2] = 206;
    record.translations = {{0x0409, 0x04B0}};
    record.strings = {{"ProductName", "Quorvane"},
                      {"ProductVersion", "1.1.206 0123abcdef"},
                      {"TarvoComponentID", "12"}};
    const auto path = folder / "with-record";
    // The record is found by its section name, so this must match the name the reader looks for.
    foundation_test::WriteElfImage(path, ".fyq.version", foundation_test::VersionSectionBytes(record));

    // The constructor reads the file itself; no separate Read call is needed.
    CFileVersion version(Wide(path).c_str());
    EXPECT_TRUE(version.HasFixedInfo());
    EXPECT_EQ(Str(version.path), Wide(path).View());
    ExpectParts(version.fileVersion, 1, 1, 206, 0);
    ExpectParts(version.productVersion, 1, 1, 206, 0);
    EXPECT_EQ(Str(version.productName), u"Quorvane");
    EXPECT_EQ(Str(version.productVersionText), u"1.1.206 0123abcdef");
    EXPECT_EQ(version.componentId, 12);
}

TEST_F(CFileVersionFile, AFileWithoutARecordReadsNothing) {
    const auto text = folder / "plain.txt";
    foundation_test::WriteTextFile(text, "no version here");
    const auto elf = folder / "no-record";
    // A well-formed image with a section of another name, so that the lookup of the section fails
    // and not the parsing of the headers.
    foundation_test::WriteElfImage(elf, ".data", {1, 2, 3, 4});

    for (const auto& path : {text, elf, folder / "missing"}) {
        // The constructor has already tried the file once. The explicit Read repeats the attempt
        // to get at its result, and the fields must still be zero after both.
        CFileVersion version(Wide(path).c_str());
        EXPECT_FALSE(version.Read(Wide(path).c_str())) << path;
        EXPECT_FALSE(version.HasFixedInfo()) << path;
        EXPECT_TRUE(version.fileVersion.IsZero()) << path;
        EXPECT_TRUE(version.productVersion.IsZero()) << path;
    }
    CFileVersion empty(u"");
    // An empty path and a null path are both accepted and report failure.
    EXPECT_FALSE(empty.Read(u""));
    EXPECT_FALSE(empty.Read(nullptr));
}

TEST_F(CFileVersionFile, ASecondReadDoesNotKeepTheFirstFilesFields) {
    foundation_test::VersionRecord record;
    record.fileVersion[0] = 3;
    record.translations = {{0x0409, 0x04B0}};
    record.strings = {{"ProductName", "Quorvane"}};
    const auto withRecord = folder / "first";
    foundation_test::WriteElfImage(withRecord, ".fyq.version", foundation_test::VersionSectionBytes(record));
    const auto without = folder / "second.txt";
    foundation_test::WriteTextFile(without, "plain");

    CFileVersion version(Wide(withRecord).c_str());
    // Stops here if the first file was not read, since the checks for cleared fields below would
    // then pass without proving anything.
    ASSERT_TRUE(version.HasFixedInfo());
    // A failed read has to clear what the earlier one stored; otherwise the second file would
    // appear to have version 3 and the first file's product name.
    EXPECT_FALSE(version.Read(Wide(without).c_str()));
    EXPECT_FALSE(version.HasFixedInfo());
    EXPECT_TRUE(version.fileVersion.IsZero());
    EXPECT_TRUE(version.productName.IsEmpty());
}

}  // namespace
