// Paths: the normaliser, the folders, the program path and the INI reader.
#include <fstream>
#include <string>
#include <vector>

#include <limits.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Scratch.h"
#include "platform/Paths.h"
#include "platform/Text.h"

using fyqtest::EnvGuard;
using fyqtest::Scratch;

// Only the characters change: the separator at the end survives, where FullPath drops one.
TEST(Paths, NormalizeSeparatorsTurnsBackslashesIntoSlashes) {
    EXPECT_EQ(plat::NormalizeSeparators(u"a\\b/c\\"), u"a/b/c/");
    EXPECT_EQ(plat::NormalizeSeparators(u""), u"");
}

// FullPath works on the text alone: the test creates none of these folders, yet dots and parent
// steps are resolved all the same.
TEST(Paths, FullPathNormalises) {
    struct Case {
        const char16_t* base;
        const char16_t* path;
        const char16_t* want;
    };
    // A rooted path replaces the base, with either kind of slash; otherwise the two are joined and
    // walked part by part. For /a/b/c with ../../d/../e/ the two parent steps leave /a, d is
    // entered and left again, e is added and the last slash goes: /a/e. A parent step at the root
    // stays at the root, and a name that merely starts with dots, such as ... or .hidden, is an
    // ordinary name.
    const std::vector<Case> cases = {
        {u"/a/b", u"c", u"/a/b/c"},
        {u"/a/b", u"../c", u"/a/c"},
        {u"/a/b", u"./c/./d", u"/a/b/c/d"},
        {u"/a/b/", u"c/", u"/a/b/c"},
        {u"/a//b", u"c//d", u"/a/b/c/d"},
        {u"/a", u"/x/y", u"/x/y"},
        {u"/a", u"\\x\\y", u"/x/y"},
        {u"/game/bin", u"..\\content", u"/game/content"},
        {u"\\data\\game", u"levels", u"/data/game/levels"},
        {u"/", u"..", u"/"},
        {u"/a", u"../../..", u"/"},
        {u"/a/b", u"", u"/a/b"},
        {u"/a/b", u".", u"/a/b"},
        {u"/", u"", u"/"},
        {u"/a/b/c", u"../../d/../e/", u"/a/e"},
        {u"/a", u"b/../../c", u"/c"},
        {u"/a", u"...", u"/a/..."},
        {u"/a", u"x/.hidden", u"/a/x/.hidden"},
    };
    for (const auto& c : cases) {
        // The rows share this one check, so both inputs go into the message to tell which row
        // failed.
        EXPECT_EQ(plat::FullPath(c.base, c.path), c.want)
            << plat::Utf16ToUtf8(c.base) << " + " << plat::Utf16ToUtf8(c.path);
    }
}

TEST(Paths, FullPathWithoutBaseStartsAtTheCurrentFolder) {
    std::u16string cwd = plat::CurrentFolder();
    ASSERT_FALSE(cwd.empty());
    // An empty base stands for the current folder, and x/.. cancels out, so both sides must name y
    // directly inside it.
    EXPECT_EQ(plat::FullPath(u"", u"x/../y"), plat::FullPath(cwd, u"y"));
    EXPECT_TRUE(plat::IsAbsolutePath(plat::FullPath(u"", u"z")));
}

TEST(Paths, AbsoluteMeansStartingWithASeparator) {
    EXPECT_TRUE(plat::IsAbsolutePath(u"/x"));
    EXPECT_TRUE(plat::IsAbsolutePath(u"\\x"));
    EXPECT_FALSE(plat::IsAbsolutePath(u"x/y"));
    // A drive letter does not make a path absolute here: the first character is a C, not a
    // separator.
    EXPECT_FALSE(plat::IsAbsolutePath(u"C:\\x"));
    EXPECT_FALSE(plat::IsAbsolutePath(u""));
}

TEST(Paths, CurrentFolderIsTheWorkingDirectory) {
    char buffer[PATH_MAX];
    ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);
    // The expected value comes straight from the system, turned into UTF-16 as CurrentFolder gives
    // it.
    EXPECT_EQ(plat::CurrentFolder(), plat::Utf8ToUtf16(buffer));
}

// Callers can append a file name directly: a missing separator is added, one already there is not
// doubled, and a TMPDIR that is unset or empty falls back to /tmp/.
TEST(Paths, TempPathAlwaysEndsWithASeparator) {
    {
        EnvGuard tmp("TMPDIR", "/var/scratch");
        EXPECT_EQ(plat::TempPath(), u"/var/scratch/");
    }
    {
        EnvGuard tmp("TMPDIR", "/var/scratch/");
        EXPECT_EQ(plat::TempPath(), u"/var/scratch/");
    }
    {
        EnvGuard tmp("TMPDIR", nullptr);
        EXPECT_EQ(plat::TempPath(), u"/tmp/");
    }
    {
        EnvGuard tmp("TMPDIR", "");
        EXPECT_EQ(plat::TempPath(), u"/tmp/");
    }
}

// Unlike TempPath, these folders come back without a separator at the end, so a caller has to add
// one before a name.
TEST(Paths, UserFoldersFollowXdgThenHome) {
    EnvGuard home("HOME", "/home/pilot");
    {
        EnvGuard data("XDG_DATA_HOME", "/scratch/data/");
        EnvGuard config("XDG_CONFIG_HOME", "/scratch/cfg");
        EXPECT_EQ(plat::UserDataHome(), u"/scratch/data");
        EXPECT_EQ(plat::UserConfigHome(), u"/scratch/cfg");
    }
    {
        EnvGuard data("XDG_DATA_HOME", nullptr);
        // An empty variable counts as unset, so the configuration folder falls back to HOME just
        // as the data folder does.
        EnvGuard config("XDG_CONFIG_HOME", "");
        EXPECT_EQ(plat::UserDataHome(), u"/home/pilot/.local/share");
        EXPECT_EQ(plat::UserConfigHome(), u"/home/pilot/.config");
    }
    {
        // This guard overrides the outer HOME. With nothing left to build on the result is empty,
        // which a caller must check before appending a name, or the path would start at the root.
        EnvGuard noHome("HOME", nullptr);
        EnvGuard data("XDG_DATA_HOME", nullptr);
        EnvGuard config("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ(plat::UserDataHome(), u"");
        EXPECT_EQ(plat::UserConfigHome(), u"");
    }
}

TEST(Paths, ProgramPathIsTheRunningExecutable) {
    plat::CacheProgramPath();
    const std::u16string& path = plat::ProgramPath();
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so the string below is built from the returned length.
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    ASSERT_GT(n, 0);
    EXPECT_EQ(path, plat::Utf8ToUtf16(std::string(buffer, static_cast<std::size_t>(n))));
    std::u16string folder = plat::ProgramFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(path.substr(0, folder.size() + 1), folder + u"/");
    // The search starts just past the separator after the folder. For /opt/x/prog the folder
    // /opt/x has 6 characters, the slash is at 6 and the search runs from 7: finding no other
    // slash proves the folder is the direct parent.
    EXPECT_EQ(path.find(u'/', folder.size() + 1), std::u16string::npos);
    EXPECT_EQ(&plat::ProgramPath(), &path);  // cached
}

// ---------------------------------------------------------------------------------------------

namespace {

// One text serves all the ReadIni tests, so changing a line can affect several of them. It opens
// with a UTF-8 byte order mark and mixes CRLF endings with plain LF ones in the last section.
const char kIni[] =
    "\xEF\xBB\xBF; a comment line\r\n"
    "Orphan = before any section\r\n"
    "[Paths]\r\n"
    "Data = ..\\content  \r\n"
    "Quoted = \"  spaced value  \"\r\n"
    "Single='x'\r\n"
    "Half=\"open\r\n"
    "Empty =\r\n"
    "Dup = first\r\n"
    "Dup = second\r\n"
    "Name = caf\xC3\xA9\r\n"
    "no equals sign here\r\n"
    "  [ server ]  \n"
    "Url=https://example.test/api\n";

// DEF occurs nowhere in the text above, so getting it back proves that the default was used.
std::u16string Ini(const std::u16string& file, const char16_t* section, const char16_t* key,
                   const char16_t* def = u"DEF", std::size_t maxChars = 512) {
    return plat::ReadIni(file, section, key, def, maxChars);
}

}  // namespace

TEST(ReadIni, FindsValuesWithoutRegardToCaseAndTrimsThem) {
    Scratch dir;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before ReadIni opens it.
    std::ofstream(dir.Join("FYQ.ini"), std::ios::binary) << kIni;
    std::u16string file = dir.Join16("FYQ.ini");
    // The spaces and carriage return after the value are trimmed, but its backslash stays: ReadIni
    // does not normalise paths.
    EXPECT_EQ(Ini(file, u"Paths", u"Data"), u"..\\content");
    EXPECT_EQ(Ini(file, u"PATHS", u"data"), u"..\\content");
    // The section is written as [ server ] with spaces inside and outside the brackets, and still
    // matches.
    EXPECT_EQ(Ini(file, u"Server", u"URL"), u"https://example.test/api");
    EXPECT_EQ(Ini(file, u"paths", u"Name"), u"caf\u00E9");
}

TEST(ReadIni, RemovesOnePairOfQuotes) {
    Scratch dir;
    std::ofstream(dir.Join("FYQ.ini"), std::ios::binary) << kIni;
    std::u16string file = dir.Join16("FYQ.ini");
    // Trimming comes before the quotes are taken off, so spaces inside them are kept.
    EXPECT_EQ(Ini(file, u"Paths", u"Quoted"), u"  spaced value  ");
    EXPECT_EQ(Ini(file, u"Paths", u"Single"), u"x");
    // A quote without its partner is part of the value.
    EXPECT_EQ(Ini(file, u"Paths", u"Half"), u"\"open");
}

TEST(ReadIni, FirstMatchWinsAndEmptyValuesAreValues) {
    Scratch dir;
    std::ofstream(dir.Join("FYQ.ini"), std::ios::binary) << kIni;
    std::u16string file = dir.Join16("FYQ.ini");
    EXPECT_EQ(Ini(file, u"Paths", u"Dup"), u"first");
    // A key with nothing after its equals sign is found, so the default must not replace it.
    EXPECT_EQ(Ini(file, u"Paths", u"Empty"), u"");
}

TEST(ReadIni, MissingFileSectionOrKeyGivesTheDefault) {
    Scratch dir;
    std::ofstream(dir.Join("FYQ.ini"), std::ios::binary) << kIni;
    std::u16string file = dir.Join16("FYQ.ini");
    // Url exists, but under the other section: a key is looked up in the named section only.
    EXPECT_EQ(Ini(file, u"Paths", u"Url"), u"DEF");
    EXPECT_EQ(Ini(file, u"Nothing", u"Data"), u"DEF");
    EXPECT_EQ(Ini(file, u"Paths", u"Orphan"), u"DEF");
    EXPECT_EQ(Ini(file, u"Paths", u"no equals sign here"), u"DEF");
    EXPECT_EQ(Ini(dir.Join16("missing.ini"), u"Paths", u"Data"), u"DEF");
    EXPECT_EQ(Ini(dir.Join16("missing.ini"), u"Paths", u"Data", u""), u"");
}

// The limit counts a terminating zero, as a C buffer would: 6 leaves room for the five characters
// of https, while 1 and 0 both leave none.
TEST(ReadIni, ValuesAreCutAtMaxCharsLessOne) {
    Scratch dir;
    std::ofstream(dir.Join("FYQ.ini"), std::ios::binary) << kIni;
    std::u16string file = dir.Join16("FYQ.ini");
    EXPECT_EQ(Ini(file, u"Server", u"Url", u"", 6), u"https");
    EXPECT_EQ(Ini(file, u"Server", u"Url", u"", 1), u"");
    EXPECT_EQ(Ini(file, u"Server", u"Url", u"", 0), u"");
    // The default is cut by the same rule: a limit of 4 keeps abc.
    EXPECT_EQ(Ini(file, u"Server", u"Nope", u"abcdef", 4), u"abc");
    std::u16string longUrl(600, u'u');
    std::ofstream(dir.Join("long.ini"), std::ios::binary) << "[Server]\nUrl=" << std::string(600, 'u') << "\n";
    EXPECT_EQ(Ini(dir.Join16("long.ini"), u"Server", u"Url", u"", 512), longUrl.substr(0, 511));
}
