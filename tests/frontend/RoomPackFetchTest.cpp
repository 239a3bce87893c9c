// A member whose host flies a level of a pack this machine lacks: the lobby fetches the host's
// pack by the revision the host named from a real server on this machine, checks it, takes it
// into the catalogue in place of the player's own copy for the session alone, and lets the member
// get ready; a revision the repository lacks, a copy that does not match its revision and a server
// that cannot be reached each leave the member unready with the reason in words, and none is asked
// for again by itself; the next join asks again, and a server back from its outage is heard.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "FlowTestSupport.h"
#include "content/CanonicalPack.h"
#include "content/DataFolders.h"
#include "content/OpenPacks.h"
#include "diagnostics/RepositoryTestPacks.h"
#include "support/HangGuard.h"
#include "support/MinimalPack.h"
#include "diagnostics/TestHttpServer.h"
#include "foundation/BuildVersion.h"
#include "frontend/FrontEndStateMachine.h"
#include "frontend/LobbyController.h"
#include "frontend/ScreenOutcomes.h"
#include "net/NetplayPolling.h"
#include "net/NetplaySession.h"
#include "online/LocalRepository.h"
#include "online/PackRepository.h"
#include "online/ServerAddress.h"
#include "platform/Clock.h"
#include "support/ClosedPort.h"
#include "screens/LobbyScreen.h"

#include "support/TestText.h"
namespace {

using namespace flow_test;

struct RoomPack : FlowTest {
    std::vector<uint8_t> pack;
    RepositoryPack listed;
    uint32_t levelHash = 0;
    CTString savedServer;
    CUdpLink hostLink;
    std::unique_ptr<CLockstep> host;

    void SetUp() override {
        FlowTest::SetUp();
        ResetFrontEndFlow();
        EndNetplay();
        savedServer = ReadServerUrl();
        RepositoryRootOverride() = Wide(root / "repository");
        ConnectRepositoryToCatalogue();
        pack = fyqtest::MinimalPackBytes();
        ASSERT_TRUE(MakeListedPack(listed, kMinimalId, pack, 1, 0, nullptr));
        // The host's level hash, as a machine with the pack works it out.
        const std::filesystem::path probe = root / "probe.fyqpack";
        std::ofstream(probe, std::ios::binary).write(reinterpret_cast<const char*>(pack.data()), pack.size());
        SetPackPath(CTString(u"00000000-0000-4000-8000-000000000001"), Wide(probe));
        ReloadCatalogue();
        CLevelObject* tiny = TheCatalogue().FindLevel(u"tiny");
        ASSERT_NE(tiny, nullptr);
        levelHash = LevelEntryHash(tiny);
        ClearPackPaths();
        std::filesystem::remove(probe);
        ReloadCatalogue();
        ASSERT_EQ(TheCatalogue().FindLevel(u"tiny"), nullptr) << "this machine lacks the host's level";
    }
    void TearDown() override {
        EndNetplay();
        host.reset();
        hostLink.Close();
        ReadServerUrl() = savedServer;
        RepositoryRootOverride() = u"";
        ResetFrontEndFlow();
        ReloadCatalogue();
        FlowTest::TearDown();
    }
    // A host on this machine flying the minimal pack's level under the given revision, and this
    // game joined to it, in the lobby.
    void JoinHostOf(const std::string& revision) {
        CTString error;
        ASSERT_TRUE(hostLink.Open(0, error)) << Narrow(std::u16string(error.View()));
        host = std::make_unique<CLockstep>(&hostLink);
        host->SetPlayerName(u"Bea");
        const BuildVersionInfo& build = BuildVersion();
        host->SetBuildStamp(build.major, build.minor, build.build, build.revision);
        host->Host(8, CTString(), CTString(), 7, false, plat::TimeMs());
        host->SetLevel(CTString(u"00000000-0000-4000-8000-000000000001"), CTString(u"tiny"), levelHash, revision);
        ASSERT_TRUE(JoinByAddress(NetAddress{kLoopbackIp, static_cast<uint16_t>(hostLink.GetLocalPort())}, error));
        SetFrontEndState(kStateLobby);
        ASSERT_TRUE(PassUntil([] { return NetplaySession() && NetplaySession()->HasLevel(); }));
    }
    // Ticks both sides until done(); false when the hang guard ran out first.
    template <typename Done>
    bool PassUntil(Done done) {
        return fyqtest::WaitUntil([&] {
            host->Tick(plat::TimeMs());
            NetplayStatusTick();
            return done();
        }, std::chrono::milliseconds(2));
    }
};

TEST_F(RoomPack, AMemberFetchesTheHostsPackByItsRevisionAndGetsReady) {
    // The player's own copy of the pack, a later edition without the host's level: the host's copy
    // stands in for it during the session only.
    const std::filesystem::path own = std::filesystem::path(plat::Utf16ToUtf8(PacksFolder().View())) / "own-copy";
    WritePack(own, kMinimalId, "Own", {{"mine", "Mine", ""}});
    WriteText(own / "pack.json", std::string("{ \"format\": \"fyq-pack\", \"version\": 1, \"id\": \"") + kMinimalId +
                                     "\", \"title\": \"Own\", \"edition\": \"9.0\" }\n");
    struct RemoveOwn {
        std::filesystem::path path;
        ~RemoveOwn() { std::filesystem::remove_all(path); }
    } removeOwn{own};
    ReloadCatalogue();
    ASSERT_NE(TheCatalogue().FindLevel(u"mine"), nullptr) << "the player's own copy is in the catalogue";
    TestHttpServer server;
    server.SetRoute("/api/v1/revisions/" + listed.revision, 200, ListedPackJson(listed));
    server.SetRoute("/download/packs/" + listed.revision + ".fyqpack", 200, std::string(pack.begin(), pack.end()));
    ASSERT_TRUE(server.Start());
    ReadServerUrl() = UrlOf(server.Port());
    JoinHostOf(listed.revision);

    ASSERT_TRUE(PassUntil([] { return LobbyScreen.levelNote == u"This machine has it"; }))
        << Narrow(LobbyScreen.levelNote);
    EXPECT_NE(TheCatalogue().FindLevel(u"tiny"), nullptr) << "the fetched pack is in the catalogue";
    EXPECT_EQ(TheCatalogue().FindLevel(u"mine"), nullptr) << "in place of the player's own copy";
    CTString path;
    ASSERT_TRUE(FindPackPath(CTString(u"00000000-0000-4000-8000-000000000001"), path));
    EXPECT_EQ(path, RepositoryPackFile(listed.revision)) << "the session flies the fetched revision";
    EXPECT_EQ(Narrow(LobbyScreen.startLabel), "Ready");
    EXPECT_TRUE(LobbyScreen.startEnabled);
    // The host learns that everyone has the level, and the member gets ready.
    ASSERT_TRUE(PassUntil([this] { return host->AllPeersHaveLevel(levelHash); }));
    ASSERT_TRUE(LobbyScreen.Focus(kLobbyStart));
    HandleScreenOutcome(&LobbyScreen, LobbyScreen.Act(kActionAccept));
    ASSERT_TRUE(PassUntil([this] { return host->AllPeersReady(); }));
    // One look-up of the revision and one download; what else the game asks of the server is
    // another matter.
    EXPECT_EQ(server.RequestCountOf("/api/v1/revisions/" + listed.revision), 1) << server.AskedTargets();
    EXPECT_EQ(server.RequestCountOf("/download/packs/" + listed.revision + ".fyqpack"), 1) << server.AskedTargets();

    // The session over, the host's copy no longer stands in for this machine's own packs.
    EndNetplay();
    EXPECT_FALSE(FindPackPath(CTString(u"00000000-0000-4000-8000-000000000001"), path))
        << "the fetched copy is still chosen for its pack after the session";
    EXPECT_TRUE(PackPathTable().empty());
    EXPECT_EQ(TheCatalogue().FindLevel(u"tiny"), nullptr) << "the fetched level is still in the catalogue";
    EXPECT_NE(TheCatalogue().FindLevel(u"mine"), nullptr) << "the player's own copy is not back";
}

TEST_F(RoomPack, AHostsPackThatCannotBeHadLeavesTheMemberUnreadyAndSaysWhy) {
    // Each case names a revision of its own: the repository remembers what became of each.
    std::vector<uint8_t> other = pack;
    other.push_back(0);
    RepositoryPack otherListed;
    ASSERT_TRUE(MakeListedPack(otherListed, kMinimalId, other, 1, 0, nullptr));
    const fyqtest::ClosedTcpPort closed;
    const int closedPort = closed.Port();
    ASSERT_NE(closedPort, 0);
    struct Case {
        const char* what;
        std::string revision;
        bool serve;  // a server answers; else the port is closed
        std::string expected;
    };
    const Case cases[] = {
        {"a revision the repository lacks", std::string(64, 'c'), true, "The host's copy of it is not in the repository"},
        {"a copy that is not its revision", otherListed.revision, true, "The host's copy could not be fetched: "},
        {"a server that cannot be reached", std::string(64, 'd'), false,
         "The host's copy could not be fetched: the server could not be reached"},
        {"a revision that is no revision", "../../etc", true, "The host's copy of it is not in the repository"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestHttpServer server;
        // The listing names the revision; the bytes served are another pack's.
        server.SetRoute("/api/v1/revisions/" + otherListed.revision, 200, ListedPackJson(otherListed));
        server.SetRoute("/download/packs/" + otherListed.revision + ".fyqpack", 200, std::string(pack.begin(), pack.end()));
        ASSERT_TRUE(server.Start());
        ReadServerUrl() = c.serve ? UrlOf(server.Port()) : UrlOf(static_cast<uint16_t>(closedPort));
        JoinHostOf(c.revision);
        const std::u16string expected = plat::Utf8ToUtf16(c.expected);
        ASSERT_TRUE(PassUntil([&expected] { return LobbyScreen.levelNote.rfind(expected, 0) == 0; }))
            << Narrow(LobbyScreen.levelNote);
        EXPECT_EQ(LobbyScreen.levelNoteColour, 0xFFFF8A80u);
        EXPECT_EQ(Narrow(LobbyScreen.startLabel), "Ready - the level could not be fetched") << "nothing is fetched";
        EXPECT_FALSE(LobbyScreen.startEnabled);
        // The host hears it over the session, and no longer takes this machine for fetching it.
        EXPECT_TRUE(PassUntil([this] { return host->SeatCannotGetLevel(1); })) << "the host was never told";
        EXPECT_EQ(TheCatalogue().FindLevel(u"tiny"), nullptr);
        EXPECT_FALSE(std::filesystem::exists(root / "repository" / (c.revision + ".fyqpack"))) << "nothing unchecked is kept";
        // Nothing is asked again by itself.
        const int asked = server.RequestCount();
        for (int i = 0; i < 100; ++i) {
            host->Tick(plat::TimeMs());
            NetplayStatusTick();
            plat::SleepMs(2);
        }
        EXPECT_EQ(server.RequestCount(), asked);
        EndNetplay();
        host.reset();
        hostLink.Close();
    }
}

// A fetch that failed is not the end of it: the member leaves the lobby and joins again, and the
// server, back meanwhile, is asked again and serves the host's copy.
TEST_F(RoomPack, AFetchThatFailedIsAskedAgainByTheNextJoin) {
    const std::string lookUp = "/api/v1/revisions/" + listed.revision;
    const std::string download = "/download/packs/" + listed.revision + ".fyqpack";
    const std::string bytes(pack.begin(), pack.end());
    struct Case {
        const char* what;
        int lookUpStatus;
        int downloadStatus;
        std::string words;
        int downloadsAsked;  // at the first join
    };
    const Case cases[] = {
        {"the server was down", 503, 200, "The host's copy could not be fetched: ", 0},
        {"the repository did not have it yet", 404, 200, "The host's copy of it is not in the repository", 0},
        {"the download broke off", 200, 500, "The host's copy could not be fetched: ", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestHttpServer server;
        server.SetRoute(lookUp, c.lookUpStatus, c.lookUpStatus == 200 ? ListedPackJson(listed) : "{}");
        server.SetRoute(download, c.downloadStatus, c.downloadStatus == 200 ? bytes : "");
        ASSERT_TRUE(server.Start());
        ReadServerUrl() = UrlOf(server.Port());
        JoinHostOf(listed.revision);
        const std::u16string failed = plat::Utf8ToUtf16(c.words);
        ASSERT_TRUE(PassUntil([&failed] { return LobbyScreen.levelNote.rfind(failed, 0) == 0; }))
            << Narrow(LobbyScreen.levelNote);
        EXPECT_FALSE(LobbyScreen.startEnabled);
        EXPECT_EQ(server.RequestCountOf(lookUp), 1) << server.AskedTargets();
        EXPECT_EQ(server.RequestCountOf(download), c.downloadsAsked) << server.AskedTargets();

        // The player leaves the lobby; the server is back; the player joins again.
        ASSERT_TRUE(LobbyScreen.Focus(kLobbyLeave));
        HandleScreenOutcome(&LobbyScreen, LobbyScreen.Act(kActionAccept));
        ASSERT_FALSE(NetplaySessionExists());
        host.reset();
        hostLink.Close();
        server.SetRoute(lookUp, 200, ListedPackJson(listed));
        server.SetRoute(download, 200, bytes);
        JoinHostOf(listed.revision);
        ASSERT_TRUE(PassUntil([] { return LobbyScreen.levelNote == u"This machine has it"; }))
            << Narrow(LobbyScreen.levelNote) << "\n" << server.AskedTargets();
        EXPECT_EQ(Narrow(LobbyScreen.startLabel), "Ready");
        EXPECT_TRUE(LobbyScreen.startEnabled);
        EXPECT_NE(TheCatalogue().FindLevel(u"tiny"), nullptr);
        EXPECT_EQ(server.RequestCountOf(lookUp), 2) << "once more for the new join: " << server.AskedTargets();
        EXPECT_EQ(server.RequestCountOf(download), c.downloadsAsked + 1) << server.AskedTargets();

        // The next case starts without the copy.
        EndNetplay();
        host.reset();
        hostLink.Close();
        std::filesystem::remove(root / "repository" / (listed.revision + ".fyqpack"));
        ReloadCatalogue();
        ASSERT_EQ(TheCatalogue().FindLevel(u"tiny"), nullptr);
    }
}

}  // namespace
