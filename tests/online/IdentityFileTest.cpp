// identity.json: read, written whole with owner-only permissions, per-server entries.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "foundation/JsonLayer.h"
#include "foundation/PlayerNotices.h"
#include "online/Identity.h"
#include "platform/Crypto.h"
#include "platform/Files.h"
#include "platform/Scratch.h"
#include "platform/Text.h"
#include "support/FolderHolder.h"

namespace {

// The point is X and then Y, 32 bytes each. Point and scalar are taken separately so that a test
// can pair halves of different keys, and the servers go in as raw JSON so that bad entries can be
// written too.
std::string KeyFile(const uint8_t* point, const uint8_t* scalar, const std::string& servers) {
    return "{\"schema\":1,\"public\":\"" + EncodeBase64Url(point, 64) + "\",\"private\":\"" +
           EncodeBase64Url(scalar, 32) + "\",\"servers\":" + servers + "}";
}

// A first start has no file, so the read succeeds with no key. Saving in that state fails with its
// own words, so no identity.json without a key is made.
TEST(IdentityFile, AMissingFileIsNoKeyAndNoFault) {
    fyqtest::Scratch scratch;
    Identity identity;
    CTString error;
    EXPECT_TRUE(ReadIdentityFile(identity, CTString(scratch.Join16("identity.json")), error));
    EXPECT_FALSE(identity.key.present);
    EXPECT_FALSE(SaveIdentityFile(identity, error));
    EXPECT_TRUE(error == u"There is no identity to save");
}

TEST(IdentityFile, SavedOwnerOnlyAndReadBackWithTheSameKeyAndEntries) {
    fyqtest::Scratch scratch;
    const CTString path(scratch.Join16("identity.json"));
    Identity a;
    CTString error;
    ASSERT_TRUE(ReadIdentityFile(a, path, error));
    ASSERT_TRUE(MakeAndSaveIdentity(a, error)) << plat::Utf16ToUtf8(error.View());
    a.SetServer(CTString(u"HTTPS://Names.Test//"), "0123456789abcdef", CTString(u"Kit"));
    a.SetServer(CTString(u"http://127.0.0.1:18081/"), "fedcba9876543210", CTString(u"Kit Test"));
    a.SetServer(CTString(u"https://other.test"), "aaaaaaaaaaaaaaaa", CTString(u"Jo"));
    a.ForgetServer(CTString(u"https://names.test"));
    a.SetServer(CTString(u"https://names.test/"), "0123456789abcdef", CTString(u"Kit"));
    ASSERT_TRUE(SaveIdentityFile(a, error));

    struct stat st{};
    ASSERT_EQ(::stat(scratch.Join("identity.json").c_str(), &st), 0);
    // The mask leaves out the file type. 0600 lets the owner read and write and nobody else, as
    // the file holds the private key.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The file is written under another name first and then takes its own, so nothing may be left
    // under the temporary one.
    EXPECT_FALSE(plat::fs::Exists(scratch.Join16("identity.json.tmp")));

    Identity b;
    ASSERT_TRUE(ReadIdentityFile(b, path, error));
    ASSERT_TRUE(b.key.present);
    EXPECT_EQ(std::memcmp(b.key.publicX, a.key.publicX, 32), 0);
    EXPECT_EQ(std::memcmp(b.key.privateScalar, a.key.privateScalar, 32), 0);
    ASSERT_EQ(b.servers.size(), 3u);
    EXPECT_TRUE(b.servers[0].server == u"http://127.0.0.1:18081");
    EXPECT_TRUE(b.servers[1].server == u"https://other.test");
    EXPECT_TRUE(b.servers[2].server == u"https://names.test");
    // A lookup brings its address to the same form, so capitals and a slash at the end still find
    // the entry.
    const IdentityServer* found = b.FindServer(CTString(u"HTTPS://NAMES.TEST/"));
    ASSERT_NE(found, nullptr);
    EXPECT_TRUE(found->name == u"Kit");
}

TEST(IdentityFile, RefusesFilesWithoutAKeyThatSigns) {
    fyqtest::Scratch scratch;
    uint8_t point[64];
    uint8_t scalar[32];
    uint8_t otherPoint[64];
    uint8_t otherScalar[32];
    // The halves of one point are written side by side in a single array, the layout KeyFile
    // encodes.
    ASSERT_TRUE(plat::crypto::P256Generate(point, point + 32, scalar));
    ASSERT_TRUE(plat::crypto::P256Generate(otherPoint, otherPoint + 32, otherScalar));
    struct Case {
        std::string text;
        const char* reason;
    };
    // The first two are not a JSON object; the others are, but give no working pair. Their key is
    // too short, or is a number, or joins a sound point to the scalar of another key. That last
    // one has the right lengths throughout and is caught only by checking that the two halves
    // belong together.
    const Case cases[] = {
        {"not json", " is not an identity"},
        {"[1,2]", " is not an identity"},
        {"{\"public\":\"AAAA\",\"private\":\"BBBB\"}", " holds no key that signs"},
        {KeyFile(point, otherScalar, "[]"), " holds no key that signs"},
        {"{\"public\":7,\"private\":\"" + EncodeBase64Url(scalar, 32) + "\"}", " holds no key that signs"},
    };
    const CTString path(scratch.Join16("identity.json"));
    for (const Case& c : cases) {
        std::string message;
        ASSERT_TRUE(plat::fs::WriteFileReplacing(path.View(), c.text, message));
        // A new identity for each row, so a key taken from one could not pass for another's.
        Identity identity;
        CTString error;
        EXPECT_FALSE(ReadIdentityFile(identity, path, error)) << c.text;
        EXPECT_FALSE(identity.key.present);
        // The error opens with the full path, so the player can tell which file is meant.
        EXPECT_EQ(plat::Utf16ToUtf8(error.View()), scratch.Join("identity.json") + c.reason);
    }
}

TEST(IdentityFile, DropsEntriesWithoutAServerOrASixteenCharacterPlayer) {
    fyqtest::Scratch scratch;
    uint8_t point[64];
    uint8_t scalar[32];
    ASSERT_TRUE(plat::crypto::P256Generate(point, point + 32, scalar));
    // Only a.test and e.test have a server and a fitting player id. The ids at b and c are 15 and
    // 17 characters, the one at d is a number, and those at f and g have the right length but hold
    // a line break and a space. The fourth entry names no server.
    const std::string servers =
        "[{\"server\":\"https://a.test\",\"player\":\"0123456789abcdef\",\"name\":\"Kit\"},"
        "{\"server\":\"https://b.test\",\"player\":\"0123456789abcde\",\"name\":\"Short\"},"
        "{\"server\":\"https://c.test\",\"player\":\"0123456789abcdef0\",\"name\":\"Long\"},"
        "{\"server\":\"\",\"player\":\"0123456789abcdef\"},"
        "{\"server\":\"https://d.test\",\"player\":12},"
        "{\"server\":\"https://e.test\",\"player\":\"fedcba9876543210\"},"
        "{\"server\":\"https://f.test\",\"player\":\"ab\\r\\nX-Inj: 12345\",\"name\":\"Inj\"},"
        "{\"server\":\"https://g.test\",\"player\":\"0123456789 abcde\",\"name\":\"Spaced\"}]";
    std::string message;
    const CTString path(scratch.Join16("identity.json"));
    ASSERT_TRUE(plat::fs::WriteFileReplacing(path.View(), KeyFile(point, scalar, servers), message));
    Identity identity;
    CTString error;
    ASSERT_TRUE(ReadIdentityFile(identity, path, error));
    ASSERT_EQ(identity.servers.size(), 2u);
    EXPECT_TRUE(identity.servers[0].server == u"https://a.test");
    EXPECT_TRUE(identity.servers[1].server == u"https://e.test");
    // A missing name does not cost an entry its place; it is read as an empty one.
    EXPECT_TRUE(identity.servers[1].name.IsEmpty());
    // A server's entry whose player id no server gives is refused in words; one with no server is
    // nobody's to speak of.
    const std::string ascii = "A player id has no spaces, control characters or characters beyond ASCII.";
    // An id of the wrong length, or one that is not text, is refused with these words. The words
    // about characters are for an id of 16 that holds one not allowed.
    const std::string length = "A player id is 16 characters.";
    const std::string told = "was not used: identity.json gives it a player id this game cannot take. ";
    std::vector<std::string> refused;
    for (const CTString& words : identity.refused) refused.push_back(plat::Utf16ToUtf8(words.View()));
    // Eight entries make two kept, five refused in the order of the file, and one dropped without
    // a word because it has no server to name.
    EXPECT_EQ(refused, (std::vector<std::string>{"Your name online at https://b.test " + told + length,
                                                 "Your name online at https://c.test " + told + length,
                                                 "Your name online at https://d.test " + told + length,
                                                 "Your name online at https://f.test " + told + ascii,
                                                 "Your name online at https://g.test " + told + ascii}));
}

// Both keys must be present, so two empty identities do not count as the same. The public halves
// are enough to tell keys apart.
bool SameKey(const Identity& a, const Identity& b) {
    return a.key.present && b.key.present && std::memcmp(a.key.publicX, b.key.publicX, 32) == 0 &&
           std::memcmp(a.key.publicY, b.key.publicY, 32) == 0;
}

std::string NameAt(Identity& identity, const char16_t* server) {
    const IdentityServer* entry = identity.FindServer(CTString(server));
    return entry ? plat::Utf16ToUtf8(entry->name.View()) : std::string("(none)");
}

// Two copies of the game read the folder before either had a key, and each registers a name.
TEST(IdentityFile, TwoCopiesShareOneKeyAndKeepEachOthersNames) {
    fyqtest::Scratch scratch;
    const CTString path(scratch.Join16("identity.json"));
    Identity a, b;
    CTString error;
    ASSERT_TRUE(ReadIdentityFile(a, path, error));
    // Both reads come before either save, so neither copy knows of a key and each will set out to
    // make one.
    ASSERT_TRUE(ReadIdentityFile(b, path, error));
    ASSERT_TRUE(MakeAndSaveIdentity(a, error)) << plat::Utf16ToUtf8(error.View());
    // The second copy must look at the file again before making a key. It finds the first one's
    // there and takes it over.
    ASSERT_TRUE(MakeAndSaveIdentity(b, error)) << plat::Utf16ToUtf8(error.View());
    EXPECT_TRUE(SameKey(a, b)) << "the second copy made a key of its own over the first one's";

    a.SetServer(CTString(u"https://one.test"), "aaaaaaaaaaaaaaaa", CTString(u"Alice"));
    ASSERT_TRUE(SaveIdentityFile(a, error));
    b.SetServer(CTString(u"https://two.test"), "bbbbbbbbbbbbbbbb", CTString(u"Bob"));
    ASSERT_TRUE(SaveIdentityFile(b, error));
    // The save read Alice's entry from the file and put it in this copy's own list too, not just
    // in what was written.
    EXPECT_EQ(NameAt(b, u"https://one.test"), "Alice") << "a save takes in what the other copy kept";

    Identity read;
    ASSERT_TRUE(ReadIdentityFile(read, path, error));
    EXPECT_TRUE(SameKey(read, a));
    EXPECT_EQ(NameAt(read, u"https://one.test"), "Alice");
    EXPECT_EQ(NameAt(read, u"https://two.test"), "Bob");

    // What a copy changes stands over the file: a name forgotten here goes, the other stays.
    a.ForgetServer(CTString(u"https://one.test"));
    a.SetServer(CTString(u"https://three.test"), "cccccccccccccccc", CTString(u"Cy"));
    // This copy did not set Bob's entry; the save finds it in the file and keeps it. Alice's is in
    // the file as well, but was forgotten here, so the merge must not bring it back.
    ASSERT_TRUE(SaveIdentityFile(a, error));
    ASSERT_TRUE(ReadIdentityFile(read, path, error));
    EXPECT_EQ(NameAt(read, u"https://one.test"), "(none)");
    EXPECT_EQ(NameAt(read, u"https://two.test"), "Bob");
    EXPECT_EQ(NameAt(read, u"https://three.test"), "Cy");
}

// A file that is not this copy's to write over: spoilt since it was read, or holding another key
// (put there by hand, or by an older game). It is kept aside and the player told where.
TEST(IdentityFile, AFileThatCannotBeMergedIsKeptAsideNotWrittenOver) {
    const struct {
        const char* what;
        bool otherKey;
        const char* told;
    } cases[] = {{"spoilt", false, "Your online identity could not be read; it was kept as identity.json.unreadable."},
                 {"another key", true,
                  "Your online identity file held another key than the one this game uses; it was kept as "
                  "identity.json.unreadable."}};
    for (const auto& c : cases) {
        fyqtest::Scratch scratch;
        const CTString path(scratch.Join16("identity.json"));
        Identity own;
        CTString error;
        ASSERT_TRUE(ReadIdentityFile(own, path, error));
        ASSERT_TRUE(MakeAndSaveIdentity(own, error));
        std::string before;
        Identity other;
        if (c.otherKey) {
            // Made at another path because making a key where one is already saved would take that
            // one over, and the test needs two different keys.
            other.path = CTString(scratch.Join16("elsewhere.json"));
            ASSERT_TRUE(MakeAndSaveIdentity(other, error));
            other.path = path;
            // Forgets what this identity counts as changed, so the save below writes it as it
            // stands with no change of its own to merge.
            other.changed.clear();
            // The first key's file has to go before the other is saved. Otherwise that save would
            // itself meet a foreign key and move it aside, taking the name the test looks for
            // later.
            ASSERT_TRUE(plat::fs::Delete(path.View()));
            ASSERT_TRUE(SaveIdentityFile(other, error));
        } else {
            // The JSON breaks off after a member's name, as a spoilt file might. The last argument
            // only receives the text of a failure.
            ASSERT_TRUE(plat::fs::WriteFileReplacing(path.View(), "{\"public\":", before));
        }
        // Drops whatever the preparation may have told, so the one notice counted below belongs to
        // the save under test.
        TakePlayerNotices();
        own.SetServer(CTString(u"https://one.test"), "aaaaaaaaaaaaaaaa", CTString(u"Alice"));
        // A file in the way does not fail the save: it is moved aside and this copy's identity is
        // written in its place.
        ASSERT_TRUE(SaveIdentityFile(own, error)) << c.what << ": " << plat::Utf16ToUtf8(error.View());
        Identity read;
        ASSERT_TRUE(ReadIdentityFile(read, path, error)) << c.what;
        EXPECT_TRUE(SameKey(read, own)) << c.what;
        EXPECT_EQ(NameAt(read, u"https://one.test"), "Alice") << c.what;
        const CTString aside(scratch.Join16("identity.json.unreadable"));
        ASSERT_TRUE(plat::fs::Exists(aside.View())) << c.what << ": the file was written over";
        // Only the file with the other key can be read again. Doing so shows that it was kept
        // whole, with a key that still signs.
        if (c.otherKey) {
            Identity kept;
            ASSERT_TRUE(ReadIdentityFile(kept, aside, error)) << c.what;
            EXPECT_TRUE(SameKey(kept, other)) << c.what;
        }
        const std::vector<CTString> told = TakePlayerNotices();
        ASSERT_EQ(told.size(), 1u) << c.what;
        EXPECT_EQ(plat::Utf16ToUtf8(told[0].View()), c.told) << c.what;
    }
}

// A link at the name the file is written under before it takes its own (planted there, or left
// by the player) leads nothing astray: the key is never written into the file it leads to, whose
// bytes and mode stay, and identity.json is a file of the game's own, readable by its owner alone.
TEST(IdentityFile, ALinkAtItsTemporaryNameLeadsNothingAstray) {
    fyqtest::Scratch scratch;
    const CTString path(scratch.Join16("identity.json"));
    const std::string mine = scratch.Join("mine.txt");
    const std::string part = scratch.Join("identity.json.tmp");
    std::string written;
    // Given the mode 0644 so that a change to the 0600 of the identity file would show.
    ASSERT_TRUE(plat::fs::WriteFileReplacing(plat::Utf8ToUtf16(mine), "the player's own", written, 0644));
    // Anything that opened the temporary name for writing and followed the link would put the
    // private key into the player's file.
    ASSERT_EQ(::symlink(mine.c_str(), part.c_str()), 0);
    Identity identity;
    CTString error;
    ASSERT_TRUE(ReadIdentityFile(identity, path, error));
    // Both this and the save below write the file, so the link is in the way of a first write and
    // of a replacing one.
    ASSERT_TRUE(MakeAndSaveIdentity(identity, error)) << plat::Utf16ToUtf8(error.View());
    identity.SetServer(CTString(u"https://one.test"), "aaaaaaaaaaaaaaaa", CTString(u"Alice"));
    ASSERT_TRUE(SaveIdentityFile(identity, error)) << plat::Utf16ToUtf8(error.View());

    std::string bytes, message;
    ASSERT_TRUE(plat::fs::ReadFile(plat::Utf8ToUtf16(mine), 1 << 10, bytes, message));
    EXPECT_EQ(bytes, "the player's own");
    struct stat st{};
    // stat on the player's file checks that its mode was not tightened through the link.
    ASSERT_EQ(::stat(mine.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // lstat looks at the link itself and does not follow it, so this shows that the link is still
    // there, neither replaced nor removed.
    ASSERT_EQ(::lstat(part.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::lstat(scratch.Join("identity.json").c_str(), &st), 0);
    // Had the link been renamed into place, identity.json would now be a link to the player's
    // file.
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    Identity read;
    ASSERT_TRUE(ReadIdentityFile(read, path, error));
    EXPECT_TRUE(SameKey(read, identity));
    EXPECT_EQ(NameAt(read, u"https://one.test"), "Alice");
}

// With no path there is nowhere to write, which counts as success: the key is made and lives in
// memory alone.
TEST(IdentityFile, WithNoPathAKeyLastsTheRun) {
    Identity identity;
    CTString error;
    EXPECT_TRUE(MakeAndSaveIdentity(identity, error));
    EXPECT_TRUE(identity.key.present);
}

using fyqtest::FolderHolder;

std::string Said(const CTString& error) { return plat::Utf16ToUtf8(error.View()); }

// Another copy's save on a busy machine can hold the folder longer than a save waits for it. A
// save falls back on keeping its change beside the file; a key has nothing to fall back on, so
// making one waits that save out instead of failing the player's action.
TEST(IdentityFile, AKeyIsMadeAndKeptWhenAnotherCopysSlowSaveLetsTheFolderGo) {
    fyqtest::Scratch scratch;
    const CTString path(scratch.Join16("identity.json"));
    Identity identity;
    CTString error;
    ASSERT_TRUE(ReadIdentityFile(identity, path, error));
    FolderHolder holder(path.View());
    // Checked before the thread starts. A test that ends here has no running thread to leave
    // behind.
    ASSERT_TRUE(holder.Holds());
    std::thread slowSave([&holder] {
        // Twice as long as a save waits for the folder, so making a key passes only if it goes on
        // waiting beyond that time.
        std::this_thread::sleep_for(std::chrono::milliseconds(2 * plat::fs::kFolderLockWaitMs));
        holder.LetGo();
    });
    const bool made = MakeAndSaveIdentity(identity, error);
    // Joined before the result is checked. A failed ASSERT returns from the test at once, and
    // destroying a thread that was not joined ends the whole program.
    slowSave.join();
    ASSERT_TRUE(made) << Said(error);
    Identity read;
    ASSERT_TRUE(ReadIdentityFile(read, path, error)) << Said(error);
    // The key in memory must be the one in the file, or the next start would come up with another.
    EXPECT_TRUE(read.key.present && SameKey(read, identity)) << "the key made is not the one kept";
}

// While another copy holds the folder no key is made and nothing is written, and the player's
// action says why; the next try goes through. A name set or forgotten meanwhile is kept beside
// the file: every copy reads it, and the next save that has the folder writes it in.
TEST(IdentityFile, AFolderAnotherCopyHoldsIsNeitherMergedNorWrittenAndNamesAreKeptBesideIt) {
    fyqtest::Scratch scratch;
    const CTString path(scratch.Join16("identity.json"));
    const std::string why = "another copy of the game is holding its folder";
    Identity identity;
    CTString error;
    ASSERT_TRUE(ReadIdentityFile(identity, path, error));
    {
        // The holder lives in this block, so the folder is free again at the closing brace and the
        // same identity can try once more.
        FolderHolder holder(path.View());
        ASSERT_TRUE(holder.Holds());
        EXPECT_FALSE(MakeAndSaveIdentity(identity, error));
        EXPECT_NE(Said(error).find(why), std::string::npos) << Said(error);
        // The failed try must leave the identity as it was. A key left in memory could be used for
        // a name and then be lost when the game ends.
        EXPECT_FALSE(identity.key.present) << "a key was made that no file keeps";
        EXPECT_FALSE(plat::fs::Exists(path.View()));
    }
    ASSERT_TRUE(MakeAndSaveIdentity(identity, error)) << Said(error);
    identity.SetServer(CTString(u"https://two.test"), "bbbbbbbbbbbbbbbb", CTString(u"Bob"));
    ASSERT_TRUE(SaveIdentityFile(identity, error)) << Said(error);
    std::string saved, message;
    // The file's bytes as they are before the folder is held, to compare with later.
    ASSERT_TRUE(plat::fs::ReadFile(path.View(), 1 << 20, saved, message));

    identity.SetServer(CTString(u"https://one.test"), "aaaaaaaaaaaaaaaa", CTString(u"Alice"));
    // One name added and one forgotten, because both kinds of change have to be carried by what is
    // kept beside the file.
    identity.ForgetServer(CTString(u"https://two.test"));
    {
        FolderHolder holder(path.View());
        ASSERT_TRUE(holder.Holds());
        error = CTString();
        // The save succeeds although identity.json stays untouched, since the change is kept
        // beside it. The second call has nothing new to keep and must not add another file.
        EXPECT_TRUE(SaveIdentityFile(identity, error)) << Said(error);
        EXPECT_TRUE(SaveIdentityFile(identity, error)) << Said(error);
        std::string now;
        ASSERT_TRUE(plat::fs::ReadFile(path.View(), 1 << 20, now, message));
        EXPECT_EQ(now, saved) << "written while another copy held the folder";
        const std::vector<std::u16string> kept = plat::fs::ListKeptBeside(path.View());
        ASSERT_EQ(kept.size(), 1u) << "a save with nothing new kept more";
        struct stat st {};
        // What is kept beside gets the same owner-only mode as the identity file.
        ASSERT_EQ(::stat(plat::Utf16ToUtf8(kept[0]).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "the names kept beside are readable by others";
        Identity other;
        // Reading works while the folder is held, and lays what is kept beside over the file:
        // Alice is added and Bob is gone, though the file itself still says otherwise.
        ASSERT_TRUE(ReadIdentityFile(other, path, error));
        EXPECT_EQ(NameAt(other, u"https://one.test"), "Alice") << "a copy started now does not know the name";
        EXPECT_EQ(NameAt(other, u"https://two.test"), "(none)") << "a copy started now knows a forgotten name";
    }
    // Another copy's save writes in what was kept.
    Identity other;
    // This copy reads the kept changes with the file, and its save, now that the folder is free,
    // writes them in together with its own.
    ASSERT_TRUE(ReadIdentityFile(other, path, error));
    other.SetServer(CTString(u"https://three.test"), "cccccccccccccccc", CTString(u"Cy"));
    ASSERT_TRUE(SaveIdentityFile(other, error)) << Said(error);
    // What was kept is cleared away once it is in the file.
    EXPECT_TRUE(plat::fs::ListKeptBeside(path.View()).empty());
    std::string now;
    // The raw bytes are searched because ReadIdentityFile also takes in what is kept beside, and
    // so could not show that the changes are in the file itself.
    ASSERT_TRUE(plat::fs::ReadFile(path.View(), 1 << 20, now, message));
    EXPECT_EQ(now.find("Bob"), std::string::npos) << now;
    EXPECT_NE(now.find("Alice"), std::string::npos) << now;
    EXPECT_NE(now.find("Cy"), std::string::npos) << now;
}

}  // namespace
