// Files: opening, case-insensitive lookup, sorted listings, file times, whole-file helpers.
#include <cerrno>
#include <csignal>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Scratch.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "support/FileBytes.h"
#include "support/DeviceNode.h"
#include "support/NamedPipe.h"

namespace fs = plat::fs;
using fyqtest::ReadAll;
using fyqtest::Scratch;
using fyqtest::WriteBytes;

namespace {

// lstat looks at the name itself, so a link that leads nowhere still counts as present. It also
// bypasses the case matching of plat::fs: only the exact spelling is found, which the tests on
// leftover files depend on.
bool PathExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Keeps the order of the listing, so comparing the result checks the sorting as well as the names.
std::vector<std::u16string> Names(const std::vector<fs::DirEntry>& entries) {
    std::vector<std::u16string> names;
    for (const auto& e : entries) names.push_back(e.name);
    return names;
}

// The descriptor this process holds open on path (the lowest), found through /proc; -1 for none.
int DescriptorOf(const std::string& path) {
    // Starts above the three standard streams.
    for (int fd = 3; fd < 1024; ++fd) {
        char link[64];
        char target[4096];
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        const ssize_t n = ::readlink(link, target, sizeof target - 1);
        // readlink doesn't end its result with a zero, so the string is built from the returned
        // count. A descriptor that isn't open gives -1 and is passed over.
        if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == path) return fd;
    }
    return -1;
}

}  // namespace

TEST(Files, OpenReadReadsARegularFile) {
    Scratch dir;
    WriteBytes(dir.Join("a.bin"), "hello");
    fs::File f = fs::OpenRead(dir.Join16("a.bin"));
    ASSERT_TRUE(f.IsOpen());
    EXPECT_EQ(f.Size(), 5);
    char buffer[16] = {};
    EXPECT_EQ(f.Read(buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    // At the end of the file Read gives 0, not an error.
    EXPECT_EQ(f.Read(buffer, sizeof buffer), 0);
    // ReadAt takes its own offset: 3 bytes from offset 2 of "hello" are "llo", even though the
    // reads above have reached the end.
    EXPECT_EQ(f.ReadAt(buffer, 3, 2), 3);
    EXPECT_EQ(std::string(buffer, 3), "llo");
}

// Close-on-exec, and blocking again once open: the open itself never waits.
TEST(Files, DescriptorsAreCloseOnExecAndBlocking) {
    Scratch dir;
    WriteBytes(dir.Join("a.bin"), "x");
    // The descriptor a File holds is the lowest free one: find it through /proc.
    fs::File f = fs::OpenRead(dir.Join16("a.bin"));
    ASSERT_TRUE(f.IsOpen());
    const int found = DescriptorOf(dir.Join("a.bin"));
    // Without a descriptor the fcntl calls below would return -1, whose set bits would make the
    // close-on-exec check pass.
    ASSERT_GE(found, 0);
    EXPECT_TRUE(::fcntl(found, F_GETFD) & FD_CLOEXEC);
    // An open that never waits needs O_NONBLOCK; this checks that the flag is gone once the file
    // is handed over.
    EXPECT_EQ(::fcntl(found, F_GETFL) & O_NONBLOCK, 0);
    fs::File w = fs::CreateWrite(dir.Join16("b.bin"));
    ASSERT_TRUE(w.IsOpen());
}

// A file opened by name in an open folder is opened as its whole path would be: the same file,
// size and errors, another case matched, and what is no regular file refused without waiting.
TEST(Files, OpeningByNameInAFolderOpensWhatTheWholePathOpens) {
    // Each row makes something at Pack/level.json and asks for it by the name in `asked`. The
    // result is then compared with opening the same thing by its whole path.
    const struct {
        const char* name;
        const char* asked;  // the name given, the file is made as `name`
        std::function<bool(const std::string& path)> make;
        bool opens;
    } cases[] = {
        {"a file", "level.json", [](const std::string& path) { WriteBytes(path, "hello"); return true; }, true},
        {"a file in another case", "LEVEL.JSON", [](const std::string& path) { WriteBytes(path, "hi"); return true; },
         true},
        {"a link to a file", "level.json",
         [](const std::string& path) { WriteBytes(path + ".real", "linked"); return ::symlink((path + ".real").c_str(), path.c_str()) == 0; },
         true},
        {"nothing", "level.json", [](const std::string&) { return true; }, false},
        {"a folder", "level.json", [](const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0; }, false},
        {"a named pipe", "level.json", [](const std::string& path) { return fyqtest::MakeNamedPipe(path); }, false},
        {"a link to a device", "level.json", [](const std::string& path) { return ::symlink("/dev/zero", path.c_str()) == 0; },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch dir;
        ::mkdir(dir.Join("Pack").c_str(), 0755);
        const std::string path = dir.Join("Pack/level.json");
        ASSERT_TRUE(c.make(path));
        const std::u16string asked = plat::Utf8ToUtf16(c.asked);
        // The folder on disk is "Pack", so the folder's own name is matched without regard to case
        // too.
        const fs::Folder folder(dir.Path16() + u"/pack");
        ASSERT_TRUE(folder.IsOpen());
        // No file has this size, so a size that was never filled in shows up in the comparison
        // below.
        int64_t size = -7;
        uint32_t error = 0;
        bool opened = false;
        std::string read;
        // The open runs under a guard that fails the test if the call waits, as opening a named
        // pipe with nobody at the other end can do.
        EXPECT_TRUE(fyqtest::ComesBackWithoutAPartner(path, [&] {
            fs::File file = fs::OpenRead(folder, asked, &size);
            // Taken straight after the open, before another file call can put its own error there.
            error = fs::LastError();
            opened = file.IsOpen();
            char buffer[16] = {};
            // Read can return a negative number on failure; turned into a size_t that would be
            // enormous, so it is raised to 0 first.
            if (opened) read.assign(buffer, static_cast<size_t>(std::max<int64_t>(file.Read(buffer, sizeof buffer), 0)));
        })) << "the open waited";
        EXPECT_EQ(opened, c.opens);
        int64_t wholeSize = -7;
        uint32_t wholeError = 0;
        bool wholeOpened = false;
        EXPECT_TRUE(fyqtest::ComesBackWithoutAPartner(path, [&] {
            // The same request as one path. Opened or not, size and error must agree with the open
            // through the folder.
            fs::File whole = fs::OpenRead(dir.Path16() + u"/Pack/" + asked, &wholeSize);
            wholeError = fs::LastError();
            wholeOpened = whole.IsOpen();
        }));
        EXPECT_EQ(opened, wholeOpened);
        // The size is compared three ways: with the whole-path open, with the bytes read, and
        // through the contents with the file on disk. A refused open has to give the same error
        // both ways, and not 0.
        if (opened && c.opens) {
            EXPECT_EQ(size, wholeSize);
            EXPECT_EQ(size, static_cast<int64_t>(read.size()));
            EXPECT_EQ(read, ReadAll(path));
        } else if (!opened) {
            EXPECT_EQ(error, wholeError);
            EXPECT_NE(error, 0u);
        }
    }
    // A folder that is not there opens nothing, and names in it are looked for by their path.
    Scratch dir;
    WriteBytes(dir.Join("loose.json"), "x");
    // The file exists one level up, so this would open if a folder that failed to open were
    // ignored and the name looked up beside it.
    const fs::Folder missing(dir.Join16("missing"));
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_FALSE(fs::OpenRead(missing, u"loose.json").IsOpen());
    ::mkdir(dir.Join("sub").c_str(), 0755);
    WriteBytes(dir.Join("sub/inner.json"), "y");
    const fs::Folder here(dir.Path16());
    // A name may itself contain folders, with either kind of separator.
    EXPECT_TRUE(fs::OpenRead(here, u"sub/inner.json").IsOpen());
    EXPECT_TRUE(fs::OpenRead(here, u"sub\\inner.json").IsOpen());
}

TEST(Files, OpenReadRefusesAFolderAndAMissingFile) {
    Scratch dir;
    ::mkdir(dir.Join("sub").c_str(), 0755);
    // The kernel lets a folder be opened for reading, so the refusal has to come from a check in
    // OpenRead.
    EXPECT_FALSE(fs::OpenRead(dir.Join16("sub")).IsOpen());
    EXPECT_FALSE(fs::OpenRead(dir.Join16("missing.txt")).IsOpen());
    // LastError speaks of the latest call, the missing file, not of the folder refused before it.
    EXPECT_EQ(fs::LastError(), 2u);  // ENOENT, as ERROR_FILE_NOT_FOUND
}

// Things that are no regular file, where the game expects one: none may hold up a read (a pipe
// without a writer would hold open() for ever), and each is refused in words.
struct NotAFileCase {
    // `make` puts the thing at the path and returns false if it couldn't, which stops the test.
    // `error` is the LastError expected after the open; `message` is the text expected from the
    // whole-file read.
    const char* name;
    std::function<bool(const std::string& path)> make;
    uint32_t error;
    const char* message;
};

TEST(Files, ReadsRefuseWhatIsNoRegularFileWithoutWaiting) {
    // A folder keeps the system's EISDIR and the general "could not be opened", while pipes and
    // devices share the library's own error code. A link is judged by what it leads to.
    const NotAFileCase cases[] = {
        {"a named pipe", [](const std::string& path) { return fyqtest::MakeNamedPipe(path); },
         fs::kErrorNotRegularFile, "is not a regular file"},
        {"a link to a named pipe",
         [](const std::string& path) {
             return fyqtest::MakeNamedPipe(path + ".pipe") && ::symlink((path + ".pipe").c_str(), path.c_str()) == 0;
         },
         fs::kErrorNotRegularFile, "is not a regular file"},
        {"an endless device", [](const std::string& path) { return ::symlink("/dev/zero", path.c_str()) == 0; },
         fs::kErrorNotRegularFile, "is not a regular file"},
        {"an empty device", [](const std::string& path) { return ::symlink("/dev/null", path.c_str()) == 0; },
         fs::kErrorNotRegularFile, "is not a regular file"},
        {"a folder", [](const std::string& path) { return ::mkdir(path.c_str(), 0755) == 0; }, EISDIR,
         "could not be opened"},
    };
    for (const NotAFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch dir;
        const std::string path = dir.Join("ghost.fyqghost");
        ASSERT_TRUE(c.make(path));
        // Begins as true so that a call which never ran to its end can't pass for a refusal.
        bool opened = true;
        uint32_t error = 0;
        EXPECT_TRUE(fyqtest::ComesBackWithoutAPartner(path, [&] {
            opened = fs::OpenRead(dir.Join16("ghost.fyqghost")).IsOpen();
            error = fs::LastError();
        })) << "the open waited";
        EXPECT_FALSE(opened);
        EXPECT_EQ(error, c.error);
        std::string bytes = "stale", message;
        // Asks in another case, so the refusal must also hold for a name found by the
        // case-insensitive lookup. Both strings are checked afterwards: the stale bytes must be
        // gone and the message set.
        EXPECT_TRUE(fyqtest::ComesBackWithoutAPartner(
            path, [&] { EXPECT_FALSE(fs::ReadFile(dir.Join16("GHOST.fyqghost"), 1 << 20, bytes, message)); }));
        EXPECT_EQ(message, c.message);
        EXPECT_TRUE(bytes.empty());
    }
    EXPECT_EQ(fs::ErrorInWords(fs::kErrorNotRegularFile), u"it is not a regular file");
}

// The same things where the game writes in place, or where a replacing write puts its part file.
TEST(Files, WritesRefuseWhatIsNoRegularFileWithoutWaiting) {
    // /dev/null would accept an ordinary write and lose the data, so being able to write somewhere
    // isn't enough: it must be a regular file.
    const NotAFileCase cases[] = {
        {"a named pipe", [](const std::string& path) { return fyqtest::MakeNamedPipe(path); },
         fs::kErrorNotRegularFile, "could not be created"},
        {"a device", [](const std::string& path) { return ::symlink("/dev/null", path.c_str()) == 0; },
         fs::kErrorNotRegularFile, "could not be created"},
    };
    for (const NotAFileCase& c : cases) {
        SCOPED_TRACE(c.name);
        Scratch dir;
        const std::string path = dir.Join("mark.txt");
        ASSERT_TRUE(c.make(path));
        // The two ways of writing in place, emptying the file and adding to its end, must refuse
        // alike.
        for (const auto& open : std::vector<std::function<fs::File()>>{
                 [&] { return fs::CreateWrite(dir.Join16("mark.txt")); },
                 [&] { return fs::OpenAppend(dir.Join16("mark.txt")); }}) {
            bool opened = true;
            uint32_t error = 0;
            EXPECT_TRUE(fyqtest::ComesBackWithoutAPartner(path, [&] {
                opened = open().IsOpen();
                error = fs::LastError();
            })) << "the open waited";
            EXPECT_FALSE(opened);
            EXPECT_EQ(error, c.error);
        }
        // One where a replacing write would put its part file is not the game's: it is left as it
        // is, never opened, and the write takes a fresh name beside it.
        ASSERT_TRUE(c.make(path + ".tmp"));
        WriteBytes(dir.Join("kept.txt"), "old");
        // rename moves the pipe or the link itself, not what a link leads to, so the thing now
        // stands at the name the replacing write tries first for its part file.
        ASSERT_EQ(::rename((path + ".tmp").c_str(), dir.Join("kept.txt.tmp").c_str()), 0);
        struct stat before;
        ASSERT_EQ(::lstat(dir.Join("kept.txt.tmp").c_str(), &before), 0);
        std::string message = "stale";
        bool written = false;
        EXPECT_TRUE(fyqtest::ComesBackWithoutAPartner(dir.Join("kept.txt.tmp"), [&] {
            // The first choice of part name is taken, yet the write must succeed under another
            // name without waiting on the pipe.
            written = fs::WriteFileReplacing(dir.Join16("kept.txt"), "new", message);
        })) << "the write waited";
        EXPECT_TRUE(written) << message;
        EXPECT_TRUE(message.empty());
        EXPECT_EQ(ReadAll(dir.Join("kept.txt")), "new");
        struct stat after;
        ASSERT_EQ(::lstat(dir.Join("kept.txt.tmp").c_str(), &after), 0);
        // The same inode and mode mean that the thing was neither deleted and made again nor
        // changed.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
    }
}

TEST(Files, BackslashesAreSeparators) {
    Scratch dir;
    ::mkdir(dir.Join("sub").c_str(), 0755);
    WriteBytes(dir.Join("sub/f.txt"), "abc");
    // Mixes both separators in one path, as a game path joined to a system folder would.
    std::u16string path = dir.Path16() + u"\\sub\\f.txt";
    EXPECT_TRUE(fs::OpenRead(path).IsOpen());
    EXPECT_TRUE(fs::Exists(path));
}

TEST(Files, MissingPartsAreMatchedWithoutRegardToCase) {
    Scratch dir;
    ::mkdir(dir.Join("Levels").c_str(), 0755);
    ::mkdir(dir.Join("Levels/Packs").c_str(), 0755);
    WriteBytes(dir.Join("Levels/Packs/Reactor.FYQPACK"), "pack");
    // Each part below the scratch folder is spelled differently from the disk, folders as well as
    // the file, so the matching has to be done part by part.
    std::u16string asked = dir.Path16() + u"/levels/PACKS/reactor.fyqpack";
    fs::File f = fs::OpenRead(asked);
    ASSERT_TRUE(f.IsOpen());
    char buffer[8] = {};
    EXPECT_EQ(f.Read(buffer, 8), 4);
    EXPECT_TRUE(fs::Exists(asked));
    EXPECT_TRUE(fs::Exists(dir.Path16() + u"\\LEVELS\\packs"));
    EXPECT_EQ(fs::GetAttributes(asked).size, 4u);
}

// The two names can stand side by side only on a case-sensitive file system, which this test
// needs.
TEST(Files, ExactNameWinsOverACaseVariant) {
    Scratch dir;
    WriteBytes(dir.Join("name.txt"), "lower");
    WriteBytes(dir.Join("NAME.txt"), "upper");
    std::string bytes, message;
    ASSERT_TRUE(fs::ReadFile(dir.Join16("NAME.txt"), 100, bytes, message));
    EXPECT_EQ(bytes, "upper");
    ASSERT_TRUE(fs::ReadFile(dir.Join16("name.txt"), 100, bytes, message));
    EXPECT_EQ(bytes, "lower");
    // A third spelling picks one of them the same way every time (the ordinally least).
    ASSERT_TRUE(fs::ReadFile(dir.Join16("Name.TXT"), 100, bytes, message));
    // Ordinal order goes by character code: 'N' (0x4E) comes before 'n' (0x6E), so "NAME.txt" is
    // chosen whichever order the folder yields its entries in.
    EXPECT_EQ(bytes, "upper");
}

TEST(Files, CreateWriteTruncatesAndCreateNewRefusesAnExistingFile) {
    Scratch dir;
    {
        // The inner scope closes this file before the next block opens the same name.
        fs::File f = fs::CreateWrite(dir.Join16("w.txt"));
        ASSERT_TRUE(f.IsOpen());
        EXPECT_TRUE(f.Write("first text", 10));
        EXPECT_TRUE(f.Sync());
    }
    {
        // Without truncation the three new bytes would leave the old tail behind them: "2ndst
        // text".
        fs::File f = fs::CreateWrite(dir.Join16("w.txt"));
        ASSERT_TRUE(f.IsOpen());
        EXPECT_TRUE(f.Write("2nd", 3));
    }
    EXPECT_EQ(ReadAll(dir.Join("w.txt")), "2nd");
    // CreateNew fails with EEXIST when the name is taken, so a caller can use it to claim a name
    // without overwriting anything.
    EXPECT_FALSE(fs::CreateNew(dir.Join16("w.txt")).IsOpen());
    EXPECT_EQ(fs::LastError(), static_cast<uint32_t>(EEXIST));
    fs::File n = fs::CreateNew(dir.Join16("new.txt"), 0600);
    ASSERT_TRUE(n.IsOpen());
    struct stat st;
    ASSERT_EQ(::stat(dir.Join("new.txt").c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions to compare.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Files, FileMovesAndCloses) {
    Scratch dir;
    fs::File a = fs::CreateWrite(dir.Join16("m.txt"));
    ASSERT_TRUE(a.IsOpen());
    fs::File b(std::move(a));
    // Moving hands the descriptor over and leaves the source closed, so exactly one File owns it
    // and it is closed once.
    EXPECT_FALSE(a.IsOpen());
    EXPECT_TRUE(b.IsOpen());
    b.Close();
    EXPECT_FALSE(b.IsOpen());
    // A closed File stays usable as an object: writes fail and the size is -1.
    EXPECT_FALSE(b.Write("x", 1));
    EXPECT_EQ(b.Size(), -1);
}

TEST(Files, FoldersMovesAndDeletes) {
    Scratch dir;
    EXPECT_TRUE(fs::CreateDir(dir.Join16("d")));
    EXPECT_TRUE(fs::CreateDir(dir.Join16("d")));  // an existing folder is no error
    // Makes one level at a time: the parent "x" isn't there, so this fails instead of making both.
    EXPECT_FALSE(fs::CreateDir(dir.Join16("x/y")));
    WriteBytes(dir.Join("file"), "f");
    // An existing folder counts as success, but an ordinary file of that name doesn't.
    EXPECT_FALSE(fs::CreateDir(dir.Join16("file")));
    auto attrs = fs::GetAttributes(dir.Join16("d"));
    EXPECT_TRUE(attrs.exists);
    EXPECT_TRUE(attrs.isDir);

    WriteBytes(dir.Join("d/a.txt"), "A");
    WriteBytes(dir.Join("d/b.txt"), "B");
    // The last argument allows an existing target to be replaced: b.txt now holds a.txt's bytes
    // and a.txt is gone.
    EXPECT_TRUE(fs::MoveReplace(dir.Join16("d/a.txt"), dir.Join16("d/b.txt"), true));
    EXPECT_EQ(ReadAll(dir.Join("d/b.txt")), "A");
    EXPECT_FALSE(PathExists(dir.Join("d/a.txt")));
    // Fails because the source went with the move above, hence error 2, no such file.
    EXPECT_FALSE(fs::MoveReplace(dir.Join16("d/a.txt"), dir.Join16("d/c.txt"), false));
    EXPECT_EQ(fs::LastError(), 2u);

    EXPECT_FALSE(fs::RemoveDir(dir.Join16("d")));  // not empty
    // Deleting matches case as opening does. The next call, with the exact spelling, fails because
    // this one has already removed the file.
    EXPECT_TRUE(fs::Delete(dir.Join16("d/B.TXT")));
    EXPECT_FALSE(fs::Delete(dir.Join16("d/b.txt")));
    EXPECT_TRUE(fs::RemoveDir(dir.Join16("D")));
    EXPECT_FALSE(fs::Exists(dir.Join16("d")));
}

TEST(Files, ListingIsSortedWithoutRegardToCaseThenOrdinally) {
    Scratch dir;
    // Each file contains its own name, so its size is the length of that name; the size checks
    // below build on this.
    for (const char* name : {"d.FYQPACK", "b.fyqpack", "A", "a", "c.txt", "B.FyqPack"}) WriteBytes(dir.Join(name), name);
    ::mkdir(dir.Join("sub").c_str(), 0755);
    auto all = fs::List(dir.Path16());
    // Names are compared without case first, and those that tie are ordered by character code: "A"
    // (0x41) before "a" (0x61), and "B.FyqPack" before "b.fyqpack".
    EXPECT_EQ(Names(all), (std::vector<std::u16string>{u"A", u"a", u"B.FyqPack", u"b.fyqpack", u"c.txt", u"d.FYQPACK", u"sub"}));
    for (const auto& e : all) {
        if (e.name == u"sub") EXPECT_TRUE(e.isDir);
        else EXPECT_FALSE(e.isDir);
    }
    // One byte for "A", nine for "B.FyqPack".
    EXPECT_EQ(all[0].size, 1u);
    EXPECT_EQ(all[2].size, 9u);
    auto packs = fs::List(dir.Path16(), u"*.fyqpack");
    // Patterns ignore case too, and the matches keep the order of the full listing.
    EXPECT_EQ(Names(packs), (std::vector<std::u16string>{u"B.FyqPack", u"b.fyqpack", u"d.FYQPACK"}));
    EXPECT_EQ(Names(fs::List(dir.Path16(), u"?.TXT")), (std::vector<std::u16string>{u"c.txt"}));
    // Under this pattern even names without a dot are listed, such as "A" and "sub".
    EXPECT_EQ(fs::List(dir.Path16(), u"*.*").size(), all.size());
    EXPECT_TRUE(fs::List(dir.Path16(), u"*.wav").empty());
    // This form returns just the entries, so a folder that isn't there looks the same as an empty
    // one; the form that returns a bool tells them apart.
    EXPECT_TRUE(fs::List(dir.Join16("missing")).empty());
}

// A listing without sizes tells files from folders as the full one does, links followed: a link
// to a folder is a folder, a link to a file or to nothing is no folder.
TEST(Files, AListingWithoutSizesTellsFoldersAsTheFullOneDoes) {
    Scratch dir;
    WriteBytes(dir.Join("file.txt"), "12345");
    ::mkdir(dir.Join("sub").c_str(), 0755);
    ASSERT_EQ(::symlink(dir.Join("sub").c_str(), dir.Join("to-sub").c_str()), 0);
    ASSERT_EQ(::symlink(dir.Join("file.txt").c_str(), dir.Join("to-file").c_str()), 0);
    // A link to nothing must still be listed, as something that is no folder, and must not make
    // the listing fail.
    ASSERT_EQ(::symlink(dir.Join("missing").c_str(), dir.Join("to-nothing").c_str()), 0);
    const std::vector<fs::DirEntry> full = fs::List(dir.Path16());
    std::vector<fs::DirEntry> bare;
    ASSERT_TRUE(fs::List(dir.Path16(), u"*", bare, fs::ListSizes::kLeftOut));
    ASSERT_EQ(Names(bare), (std::vector<std::u16string>{u"file.txt", u"sub", u"to-file", u"to-nothing", u"to-sub"}));
    ASSERT_EQ(Names(full), Names(bare));
    // In the order of the names checked above: file.txt, sub, to-file, to-nothing, to-sub. The
    // index loop is sound because both lists were just asserted to hold the same names.
    const bool folders[] = {false, true, false, false, true};
    for (size_t i = 0; i < bare.size(); ++i) {
        SCOPED_TRACE(plat::Utf16ToUtf8(bare[i].name));
        EXPECT_EQ(bare[i].isDir, folders[i]);
        EXPECT_EQ(full[i].isDir, folders[i]);
    }
    EXPECT_EQ(full[0].size, 5u);
    EXPECT_EQ(fs::List(dir.Path16(), u"*", fs::ListSizes::kLeftOut).size(), bare.size());
}

TEST(Files, AListingThatCannotBeReadSaysSoAndHoldsNothing) {
    Scratch dir;
    WriteBytes(dir.Join("file.txt"), "x");
    // A leftover entry shows that List replaces the caller's vector instead of adding to it, and
    // that a failed listing empties it.
    std::vector<fs::DirEntry> entries{fs::DirEntry{u"stale", false, 1}};
    EXPECT_TRUE(fs::List(dir.Path16(), u"*", entries));
    EXPECT_EQ(Names(entries), (std::vector<std::u16string>{u"file.txt"}));
    // Neither a path to nothing nor a path to an ordinary file can be listed, and both must report
    // an error.
    for (const char* notAFolder : {"missing", "file.txt"}) {
        SCOPED_TRACE(notAFolder);
        EXPECT_FALSE(fs::List(dir.Join16(notAFolder), u"*", entries));
        EXPECT_TRUE(entries.empty());
        EXPECT_NE(fs::LastError(), 0u);
    }
}

TEST(Files, ListingLeavesOutDotEntriesAndFindsTheFolderWithoutRegardToCase) {
    Scratch dir;
    ::mkdir(dir.Join("Outbox").c_str(), 0755);
    WriteBytes(dir.Join("Outbox/1.fyqghost"), "");
    WriteBytes(dir.Join("Outbox/2.fyqghost.part"), "");
    // The pattern has to match the whole name, so a half-written "2.fyqghost.part" isn't taken for
    // a finished ghost.
    auto entries = fs::List(dir.Path16() + u"\\outbox", u"*.fyqghost");
    EXPECT_EQ(Names(entries), (std::vector<std::u16string>{u"1.fyqghost"}));
}

TEST(Files, LastWriteTimesReadAndSetInNanoseconds) {
    Scratch dir;
    WriteBytes(dir.Join("t.txt"), "t");
    // Nanoseconds since 1970: 1600000000 seconds and 123456789 nanoseconds. The odd digits would
    // be lost if the time were rounded anywhere to microseconds or seconds.
    int64_t t = 1600000000123456789LL;
    EXPECT_TRUE(fs::SetLastWriteTimeNs(dir.Join16("t.txt"), t));
    EXPECT_EQ(fs::LastWriteTimeNs(dir.Join16("t.txt")), t);
    EXPECT_EQ(fs::LastWriteTimeNs(dir.Join16("T.TXT")), t);
    // -1 stands for a time that couldn't be read.
    EXPECT_EQ(fs::LastWriteTimeNs(dir.Join16("missing")), -1);
    EXPECT_FALSE(fs::SetLastWriteTimeNs(dir.Join16("missing"), t));
}

TEST(Files, ReadFileReadsWholeFilesWithinTheBound) {
    Scratch dir;
    WriteBytes(dir.Join("empty"), "");
    WriteBytes(dir.Join("ten"), "0123456789");
    // Both strings start out stale: success must clear the message, and a failure must clear the
    // bytes.
    std::string bytes = "stale", message = "stale";
    EXPECT_TRUE(fs::ReadFile(dir.Join16("empty"), 10, bytes, message));
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(message.empty());
    EXPECT_TRUE(fs::ReadFile(dir.Join16("ten"), 10, bytes, message));
    EXPECT_EQ(bytes, "0123456789");
    // The bound is inclusive: ten bytes are read with a bound of 10 and refused with a bound of 9.
    // Nothing is cut short to fit.
    EXPECT_FALSE(fs::ReadFile(dir.Join16("ten"), 9, bytes, message));
    EXPECT_EQ(message, "is not a readable size");
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(fs::ReadFile(dir.Join16("missing"), 10, bytes, message));
    EXPECT_EQ(message, "could not be opened");
    EXPECT_FALSE(fs::ReadFile(dir.Path16(), 10, bytes, message));
    EXPECT_EQ(message, "could not be opened");
}

TEST(Files, ReadFileBoundAtSixtyFourMebibytes) {
    Scratch dir;
    // 64 * 1024 * 1024 = 67108864 bytes. The file is made one byte larger, the smallest size that
    // must be refused.
    const uint64_t limit = 0x4000000;
    int fd = ::open(dir.Join("big").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(limit + 1)), 0);  // sparse
    ::close(fd);
    std::string bytes, message;
    EXPECT_FALSE(fs::ReadFile(dir.Join16("big"), limit, bytes, message));
    EXPECT_EQ(message, "is not a readable size");
}

TEST(Files, WriteFileReplacingReplacesTheTargetAndLeavesNoTemporaryFile) {
    Scratch dir;
    WriteBytes(dir.Join("s.json"), "old");
    std::string message = "stale";
    EXPECT_TRUE(fs::WriteFileReplacing(dir.Join16("s.json"), "new contents", message));
    EXPECT_TRUE(message.empty());
    EXPECT_EQ(ReadAll(dir.Join("s.json")), "new contents");
    // The contents go to a part file that is then moved over the target, so no half-written target
    // is ever seen. After success the part file must be gone.
    EXPECT_FALSE(PathExists(dir.Join("s.json.tmp")));
    // The target needn't exist beforehand, and empty contents still make a file.
    EXPECT_TRUE(fs::WriteFileReplacing(dir.Join16("fresh.json"), "", message));
    EXPECT_TRUE(PathExists(dir.Join("fresh.json")));
    EXPECT_EQ(ReadAll(dir.Join("fresh.json")), "");
}

TEST(Files, WriteFileReplacingTakesTheModeAskedFor) {
    Scratch dir;
    std::string message;
    // 0600 keeps the file from other users of the machine; the mode must be right on the file that
    // ends up at the target name.
    ASSERT_TRUE(fs::WriteFileReplacing(dir.Join16("identity.json"), "{}", message, 0600));
    struct stat st;
    ASSERT_EQ(::stat(dir.Join("identity.json").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(Files, WriteFileReplacingIntoAMissingFolderCannotCreate) {
    Scratch dir;
    std::string message;
    EXPECT_FALSE(fs::WriteFileReplacing(dir.Join16("nowhere/s.json"), "x", message));
    // The part file is placed beside the target, so a missing folder already stops the write at
    // its first step, and the message names that step.
    EXPECT_EQ(message, "could not be created");
}

TEST(Files, WriteFileReplacingThatCannotReplaceLeavesTheTargetUntouched) {
    Scratch dir;
    // The target is a folder with something in it: the temporary file is made and written,
    // but it cannot be moved over the target.
    ::mkdir(dir.Join("target").c_str(), 0755);
    WriteBytes(dir.Join("target/keep.txt"), "kept");
    std::string message;
    EXPECT_FALSE(fs::WriteFileReplacing(dir.Join16("target"), "new", message));
    EXPECT_EQ(message, "could not be replaced");
    // When the last step fails, the part file is cleared away again.
    EXPECT_FALSE(PathExists(dir.Join("target.tmp")));
    EXPECT_EQ(ReadAll(dir.Join("target/keep.txt")), "kept");
}

TEST(Files, WriteFileReplacingThatCannotWriteLeavesTheTargetUntouched) {
    Scratch dir;
    WriteBytes(dir.Join("s.json"), "old");
    // A file size limit makes the write fail with EFBIG (the signal is ignored for the moment).
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // The default action of SIGXFSZ ends the process. Ignored, it lets the write return EFBIG, so
    // the failure can be tested.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered; the hard one stays, which allows the old value to be put
    // back without special rights.
    small.rlim_cur = 4;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string message;
    bool ok = fs::WriteFileReplacing(dir.Join16("s.json"), "far more than four bytes", message);
    ::setrlimit(RLIMIT_FSIZE, &old);
    // The limit and the handler belong to the whole process, so both are restored before the
    // checks, whose own output could otherwise run into the limit.
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_EQ(message, "could not be written");
    EXPECT_EQ(ReadAll(dir.Join("s.json")), "old");
    // Neither the old target nor the folder shows any trace of the failed write.
    EXPECT_FALSE(PathExists(dir.Join("s.json.tmp")));
}

TEST(Files, WriteFileReplacingFindsTheTargetWithoutRegardToCase) {
    Scratch dir;
    WriteBytes(dir.Join("Settings.json"), "old");
    std::string message;
    EXPECT_TRUE(fs::WriteFileReplacing(dir.Join16("settings.JSON"), "new", message));
    // The write goes to the file under the spelling already on disk, so no second file differing
    // only in case appears next to it.
    EXPECT_EQ(ReadAll(dir.Join("Settings.json")), "new");
    EXPECT_FALSE(PathExists(dir.Join("settings.JSON")));
}

namespace {

// A damaged file moved out of the way never replaces one moved there before.
TEST(Files, MoveAsideKeepsEveryEarlierCopy) {
    Scratch dir;
    const std::string path = dir.Join("scores.json");
    // Each round puts a new file at the same name and moves it away. The first gets the plain
    // suffix, the later ones ".2" and ".3", since the names before them are taken.
    for (const char* bytes : {"one", "two", "three"}) {
        WriteBytes(path, bytes);
        // Returns the path the file now has; an empty one means that nothing was moved and
        // LastError says why.
        const std::u16string aside = fs::MoveAside(plat::Utf8ToUtf16(path), u".unreadable");
        EXPECT_FALSE(aside.empty()) << bytes;
        EXPECT_EQ(ReadAll(plat::Utf16ToUtf8(aside)), bytes);
    }
    EXPECT_FALSE(fs::Exists(plat::Utf8ToUtf16(path)));
    EXPECT_EQ(ReadAll(path + ".unreadable"), "one");
    EXPECT_EQ(ReadAll(path + ".unreadable.2"), "two");
    EXPECT_EQ(ReadAll(path + ".unreadable.3"), "three");
    EXPECT_TRUE(fs::MoveAside(dir.Join16("missing.json"), u".unreadable").empty());
    EXPECT_EQ(fs::LastError(), static_cast<uint32_t>(ENOENT));
    // A folder in the file's place is the player's: it stays, and is told as a folder.
    ASSERT_TRUE(fs::CreateDir(dir.Join16("folder.json")));
    EXPECT_TRUE(fs::MoveAside(dir.Join16("folder.json"), u".unreadable").empty());
    EXPECT_EQ(fs::ErrorInWords(fs::LastError()), u"a folder stands in its place");
    EXPECT_TRUE(fs::GetAttributes(dir.Join16("folder.json")).isDir);
    EXPECT_FALSE(fs::Exists(dir.Join16("folder.json.unreadable")));
}

// A device, a named pipe or a socket where a file should be (at its name, or where a link leads)
// is not the game's: it is neither moved aside nor replaced nor written, and the error says what
// stands there.
TEST(Files, ADeviceAPipeOrASocketIsNeverMovedAsideNorReplaced) {
    for (const fyqtest::NodeKind kind : fyqtest::NodeKindsHere()) {
        // Each kind is tried standing at the name itself and reached through a link, because a
        // check of the link alone would let the second through.
        for (const bool linked : {false, true}) {
            SCOPED_TRACE(fyqtest::NodeMade(kind) + (linked ? " a link leads to" : " at the name"));
            Scratch dir;
            const std::string node = dir.Join("node");
            ASSERT_TRUE(fyqtest::MakeNode(kind, node));
            const std::string name = linked ? dir.Join("scores.json") : node;
            if (linked) {
                ASSERT_EQ(::symlink(node.c_str(), name.c_str()), 0);
            }
            const std::u16string name16 = plat::Utf8ToUtf16(name);

            EXPECT_TRUE(fs::MoveAside(name16, u".unreadable").empty());
            // The error is read before the next file call replaces it. Its words must name the
            // kind of thing found, not just say that the move failed.
            EXPECT_EQ(plat::Utf16ToUtf8(fs::ErrorInWords(fs::LastError())), fyqtest::NodeInWords(kind));
            std::string message;
            EXPECT_FALSE(fs::WriteFileReplacing(name16, "new", message));
            EXPECT_EQ(message, "could not be replaced");
            EXPECT_EQ(plat::Utf16ToUtf8(fs::ErrorInWords(fs::LastError())), fyqtest::NodeInWords(kind));
            // Here the caller chooses the part file's name, and the same refusal applies to the
            // target.
            EXPECT_FALSE(fs::WriteFileThrough(dir.Join16("scores.part"), name16, "new", message));
            EXPECT_EQ(message, "could not be replaced");
            EXPECT_EQ(plat::Utf16ToUtf8(fs::ErrorInWords(fs::LastError())), fyqtest::NodeInWords(kind));

            EXPECT_EQ(fyqtest::NodeAt(node), fyqtest::NodeMade(kind));
            // The exact listing catches anything left over, be it a part file or an ".unreadable"
            // copy. "node" sorts before "scores.json".
            std::vector<std::u16string> expected{u"node"};
            if (linked) expected.push_back(u"scores.json");
            EXPECT_EQ(Names(fs::List(dir.Path16())), expected) << "something was left beside it";
        }
    }
    // Skipping comes last on purpose: the kinds that can be made without root have already been
    // checked by then.
    if (!fyqtest::CanMakeDevices()) GTEST_SKIP() << "the device cases need root, to make a device node of the test's own";
}

// Whatever stands at the name a write makes its part file under (a link planted there, a file a
// save cut short left) is left alone: the part file is made anew beside it, never through it, so
// the file a link leads to keeps its bytes and its mode.
TEST(Files, APartFileIsMadeAnewAndNeverThroughWhatStandsAtItsName) {
    // One row for each way of writing. `write` returns whether it succeeded and reports where the
    // new bytes should be found, which for the last row is a separate file, not s.json.
    const struct {
        const char* what;
        const char* part;  // the name the write's part file would first take
        std::function<bool(const Scratch&, std::string&)> write;  // writes "new"; where it went
    } writes[] = {
        {"a replacing write", "s.json.tmp",
         [](const Scratch& dir, std::string& written) {
             std::string message;
             written = dir.Join("s.json");
             return fs::WriteFileReplacing(dir.Join16("s.json"), "new", message);
         }},
        {"a write through a part file", "s.json.part",
         [](const Scratch& dir, std::string& written) {
             std::string message;
             written = dir.Join("s.json");
             return fs::WriteFileThrough(dir.Join16("s.json.part"), dir.Join16("s.json"), "new", message);
         }},
        {"a file kept beside another", nullptr,
         [](const Scratch& dir, std::string& written) {
             written = plat::Utf16ToUtf8(fs::KeepBeside(dir.Join16("s.json"), "new"));
             return written == dir.Join("s.json.unsaved");
         }},
    };
    for (const auto& w : writes) {
        for (const bool link : {true, false}) {
            SCOPED_TRACE(std::string(w.what) + (link ? ", a link at its part file's name" : ", a leftover there"));
            Scratch dir;
            WriteBytes(dir.Join("s.json"), "old");
            // With no fixed part name in the row, the name is built from this process's id, the
            // first one KeepBeside would take here.
            const std::string part = w.part ? dir.Join(w.part) : dir.Join("s.json." + std::to_string(::getpid()) + ".part");
            const std::string mine = dir.Join("mine.txt");
            WriteBytes(mine, "the player's own");
            // Mode 0600 differs from the usual mode of a new file, so a write that changed
            // permissions through the link would be noticed.
            ASSERT_EQ(::chmod(mine.c_str(), 0600), 0);
            if (link) {
                // A part file opened through this link would empty mine.txt and write the save
                // into it.
                ASSERT_EQ(::symlink(mine.c_str(), part.c_str()), 0);
            } else {
                WriteBytes(part, "left by a save cut short");
            }
            std::string written;
            EXPECT_TRUE(w.write(dir, written));
            EXPECT_EQ(ReadAll(written), "new");
            EXPECT_EQ(ReadAll(mine), "the player's own");
            struct stat st;
            ASSERT_EQ(::stat(mine.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            // lstat looks at the name itself: a planted link must still be a link, and a leftover
            // must still be a file with its old bytes.
            ASSERT_EQ(::lstat(part.c_str(), &st), 0);
            EXPECT_EQ(S_ISLNK(st.st_mode), link);
            if (!link) {
                EXPECT_EQ(ReadAll(part), "left by a save cut short");
            }
            ASSERT_EQ(::lstat(written.c_str(), &st), 0);
            // Had the planted link been taken as the part file, the final move would have put the
            // link at the target, and reading it would still have worked. lstat tells the two
            // apart.
            EXPECT_TRUE(S_ISREG(st.st_mode)) << "the part file taken was not the game's own";
            // Three names for the first two rows: s.json, mine.txt and the thing at the part name.
            // KeepBeside adds s.json.unsaved, which makes four.
            EXPECT_EQ(fs::List(dir.Path16()).size(), w.part ? 3u : 4u) << "a part file was left behind";
        }
    }
}

TEST(Files, ErrorsInWordsAPlayerUnderstands) {
    EXPECT_EQ(fs::ErrorInWords(ENOSPC), u"the disk is full");
    // A used-up quota reads the same to a player as a full disk, and EACCES and EPERM likewise
    // share one text.
    EXPECT_EQ(fs::ErrorInWords(EDQUOT), u"the disk is full");
    EXPECT_EQ(fs::ErrorInWords(EROFS), u"the folder is read-only");
    EXPECT_EQ(fs::ErrorInWords(EACCES), u"this user may not write there");
    EXPECT_EQ(fs::ErrorInWords(EPERM), u"this user may not write there");
    // An error without words of its own falls back to a general description, written to follow on
    // in a sentence.
    EXPECT_EQ(fs::ErrorInWords(EISDIR), u"is a directory");
}

}  // namespace
