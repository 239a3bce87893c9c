// What the flow's tests share: a scratch folder for the per-user files, packs written as folders,
// the global catalogue loaded from them, an empty score table, and this machine's runs and ghosts.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/Ghost.h"
#include "app/HighScoreTable.h"
#include "app/MainLoop.h"
#include "app/MainWindow.h"
#include "app/Settings.h"
#include "content/Catalogue.h"
#include "diagnostics/RepositoryTestPacks.h"
#include "support/HangGuard.h"
#include "support/MinimalPack.h"
#include "diagnostics/TestHttpServer.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/LibraryController.h"
#include "frontend/MenuBuilders.h"
#include "frontend/ScreenOutcomes.h"
#include "online/Identity.h"
#include "online/LocalRepository.h"
#include "online/PackRepository.h"
#include "online/ServerAddress.h"
#include "platform/Clock.h"
#include "platform/Events.h"
#include "platform/Text.h"
#include "support/ScratchRoot.h"
#include "support/TestText.h"
#include "ui/UIFaces.h"

namespace flow_test {

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

struct LevelSpec {
    std::string id;
    std::string name;
    std::string extra;  // more members of the level document
};

// A folder pack with its manifest and a level document per level, listed in the order given.
inline std::filesystem::path WritePack(const std::filesystem::path& path, const std::string& id,
                                       const std::string& title, const std::vector<LevelSpec>& levels) {
    WriteText(path / "pack.json",
              "{ \"format\": \"fyq-pack\", \"version\": 1, \"id\": \"" + id + "\", \"title\": \"" + title + "\" }\n");
    for (size_t i = 0; i < levels.size(); ++i) {
        const LevelSpec& l = levels[i];
        WriteText(path / ("level-" + std::string(1, static_cast<char>('a' + i)) + ".fyq.json"),
                  "{ \"format\": \"fyq-level\", \"version\": 1, \"id\": \"" + l.id + "\", \"name\": \"" + l.name +
                      "\", \"size\": [3, 3], \"grid\": [[0,0,0],[0,4,0],[0,0,0]]" + l.extra + " }\n");
    }
    return path;
}

// One pass of the game's loop a 16 ms frame later, on the fixed clock.
inline void LoopFrame() {
    int exitCode = 0;
    plat::AdvanceFixedClock(16 * 1000000LL);
    ASSERT_TRUE(MainLoopPass(exitCode));
}

// The first built-in level chosen on the level select and flown for a frame, on the fixed clock.
inline void FlyTheFirstBuiltLevel() {
    plat::SetFixedClock(true);
    ResetFrontEndFlow();
    TheCatalogue().Reload({CTString(plat::Utf8ToUtf16(std::string(FYQ_BUILD_DIR) + "/levels").c_str())});
    RefreshBestScores();
    SetFrontEndState(kStateMainMenu);
    const auto* first = static_cast<const CLevelObject*>(TheCatalogue().levels.GetHead());
    ASSERT_NE(first, nullptr);
    PlayChosenLevel(first->number);
    ASSERT_EQ(FrontEndState, kStateFlying);
    LoopFrame();
}

// A key pressed, or repeating while held down, and characters typed, as the window hears them.
inline void WindowKeyDown(int32_t vk, bool repeat = false) {
    plat::Msg key;
    key.id = plat::kMsgKeyDown;
    key.vk = vk;
    key.repeat = repeat;
    MainWndProc(key);
}
inline void WindowTyped(std::u16string_view text) {
    plat::Msg typed;
    typed.id = plat::kMsgChar;
    typed.text = text;
    MainWndProc(typed);
}

// The address of a server the test runs on this machine.
inline CTString UrlOf(uint16_t port) { return CTString(plat::Utf8ToUtf16("http://127.0.0.1:" + std::to_string(port))); }

// The id the minimal test pack's manifest gives it.
inline constexpr char kMinimalId[] = "00000000-0000-4000-8000-000000000001";

struct FlowTest : ::testing::Test {
    std::filesystem::path root;
    void SetUp() override {
        root = test_support::MakeScratchRoot("flow");
        SetGhostFolderOverride(Wide(root / "ghosts"));
        g_Settings.scores.DeleteAll();
        g_Settings.userName = u"Bea";
        g_Settings.sendScores = 1;
        SetBestRunReader(ReadBestLocalRun);
        ForgetOnlineName();
        ASSERT_TRUE(InstallUIFaces());
    }
    void TearDown() override {
        TheCatalogue().Reload({});
        g_Settings.scores.DeleteAll();
        SetGhostFolderOverride(CTString());
        ForgetOnlineName();
        NewLevelsNews.Empty();
        g_Settings.lastHost.Empty();
        // A pack that failed to come stays failed in the repository: the next test starts afresh.
        ThePackRepository().Stop();
        ThePackRepository().Resume();
        test_support::RemoveScratchRoot(root);
    }
    // The repository's list outlives a test and a failure keeps the packs listed before it: an
    // empty list leaves none of them. False when the list could not be had.
    static bool ListNothing() {
        TestHttpServer none;
        none.SetRoute("/api/v1/packs", 200, "{\"packs\": []}");
        if (!none.Start()) return false;
        // A list the test asked for may still be on its way and answer first: the empty list is
        // asked for again until it is what was heard.
        const auto deadline = fyqtest::HangGuardEnd();
        while (std::chrono::steady_clock::now() < deadline) {
            const int32_t answers = ThePackRepository().Snapshot().answers;
            ThePackRepository().Refresh(UrlOf(none.Port()));
            while (ThePackRepository().Snapshot().answers == answers && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const RepositoryListing listing = ThePackRepository().Snapshot();
            if (listing.answers > answers && listing.packs.empty()) return true;
        }
        return false;
    }
    // A player who has no name on any server, at a server that registers names.
    static void ForgetOnlineName() {
        PlayerIdentity().servers.clear();
        ServerRegistersNoNames = false;
    }
    void LoadPacks(const std::vector<std::filesystem::path>& packs) {
        std::vector<CTString> paths;
        for (const auto& p : packs) paths.push_back(Wide(p));
        TheCatalogue().Reload(paths);
        RefreshBestScores();
    }
    CLevelObject* Level(const char16_t* id) { return TheCatalogue().FindLevel(id); }
    // A run of this machine's table for a level; with a ghost file when asked.
    void AddRun(const CLevelObject* level, uint32_t tenths, uint32_t date, const char16_t* name, bool ghostFile,
                const std::vector<CTString>& team = {}) {
        const ScoreKey key = TheCatalogue().ScoreKeyOf(level);
        g_Settings.scores.AddTeamRun(key, tenths, date, team);
        CHighScoreLevel* entry = FindMergedScoreLevel(g_Settings.scores, key);
        for (int32_t i = 0; entry && i < entry->RunCount(); ++i)
            if (entry->RunAt(i)->time == tenths && entry->RunAt(i)->date == date) entry->RunAt(i)->name = name;
        if (ghostFile) WriteText(plat::Utf16ToUtf8(GhostFilePath(level->id, tenths, date).View()), "not a ghost");
        RefreshBestScores();
    }
};

// Waits until done() holds: false when the hang guard ran out first.
template <typename F>
bool PollFor(F done) {
    return fyqtest::WaitUntil(done, std::chrono::milliseconds(5));
}

// The levels online against a loopback server that lists the minimal test pack and serves its
// bytes (unless servesPack is cleared before SetUp: then it answers 404 for them). The
// repository's folder is under the scratch root; the list is left empty for the tests after.
struct RepositoryFlow : FlowTest {
    TestHttpServer server;
    CTString savedServer;
    RepositoryPack listed;
    std::vector<uint8_t> pack;
    std::filesystem::path folder;
    bool servesPack = true;

    void SetUp() override {
        FlowTest::SetUp();
        ResetFrontEndFlow();
        ResetLibraryController();
        folder = root / "repository";
        RepositoryRootOverride() = Wide(folder);
        ConnectRepositoryToCatalogue();
        pack = fyqtest::MinimalPackBytes();
        ASSERT_TRUE(MakeListedPack(listed, kMinimalId, pack, 1, 0, nullptr));
        server.SetRoute("/api/v1/packs", 200, PackListText(listed));
        if (servesPack)
            server.SetRoute("/download/packs/" + listed.revision + ".fyqpack", 200, std::string(pack.begin(), pack.end()));
        ASSERT_TRUE(server.Start());
        savedServer = ReadServerUrl();
        ReadServerUrl() = UrlOf(server.Port());
    }
    void TearDown() override {
        server.Stop();
        EXPECT_TRUE(ListNothing()) << "the packs listed here stay listed for the tests after";
        ReadServerUrl() = savedServer;
        RepositoryRootOverride() = u"";
        ResetFrontEndFlow();
        ResetLibraryController();
        ReloadCatalogue();
        FlowTest::TearDown();
    }
    // Polls the background work until done holds (to the hang guard).
    template <typename F>
    static bool PollUntil(F done) {
        return PollFor([&] {
            PollBackgroundResults();
            return done();
        });
    }
};

}  // namespace flow_test
