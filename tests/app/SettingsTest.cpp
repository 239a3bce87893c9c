// Settings: defaults written on a fresh machine, stored values brought into range, mistyped
// values replaced, and nothing saved when the run is read-only.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "foundation/JsonLayer.h"
#include "foundation/PlayerNotices.h"
#include "platform/SettingsStore.h"
#include "platform/Text.h"
#include "support/ScratchRoot.h"

#include "support/TestText.h"
namespace {


// Gives each test its own scratch folder holding settings.json and scores.json. Load and Save open
// a new store over the same settings file on each call, so two Settings objects in a test share
// nothing but what reached the disk. Store and Stored go round the store and handle the file's raw
// JSON, which lets a test plant bad values and see exactly what was written back.
class SettingsFile : public ::testing::Test {
protected:
    // Must stay the first member: file and scores are built from root, and members are initialised
    // in the order they are declared.
    std::filesystem::path root = test_support::MakeScratchRoot("fyq-settings");
    std::filesystem::path file = root / "settings.json";
    CTString scores = Wide((root / "scores.json").string());

    ~SettingsFile() override { test_support::RemoveScratchRoot(root); }

    // The temporary stream empties the old file on opening and closes at the end of the statement,
    // so a Load on the next line reads the whole new text.
    void Store(const std::string& json) { std::ofstream(file, std::ios::binary) << json; }
    JsonDocument Stored() {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        JsonDocument document;
        std::string message;
        ParseJsonText(text.str(), document, message);
        return document;
    }
    // Reading also writes: tests look at Stored() straight after this call, with no Save between,
    // and expect the defaults to be on disk already.
    void Load(Settings& settings) {
        plat::SettingsStore store(plat::Utf8ToUtf16(file.string()));
        settings.Load(store, scores);
    }
    void Save(Settings& settings) {
        plat::SettingsStore store(plat::Utf8ToUtf16(file.string()));
        settings.Save(store, scores);
    }
};

TEST_F(SettingsFile, AFreshMachineGetsEveryValueWithItsDefault) {
    Settings settings;
    Load(settings);
    const JsonDocument stored = Stored();
    // Counts the top-level entries, 45 in all, so a setting added to or dropped from the file
    // needs this sum changed with it.
    EXPECT_EQ(stored.size(), 17u + 16u + 10u + 2u);
    // The fallback of -1 is no setting's default here, so an entry missing from the file fails the
    // check instead of passing unseen.
    EXPECT_EQ(stored.value("Sound_Volume", -1), 100);
    EXPECT_EQ(stored.value("Key_Thrust_1", -1), 38);
    EXPECT_EQ(stored.value("Pad_Left_2", -1), 11);
    EXPECT_EQ(stored.value("NewGame_Col4", -1), 85);
    EXPECT_EQ(stored.value("Last_Host", ""), ":7777");
    // Loading counts the start in memory only: the file keeps 0 while executions is already 1, and
    // the new count reaches the file with Save.
    EXPECT_EQ(stored.value("Number_Executions", -1), 0);
    EXPECT_EQ(settings.executions, 1);
    EXPECT_FALSE(settings.userName.IsEmpty());
    // Bindings are indexed by action (thrust, left, right, grapple), then by slot, so [3][1] is
    // the entry Key_Grapple_2 and [0][0] below is Pad_Thrust_1.
    EXPECT_EQ(settings.keyBindings[3][1], 83);
    EXPECT_EQ(settings.padBindings[0][0], 8);
}

// The two kinds of setting are mended differently. A volume out of range goes back to its default,
// not to the nearest limit, so -5 gives 100 and not 0. A key or button out of range becomes 0,
// unbound, while one of the wrong type gets its default: 27 on Key_Left_1 gives 0, but true gives
// 37.
TEST_F(SettingsFile, StoredValuesAreBroughtIntoRange) {
    const struct {
        const char* name;
        const char* stored;
        // For User_Name this is no stored value but a flag: 0 means the empty name was replaced by
        // Anonymous.
        int32_t want;
    } cases[] = {
        {"Sound_Volume", "250", 100},     {"Music_Volume", "-5", 100},    {"Sound_Volume", "4294967295", 100},
        {"Music_Volume", "37", 37},       {"Key_Left_1", "27", 0},        {"Key_Left_2", "122", 0},
        {"Key_Right_1", "91", 0},         {"Key_Right_2", "93", 0},       {"Key_Thrust_1", "92", 0},
        {"Key_Thrust_2", "256", 0},       {"Key_Grapple_1", "-1", 0},     {"Key_Grapple_2", "90", 90},
        {"Pad_Grapple_2", "19", 0},       {"Pad_Thrust_2", "18", 18},     {"Pad_Left_1", "-3", 0},
        {"User_Name", "\"\"", 0},         {"Sound_Volume", "\"loud\"", 100}, {"Key_Left_1", "true", 37},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + std::string(" = ") + c.stored);
        // The file holds this one entry, so the control's other slot keeps its default. That is
        // why a refused key can stay 0: the control still has a key and is not given its defaults
        // again.
        Store(std::string("{\"") + c.name + "\": " + c.stored + "}");
        Settings settings;
        Load(settings);
        const std::string name = c.name;
        int32_t got = 0;
        if (name == "Sound_Volume") got = settings.soundVolume;
        else if (name == "Music_Volume") got = settings.musicVolume;
        else if (name == "User_Name") got = settings.userName == u"Anonymous" ? 0 : 1;
        else {
            const int32_t kind = name.rfind("Key", 0) == 0 ? 0 : 1;
            const int32_t slot = name.back() - '1';
            // Cuts off the four characters of "Key_" or "Pad_" and the two of the slot number:
            // "Key_Thrust_1" has 12 characters, so 6 are taken from position 4, giving "Thrust".
            const std::string action = name.substr(4, name.size() - 6);
            // The search stops only on a match, so the action in each case's name must be spelled
            // as in kBindingActionNames.
            int32_t a = 0;
            while (plat::Utf16ToUtf8(kBindingActionNames[a]) != action) ++a;
            got = kind == 0 ? settings.keyBindings[a][slot] : settings.padBindings[a][slot];
        }
        EXPECT_EQ(got, c.want);
    }
}

TEST_F(SettingsFile, MistypedValuesAreWrittenBackWithTheirDefaults) {
    Store(R"({"Sound_Volume": "loud", "Key_Left_1": true, "Last_Host": 5, "Other": [1]})");
    Settings settings;
    Load(settings);
    // No Save has run, so the defaults seen here were put in the file by Load itself. The entry
    // the settings do not know is left in place.
    const JsonDocument stored = Stored();
    EXPECT_EQ(stored.value("Sound_Volume", -1), 100);
    EXPECT_EQ(stored.value("Key_Left_1", -1), 37);
    EXPECT_EQ(stored.value("Last_Host", ""), ":7777");
    EXPECT_TRUE(stored.contains("Other"));
}

TEST_F(SettingsFile, SavesChangesAndCountsStartsUnlessReadOnly) {
    {
        Settings settings;
        Load(settings);
        settings.soundVolume = 40;
        settings.userName = u"Idrel";
        AddSoloRun(settings.scores, ScoreKey{CTString(u"p"), CTString(u"cave"), 1, 1, 2}, 77, 5);
        Save(settings);
    }
    {
        Settings settings;
        Load(settings);
        EXPECT_EQ(settings.soundVolume, 40);
        EXPECT_EQ(Narrow(settings.userName), "Idrel");
        // The first block saved a count of 1, and this load adds one.
        EXPECT_EQ(settings.executions, 2);
        ASSERT_EQ(settings.scores.LevelCount(), 1);
        EXPECT_EQ(settings.scores.LevelAt(0)->FirstRun()->time, 77u);
        // Set after loading, so the values above come in as usual and only the Save below is held
        // back, for the score table as well as the settings.
        settings.readOnly = 1;  // a quiet or console run
        settings.soundVolume = 10;
        settings.scores.DeleteAll();
        Save(settings);
    }
    Settings settings;
    Load(settings);
    EXPECT_EQ(settings.soundVolume, 40);
    // Again 2 and not 3: the read-only run's count was never stored, so this load starts from the
    // same saved 1.
    EXPECT_EQ(settings.executions, 2);
    EXPECT_EQ(settings.scores.LevelCount(), 1);
    EXPECT_EQ(settings.readOnly, 0);
}

// U+FFFD is a character a player can type like any other: a name holding it is saved and read
// back as it was, and the player is not told of names that were not proper text.
TEST_F(SettingsFile, ANameHoldingTheReplacementCharacterIsKeptAsItIs) {
    const ScoreKey key{CTString(u"p"), CTString(u"cave"), 1, 1, 2};
    const CTString name(u"\uFFFDKit \uFFFD\uFFFD");
    const std::vector<CTString> team = {CTString(u"Jo\uFFFD")};
    {
        Settings settings;
        Load(settings);
        AddSoloRun(settings.scores, key, 77, 5);
        // Places count from 1, while RunAt counts from 0. The solo run is the only one in the
        // table at this point, and it stays ahead of the slower team run added next (77 against
        // 99).
        ASSERT_TRUE(SetRunName(settings.scores, key, 1, name));
        settings.scores.AddTeamRun(key, 99, 6, team);
        Save(settings);
    }
    // The Save at the end of the first pass writes what was just read, so the second pass shows
    // that a full round of reading and saving leaves the names unchanged.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "read once" : "saved again and read");
        // Drops notices left from earlier work, so that told holds only what this load reports.
        TakePlayerNotices();
        Settings settings;
        Load(settings);
        std::vector<std::string> told;
        for (const CTString& notice : TakePlayerNotices()) told.push_back(Narrow(notice));
        EXPECT_EQ(told, std::vector<std::string>{});
        ASSERT_EQ(settings.scores.LevelCount(), 1);
        CHighScoreLevel* level = settings.scores.LevelAt(0);
        ASSERT_EQ(level->RunCount(), 2);
        EXPECT_EQ(Narrow(level->RunAt(0)->name), Narrow(name));
        ASSERT_EQ(level->RunAt(1)->team.size(), 1u);
        EXPECT_EQ(Narrow(level->RunAt(1)->team[0]), Narrow(team[0]));
        Save(settings);
    }
}

// A hand-edited file: a name far longer than its field is cut to the field when read (never inside
// a character), and a key or button on two controls is resolved as assigning it on the options
// screen resolves it; what is saved after holds the mended values. A control that is still left
// with no key is named to the player.
TEST_F(SettingsFile, HostileNamesAndSharedBindingsAreMendedWhenRead) {
    const struct {
        const char* what;
        std::string stored;
        // The field holds 29 UTF-16 units. In the second case 28 letters are followed by a
        // character of two units, 29 and 30; cutting at 29 would split it, so the name ends at 28.
        std::string name;
        // When a key is shared, the action that comes first keeps it, even in its second slot
        // against a later action's first. A second key left alone moves to the first slot: with 37
        // on left, right and grapple, left keeps it, right goes from {37, 68} to {68, 0} and
        // grapple from {37, 83} to {83, 0}.
        int32_t keys[kBindingActions][kBindingSlots];
        // Buttons follow the same rules. With 15 on thrust and left's second slot 0, left ends up
        // empty; of its defaults 15 and 11 only 11 is free, so it gets {11, 0}.
        int32_t pads[kBindingActions][kBindingSlots];
        // Told for keys only: the case that leaves grapple with no button expects no notice.
        const char* told = "";  // a control left with no key is told
    } cases[] = {
        {"a 200,000-character name", "\"User_Name\": \"" + std::string(200000, 'K') + "\"", std::string(29, 'K'),
         {{38, 87}, {37, 65}, {39, 68}, {40, 83}}, {{8, 0}, {15, 11}, {16, 12}, {1, 0}}},
        {"a name whose 29th character is half of a pair", "\"User_Name\": \"" + std::string(28, 'a') + "\\ud83d\\ude00b\"",
         std::string(28, 'a'), {{38, 87}, {37, 65}, {39, 68}, {40, 83}}, {{8, 0}, {15, 11}, {16, 12}, {1, 0}}},
        {"one key on turn left, turn right and grapple",
         "\"User_Name\": \"Kit\", \"Key_Left_1\": 37, \"Key_Right_1\": 37, \"Key_Grapple_1\": 37", "Kit",
         {{38, 87}, {37, 65}, {68, 0}, {83, 0}}, {{8, 0}, {15, 11}, {16, 12}, {1, 0}}},
        {"one key twice on one control", "\"User_Name\": \"Kit\", \"Key_Thrust_1\": 38, \"Key_Thrust_2\": 38", "Kit",
         {{38, 0}, {37, 65}, {39, 68}, {40, 83}}, {{8, 0}, {15, 11}, {16, 12}, {1, 0}}},
        {"a secondary key that is another's primary", "\"User_Name\": \"Kit\", \"Key_Grapple_2\": 39", "Kit",
         {{38, 87}, {37, 65}, {39, 68}, {40, 0}}, {{8, 0}, {15, 11}, {16, 12}, {1, 0}}},
        {"grapple's button on turn left", "\"User_Name\": \"Kit\", \"Pad_Left_1\": 1", "Kit",
         {{38, 87}, {37, 65}, {39, 68}, {40, 83}}, {{8, 0}, {1, 11}, {16, 12}, {0, 0}}},
        // A control left with no key at all gets back those of its defaults that are free.
        {"turn left's one key given to thrust", "\"User_Name\": \"Kit\", \"Key_Thrust_2\": 37, \"Key_Left_2\": 0",
         "Kit", {{38, 37}, {65, 0}, {39, 68}, {40, 83}}, {{8, 0}, {15, 11}, {16, 12}, {1, 0}}},
        {"both of turn right's keys kept by others: none is taken back", "\"User_Name\": \"Kit\", \"Key_Thrust_2\": 39, \"Key_Left_2\": 68",
         "Kit", {{38, 39}, {37, 68}, {0, 0}, {40, 83}}, {{8, 0}, {15, 11}, {16, 12}, {1, 0}},
         "Your settings leave Turn right with no key; give it one in Options, on the Controls page."},
        {"turn left and grapple unbound, their keys on thrust and turn right",
         "\"User_Name\": \"Kit\", \"Key_Thrust_1\": 37, \"Key_Thrust_2\": 65, \"Key_Right_1\": 40, \"Key_Right_2\": 83, "
         "\"Key_Left_1\": 0, \"Key_Left_2\": 0, \"Key_Grapple_1\": 0, \"Key_Grapple_2\": 0",
         "Kit", {{37, 65}, {0, 0}, {40, 83}, {0, 0}}, {{8, 0}, {15, 11}, {16, 12}, {1, 0}},
         "Your settings leave Turn left and Grapple with no key; give each one in Options, on the Controls page."},
        {"turn left's one button given to thrust", "\"User_Name\": \"Kit\", \"Pad_Thrust_2\": 15, \"Pad_Left_2\": 0",
         "Kit", {{38, 87}, {37, 65}, {39, 68}, {40, 83}}, {{8, 15}, {11, 0}, {16, 12}, {1, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the whole file, so bindings saved by the case before cannot reach this one.
        Store("{" + c.stored + "}");
        TakePlayerNotices();
        Settings settings;
        Load(settings);
        std::vector<std::string> told;
        for (const CTString& notice : TakePlayerNotices()) told.push_back(Narrow(notice));
        // An empty told expects no notice at all; otherwise exactly one is expected, even when it
        // names two controls.
        EXPECT_EQ(told, *c.told ? std::vector<std::string>{c.told} : std::vector<std::string>{});
        EXPECT_EQ(plat::Utf16ToUtf8(settings.userName.View()), c.name);
        for (int32_t a = 0; a < kBindingActions; ++a) {
            for (int32_t s = 0; s < kBindingSlots; ++s) {
                EXPECT_EQ(settings.keyBindings[a][s], c.keys[a][s]) << "key " << a << "/" << s;
                EXPECT_EQ(settings.padBindings[a][s], c.pads[a][s]) << "pad " << a << "/" << s;
            }
        }
        Save(settings);
        const JsonDocument stored = Stored();
        EXPECT_EQ(stored.value("User_Name", std::string()), c.name);
        for (int32_t a = 0; a < kBindingActions; ++a) {
            const std::string action = plat::Utf16ToUtf8(kBindingActionNames[a]);
            for (int32_t s = 0; s < kBindingSlots; ++s) {
                // Slots count from 0 in memory and from 1 in the file, so slot 0 of thrust is
                // Key_Thrust_1.
                const std::string slot = std::to_string(s + 1);
                EXPECT_EQ(stored.value("Key_" + action + "_" + slot, -1), c.keys[a][s]) << action << slot;
                EXPECT_EQ(stored.value("Pad_" + action + "_" + slot, -1), c.pads[a][s]) << action << slot;
            }
        }
    }
}

// ReadBestLocalRun takes no table and reads the one in g_Settings, so the test fills that global.
// It needs no run under this key at the start and empties the table at the end for the tests that
// follow.
TEST(SettingsText, TheCatalogueReadsTheBestRunFromTheTable) {
    const ScoreKey key{CTString(u"p"), CTString(u"cave"), 1, 1, 2};
    uint32_t time = 0;
    EXPECT_FALSE(ReadBestLocalRun(key, time));
    AddRun(g_Settings.scores, key, 120, 2, {});
    // Added after the slower run and flown with others, so the 90 read back shows that the best is
    // chosen by time, not by order, and that team runs count.
    AddRun(g_Settings.scores, key, 90, 1, {CTString(u"Kit"), CTString(u"Joan")});
    ASSERT_TRUE(ReadBestLocalRun(key, time));
    EXPECT_EQ(time, 90u);
    g_Settings.scores.DeleteAll();
}

TEST(SettingsText, SameTextTellsEmptyFromEqual) {
    EXPECT_TRUE(SameText(CTString(), CTString(u"")));
    EXPECT_FALSE(SameText(CTString(), CTString(u"a")));
    EXPECT_TRUE(SameText(CTString(u"a"), CTString(u"a")));
    EXPECT_FALSE(SameText(CTString(u"a"), CTString(u"A")));
}

}  // namespace
