// Where the packs come from: the data folder's rules, the listing of a packs folder, the install
// of the built-in packs, and the merge of the game's and the player's packs into one search list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ContentTestSupport.h"
#include "content/DataFolders.h"
#include "content/LocalPackEdition.h"
#include "content/PackArchive.h"
#include "platform/Files.h"
#include "support/FileSizeLimit.h"

using content_test::Narrow;
using content_test::ReadFile;
using content_test::ScratchFolder;
using content_test::W;
using content_test::Wide;
using content_test::WriteFile;

namespace {

// Checks how content packs are found, installed and ordered by running the real functions on small
// packs written into a fresh ScratchFolder. Manifest builds the text that FolderPack and
// ArchivePack store, and Names reduces the resulting lists to file names so that their order can
// be compared. The install tests compare bytes and write times against one fixed program time.
// ScopedEnv and ScopedPackPaths change state shared by the whole process, so each is used as a
// local whose destructor resets it before later tests run.
std::vector<std::string> Names(const std::vector<CTString>& paths) {
    std::vector<std::string> names;
    for (const CTString& path : paths) names.push_back(std::filesystem::path(Narrow(path)).filename().string());
    return names;
}

// An empty argument leaves its key out altogether, which is how a pack without an id is made.
// Values go in without JSON escaping, so callers must not pass quotes or backslashes.
std::string Manifest(const std::string& id, const std::string& title, const std::string& edition) {
    std::string text = "{ \"format\": \"fyq-pack\", \"version\": 1";
    if (!id.empty()) text += ", \"id\": \"" + id + "\"";
    if (!title.empty()) text += ", \"title\": \"" + title + "\"";
    if (!edition.empty()) text += ", \"edition\": \"" + edition + "\"";
    return text + " }\n";
}

// A folder pack holding only its manifest.
std::filesystem::path FolderPack(const std::filesystem::path& path, const std::string& id, const std::string& title,
                                 const std::string& edition = "") {
    std::filesystem::create_directories(path);
    WriteFile(path / "pack.json", Manifest(id, title, edition));
    return path;
}

// An archive pack holding only its manifest.
std::filesystem::path ArchivePack(const std::filesystem::path& path, const std::string& id, const std::string& title,
                                  const std::string& edition = "") {
    std::vector<PackEntry> entries;
    // Held in a local that outlives SavePackFile, so the bytes stay valid whether or not an entry
    // copies them.
    const std::string text = Manifest(id, title, edition);
    AddPackEntry(entries, u"pack.json", text.data(), text.size());
    CTString message;
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed save is reported
    // and the path is returned all the same.
    EXPECT_TRUE(SavePackFile(entries, W(path).c_str(), message)) << Narrow(message);
    return path;
}

// Sets an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            had_ = true;
            // Copied before setenv runs, because setenv may invalidate the pointer that getenv
            // returned.
            old_ = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_) {
            ::setenv(name_, old_.c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    // Not copied, so the name must outlive the object; the tests pass string literals.
    const char* name_;
    // Tells a variable that was unset from one set to an empty string, so that the destructor
    // removes the first and restores the second.
    bool had_ = false;
    std::string old_;
};

// Points the repository link at a table the test fills, and unhooks it afterwards.
std::vector<PackPathEntry> g_packPaths;
const std::vector<PackPathEntry>& TestPackPaths() {
    return g_packPaths;
}
class ScopedPackPaths {
public:
    // The table is filled before the link is set, so a lookup through the new link cannot see the
    // former contents.
    explicit ScopedPackPaths(std::vector<PackPathEntry> table) {
        g_packPaths = std::move(table);
        RepositoryLink link;
        link.packPaths = &TestPackPaths;
        SetRepositoryLink(link);
    }
    // Sets a default link and does not bring back an earlier one, so these objects must not be
    // nested: the end of the inner one would unhook the outer one too.
    ~ScopedPackPaths() {
        SetRepositoryLink(RepositoryLink());
        g_packPaths.clear();
    }
};

// ---- data folder ----

struct LocateCase {
    const char* what;
    std::vector<std::u16string> args;  // after the program
    const char* ini;                   // FYQ.ini beside the program, or null
    const char* folder;                // expected, relative to the scratch folder
    // The rule that decided, as LocateDataFolder reports it through its last parameter.
    const char* source;
};

// Relative values are resolved from the program's folder, which is game below the scratch folder.
// So ..\content gives content beside game, which also shows that a backslash counts as a separator
// in FYQ.ini.
TEST(DataFolders, LocatesTheDataFolderByTheRules) {
    const LocateCase cases[] = {
        {"--data with a relative value", {u"--data", u"mine"}, nullptr, "game/mine", "--data"},
        {"--data given twice: the first counts", {u"--data", u"one", u"--data", u"two"}, nullptr, "game/one", "--data"},
        {"--data taken from the program's folder, not the current one", {u"--data", u"../up"}, nullptr, "up", "--data"},
        {"--data as the last argument is ignored", {u"--level", u"x", u"--data"}, nullptr, "game", "beside the game"},
        {"--data must be written exactly", {u"--DATA", u"x", u"--data=x"}, nullptr, "game", "beside the game"},
        {"FYQ.ini with a relative path", {}, "[Paths]\nData=..\\content\n", "content", "FYQ.ini"},
        {"FYQ.ini section and key in any case", {}, "[paths]\r\ndata = ../content\r\n", "content", "FYQ.ini"},
        {"FYQ.ini with an empty value", {}, "[Paths]\nData=\n", "game", "beside the game"},
        {"FYQ.ini under another section", {}, "[Server]\nData=elsewhere\n", "game", "beside the game"},
        {"--data before FYQ.ini", {u"--data", u"mine"}, "[Paths]\nData=..\\content\n", "game/mine", "--data"},
        {"nothing given", {}, nullptr, "game", "beside the game"},
    };
    for (const LocateCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        const std::filesystem::path game = scratch / "game";
        std::filesystem::create_directories(game);
        if (c.ini != nullptr) WriteFile(game / "FYQ.ini", c.ini);
        // The first argument stands for the program itself, so a row's own arguments start at
        // index one, as on a real command line.
        std::vector<std::u16string> args{Wide(game / "quorvane")};
        args.insert(args.end(), c.args.begin(), c.args.end());

        CTString source;
        const CTString folder = LocateDataFolder(W(game), args, &source);
        // The expected path is joined without normalising, so the result must come back with its
        // dots already folded: game/../up has to be reported as up.
        EXPECT_EQ(Narrow(folder), (scratch.Path() / c.folder).string());
        EXPECT_EQ(Narrow(source), c.source);
    }
}

// An absolute value wins over the folder passed in, both trailing slashes are dropped, and a null
// source pointer is accepted.
TEST(DataFolders, AnAbsoluteDataFolderIsTakenAsItIsWithoutTrailingSeparators) {
    ScratchFolder scratch;
    const std::vector<std::u16string> args{u"quorvane", u"--data", Wide(scratch / "abs") + u"//"};
    EXPECT_EQ(Narrow(LocateDataFolder(u"/somewhere/else", args, nullptr)), (scratch / "abs").string());
    // The single dot goes, x cancels against the two dots after it, and the last slash is dropped,
    // which leaves rel/y below the base.
    EXPECT_EQ(Narrow(ResolvePath(u"/base", u"rel/./x/../y/")), "/base/rel/y");
    EXPECT_EQ(Narrow(ResolvePath(u"/base", u"/other")), "/other");
}

// ---- listing a packs folder ----

TEST(DataFolders, ScanListsPacksSortedWithoutRegardToCase) {
    ScratchFolder scratch;
    const std::filesystem::path packs = scratch / "packs";
    std::filesystem::create_directories(packs / "A");
    WriteFile(packs / "A" / "pack.json", Manifest("a", "A", ""));
    // These bytes are no valid pack, so its place in the list shows that an archive is listed by
    // its name without being opened.
    WriteFile(packs / "b.fyqpack", "not read here");
    std::filesystem::create_directories(packs / "c");
    WriteFile(packs / "c" / "notes.txt", "not a pack");
    WriteFile(packs / "d.FYQPACK", "not read here");
    WriteFile(packs / "e.txt", "not a pack");
    std::filesystem::create_directories(packs / "f.fyqpack");  // a folder, and no pack

    std::vector<CTString> list;
    ScanPackFolder(W(packs), list);
    // The extension matches in any case, so d.FYQPACK is in. The folder c has neither a manifest
    // nor a level document and is left out. A directory listing has no defined order, so this
    // comparison relies on the scan's own sort.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"A", "b.fyqpack", "d.FYQPACK"}));
    EXPECT_EQ(Narrow(list[0]), (packs / "A").string());
}

TEST(DataFolders, AFolderWithALevelDocumentIsAPackAndListedPathsAreNotRepeated) {
    ScratchFolder scratch;
    const std::filesystem::path packs = scratch / "packs";
    std::filesystem::create_directories(packs / "levels-only");
    // Makes the folder a pack without any manifest; the ending is matched in any case.
    WriteFile(packs / "levels-only" / "one.FYQ.json", "{}");
    std::filesystem::create_directories(packs / "folder-named.fyq.json");
    std::filesystem::create_directories(packs / "no-level" / "inner.fyq.json");  // a folder, not a level file

    // The second path differs from the folder on disk only in case. The scan must take the two as
    // the same pack and keep the entry already there, with its spelling.
    std::vector<CTString> list{W(scratch / "first"), W(packs / "LEVELS-ONLY")};
    ScanPackFolder(W(packs), list);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"first", "LEVELS-ONLY"}));

    // A missing folder adds nothing and leaves the entries gathered so far alone.
    ScanPackFolder(W(scratch / "missing"), list);
    EXPECT_EQ(list.size(), 2u);
}

TEST(DataFolders, TheDataFolderGivesItsLevelsPackFirstThenItsPacksFolder) {
    ScratchFolder scratch;
    const std::filesystem::path data = scratch / "data";
    std::filesystem::create_directories(data / "packs");
    ArchivePack(data / "packs" / "z.fyqpack", "z", "Z");
    ArchivePack(data / "levels.fyqpack", "l", "L");

    std::vector<CTString> list;
    CollectDataFolderPacks(W(data), list);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"levels.fyqpack", "z.fyqpack"}));

    // With a levels folder and a levels.fyqpack side by side, the folder is listed and the archive
    // is not, so the list still has two entries.
    FolderPack(data / "levels", "l", "L");
    list.clear();
    CollectDataFolderPacks(W(data), list);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"levels", "z.fyqpack"}));

    list.clear();
    CollectDataFolderPacks(W(scratch / "no-such-folder"), list);
    EXPECT_TRUE(list.empty());
}

// The second argument marks a self-test and outweighs the command line: the same --verify run
// gives kReadOnly without it and kDataFolderOnly with it. Options must match exactly, so --Capture
// leaves the full search in place.
TEST(DataFolders, SelfTestsSeeOnlyTheDataFolderAndCaptureAndVerifyInstallNothing) {
    EXPECT_EQ(PackSearchOf({u"quorvane", u"--capture", u"x"}, false), PackSearch::kReadOnly);
    EXPECT_EQ(PackSearchOf({u"quorvane", u"--verify", u"run.fyqghost"}, false), PackSearch::kReadOnly);
    EXPECT_EQ(PackSearchOf({u"quorvane", u"--verify", u"run.fyqghost"}, true), PackSearch::kDataFolderOnly);
    EXPECT_EQ(PackSearchOf({u"quorvane"}, true), PackSearch::kDataFolderOnly);
    EXPECT_EQ(PackSearchOf({u"quorvane", u"--level", u"x"}, false), PackSearch::kFull);
    EXPECT_EQ(PackSearchOf({u"quorvane", u"--Capture"}, false), PackSearch::kFull);
}

// ---- installing the built-in packs ----

// In 2100, so that every file the tests make is older unless a test says otherwise.
constexpr int64_t kProgramTime = 4102444800LL * 1000000000LL + 123456789;

struct InstallCase {
    const char* what;
    const std::string* existing;  // bytes of the copy already there, or null
    // In nanoseconds, so -5000000000 is five seconds older than the program and 7 is barely newer.
    int64_t existingTime;  // relative to the program's
    bool rewritten;
    // Zero for a rewritten copy, but also for an older copy with the same bytes: that one is not
    // rewritten, yet its time is raised to the program's.
    int64_t finalTime;  // relative to the program's
};

// A pack of the player's own, as bytes.
std::string PlayersPackBytes() {
    // The folder is removed when the function returns, by which time the bytes are already in the
    // returned string.
    ScratchFolder scratch;
    return ReadFile(ArchivePack(scratch / "mine.fyqpack", "mine", "Mine of the player's"));
}

// Time decides first: an older copy with other bytes is replaced, and one as new as the program or
// newer is kept, even if it differs, so long as it is a whole pack. A damaged copy is replaced
// whatever its time.
TEST(DataFolders, InstallWritesACopyOnlyWhenMissingOrOlderAndDifferentOrDamaged) {
    const std::string old = "old bytes";
    // Not a real pack either; the installer writes the image as given. An older copy equal to it
    // counts as up to date without being a readable pack.
    const std::string same = "pack bytes";
    const std::string players = PlayersPackBytes();
    std::string flipped = players;
    const size_t title = flipped.find("player's");
    ASSERT_NE(title, std::string::npos) << "the manifest is stored as it is";
    // Flipping this bit turns p into P. The length and the JSON stay intact, so only the checksum
    // can give the damage away.
    flipped[title] ^= 0x20;  // an entry's bytes no longer match its checksum
    const std::string truncated = players.substr(0, players.size() / 2);
    const InstallCase cases[] = {
        {"missing", nullptr, 0, true, 0},
        {"older and different", &old, -5000000000LL, true, 0},
        {"older and the same", &same, -5000000000LL, false, 0},
        {"as old as the program and different", &players, 0, false, 0},
        {"newer and different", &players, 7, false, 7},
        {"one nanosecond older and different", &old, -1, true, 0},
        {"newer and cut short", &truncated, 7, true, 0},
        {"newer with a damaged entry", &flipped, 7, true, 0},
        {"as old as the program and no pack at all", &old, 0, true, 0},
    };
    const std::string bytes = same;
    for (const InstallCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        const std::filesystem::path target = scratch / "levels.fyqpack";
        if (c.existing != nullptr) {
            WriteFile(target, *c.existing);
            // Set after the file is written, because writing would move the time to the present.
            ASSERT_TRUE(plat::fs::SetLastWriteTimeNs(Wide(target), kProgramTime + c.existingTime));
        }
        // The image is named in capitals while the target is in lower case, so the test also
        // covers the lowering of installed names. The span only views bytes, which must stay alive
        // during the install.
        const std::vector<BuiltInPackImage> packs{
            {u"LEVELS.FYQPACK", std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())}};
        InstallPackImages(packs, kProgramTime, W(scratch.Path()));

        EXPECT_EQ(ReadFile(target), c.rewritten ? bytes : *c.existing);
        // Compared to the nanosecond, so the file system under the scratch folder must store times
        // that finely; with coarser times the rows with -1 and 7 would not hold.
        EXPECT_EQ(plat::fs::LastWriteTimeNs(Wide(target)), kProgramTime + c.finalTime);
    }
}

TEST(DataFolders, InstallSkipsBadNamesAndGoesOnAfterACopyItCannotWrite) {
    ScratchFolder scratch;
    // Kept outside packs, so that it does not turn up in the listing below.
    const std::filesystem::path log = scratch / "debug.txt";
    ScopedEnv debug("FYQ_DEBUG_OUTPUT", log.string());
    std::filesystem::create_directories(scratch / "packs" / "blocked.fyqpack");  // a folder in the way
    const std::string bytes = "pack bytes";
    const std::span<const uint8_t> span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    // The blocked image comes first, so a written reactor.fyqpack proves that the loop went on
    // after the failure. The names between them are two dots, nothing, one with a slash and one
    // with a colon, followed by a good name with no bytes; none of them may leave a file.
    const std::vector<BuiltInPackImage> packs{
        {u"BLOCKED.FYQPACK", span}, {u"..", span}, {u"", span}, {u"A/B.FYQPACK", span}, {u"C:D.FYQPACK", span},
        {u"EMPTY.FYQPACK", {}}, {u"REACTOR.FYQPACK", span},
    };
    InstallPackImages(packs, kProgramTime, W(scratch / "packs"));

    std::vector<std::string> files;
    for (const auto& item : std::filesystem::directory_iterator(scratch / "packs")) files.push_back(item.path().filename().string());
    // The directory iterator gives its entries in no defined order.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"blocked.fyqpack", "reactor.fyqpack"}));
    EXPECT_EQ(ReadFile(scratch / "packs" / "reactor.fyqpack"), bytes);
    // The whole log is compared, so the skipped names and the empty image must pass without a
    // message.
    const std::string expected =
        "FYQ: could not install blocked.fyqpack: " + (scratch / "packs" / "blocked.fyqpack").string() + " could not be replaced\n";
    EXPECT_EQ(ReadFile(log), expected);
}

TEST(DataFolders, AnInstallThatFailsLeavesTheOldCopyWholeAndTriesAgainNextTime) {
    ScratchFolder scratch;
    const std::filesystem::path log = scratch / "debug.txt";
    ScopedEnv debug("FYQ_DEBUG_OUTPUT", log.string());
    const std::filesystem::path target = scratch / "levels.fyqpack";
    WriteFile(target, "old copy");
    // A microsecond older than the program, so the copy is due for replacement.
    ASSERT_TRUE(plat::fs::SetLastWriteTimeNs(Wide(target), kProgramTime - 1000));
    // 8 + 4096 = 4104 bytes, well above the limit of 1024 set below, so the write has to stop
    // partway.
    const std::string bytes = "new copy" + std::string(4096, '.');
    const std::vector<BuiltInPackImage> packs{
        {u"LEVELS.FYQPACK", std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())}};

    {
        // The new copy cannot be written whole, as on a disk with less room than it needs.
        const fyqtest::FileSizeLimit nearlyFull(1024);
        // The limit has to be lifted before the second install, which writes the same 4104 bytes;
        // that is why it lives in a block of its own.
        ASSERT_TRUE(nearlyFull.Set());
        InstallPackImages(packs, kProgramTime, W(scratch.Path()));
    }
    EXPECT_EQ(ReadFile(target), "old copy");
    // The old time matters as much as the old bytes: a whole but outdated pack carrying the
    // program's time would count as current and would not be replaced by the next install.
    EXPECT_EQ(plat::fs::LastWriteTimeNs(Wide(target)), kProgramTime - 1000);
    // The message names the part file, not the target, since the new copy is written beside the
    // old one and takes its place only when complete.
    EXPECT_EQ(ReadFile(log), "FYQ: could not install levels.fyqpack: " + (scratch / "levels.fyqpack.part").string() +
                                 " could not be written\n");
    EXPECT_FALSE(std::filesystem::exists(scratch / "levels.fyqpack.part"));

    InstallPackImages(packs, kProgramTime, W(scratch.Path()));
    EXPECT_EQ(ReadFile(target), bytes);
    EXPECT_EQ(plat::fs::LastWriteTimeNs(Wide(target)), kProgramTime);
    EXPECT_FALSE(std::filesystem::exists(scratch / "levels.fyqpack.part"));
}

// What stands at the name the new copy is written under first (a link of the player's, a folder)
// is not the installer's: it is left as it is, and the copy written under a fresh name.
TEST(DataFolders, WhatStandsAtThePartFilesNameIsLeftAloneAndThePackInstalled) {
    ScratchFolder scratch;
    const std::string bytes = "new copy";
    const std::vector<BuiltInPackImage> packs{
        {u"LEVELS.FYQPACK", std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())}};
    const std::filesystem::path part = scratch / "levels.fyqpack.part";
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "a link" : "a folder");
        // Clears what the round with the link left behind. On a link, remove_all removes the link
        // and not the file it points to, and a missing path is no error, so the first round passes
        // too.
        std::filesystem::remove_all(scratch / "levels.fyqpack");
        std::filesystem::remove_all(part);
        const std::filesystem::path mine = scratch / "mine.txt";
        WriteFile(mine, "the player's own");
        // Set outright, because the mode of a new file depends on the process's umask. A mode
        // change made through the link would show up in the check below.
        std::filesystem::permissions(mine, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        if (link) std::filesystem::create_symlink(mine, part);
        else std::filesystem::create_directories(part / "inside");

        InstallPackImages(packs, kProgramTime, W(scratch.Path()));
        EXPECT_EQ(ReadFile(scratch / "levels.fyqpack"), "new copy");
        EXPECT_EQ(plat::fs::LastWriteTimeNs(Wide(scratch / "levels.fyqpack")), kProgramTime);
        // Opening the part name for writing would follow the link and overwrite this file, so its
        // text shows that the link was not written through.
        EXPECT_EQ(ReadFile(mine), "the player's own");
        EXPECT_EQ(std::filesystem::status(mine).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
        // is_symlink looks at the name itself without following it, so a link replaced by a
        // regular file would fail here.
        EXPECT_EQ(std::filesystem::is_symlink(part), link);
        EXPECT_EQ(std::filesystem::is_directory(part / "inside"), !link);
    }
}

// ---- a pack's own id, edition and title ----

TEST(DataFolders, ReadsAPacksIdEditionAndTitleFromItsManifest) {
    ScratchFolder scratch;
    CTString id, title;
    Edition edition;

    ArchivePack(scratch / "x12.fyqpack", "ID-a1", "Xylophone", "1.2");
    EXPECT_TRUE(ReadLocalPackEdition(W(scratch / "x12.fyqpack"), id, edition, &title));
    EXPECT_EQ(Narrow(id), "ID-a1");
    EXPECT_EQ(Narrow(title), "Xylophone");
    EXPECT_EQ(edition.major, 1);
    EXPECT_EQ(edition.minor, 2);

    FolderPack(scratch / "zero", "z", "Zero", "0.5");
    EXPECT_TRUE(ReadLocalPackEdition(W(scratch / "zero"), id, edition, nullptr));
    // An edition of 0.5 is read as 0.0 while the call still succeeds: with a major number of zero
    // the minor number is dropped as well. The 1.2 from the call before must not linger either.
    EXPECT_EQ(edition.major, 0);
    EXPECT_EQ(edition.minor, 0);

    FolderPack(scratch / "no-id", "", "Titled", "1.0");
    EXPECT_FALSE(ReadLocalPackEdition(W(scratch / "no-id"), id, edition, &title));
    // The id still held z from the call before, so a failed read has to clear it and not just
    // leave it alone.
    EXPECT_TRUE(id.IsEmpty());

    std::filesystem::create_directories(scratch / "no-manifest");
    EXPECT_FALSE(ReadLocalPackEdition(W(scratch / "no-manifest"), id, edition, &title));
    EXPECT_TRUE(title.IsEmpty());

    WriteFile(scratch / "broken.fyqpack", "FYQPACK but not really");
    EXPECT_FALSE(ReadLocalPackEdition(W(scratch / "broken.fyqpack"), id, edition, &title));
}

// ---- merging the game's and the player's packs ----

TEST(DataFolders, MergeKeepsTheGamesCopyAndTheHighestEditionOfThePlayers) {
    ScratchFolder scratch;
    const auto game = FolderPack(scratch / "game-caves", "caves", "Caves", "1.0");
    // Loses in spite of its 9.0: a player's pack whose id the game already has is dropped whatever
    // its edition, and ids are compared without regard to case.
    const auto sameAsGame = ArchivePack(scratch / "caves.fyqpack", "CAVES", "Caves", "9.0");
    const auto minor2 = ArchivePack(scratch / "x12.fyqpack", "x", "Xylophone", "1.2");
    // Major and minor are compared as separate numbers, so 1.10 beats 1.3 because 10 is above 3.
    // Read as a decimal fraction it would lose to both others.
    const auto minor10 = ArchivePack(scratch / "x110.fyqpack", "X", "Xylophone", "1.10");
    const auto minor3 = ArchivePack(scratch / "x13.fyqpack", "x", "Xylophone", "1.3");
    const auto equalFirst = ArchivePack(scratch / "y-first.fyqpack", "y", "Yew", "2.0");
    // Same id and same edition as the one before, so the copy met first stays.
    const auto equalLater = ArchivePack(scratch / "y-later.fyqpack", "y", "Yew", "2.0");

    std::vector<CTString> list{W(game)};
    MergePackSources(list, {W(sameAsGame), W(minor2), W(minor10), W(minor3), W(equalFirst), W(equalLater)});
    EXPECT_EQ(Names(list), (std::vector<std::string>{"game-caves", "x110.fyqpack", "y-first.fyqpack"}));
}

TEST(DataFolders, MergeSortsThePlayersPacksByTitleThenIdAndKeepsUnreadableOnes) {
    ScratchFolder scratch;
    // The game's packs keep the order they are given in, Zebra before Aardvark; only the player's
    // are sorted.
    const auto gameB = FolderPack(scratch / "game-b", "gb", "Zebra");
    const auto gameA = FolderPack(scratch / "game-a", "ga", "Aardvark");
    const auto zither = ArchivePack(scratch / "1.fyqpack", "z1", "zither");
    const auto anvil2 = ArchivePack(scratch / "2.fyqpack", "b-id", "Anvil");
    const auto anvil1 = ArchivePack(scratch / "3.fyqpack", "a-id", "anvil");
    std::filesystem::create_directories(scratch / "unreadable");

    std::vector<CTString> list{W(gameB), W(gameA)};
    MergePackSources(list, {W(zither), W(anvil2), W(anvil1), W(scratch / "unreadable"), W(gameA)});
    // The unreadable folder sorts ahead of the titled packs. Anvil and anvil are equal without
    // regard to case, so the ids decide and a-id puts 3.fyqpack before 2.fyqpack. The second
    // mention of game-a is dropped as a repeated path.
    EXPECT_EQ(Names(list), (std::vector<std::string>{"game-b", "game-a", "unreadable", "3.fyqpack", "2.fyqpack", "1.fyqpack"}));
}

TEST(DataFolders, TheLevelsPackComesFirstFromThePlayersFolder) {
    ScratchFolder scratch;
    const std::filesystem::path data = scratch / "data";
    FolderPack(data / "packs" / "deepfield", "d", "Deepfield");
    const std::filesystem::path userPacks = scratch / "user-packs";
    std::filesystem::create_directories(userPacks);
    // Sorting cannot explain its place at the front: Quorvane comes after Clockwork by title, and
    // the player's packs otherwise follow the game's.
    ArchivePack(userPacks / "levels.fyqpack", "CA894F32-3E64-4AC2-B503-087C9439DBF5", "Quorvane", "1.0");
    ArchivePack(userPacks / "clockwork.fyqpack", "c", "Clockwork", "1.0");

    std::vector<CTString> list, user;
    CollectDataFolderPacks(W(data), list);
    ScanPackFolder(W(userPacks), user);
    MergePackSources(list, user);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"levels.fyqpack", "deepfield", "clockwork.fyqpack"}));
}

TEST(DataFolders, MergeRemovesRepeatedPathsAndKeepsTheGamesOwnDuplicates) {
    ScratchFolder scratch;
    const auto levels = FolderPack(scratch / "levels", "ca894f32-3e64-4ac2-b503-087c9439dbf5", "Quorvane", "1.0");
    const auto root = FolderPack(scratch / "root", "a2", "Anchor");
    const auto base = ArchivePack(scratch / "base.fyqpack", "ca894f32-3e64-4ac2-b503-087c9439dbf5", "Quorvane", "1.0");

    // The levels and base packs share an id, yet both stay, because ids are not used to drop
    // entries within the game's own list. ROOT goes, as its path equals that of root but for case.
    std::vector<CTString> list{W(root), W(levels), W(base), W(scratch / "ROOT")};
    MergePackSources(list, {});
    EXPECT_EQ(Names(list), (std::vector<std::string>{"levels", "root", "base.fyqpack"}));
}

TEST(DataFolders, ASessionsPackPathReplacesTheListedCopyOrJoinsTheList) {
    ScratchFolder scratch;
    const auto root = FolderPack(scratch / "root", "a2", "Anchor");
    const auto x10 = ArchivePack(scratch / "x10.fyqpack", "a1", "Xylophone", "1.0");
    const auto x12 = ArchivePack(scratch / "x12.fyqpack", "a1", "Xylophone", "1.2");
    const auto y = ArchivePack(scratch / "y.fyqpack", "a3", "Anvil", "1.0");
    // Without a session the 1.2 copy wins over the 1.0 one, and Anvil sorts ahead of Xylophone, so
    // y.fyqpack precedes x12.fyqpack.
    const std::vector<CTString> user{W(x10), W(x12), W(y)};

    struct Case {
        const char* what;
        std::vector<PackPathEntry> table;
        std::vector<std::string> expected;
    };
    // A session's path takes over the place of the pack with the same id, even when its edition is
    // lower, as with x10 for x12. The files a20.fyqpack and z.fyqpack are not created, so a
    // session's path has to be listed without the pack being readable.
    const Case cases[] = {
        {"no session", {}, {"root", "y.fyqpack", "x12.fyqpack"}},
        {"an older copy in place of the player's", {{u"A1", W(x10)}}, {"root", "y.fyqpack", "x10.fyqpack"}},
        {"in place of the game's", {{u"a2", W(scratch / "a20.fyqpack")}}, {"a20.fyqpack", "y.fyqpack", "x12.fyqpack"}},
        {"a pack no list holds joins the end", {{u"a4", W(scratch / "z.fyqpack")}}, {"root", "y.fyqpack", "x12.fyqpack", "z.fyqpack"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Made anew in each round, so the link is unhooked before the next row's table goes in.
        ScopedPackPaths session(c.table);
        std::vector<CTString> list{W(root)};
        MergePackSources(list, user);
        EXPECT_EQ(Names(list), c.expected);
    }
}

}  // namespace
