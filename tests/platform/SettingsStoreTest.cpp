// The settings store: typed values in a JSON file, loaded lazily, saved safely.
#include <fstream>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "Scratch.h"
#include "platform/SettingsStore.h"
#include "platform/Text.h"
#include "support/FileBytes.h"
#include "support/NamedPipe.h"

using fyqtest::EnvGuard;
using fyqtest::ReadAll;
using fyqtest::Scratch;
using fyqtest::WriteBytes;
using plat::SettingKind;
using plat::SettingsStore;

TEST(SettingsStore, ValuesRoundTripThroughTheFile) {
    Scratch dir;
    std::string path = dir.Join("cfg/FYQ/settings.json");  // neither folder exists yet
    {
        SettingsStore store(plat::Utf8ToUtf16(path));
        EXPECT_TRUE(store.WriteNumber(u"Volume_Effects", 80));
        EXPECT_TRUE(store.WriteNumber(u"Big", 0xFFFFFFFFu));
        EXPECT_TRUE(store.WriteText(u"User_Name", u"Pilot \u00E9"));
        EXPECT_TRUE(store.WriteText(u"Last_Host", u""));
    }
    SettingsStore again(plat::Utf8ToUtf16(path));
    uint32_t number = 0;
    std::u16string text;
    EXPECT_TRUE(again.ReadNumber(u"Volume_Effects", number));
    EXPECT_EQ(number, 80u);
    EXPECT_TRUE(again.ReadNumber(u"Big", number));
    EXPECT_EQ(number, 0xFFFFFFFFu);
    EXPECT_TRUE(again.ReadText(u"User_Name", text));
    EXPECT_EQ(text, u"Pilot \u00E9");
    EXPECT_TRUE(again.ReadText(u"Last_Host", text));
    EXPECT_EQ(text, u"");
    EXPECT_EQ(again.KindOf(u"Volume_Effects"), SettingKind::Number);
    EXPECT_EQ(again.KindOf(u"User_Name"), SettingKind::Text);
    EXPECT_EQ(again.KindOf(u"Missing"), SettingKind::None);

    nlohmann::json doc = nlohmann::json::parse(ReadAll(path));
    EXPECT_TRUE(doc["Volume_Effects"].is_number_integer());
    EXPECT_EQ(doc["Volume_Effects"].get<int64_t>(), 80);
    EXPECT_TRUE(doc["User_Name"].is_string());
    EXPECT_EQ(doc["User_Name"].get<std::string>(), "Pilot \xC3\xA9");
}

TEST(SettingsStore, AValueOfTheOtherKindIsTold) {
    Scratch dir;
    SettingsStore store(dir.Join16("settings.json"));
    ASSERT_TRUE(store.WriteText(u"Key_Up", u"38"));
    ASSERT_TRUE(store.WriteNumber(u"User_Name", 7));
    uint32_t number = 123;
    std::u16string text = u"unchanged";
    EXPECT_FALSE(store.ReadNumber(u"Key_Up", number));
    EXPECT_EQ(number, 123u);
    EXPECT_FALSE(store.ReadText(u"User_Name", text));
    EXPECT_EQ(text, u"unchanged");
    EXPECT_FALSE(store.ReadNumber(u"Missing", number));
    EXPECT_FALSE(store.ReadText(u"Missing", text));
    // Writing the other kind replaces the value.
    ASSERT_TRUE(store.WriteNumber(u"Key_Up", 38));
    EXPECT_EQ(store.KindOf(u"Key_Up"), SettingKind::Number);
}

TEST(SettingsStore, NamesAreExactAndWrittenInOrder) {
    Scratch dir;
    SettingsStore store(dir.Join16("settings.json"));
    ASSERT_TRUE(store.WriteNumber(u"b", 2));
    ASSERT_TRUE(store.WriteNumber(u"a", 1));
    ASSERT_TRUE(store.WriteNumber(u"C", 3));
    uint32_t number;
    EXPECT_FALSE(store.ReadNumber(u"A", number));
    std::string text = ReadAll(dir.Join("settings.json"));
    EXPECT_LT(text.find("\"C\""), text.find("\"a\""));
    EXPECT_LT(text.find("\"a\""), text.find("\"b\""));
}

TEST(SettingsStore, JsonKindsOutsideTheTwoReadAsAbsentAndAreKept) {
    Scratch dir;
    std::string path = dir.Join("settings.json");
    WriteBytes(path, R"({"neg": -1, "float": 1.5, "huge": 4294967296, "flag": true, "list": [1,2], "s": "x"})");
    SettingsStore store(plat::Utf8ToUtf16(path));
    uint32_t number = 0;
    EXPECT_TRUE(store.ReadNumber(u"neg", number));
    EXPECT_EQ(number, 0xFFFFFFFFu);
    EXPECT_FALSE(store.ReadNumber(u"float", number));
    EXPECT_FALSE(store.ReadNumber(u"huge", number));
    EXPECT_EQ(store.KindOf(u"flag"), SettingKind::None);
    EXPECT_EQ(store.KindOf(u"list"), SettingKind::None);
    ASSERT_TRUE(store.WriteNumber(u"new", 5));
    nlohmann::json doc = nlohmann::json::parse(ReadAll(path));
    EXPECT_EQ(doc["float"].get<double>(), 1.5);
    EXPECT_EQ(doc["flag"].get<bool>(), true);
    EXPECT_EQ(doc["list"].size(), 2u);
    EXPECT_EQ(doc["new"].get<int>(), 5);
}

// The store starts empty over a file it cannot read, but the file is kept aside first, so the
// defaults written next never replace it unseen.
TEST(SettingsStore, ACorruptFileIsKeptAsideAndTheStoreStartsEmpty) {
    Scratch dir;
    std::string path = dir.Join("settings.json");
    WriteBytes(path, "{ this is not json");
    SettingsStore store(plat::Utf8ToUtf16(path));
    uint32_t number;
    EXPECT_FALSE(store.ReadNumber(u"Volume_Effects", number));
    EXPECT_EQ(store.KindOf(u"anything"), SettingKind::None);
    EXPECT_TRUE(store.FoundUnreadable());
    EXPECT_EQ(plat::Utf16ToUtf8(store.AsidePath()), path + ".unreadable");
    EXPECT_EQ(ReadAll(path + ".unreadable"), "{ this is not json");
    ASSERT_TRUE(store.WriteNumber(u"Volume_Effects", 50));
    nlohmann::json doc = nlohmann::json::parse(ReadAll(path));
    EXPECT_EQ(doc.size(), 1u);
    EXPECT_EQ(doc["Volume_Effects"].get<int>(), 50);
    EXPECT_EQ(ReadAll(path + ".unreadable"), "{ this is not json");
}

// A file that cannot be moved aside (here a folder in its place) is left alone: never written.
TEST(SettingsStore, AnUnreadableFileThatCannotBeMovedIsNeverWritten) {
    Scratch dir;
    std::string path = dir.Join("settings.json");
    std::filesystem::create_directories(path + "/inside");
    SettingsStore store(plat::Utf8ToUtf16(path));
    EXPECT_TRUE(store.FoundUnreadable());
    EXPECT_TRUE(store.AsidePath().empty());
    EXPECT_FALSE(store.AsideError().empty());
    EXPECT_FALSE(store.WriteNumber(u"Volume_Effects", 50));
    EXPECT_TRUE(std::filesystem::is_directory(path + "/inside"));
}

// A named pipe in place of the settings: read without waiting for a writer, and, not being a file,
// neither moved aside nor written over; the store says why and refuses every save.
TEST(SettingsStore, APipeInPlaceOfTheFileIsLeftAsItIsWithoutWaiting) {
    Scratch dir;
    const std::string path = dir.Join("settings.json");
    ASSERT_TRUE(fyqtest::MakeNamedPipe(path));
    SettingsStore store(plat::Utf8ToUtf16(path));
    bool unreadable = false;
    EXPECT_TRUE(fyqtest::ComesBackWithoutAPartner(path, [&] { unreadable = store.FoundUnreadable(); }))
        << "the load waited for a writer";
    EXPECT_TRUE(unreadable);
    EXPECT_TRUE(store.AsidePath().empty());
    EXPECT_EQ(plat::Utf16ToUtf8(store.AsideError()), "a named pipe stands in its place");
    EXPECT_FALSE(store.WriteNumber(u"Volume_Effects", 50));
    struct stat st;
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_FALSE(std::filesystem::exists(path + ".unreadable"));
}

TEST(SettingsStore, AMissingFileIsNoFault) {
    Scratch dir;
    SettingsStore store(plat::Utf8ToUtf16(dir.Join("settings.json")));
    EXPECT_FALSE(store.FoundUnreadable());
}

TEST(SettingsStore, ANonObjectDocumentLoadsEmpty) {
    Scratch dir;
    std::string path = dir.Join("settings.json");
    WriteBytes(path, "[1, 2, 3]");
    SettingsStore store(plat::Utf8ToUtf16(path));
    EXPECT_EQ(store.KindOf(u"0"), SettingKind::None);
}

TEST(SettingsStore, LoadsLazilyOnFirstUse) {
    Scratch dir;
    std::string path = dir.Join("settings.json");
    SettingsStore store(plat::Utf8ToUtf16(path));
    EXPECT_EQ(store.Path(), plat::Utf8ToUtf16(path));
    WriteBytes(path, R"({"Number_Executions": 41})");  // appears after construction, before first use
    uint32_t number = 0;
    EXPECT_TRUE(store.ReadNumber(u"Number_Executions", number));
    EXPECT_EQ(number, 41u);
    WriteBytes(path, R"({"Number_Executions": 99})");  // read once: later changes are not seen
    EXPECT_TRUE(store.ReadNumber(u"Number_Executions", number));
    EXPECT_EQ(number, 41u);
}

TEST(SettingsStore, SaveWritesEvenWithoutChanges) {
    Scratch dir;
    SettingsStore store(dir.Join16("FYQ/settings.json"));
    EXPECT_TRUE(store.Save());
    EXPECT_EQ(nlohmann::json::parse(ReadAll(dir.Join("FYQ/settings.json"))), nlohmann::json::object());
}

TEST(SettingsStore, AFailedSaveKeepsTheValueInMemory) {
    Scratch dir;
    WriteBytes(dir.Join("blocker"), "a file where a folder should be");
    SettingsStore store(dir.Join16("blocker/FYQ/settings.json"));
    EXPECT_FALSE(store.WriteNumber(u"Volume_Music", 10));
    uint32_t number = 0;
    EXPECT_TRUE(store.ReadNumber(u"Volume_Music", number));
    EXPECT_EQ(number, 10u);
}

TEST(SettingsStore, WritesFromSeveralThreadsAllLand) {
    Scratch dir;
    std::string path = dir.Join("settings.json");
    {
        SettingsStore store(plat::Utf8ToUtf16(path));
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&store, t] {
                for (int i = 0; i < 10; ++i) {
                    std::u16string name = plat::Utf8ToUtf16("v" + std::to_string(t) + "_" + std::to_string(i));
                    store.WriteNumber(name, static_cast<uint32_t>(t * 100 + i));
                }
            });
        }
        for (auto& th : threads) th.join();
    }
    SettingsStore again(plat::Utf8ToUtf16(path));
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 10; ++i) {
            uint32_t number = 0;
            std::u16string name = plat::Utf8ToUtf16("v" + std::to_string(t) + "_" + std::to_string(i));
            EXPECT_TRUE(again.ReadNumber(name, number));
            EXPECT_EQ(number, static_cast<uint32_t>(t * 100 + i));
        }
    }
}

TEST(SettingsStore, TheGameStoreLivesInTheConfigFolder) {
    Scratch dir;
    EnvGuard config("XDG_CONFIG_HOME", dir.Path().c_str());
    EXPECT_EQ(plat::DefaultSettingsPath(), dir.Path16() + u"/FYQ/settings.json");
    EXPECT_EQ(SettingsStore::Instance().Path(), plat::DefaultSettingsPath());
    EnvGuard noConfig("XDG_CONFIG_HOME", nullptr);
    EnvGuard home("HOME", "/home/pilot");
    EXPECT_EQ(plat::DefaultSettingsPath(), u"/home/pilot/.config/FYQ/settings.json");
}

// The console modes read the player's settings and write nothing back, even a value filled in.
TEST(SettingsStore, AReadOnlyStoreChangesInMemoryAndLeavesTheFileAlone) {
    Scratch dir;
    const std::string path = dir.Join("settings.json");
    const std::string bytes = "{\"User_Name\": \"Idrel\"}\n";
    WriteBytes(path, bytes);
    SettingsStore store(plat::Utf8ToUtf16(path));
    store.SetReadOnly(true);
    EXPECT_TRUE(store.WriteNumber(u"Volume_Effects", 80));
    EXPECT_TRUE(store.WriteText(u"User_Name", u"Kit"));
    EXPECT_TRUE(store.Save());
    std::u16string text;
    EXPECT_TRUE(store.ReadText(u"User_Name", text));
    EXPECT_EQ(text, u"Kit");
    EXPECT_EQ(ReadAll(path), bytes);
    const std::string none = dir.Join("cfg/FYQ/settings.json");
    SettingsStore fresh(plat::Utf8ToUtf16(none));
    fresh.SetReadOnly(true);
    EXPECT_TRUE(fresh.WriteNumber(u"Volume_Effects", 80));
    EXPECT_FALSE(std::filesystem::exists(none)) << "no file and no folder is made";
}
