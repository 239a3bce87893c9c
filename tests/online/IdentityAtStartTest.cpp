// The identity file read at start-up: where it is looked for, and a damaged one moved aside so
// the game goes on with no key.
#include "online/IdentityAtStart.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/PlayerNotices.h"
#include "online/Identity.h"
#include "platform/Scratch.h"
#include "platform/Text.h"
#include "support/FileBytes.h"

namespace {

// Binary mode keeps the bytes as given. The stream is a temporary, so it is flushed and closed
// when the statement ends and the file is complete before the next line of a test reads it.
void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

struct AtStart : ::testing::Test {
    fyqtest::Scratch scratch;
    // The path and the identity are reached through functions that hand back references to state
    // shared by the whole process, so both are emptied by assignment. Tests that read more than
    // once call this again between rounds.
    void SetUp() override {
        IdentityFilePath() = CTString();
        PlayerIdentity() = Identity();
    }
    // The scratch folder goes with the fixture, so the shared path must not go on naming a file in
    // it for the next test.
    void TearDown() override { SetUp(); }
    std::string Path() const { return plat::Utf16ToUtf8(IdentityFilePath().View()); }
};

TEST_F(AtStart, WhereTheFileIsLookedFor) {
    const struct {
        const char* what;
        const char* option;  // under the scratch folder; empty: none
        bool readOnly;
        const char* want;  // likewise; empty: no file
    } cases[] = {{"the settings folder's", "", false, "cfg/identity.json"},
                 {"the option's", "mine.json", false, "mine.json"},
                 {"the option's even when read-only", "mine.json", true, "mine.json"},
                 {"none when read-only", "", true, ""}};
    // The reset matters for the last row: the row before it leaves mine.json as the path, which
    // would hide whether a read-only start with no option really ends with no path.
    for (const auto& c : cases) {
        SetUp();
        // An empty option has to stay empty. Joined to the scratch folder it would count as an
        // option given, and the settings folder would not be tried.
        const std::string option = *c.option ? scratch.Join(c.option) : std::string();
        ReadPlayerIdentityAtStart(CTString(plat::Utf8ToUtf16(option).c_str()), CTString(scratch.Join16("cfg").c_str()),
                                  c.readOnly);
        EXPECT_EQ(Path(), *c.want ? scratch.Join(c.want) : std::string()) << c.what;
        EXPECT_FALSE(PlayerIdentity().key.present) << c.what;
    }
    // The settings folder's path was chosen in the first row, yet choosing and reading it must
    // leave the disk as it was. A file comes only with a save.
    EXPECT_FALSE(std::filesystem::exists(scratch.Join("cfg/identity.json"))) << "reading made no file";
}

TEST_F(AtStart, ASavedKeyIsReadBack) {
    Identity made;
    CTString error;
    const std::string path = scratch.Join("identity.json");
    // Reading a file that does not exist succeeds and leaves its path in the identity, which is
    // where the next line saves the new key.
    ASSERT_TRUE(ReadIdentityFile(made, CTString(plat::Utf8ToUtf16(path).c_str()), error));
    ASSERT_TRUE(MakeAndSaveIdentity(made, error)) << plat::Utf16ToUtf8(error.View());
    // With no option given, the scratch folder stands in as the settings folder, so the start-up
    // read comes to the same identity.json.
    ReadPlayerIdentityAtStart(CTString(), CTString(scratch.Path16().c_str()), false);
    ASSERT_TRUE(PlayerIdentity().key.present);
    EXPECT_TRUE(PlayerIdentity().key.PublicPoint() == made.key.PublicPoint());
}

TEST_F(AtStart, ADamagedFileIsMovedAsideAndTheGameGoesOnWithoutAKey) {
    const std::string path = scratch.Join("identity.json");
    Write(path, "{not json");
    // Taking the notices empties the list, so the single one counted below can only come from this
    // read.
    TakePlayerNotices();
    ReadPlayerIdentityAtStart(CTString(), CTString(scratch.Path16().c_str()), false);
    EXPECT_FALSE(PlayerIdentity().key.present);
    // The path still names identity.json although the file has been moved away from it.
    EXPECT_EQ(Path(), path);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(fyqtest::ReadAll(path + ".unreadable"), "{not json");
    const std::vector<CTString> told = TakePlayerNotices();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(plat::Utf16ToUtf8(told[0].View()), "Your online identity could not be read; it was kept as "
                                                  "identity.json.unreadable.");
}

// An entry whose player id would add to a request's head is told to the player at start and not
// used; the key and the other entries are.
TEST_F(AtStart, AnEntryWithAPlayerIdNoServerGivesIsToldAndNotUsed) {
    Identity made;
    CTString error;
    const std::string path = scratch.Join("identity.json");
    ASSERT_TRUE(ReadIdentityFile(made, CTString(plat::Utf8ToUtf16(path).c_str()), error));
    ASSERT_TRUE(MakeAndSaveIdentity(made, error)) << plat::Utf16ToUtf8(error.View());
    // Neither SetServer nor the save turns this player id down; the check belongs to reading, so a
    // bad entry can be put in the file this way.
    made.SetServer(CTString(u"https://one.test"), "ab\r\nX-Inj: 12345", CTString(u"Kit"));
    made.SetServer(CTString(u"https://two.test"), "0123456789abcdef", CTString(u"Joan"));
    ASSERT_TRUE(SaveIdentityFile(made, error)) << plat::Utf16ToUtf8(error.View());
    // Makes sure the bad id did reach the file, or the test would pass with nothing to refuse.
    // Only a piece of it is looked for, since JSON writes the line break as an escape.
    ASSERT_NE(fyqtest::ReadAll(path).find("X-Inj"), std::string::npos);
    TakePlayerNotices();
    ReadPlayerIdentityAtStart(CTString(), CTString(scratch.Path16().c_str()), false);
    ASSERT_TRUE(PlayerIdentity().key.present);
    EXPECT_EQ(PlayerIdentity().FindServer(CTString(u"https://one.test")), nullptr);
    // The second entry has a plain sixteen-character id and must survive its neighbour being
    // dropped.
    ASSERT_NE(PlayerIdentity().FindServer(CTString(u"https://two.test")), nullptr);
    const std::vector<CTString> told = TakePlayerNotices();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(plat::Utf16ToUtf8(told[0].View()),
              "Your name online at https://one.test was not used: identity.json gives it a player id this game "
              "cannot take. A player id has no spaces, control characters or characters beyond ASCII.");
}

// A copy kept aside earlier may hold the key of a registered name: a later damaged file never
// replaces it, each is kept under its own number.
TEST_F(AtStart, EachDamagedFileIsKeptUnderItsOwnNumber) {
    const std::string path = scratch.Join("identity.json");
    // Three kinds of damage: text that is not JSON, JSON that is not an object, and an object
    // without a usable key pair. Their bytes differ so that each kept copy can be told from the
    // others.
    const char* damaged[] = {"{not json", "[]", "{\"public\": \"x\"}"};
    for (const char* bytes : damaged) {
        SetUp();
        Write(path, bytes);
        ReadPlayerIdentityAtStart(CTString(), CTString(scratch.Path16().c_str()), false);
        EXPECT_FALSE(std::filesystem::exists(path)) << bytes;
    }
    // The first copy has no number and counting starts at 2, so the three rounds end as
    // .unreadable, .unreadable.2 and .unreadable.3, oldest first.
    EXPECT_EQ(fyqtest::ReadAll(path + ".unreadable"), "{not json");
    EXPECT_EQ(fyqtest::ReadAll(path + ".unreadable.2"), "[]");
    EXPECT_EQ(fyqtest::ReadAll(path + ".unreadable.3"), "{\"public\": \"x\"}");
}

}  // namespace
