// The workers the shut-down stops let go at once, whatever the server does: it accepts and says
// nothing, drips its head a line at a time, or its body a byte at a time. Each server holds on for
// ten seconds; every stop must come long before that.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/AppOnline.h"
#include "content/CanonicalPack.h"
#include "diagnostics/RepositoryTestPacks.h"
#include "diagnostics/ScoreFixtures.h"
#include "online/Identity.h"
#include "online/LocalRepository.h"
#include "online/OnlineForApp.h"
#include "online/Outbox.h"
#include "online/PackRepository.h"
#include "online/ScoreService.h"
#include "online/SlowServer.h"
#include "online/Updater.h"
#include "platform/Files.h"
#include "platform/Scratch.h"
#include "platform/Text.h"

#include "support/HangGuard.h"
#include "support/TestText.h"
namespace {

using fyqtest::Holding;
using fyqtest::SlowServer;
using Clock = std::chrono::steady_clock;

const Holding kHoldings[] = {Holding::Silence, Holding::DripHead, Holding::DripBody};
const char* const kHoldingNames[] = {"silence", "a dripped head", "a dripped body"};


// Stops once the server holds the requests (and has dripped a little of them): whether the stop
// came back while the server still held every request (it holds until the hang guard) and, when
// a twin is given (the same work started first, never stopped, left to end by itself at its own
// time-out), while the twin still waited: what the twin's state says (a count that rises as its
// work ends) had not changed. The twin meets the same load: no stopwatch is needed.
bool StopsWhileHeld(const SlowServer& server, int requests, const std::function<void()>& stop,
                    const std::function<uint32_t()>& twinState = nullptr) {
    EXPECT_TRUE(server.WaitIntoTheHold(requests));
    const uint32_t twinBefore = twinState ? twinState() : 0;
    stop();
    return server.HoldsRunOut() == 0 && !(twinState && twinState() != twinBefore);
}

class StopWhileHeld : public ::testing::Test {
protected:
    void SetUp() override {
        SetOutboxRoot(Wide(scratch.Join("box")));
        RepositoryRootOverride() = Wide(scratch.Join("repository"));
        CTString error;
        ASSERT_TRUE(GenerateIdentityKey(key, error)) << plat::Utf16ToUtf8(error.View());
    }
    void TearDown() override {
        SetOutboxRoot(CTString());
        RepositoryRootOverride() = u"";
    }
    void QueueRun() {
        Ghost ghost;
        MakeTestGhost(ghost, CTString(u"tiny"), kTestScorePack, RepeatedId('b'), 900, 910, 0);
        ASSERT_TRUE(QueueRunInOutbox(ghost, nullptr, nullptr, nullptr));
    }
    fyqtest::Scratch scratch;
    IdentityKey key;
};

// One kind of job for a service: how to start it, and what to check once the service stopped.
template <typename Service>
struct Job {
    const char* name;
    std::function<void(Service&, const CTString& base)> start;
    std::function<void()> afterStop;
};

// Every job against every way of holding: the service's stop comes while the server still holds
// on, and before the same job in a twin service (when the job leaves nothing behind that its
// check counts) ended by itself.
template <typename Service>
void ExpectPromptStops(const std::vector<Job<Service>>& jobs) {
    for (int h = 0; h < 3; ++h) {
        for (const Job<Service>& job : jobs) {
            SlowServer server(kHoldings[h]);
            std::unique_ptr<Service> twin;
            if (!job.afterStop) {
                twin = std::make_unique<Service>();
                job.start(*twin, Wide(server.Base()));
            }
            Service service;
            job.start(service, Wide(server.Base()));
            // A service's count rises as its job ends.
            std::function<uint32_t()> twinState;
            if (twin) twinState = [&] { return twin->ChangeCount(); };
            EXPECT_TRUE(StopsWhileHeld(server, twin ? 2 : 1, [&] { service.Stop(); }, twinState))
                << job.name << ", " << kHoldingNames[h];
            if (job.afterStop) job.afterStop();
        }
    }
}

TEST_F(StopWhileHeld, TheScoreServiceLetsGoOfATableAGhostOrASendPass) {
    ScoreKey table;
    table.packId = kTestScorePack;
    table.levelId = u"tiny";
    ExpectPromptStops<ScoreService>({
        {"table", [&](ScoreService& service, const CTString& base) { service.RequestTable(base, table, ""); }, nullptr},
        {"ghost", [](ScoreService& service, const CTString& base) { service.RequestGhost(base, RepeatedId('c')); },
         nullptr},
        {"send",
         [&](ScoreService& service, const CTString& base) {
             QueueRun();
             service.SendOutbox(base, key, "0123456789abcdef");
         },
         [] {
             // The run that was not sent waits for the next start.
             EXPECT_EQ(CountQueuedRuns(), 1);
             for (const CTString& path : ListOutbox()) plat::fs::Delete(path.View());
         }},
    });
}

TEST_F(StopWhileHeld, ThePackRepositoryLetsGoOfAListARevisionOrADownload) {
    std::vector<PackEntry> entries;
    const char* const packId = "00000000-0000-4000-8000-000000000001";
    AddTestPackJson(entries, packId, "Minimal", "1.0");
    std::vector<uint8_t> bytes;
    WriteCanonicalPack(entries, bytes);
    RepositoryPack listed;
    ASSERT_TRUE(MakeListedPack(listed, packId, bytes, 1, 0, nullptr));
    ExpectPromptStops<PackRepository>({
        {"list", [](PackRepository& repository, const CTString& base) { repository.Refresh(base); }, nullptr},
        {"revision",
         [&](PackRepository& repository, const CTString& base) { repository.FetchAndDownload(base, listed.revision); },
         nullptr},
        {"download", [&](PackRepository& repository, const CTString& base) { repository.Download(base, listed); },
         nullptr},
    });
}

TEST_F(StopWhileHeld, TheUpdateCheckLetsGoWhenItsServiceGoes) {
    for (int h = 0; h < 3; ++h) {
        SlowServer server(kHoldings[h]);
        Updater twin;
        twin.StartCheck(Wide(server.Base()), VersionNumber(1, 1, 1, 0));
        auto updater = std::make_unique<Updater>();
        updater->StartCheck(Wide(server.Base()), VersionNumber(1, 1, 1, 0));
        EXPECT_TRUE(StopsWhileHeld(server, 2, [&] { updater.reset(); },
                                   [&] { return uint32_t(twin.Phase() != kUpdateChecking); }))
            << kHoldingNames[h];
    }
}

// The online part of closing the window, in a fresh process (this test program run again with
// FYQ_CLOSING_CHILD naming the server): with a score table, a pack list and an update check all
// held by the server, the process ends soon after the close.
void RunClosingChild(const std::string& base, int go) {
    ConnectOnlineToApp();
    ScoreKey table;
    table.packId = kTestScorePack;
    table.levelId = u"tiny";
    TheScoreService().RequestTable(Wide(base), table, "");
    ThePackRepository().Refresh(Wide(base));
    static std::unique_ptr<IUpdateService> updater = AppOnline().MakeUpdater();
    updater->StartCheck(Wide(base), VersionNumber(1, 1, 1, 0));
    char byte = 0;
    const bool told = read(go, &byte, 1) == 1;
    AppOnline().StopWorkers();
    std::exit(told ? 0 : 3);  // the process's own ending: every static torn down
}

TEST_F(StopWhileHeld, ClosingTheGameWhileRequestsHangEndsTheProcess) {
    const char* childBase = std::getenv("FYQ_CLOSING_CHILD");
    if (childBase != nullptr) RunClosingChild(childBase, std::atoi(std::getenv("FYQ_CLOSING_PIPE")));

    SlowServer server(Holding::DripHead);
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string filter = "--gtest_filter=StopWhileHeld.ClosingTheGameWhileRequestsHangEndsTheProcess";
    const std::string baseVariable = "FYQ_CLOSING_CHILD=" + server.Base();
    const std::string pipeVariable = "FYQ_CLOSING_PIPE=" + std::to_string(go[0]);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        putenv(const_cast<char*>(baseVariable.c_str()));
        putenv(const_cast<char*>(pipeVariable.c_str()));
        execl(self.c_str(), self.c_str(), filter.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    const bool held = server.WaitIntoTheHold(3);
    EXPECT_EQ(write(go[1], "x", 1), 1);
    int status = 0;
    pid_t ended = 0;
    fyqtest::WaitUntil([&] { return (ended = waitpid(child, &status, WNOHANG)) != 0; }, std::chrono::milliseconds(5));
    // The server still held every request when the process had ended.
    const int runOut = server.HoldsRunOut();
    if (ended == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
    }
    close(go[0]);
    close(go[1]);
    ASSERT_TRUE(held) << "the server saw " << server.Requests() << " requests";
    ASSERT_EQ(ended, child) << "the process was still running at the hang guard after the close";
    EXPECT_EQ(runOut, 0) << "the process waited for the server to let its requests go";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
