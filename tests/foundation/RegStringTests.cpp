/*
 * Checks a registry-style string that is addressed by a key path and a value name but keeps its
 * values in the settings store. SetKey splits the path into root and sub key; reads and writes
 * then go to the store if the key is the game's own, while for the other keys tried here writes
 * report success and keep nothing. The fixture first makes sure that the store lies below the
 * scratch folder, since its tests really write there. Values stay in the shared store, so each of
 * those tests uses its own value name.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "FoundationTestSupport.h"
#include "foundation/RegString.h"
#include "platform/SettingsStore.h"
#include "platform/Text.h"

using foundation_test::Str;

namespace {

// The key whose values are kept; the tests of ignored keys use paths that differ from it in root
// or sub key.
constexpr const WCHAR* kGameKey = u"HKCU\\Software\\Ferrow\\Vandle";

TEST(CTRegString, SetKeyRecognisesTheRootsWithoutRegardToCase) {
    struct Case {
        const char16_t* path;
        bool recognised;
        bool valid;
        CTRegString::Root root;
        const char16_t* subKey;
    };
    const Case cases[] = {
        {u"hkcu\\Software\\X", true, true, CTRegString::Root::CurrentUser, u"Software\\X"},
        {u"HKLM\\Software", true, true, CTRegString::Root::LocalMachine, u"Software"},
        {u"Hku\\.DEFAULT", true, true, CTRegString::Root::Users, u".DEFAULT"},
        {u"hkcr\\.fyqpack", true, true, CTRegString::Root::ClassesRoot, u".fyqpack"},
        {u"HKCU", true, false, CTRegString::Root::CurrentUser, u""},
        {u"HKCU\\", true, false, CTRegString::Root::CurrentUser, u""},
        {u"HKXX\\Software\\X", false, false, CTRegString::Root::None, u"Software\\X"},
        {u"", false, false, CTRegString::Root::None, u""},
    };
    int i = 0;
    for (const Case& c : cases) {
        CTRegString reg;
        // The result says whether the root was recognised, which is less than a valid key: HKCU
        // alone returns true but has no sub key and stays invalid. With the unknown root HKXX the
        // sub key is still split off.
        EXPECT_EQ(reg.SetKey(c.path, u"Y"), c.recognised) << "case " << i;
        EXPECT_EQ(reg.IsValid(), c.valid) << "case " << i;
        EXPECT_EQ(reg.GetRoot(), c.root) << "case " << i;
        EXPECT_EQ(Str(reg.GetSubKey()), c.subKey) << "case " << i;
        EXPECT_EQ(Str(reg.GetValueName()), u"Y") << "case " << i;
        ++i;
    }
}

TEST(CTRegString, AValidKeyNamesTheValueInItsText) {
    CTRegString reg;
    ASSERT_TRUE(reg.SetKey(u"hkcu\\Software\\X", u"Y"));
    EXPECT_EQ(Str(reg), u"hkcu\\Software\\X\\Y");

    CTRegString again;
    ASSERT_TRUE(again.SetKey(u"HKCU\\A", u"B"));
    // A failed SetKey replaces the earlier key, so the object does not go on pointing at the old
    // one.
    again.SetKey(u"HKXX\\A", u"C");
    EXPECT_FALSE(again.IsValid());
}

TEST(CTRegString, KeysThatAreNotKeptWriteNothingAndReadNothing) {
    const char16_t* paths[] = {u"HKXX\\Software\\Ferrow\\Vandle", u"HKLM\\Software\\Ferrow\\Vandle",
                               u"HKCU\\Software\\Ferrow\\Other", u"HKCU"};
    for (const char16_t* path : paths) {
        CTRegString reg;
        reg.SetKey(path, u"NotKept");
        EXPECT_TRUE(reg.WriteDword(5));
        EXPECT_TRUE(reg.WriteString(CTString(u"text")));
        EXPECT_FALSE(reg.HasValue());
        EXPECT_EQ(reg.GetValueType(), 0u);
        // The odd starting values show that a failed read leaves the caller's variable untouched.
        uint32_t number = 77;
        EXPECT_FALSE(reg.ReadDword(number));
        EXPECT_EQ(number, 77u);
        CTString text(u"keep");
        EXPECT_FALSE(reg.ReadString(text));
        EXPECT_EQ(Str(text), u"keep");
    }
    uint32_t number = 0;
    // Asks the store directly, because the reads above could fail even if a write had got through.
    EXPECT_FALSE(plat::SettingsStore::Instance().ReadNumber(u"NotKept", number));
}

class GameKeyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The store must live below the scratch folder, never in the real one.
        const std::u16string storePath = plat::SettingsStore::Instance().Path();
        const std::u16string scratch = plat::Utf8ToUtf16(foundation_test::ConfigHome().string());
        // A fatal failure in SetUp keeps the test body from running, so nothing is written to a
        // store in the wrong place. The search from position 0 is a prefix test.
        ASSERT_EQ(storePath.rfind(scratch, 0), 0u);
    }
};

TEST_F(GameKeyTest, NumbersAreKeptAsDwords) {
    CTRegString reg;
    ASSERT_TRUE(reg.SetKey(kGameKey, u"Test_Number"));
    // This holds as long as nothing has stored Test_Number yet, so the name must not be used
    // elsewhere in the run.
    EXPECT_FALSE(reg.HasValue());
    EXPECT_EQ(reg.GetValueType(), 0u);
    // The value is above the signed 32-bit range, so a detour through a signed number would show.
    EXPECT_TRUE(reg.WriteDword(0xFFFFFFF0u));
    EXPECT_TRUE(reg.HasValue());
    EXPECT_EQ(reg.GetValueType(), 4u);
    uint32_t number = 0;
    EXPECT_TRUE(reg.ReadDword(number));
    EXPECT_EQ(number, 0xFFFFFFF0u);
    CTString text;
    EXPECT_FALSE(reg.ReadString(text));  // of the other kind
}

TEST_F(GameKeyTest, TextsAreKeptAsStringsEvenWhenEmpty) {
    CTRegString reg;
    ASSERT_TRUE(reg.SetKey(kGameKey, u"Test_Text"));
    EXPECT_TRUE(reg.WriteString(CTString(u"Ren\u00E9e")));
    // Type 1 is a stored text, 4 a stored number and 0 no value.
    EXPECT_EQ(reg.GetValueType(), 1u);
    CTString text;
    EXPECT_TRUE(reg.ReadString(text));
    EXPECT_EQ(Str(text), u"Ren\u00E9e");
    uint32_t number = 0;
    EXPECT_FALSE(reg.ReadDword(number));

    // Writing an empty text stores a value rather than removing it, and reading it back clears the
    // stale text below.
    EXPECT_TRUE(reg.WriteString(CTString()));
    EXPECT_TRUE(reg.HasValue());
    EXPECT_EQ(reg.GetValueType(), 1u);
    text = u"stale";
    EXPECT_TRUE(reg.ReadString(text));
    EXPECT_TRUE(text.IsEmpty());
}

TEST_F(GameKeyTest, TheKeyMatchesWithoutRegardToCaseAndReachesTheFile) {
    CTRegString writer;
    ASSERT_TRUE(writer.SetKey(kGameKey, u"Test_Shared"));
    ASSERT_TRUE(writer.WriteDword(12));

    CTRegString reader;
    // A second object with the path in other letter case finds the number, so the value lives in
    // the store and not in the writer.
    ASSERT_TRUE(reader.SetKey(u"hkcu\\SOFTWARE\\ferrow\\vandle", u"Test_Shared"));
    uint32_t number = 0;
    EXPECT_TRUE(reader.ReadDword(number));
    EXPECT_EQ(number, 12u);

    EXPECT_TRUE(std::filesystem::exists(foundation_test::ConfigHome() / "FYQ" / "settings.json"));
}

}  // namespace
