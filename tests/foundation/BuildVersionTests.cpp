/*
 * Checks how a four-part build version is read from a program file, turned into text and kept for
 * the running program, and where the per-user folders lie. The file-reading tests write a small
 * image with a version section into the scratch folder and read it back with ReadBuildVersion, so
 * the expected numbers are their own. The scratch root is empty until the global test environment
 * has set it up, so paths are taken from it inside fixtures and test bodies, not in static
 * initialisers. The folder tests create real directories there.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "FoundationTestSupport.h"
#include "VersionFileFixture.h"
#include "foundation/BuildVersion.h"
#include "foundation/FileNameString.h"
#include "platform/Paths.h"
#include "platform/Text.h"

#include "support/TestText.h"
using foundation_test::ScopedEnv;
using foundation_test::Str;

namespace {


BuildVersionInfo Numbers(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    BuildVersionInfo info;
    info.major = a;
    info.minor = b;
    info.build = c;
    info.revision = d;
    return info;
}

// Only a zero in the fourth place is dropped; zeros in the first three stay, so an all-zero
// version still reads 0.0.0.
TEST(FormatVersion, LeavesOutARevisionOfZero) {
    EXPECT_EQ(Str(FormatVersion(Numbers(1, 1, 206, 0))), u"1.1.206");
    EXPECT_EQ(Str(FormatVersion(Numbers(1, 2, 3, 4))), u"1.2.3.4");
    EXPECT_EQ(Str(FormatVersion(Numbers(0, 0, 0, 0))), u"0.0.0");
    // The largest 32-bit value would print as -1 if a part were formatted as signed.
    EXPECT_EQ(Str(FormatVersion(Numbers(4294967295u, 0, 0, 1))), u"4294967295.0.0.1");
}

class BuildVersionFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder = foundation_test::ScratchRoot() / "build-version";
        // An existing folder is no error here, so the fixture's tests can share it, each with a
        // file name of its own.
        std::filesystem::create_directories(folder);
    }
    std::filesystem::path folder;
};

TEST_F(BuildVersionFile, TakesTheFileVersionAndTheProductVersionText) {
    foundation_test::VersionRecord record;
    record.fileVersion[0] = 1;
    record.fileVersion[1] = 1;
    record.fileVersion[2] = 206;
    record.fileVersion[3] = 3;
    record.productVersion[0] = 9;  // the product numbers are not the build's
    record.translations = {{0x0409, 0x04B0}};
    record.strings = {{"ProductVersion", "1.1.206.3 0123abcdef"}};
    const auto path = folder / "game";
    foundation_test::WriteElfImage(path, ".fyq.version", foundation_test::VersionSectionBytes(record));

    BuildVersionInfo info = ReadBuildVersion(Wide(path).c_str());
    EXPECT_EQ(info.major, 1u);
    EXPECT_EQ(info.minor, 1u);
    EXPECT_EQ(info.build, 206u);
    EXPECT_EQ(info.revision, 3u);
    EXPECT_EQ(Str(info.text), u"1.1.206.3 0123abcdef");
}

TEST_F(BuildVersionFile, WithoutAVersionTextTheNumbersAreTheText) {
    foundation_test::VersionRecord record;
    record.fileVersion[0] = 2;
    record.fileVersion[1] = 5;
    record.translations = {{0x0409, 0x04B0}};
    const auto path = folder / "textless";
    foundation_test::WriteElfImage(path, ".fyq.version", foundation_test::VersionSectionBytes(record));
    // With no string to use, 2, 5, 0, 0 goes through the same rule as FormatVersion: the zero
    // revision is dropped and the zero build stays.
    EXPECT_EQ(Str(ReadBuildVersion(Wide(path).c_str()).text), u"2.5.0");
}

TEST_F(BuildVersionFile, WithoutARecordTheVersionIsZero) {
    const auto path = folder / "plain.txt";
    foundation_test::WriteTextFile(path, "not a program");
    BuildVersionInfo info = ReadBuildVersion(Wide(path).c_str());
    EXPECT_EQ(info.major + info.minor + info.build + info.revision, 0u);
    EXPECT_EQ(Str(info.text), u"0.0.0");
}

TEST(BuildVersion, IsReadOnceFromTheRunningProgram) {
    const BuildVersionInfo& info = BuildVersion();
    // Addresses are compared, not values: all the accessors must hand out one shared object.
    EXPECT_EQ(&info, &BuildVersion());
    EXPECT_EQ(&info, &BuildVersionNumbers());
    EXPECT_EQ(&info.text, &BuildVersionText());

    BuildVersionInfo fresh = ReadBuildVersion(plat::ProgramPath().c_str());
    EXPECT_EQ(info.major, fresh.major);
    EXPECT_EQ(info.minor, fresh.minor);
    EXPECT_EQ(info.build, fresh.build);
    EXPECT_EQ(info.revision, fresh.revision);
    EXPECT_EQ(Str(info.text), Str(fresh.text));
    // Two empty texts would also have compared equal above.
    EXPECT_FALSE(info.text.IsEmpty());
}

TEST(CTFileNameString, ANullModuleIsTheProgramItself) {
    CTFileNameString name;
    ASSERT_TRUE(name.SetToModulePath(nullptr));
    EXPECT_EQ(Str(name), plat::ProgramPath());
    EXPECT_TRUE(plat::IsAbsolutePath(name.View()));
    EXPECT_NE(name.View().find(u"fyq_tests_foundation"), std::u16string_view::npos);

    CTFileNameString other;
    other = u"unchanged";
    // Its address merely serves as a non-null module; the failed call must leave the earlier name
    // in place.
    int someModule = 0;
    EXPECT_FALSE(other.SetToModulePath(&someModule));
    EXPECT_EQ(Str(other), u"unchanged");
}

// ---------------------------------------------------------------------------------------------
// Per-user folders

TEST(UserFolders, LiveUnderTheDataHomeWhichIsCreatedWithItsParents) {
    const std::u16string home(Wide(foundation_test::DataHome()).View());
    CTString settings = SettingsFolder();
    EXPECT_EQ(Str(settings), home + u"/FYQ");
    EXPECT_TRUE(std::filesystem::is_directory(foundation_test::DataHome() / "FYQ"));
    EXPECT_EQ(Str(SettingsFolder()), Str(settings));  // an existing folder is no error

    CTString packs = PacksFolder();
    EXPECT_EQ(Str(packs), home + u"/FYQ/packs");
    EXPECT_TRUE(std::filesystem::is_directory(foundation_test::DataHome() / "FYQ" / "packs"));

    CTString scores = ScoresFilePath();
    EXPECT_EQ(Str(scores), home + u"/FYQ/scores.json");
    // Asking for the path must not create the file.
    EXPECT_FALSE(std::filesystem::exists(foundation_test::DataHome() / "FYQ" / "scores.json"));
}

TEST(UserFolders, WithoutADataHomeTheFolderIsUnderTheWorkingFolder) {
    const auto work = foundation_test::ScratchRoot() / "work";
    std::filesystem::create_directories(work);
    const auto previous = std::filesystem::current_path();
    // The fallback is a relative path, so the process-wide working folder is moved into scratch
    // first and put back afterwards.
    std::filesystem::current_path(work);
    {
        ScopedEnv noData("XDG_DATA_HOME", nullptr);
        ScopedEnv noHome("HOME", nullptr);
        EXPECT_EQ(Str(SettingsFolder()), u"./FYQ");
        EXPECT_EQ(Str(PacksFolder()), u"./FYQ/packs");
    }
    std::filesystem::current_path(previous);
    EXPECT_TRUE(std::filesystem::is_directory(work / "FYQ" / "packs"));
}

}  // namespace
