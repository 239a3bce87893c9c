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

namespace {

// A member of a document read from a file, or null with a failure that names it: a read-only
// document indexed by a name it lacks is undefined behaviour, not a failed check.
const nlohmann::json& MemberOf(const nlohmann::json& doc, const std::string& name) {
    static const nlohmann::json none;
    if (!doc.is_object()) {
        ADD_FAILURE() << "the file holds no object, so no \"" << name << "\"";
        return none;
    }
    const auto it = doc.find(name);
    if (it == doc.end()) {
        ADD_FAILURE() << "the file has no \"" << name << "\"";
        return none;
    }
    return *it;
}

}  // namespace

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
    EXPECT_TRUE(MemberOf(doc, "Volume_Effects").is_number_integer());
    EXPECT_EQ(MemberOf(doc, "Volume_Effects"), 80);
    EXPECT_TRUE(MemberOf(doc, "User_Name").is_string());
    EXPECT_EQ(MemberOf(doc, "User_Name"), "Pilot \xC3\xA9");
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
    EXPECT_EQ(MemberOf(doc, "float"), 1.5);
    EXPECT_EQ(MemberOf(doc, "flag"), true);
    EXPECT_EQ(MemberOf(doc, "list").size(), 2u);
    EXPECT_EQ(MemberOf(doc, "new"), 5);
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
    EXPECT_EQ(MemberOf(doc, "Volume_Effects"), 50);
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

namespace {

std::string Repeat(const std::string& piece, size_t times) {
    std::string all;
    all.reserve(piece.size() * times);
    for (size_t k = 0; k < times; ++k) all += piece;
    return all;
}

// An array nested depth deep around one number: [[[...[1]...]]].
std::string NestedArray(int depth) { return Repeat("[", static_cast<size_t>(depth)) + "1" + Repeat("]", static_cast<size_t>(depth)); }

}  // namespace

// One value a parser refuses or a reader would cut short costs that value alone: a text is read
// with U+FFFD where it could not be read, a number too large for a double as no value (a setting
// of its own then takes its default); the values around it are read as the file has them, and
// nothing is moved aside. Numbers at the edge of a double, and below its smallest, are no fault.
TEST(SettingsStore, ABadValueCostsThatValueAlone) {
    const struct {
        const char* what;
        std::string value;  // the member "Odd"'s value as the file has it
        SettingKind kind;   // how it is read
        std::u16string text;
        int32_t texts, numbers;  // how many values were mended
        std::string written;     // "Odd" as a save writes it back
    } cases[] = {
        {"a lone high surrogate", "\"a\\ud800b\"", SettingKind::Text, u"a\uFFFDb", 1, 0, "\"a\xEF\xBF\xBD" "b\""},
        {"a lone low surrogate", "\"a\\udc00b\"", SettingKind::Text, u"a\uFFFDb", 1, 0, "\"a\xEF\xBF\xBD" "b\""},
        {"a high surrogate before no low one", "\"\\ud800\\u0041\"", SettingKind::Text, u"\uFFFDA", 1, 0,
         "\"\xEF\xBF\xBD" "A\""},
        {"a surrogate pair, proper text", "\"\\ud83d\\ude80\"", SettingKind::Text, u"\U0001F680", 0, 0,
         "\"\xF0\x9F\x9A\x80\""},
        {"the escape of NUL", "\"a\\u0000b\"", SettingKind::Text, u"a\uFFFDb", 1, 0, "\"a\xEF\xBF\xBD" "b\""},
        {"a control byte not escaped", "\"a\x01" "b\"", SettingKind::Text, u"a\uFFFDb", 1, 0,
         "\"a\xEF\xBF\xBD" "b\""},
        {"a byte that is no UTF-8", "\"a\xFF" "b\"", SettingKind::Text, u"a\uFFFDb", 1, 0, "\"a\xEF\xBF\xBD" "b\""},
        {"1e999", "1e999", SettingKind::None, u"", 0, 1, "null"},
        {"-1e999", "-1e999", SettingKind::None, u"", 0, 1, "null"},
        {"1E+400", "1E+400", SettingKind::None, u"", 0, 1, "null"},
        {"just past the largest double", "1.8e308", SettingKind::None, u"", 0, 1, "null"},
        {"an integer of 400 digits", "1" + Repeat("0", 399), SettingKind::None, u"", 0, 1, "null"},
        {"a fraction whose exponent makes it too large", "0.000001e315", SettingKind::None, u"", 0, 1, "null"},
        {"an exponent past 64 bits", "1e9223372036854775808", SettingKind::None, u"", 0, 1, "null"},
        {"an exponent of 40 digits", "1e" + Repeat("9", 40), SettingKind::None, u"", 0, 1, "null"},
        {"two in an array", "[1, 1e999, \"1e999\", -2e400]", SettingKind::None, u"", 0, 2, "[1,null,\"1e999\",null]"},
        {"the largest double", "1.7976931348623157e308", SettingKind::None, u"", 0, 0, "1.7976931348623157e+308"},
        {"below the smallest double", "1e-999", SettingKind::None, u"", 0, 0, "0.0"},
        {"many zeros before an exponent", "0.0000000001e309", SettingKind::None, u"", 0, 0, "1e+299"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Scratch dir;
        const std::string path = dir.Join("settings.json");
        ASSERT_TRUE(WriteBytes(path, "{\"Sound_Volume\": 30, \"Odd\": " + c.value + ", \"User_Name\": \"Bea\"}\n"));
        SettingsStore store(plat::Utf8ToUtf16(path));
        EXPECT_FALSE(store.FoundUnreadable());
        EXPECT_EQ(store.MendedValues(), c.texts);
        EXPECT_EQ(store.MendedNumbers(), c.numbers);
        uint32_t number = 0;
        EXPECT_TRUE(store.ReadNumber(u"Sound_Volume", number));
        EXPECT_EQ(number, 30u);
        std::u16string text;
        EXPECT_TRUE(store.ReadText(u"User_Name", text));
        EXPECT_EQ(text, u"Bea");
        EXPECT_EQ(store.KindOf(u"Odd"), c.kind);
        if (c.kind == SettingKind::Text) {
            EXPECT_TRUE(store.ReadText(u"Odd", text));
            EXPECT_EQ(text, c.text);
        }
        ASSERT_TRUE(store.Save());
        EXPECT_FALSE(std::filesystem::exists(path + ".unreadable"));
        const std::string written = ReadAll(path);
        EXPECT_NE(written.find("\"Odd\": " + c.written + ",\n"), std::string::npos) << written;
        SettingsStore again(plat::Utf8ToUtf16(path));
        EXPECT_FALSE(again.FoundUnreadable());
        EXPECT_EQ(again.MendedValues() + again.MendedNumbers(), 0) << "what was written is proper";
    }
}

// Values of kinds the game does not read, nested as deep as the reader takes, are written back on
// one line each: written with indents, forty of them 510 deep grew a 41 KB file past what the
// store reads, and the next start used the defaults.
TEST(SettingsStore, DeepValuesAreWrittenBackAsLargeAsTheyWereRead) {
    Scratch dir;
    const std::string path = dir.Join("settings.json");
    std::string file = "{\"Sound_Volume\": 30";
    for (int k = 0; k < 40; ++k) file += ",\n\"Deep_" + std::to_string(k) + "\": " + NestedArray(510);
    file += "}\n";
    ASSERT_TRUE(WriteBytes(path, file));
    {
        SettingsStore store(plat::Utf8ToUtf16(path));
        ASSERT_FALSE(store.FoundUnreadable());
        ASSERT_TRUE(store.WriteNumber(u"Music_Volume", 20));
    }
    const std::string written = ReadAll(path);
    EXPECT_LT(written.size(), file.size() + file.size() / 10) << "written larger than it was read";
    SettingsStore again(plat::Utf8ToUtf16(path));
    EXPECT_FALSE(again.FoundUnreadable());
    uint32_t number = 0;
    EXPECT_TRUE(again.ReadNumber(u"Sound_Volume", number));
    EXPECT_EQ(number, 30u);
    EXPECT_TRUE(again.ReadNumber(u"Music_Volume", number));
    EXPECT_EQ(number, 20u);
    const nlohmann::json doc = nlohmann::json::parse(written, nullptr, false);
    ASSERT_TRUE(doc.is_object());
    const nlohmann::json deep = nlohmann::json::parse(NestedArray(510));
    for (int k = 0; k < 40; ++k) EXPECT_EQ(MemberOf(doc, "Deep_" + std::to_string(k)), deep) << k;
}

// A file the store reads that it could not write back within what it reads (numbers a double
// prints longer than the file wrote them): the values the game never asked for are left out of the
// save, largest first, and only as many as must be; the file as it was is moved aside whole before
// the save, once, and the game hears of it. The values asked for are all kept.
TEST(SettingsStore, ValuesTooLargeToWriteBackAreLeftOutAndTheFileKeptAside) {
    Scratch dir;
    const std::string path = dir.Join("settings.json");
    // Each 1e14 is written back as 100000000000000.0: 3.6 times as long. The three would be
    // written at 18 MB, the two smaller at 9 MB.
    const auto numbers = [](size_t count) { return "[" + Repeat("1e14,", count) + "1]"; };
    const std::string file = "{\"Sound_Volume\": 30, \"Notes\": \"kept\", \"Larger\": " + numbers(500000) +
                             ", \"Large\": [" + numbers(400000) + "], \"Medium\": " + numbers(100000) +
                             ", \"Asked\": [2]}\n";
    ASSERT_TRUE(WriteBytes(path, file));
    SettingsStore store(plat::Utf8ToUtf16(path));
    uint32_t number = 0;
    EXPECT_TRUE(store.ReadNumber(u"Sound_Volume", number));
    EXPECT_EQ(store.KindOf(u"Asked"), SettingKind::None);
    int32_t count = 0;
    std::u16string aside;
    EXPECT_FALSE(store.TakeLeftOut(count, aside)) << "left out before a save";
    // The first batch's end saves, though nothing was written in it.
    store.BeginBatch();
    ASSERT_TRUE(store.EndBatch());
    ASSERT_TRUE(store.TakeLeftOut(count, aside));
    EXPECT_EQ(count, 1);
    EXPECT_EQ(plat::Utf16ToUtf8(aside), path + ".too-large");
    EXPECT_EQ(ReadAll(path + ".too-large"), file);
    EXPECT_FALSE(store.TakeLeftOut(count, aside)) << "told twice";
    const std::string written = ReadAll(path);
    EXPECT_LE(written.size(), 16u << 20);
    const nlohmann::json doc = nlohmann::json::parse(written, nullptr, false);
    ASSERT_TRUE(doc.is_object()) << written.substr(0, 200);
    EXPECT_FALSE(doc.contains("Larger"));
    EXPECT_EQ(doc.size(), 5u) << "left in: Sound_Volume, Notes, Large, Medium and Asked";
    EXPECT_EQ(doc.value("Sound_Volume", 0), 30);
    EXPECT_EQ(doc.value("Notes", ""), "kept");
    const nlohmann::json& large = MemberOf(doc, "Large");
    EXPECT_TRUE(large.is_array() && large.size() == 1u && large.front().size() == 400001u)
        << "\"Large\" is not the one array of 400001 it was: " << large.dump().substr(0, 80);
    EXPECT_EQ(MemberOf(doc, "Medium").size(), 100001u);
    EXPECT_EQ(MemberOf(doc, "Asked"), nlohmann::json::parse("[2]"));

    // Later saves write what is left, and leave nothing more aside.
    ASSERT_TRUE(store.WriteNumber(u"Music_Volume", 20));
    EXPECT_FALSE(store.TakeLeftOut(count, aside));
    EXPECT_FALSE(std::filesystem::exists(path + ".too-large.2"));
    SettingsStore again(plat::Utf8ToUtf16(path));
    EXPECT_FALSE(again.FoundUnreadable());
    EXPECT_TRUE(again.ReadNumber(u"Music_Volume", number));
    EXPECT_EQ(number, 20u);
}

// Values the game asks for that would be written larger than the store reads (a text that fills
// the file, and a value more) are never written: the save is refused with its cause and the file
// stays as it was, readable.
TEST(SettingsStore, ValuesThatCannotBeWrittenBackReadableAreNotSaved) {
    Scratch dir;
    const std::string path = dir.Join("settings.json");
    const std::string head = "{\"Last_Host\": \"", tail = "\", \"Other\": [1]}\n";
    const std::string file = head + std::string((16u << 20) - head.size() - tail.size(), 'a') + tail;
    ASSERT_EQ(file.size(), 16u << 20);
    ASSERT_TRUE(WriteBytes(path, file));
    SettingsStore store(plat::Utf8ToUtf16(path));
    EXPECT_EQ(store.KindOf(u"Last_Host"), SettingKind::Text);
    EXPECT_FALSE(store.WriteNumber(u"Sound_Volume", 30));
    EXPECT_TRUE(store.RefusedAsTooLarge());
    EXPECT_TRUE(ReadAll(path) == file) << "the file was changed";
    EXPECT_FALSE(std::filesystem::exists(path + ".too-large"));
}
