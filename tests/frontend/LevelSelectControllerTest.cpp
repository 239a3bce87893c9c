// The level select filled from the catalogue and this machine's table: groups in catalogue order,
// counts, refused levels, best times and ghosts, the mode line, racing a level's ghost, and the
// levels a member of the room being chosen for lacks.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

#include "FlowTestSupport.h"
#include "foundation/BuildVersion.h"
#include "foundation/PlayerNotices.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/LevelSelectController.h"
#include "frontend/ScreenOutcomes.h"
#include "net/NetplayPolling.h"
#include "net/NetplaySession.h"
#include "net/UdpLink.h"
#include "platform/Clock.h"
#include "screens/LevelSelectScreen.h"
#include "screens/LobbyScreen.h"
#include "support/DrawnWords.h"
#include "support/TestText.h"
#include "ui/UISink.h"

namespace {

using namespace flow_test;

struct LevelSelectController : FlowTest {
    CLevelSelectScreen& s = LevelSelectScreen;
    void SetUp() override {
        FlowTest::SetUp();
        LevelSelectNotice.Empty();
        BackdropLevelKey.Empty();
        LastFlownLevel = 0;
        ChoosingForRoom = 0;
    }
};

TEST_F(LevelSelectController, CataloguesOfEveryShapeFillTheGroupsAndTheCount) {
    const auto a = WritePack(root / "packs/a", "pack-a", "Icebound", {{"melt", "Meltwater"}, {"break", "Breakup"}});
    const auto b = WritePack(root / "packs/b", "pack-b", "", {{"core", "Core Breach"}});
    // Its one level's id is taken by pack a: a group of its own with a row that cannot be had.
    const auto c = WritePack(root / "packs/c", "pack-c", "Reactor Block", {{"melt", "New Level"}});
    struct Case {
        const char* name;
        std::vector<std::filesystem::path> packs;
        std::u16string count;
        std::vector<std::u16string> groups;
        int32_t items;
    } cases[] = {
        {"an empty catalogue", {}, u"0 packs / 0 levels", {}, 0},
        {"one pack, one level", {b}, u"1 pack / 1 level", {u"pack-b"}, 1},
        {"packs in catalogue order, a refused level apart", {a, b, c}, u"3 packs / 3 levels",
         {u"Icebound", u"pack-b", u"Reactor Block"}, 4},
    };
    for (const Case& k : cases) {
        LoadPacks(k.packs);
        BuildLevelSelect(0);
        EXPECT_EQ(s.countLine, k.count) << k.name;
        ASSERT_EQ(s.groups.size(), k.groups.size()) << k.name;
        int32_t items = 0;
        for (size_t g = 0; g < s.groups.size(); ++g) {
            EXPECT_EQ(s.groups[g].title, k.groups[g]) << k.name;
            items += static_cast<int32_t>(s.groups[g].items.size());
        }
        EXPECT_EQ(items, k.items) << k.name;
        EXPECT_EQ(s.emptyText.rfind(u"Nothing in ", 0) == 0, k.packs.empty()) << k.name;
        EXPECT_EQ(s.title, u"Choose a job");
    }
    const LevelSelectItem& refused = s.groups[2].items[0];
    EXPECT_EQ(refused.levelId, 0);
    EXPECT_FALSE(refused.playable);
    EXPECT_EQ(refused.modeLine, u"Id taken by Icebound");
    EXPECT_EQ(s.ItemWithDetails(1)->editionLine, u"Icebound / edition 1.0");
    EXPECT_EQ(s.FocusedLevel(), 1) << "no level to focus: the first that can be flown";
}

TEST_F(LevelSelectController, TheModeLineSaysCoOpItemsOrRaceStarts) {
    struct Case {
        uint8_t coop;
        uint32_t drums, ships;
        const char16_t* line;
    } cases[] = {{1, 1, 1, u"Co-op / 1 item"}, {1, 12, 4, u"Co-op / 12 items"}, {1, 0, 1, u"Co-op / 1 item"},
                 {0, 1, 1, u"Race"},           {0, 3, 4, u"Race / 4 starts"},   {0, 1, 0, u"Race"}};
    for (const Case& c : cases) {
        CLevelObject level;
        level.coop = c.coop;
        level.drums = c.drums;
        level.ships = c.ships;
        EXPECT_EQ(LevelModeLine(level).View(), std::u16string_view(c.line));
    }
}

TEST_F(LevelSelectController, BestTimesAndGhostsComeFromThisMachinesTable) {
    LoadPacks({WritePack(root / "packs/a", "pack-a", "A",
                         {{"one", "One", ", \"description\": \"Tow it home.\""}, {"two", "Two"}, {"three", "Three"}})});
    AddRun(Level(u"one"), 184, 1000, u"Bea", true);
    AddRun(Level(u"two"), 196, 1001, u"Kit", false);
    BuildLevelSelect(2);
    const auto& items = s.groups[0].items;
    EXPECT_EQ(items[0].best, u"18.4s");
    EXPECT_EQ(items[1].best, u"19.6s");
    EXPECT_EQ(items[2].best, u"") << "never flown";
    EXPECT_EQ(s.FocusedLevel(), 2);
    // Entering looks for the focused level's ghost files alone, and leaves the others' texts.
    EXPECT_FALSE(items[1].detailsUnknown);
    EXPECT_TRUE(items[0].detailsUnknown && items[2].detailsUnknown);
    EXPECT_TRUE(items[0].description.empty() && items[0].editionLine.empty());
    EXPECT_TRUE(s.HasGhost(1));
    EXPECT_EQ(s.ItemWithDetails(1)->description, u"Tow it home.");
    EXPECT_EQ(s.ItemWithDetails(1)->editionLine, u"A / edition 1.0");
    EXPECT_FALSE(s.HasGhost(2)) << "no ghost file was kept";
    EXPECT_FALSE(s.HasGhost(3)) << "never flown";
}

TEST_F(LevelSelectController, TheLevelSettledOnOrLastFlownIsFocused) {
    LoadPacks({WritePack(root / "packs/a", "pack-a", "A", {{"one", "One"}, {"two", "Two"}, {"three", "Three"}})});
    LastFlownLevel = 2;
    BuildLevelSelect(0);
    EXPECT_EQ(s.FocusedLevel(), 2);
    BackdropLevelKey = u"three";
    BuildLevelSelect(0);
    EXPECT_EQ(s.FocusedLevel(), 3);
    BackdropLevelKey = u"THREE";  // the key's case matters
    BuildLevelSelect(0);
    EXPECT_EQ(s.FocusedLevel(), 2);
}

TEST_F(LevelSelectController, RacingAGhostTakesTheFirstRunWithAFileAndSaysWhenItCannotBeRead) {
    LoadPacks({WritePack(root / "packs/a", "pack-a", "A", {{"one", "One"}})});
    BuildLevelSelect(1);
    RaceGhostShown = true;
    RaceGhostOfLevel(1);
    EXPECT_FALSE(RaceGhostShown) << "no run at all";
    EXPECT_EQ(LevelSelectNotice.View(), u"That run's ghost could not be read");
    EXPECT_EQ(s.notice, u"That run's ghost could not be read");

    AddRun(Level(u"one"), 150, 1000, u"Bea", false);  // the best, without a file
    AddRun(Level(u"one"), 170, 1001, u"Bea", true);   // a file, but not a ghost
    LevelSelectNotice.Empty();
    RaceGhostOfLevel(1);
    EXPECT_FALSE(RaceGhostShown);
    EXPECT_EQ(LevelSelectNotice.View(), u"That run's ghost could not be read") << "the file that is there decides";
    EXPECT_TRUE(BackdropLevelKey.IsEmpty());
    RaceGhostOfLevel(99);
    EXPECT_FALSE(RaceGhostShown) << "a level that is not there races nothing";
}

// The screen's notice drawn whole, nothing cut short, in the smallest window and a larger one.
void ExpectNoticeReadWhole(CLevelSelectScreen& screen) {
    for (const auto& [w, h] : {std::pair{640, 480}, std::pair{1280, 720}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        CUIRecordSink sink;
        const UIKit kit(sink, PixelRect{0, 0, w, h});
        screen.Render(kit);
        const std::u16string drawn = test_support::DrawnWords(sink.Records());
        EXPECT_TRUE(test_support::SaysInOrder(drawn, screen.notice)) << plat::Utf16ToUtf8(drawn);
        EXPECT_EQ(drawn.find(u"..."), std::u16string::npos) << "cut short: " << plat::Utf16ToUtf8(drawn);
    }
}

// The notice beside the title is read whole in the smallest window, on as many lines as it takes.
TEST_F(LevelSelectController, TheGhostNoticeIsReadWholeInTheSmallestWindow) {
    LoadPacks({WritePack(root / "packs/a", "pack-a", "A", {{"one", "One"}})});
    BuildLevelSelect(1);
    RaceGhostOfLevel(1);
    ASSERT_EQ(s.notice, u"That run's ghost could not be read");
    ExpectNoticeReadWhole(s);
}

// A notice the game queued for the player (a file kept aside at start) opens the level select,
// as after a level given on the command line; it is read whole however long.
TEST_F(LevelSelectController, APlayersNoticeIsReadWholeOnTheLevelSelectInTheSmallestWindow) {
    const CTString told(u"Your score table could not be read; it was kept as scores.json.unreadable and a new one was started.");
    LoadPacks({WritePack(root / "packs/a", "pack-a", "A", {{"one", "One"}})});
    TakePlayerNotices();
    TellPlayer(told);
    SetFrontEndState(kStateLevelSelect);
    ASSERT_EQ(s.notice, told.View());
    ExpectNoticeReadWhole(s);
    SetFrontEndState(kStateMainMenu);
}

}  // namespace

namespace {

// This game hosts a room on the network; a member who has only some of the levels joins it, and
// the repository lists the minimal test pack.
struct LevelSelectForARoom : RepositoryFlow {
    CUdpLink memberLink;
    std::unique_ptr<CLockstep> member;

    void SetUp() override {
        RepositoryFlow::SetUp();
        EndNetplay();
        ThePackRepository().Refresh(ReadServerUrl());
        ASSERT_TRUE(PollFor([] { return ThePackRepository().Snapshot().packs.size() == 1; })) << "nothing listed";
        const std::filesystem::path archive = root / "tiny.fyqpack";
        std::ofstream(archive, std::ios::binary).write(reinterpret_cast<const char*>(pack.data()), pack.size());
        LoadPacks({archive, WritePack(root / "packs/b", "pack-b", "Icebound", {{"rock", "Rock Garden"}, {"melt", "Meltwater"}})});
        ASSERT_NE(Level(u"tiny"), nullptr);
        ASSERT_EQ(TheCatalogue().PackDigest(Level(u"tiny")->pack), listed.revision) << "the listed pack is not this copy";
    }
    void TearDown() override {
        EndNetplay();
        member.reset();
        memberLink.Close();
        RepositoryFlow::TearDown();
    }
    // The member joins holding the levels given, and is seated.
    void MemberJoinsWith(const std::vector<uint32_t>& hashes) {
        CTString error;
        ASSERT_TRUE(HostGame(nullptr, 8, 0, false, error)) << Narrow(error);
        SetFrontEndState(kStateLobby);
        ASSERT_TRUE(memberLink.Open(0, error)) << Narrow(error);
        member = std::make_unique<CLockstep>(&memberLink);
        const BuildVersionInfo& build = BuildVersion();
        member->SetBuildStamp(build.major, build.minor, build.build, build.revision);
        member->SetPlayerName(u"Kit");
        member->SetLevelHashes(hashes);
        member->Join(NetAddress{kLoopbackIp, static_cast<uint16_t>(Netplay().udp.GetLocalPort())}, plat::TimeMs());
        ASSERT_TRUE(PollFor([this, &hashes] {
            member->Tick(plat::TimeMs());
            NetplayStatusTick();
            return member->GetSeatCount() == 2 && NetplaySession()->AllPeersHaveLevel(hashes.front());
        })) << "the member was never seated with its levels";
    }
    const LevelSelectItem* Row(const char16_t* id) {
        for (const LevelSelectGroup& group : LevelSelectScreen.groups)
            for (const LevelSelectItem& item : group.items)
                if (item.levelId == Level(id)->number) return &item;
        return nullptr;
    }
};

TEST_F(LevelSelectForARoom, ALevelAMemberLacksSaysWhetherTheyCanFetchItOrCannotFlyIt) {
    ASSERT_NO_FATAL_FAILURE(MemberJoinsWith({LevelEntryHash(Level(u"rock"))}));
    ASSERT_TRUE(LobbyScreen.Focus(kLobbyLevel));
    HandleScreenOutcome(&LobbyScreen, LobbyScreen.Act(kActionAccept));
    ASSERT_EQ(FrontEndState, kStateLevelSelect) << "Choose a level did not open the level select";
    ASSERT_TRUE(ChoosingForRoom);
    const LevelSelectItem* rock = Row(u"rock");
    const LevelSelectItem* tiny = Row(u"tiny");
    const LevelSelectItem* melt = Row(u"melt");
    ASSERT_TRUE(rock && tiny && melt);
    EXPECT_EQ(Narrow(rock->modeLine), "Race") << "everyone has it";
    EXPECT_TRUE(rock->playable);
    EXPECT_EQ(Narrow(tiny->modeLine), "Not everyone has it: they will fetch it");
    EXPECT_TRUE(tiny->playable) << "the repository lists this very copy";
    EXPECT_EQ(Narrow(melt->modeLine), "Not everyone has this version of it");
    EXPECT_FALSE(melt->playable) << "nobody can fetch this copy";

    // The level select outside a room says none of it.
    RunFrontEndCommand(18, 0);
    ASSERT_EQ(FrontEndState, kStateLobby);
    EndNetplay();
    SetFrontEndState(kStateLevelSelect);
    EXPECT_EQ(Narrow(Row(u"melt")->modeLine), "Race");
    EXPECT_TRUE(Row(u"melt")->playable);
}

// The row of a level a member lacks tells why in a sentence: read whole in the smallest window
// and in larger ones, on the pack's page, whether the row can be chosen or not.
TEST_F(LevelSelectForARoom, WhyAMemberLacksALevelIsReadWholeOnItsRowAtEverySize) {
    ASSERT_NO_FATAL_FAILURE(MemberJoinsWith({LevelEntryHash(Level(u"rock"))}));
    ASSERT_TRUE(LobbyScreen.Focus(kLobbyLevel));
    HandleScreenOutcome(&LobbyScreen, LobbyScreen.Act(kActionAccept));
    ASSERT_EQ(FrontEndState, kStateLevelSelect);
    CLevelSelectScreen& s = LevelSelectScreen;
    ASSERT_EQ(s.groups.size(), 2u);
    const std::u16string sentences[] = {u"Not everyone has it: they will fetch it", u"Not everyone has this version of it"};
    for (const auto& [w, h] : {std::pair{640, 480}, std::pair{1280, 720}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        // Each pack's page in turn, as the page key shows them.
        std::u16string pages;
        for (size_t page = 0; page < s.groups.size(); ++page) {
            CUIRecordSink sink;
            const UIKit kit(sink, PixelRect{0, 0, w, h});
            s.Render(kit);
            const std::u16string drawn = test_support::DrawnWords(sink.Records());
            EXPECT_EQ(drawn.find(u"..."), std::u16string::npos) << "cut short: " << plat::Utf16ToUtf8(drawn);
            pages += drawn + u" | ";
            s.Act(kActionPageForward);
        }
        for (const std::u16string& sentence : sentences)
            EXPECT_TRUE(test_support::SaysInOrder(pages, sentence)) << plat::Utf16ToUtf8(pages);
    }
}

}  // namespace
