// The online services as the application reaches them: the shut-down's stop of the workers, and
// their start again for a window opened after it.
#include <gtest/gtest.h>

#include <chrono>

#include "app/AppOnline.h"
#include "online/OnlineForApp.h"
#include "online/PackRepository.h"
#include "online/RawServer.h"
#include "online/ScoreService.h"

#include "support/HangGuard.h"

namespace {

// The process's own services are stopped for good here: nothing else in this program uses them.
TEST(OnlineForApp, TheShutDownStopsTheRepositoryAndScoresWorkersForGood) {
    ConnectOnlineToApp();
    AppOnline().StartWorkers();  // running, even after a test that stopped them
    // The list and table requests are held unanswered until their servers stop: both workers are
    // busy when stopped.
    fyqtest::RawServer server([](const std::string&) { return fyqtest::Reply(200, "{\"packs\":[]}"); }, 60000);
    fyqtest::RawServer tables([](const std::string&) { return fyqtest::Reply(404, ""); }, 60000);
    const CTString base(plat::Utf8ToUtf16(server.Base()));
    const int32_t answers = ThePackRepository().Snapshot().answers;
    ThePackRepository().Refresh(base);
    ScoreKey held;
    held.packId = u"00000000-0000-4000-8000-000000000002";
    held.levelId = u"held";
    TheScoreService().RequestTable(CTString(plat::Utf8ToUtf16(tables.Base())), held, "");
    fyqtest::WaitUntil([&] { return server.HeadsReceived() != 0 && tables.HeadsReceived() != 0; });
    ASSERT_EQ(server.HeadsReceived(), 1);
    ASSERT_EQ(tables.HeadsReceived(), 1);

    // The requests cut short by the stop are no answers: the list and the table say nothing of them.
    AppOnline().StopWorkers();
    EXPECT_EQ(ThePackRepository().Snapshot().answers, answers);
    EXPECT_FALSE(TheScoreService().TableView().answered) << plat::Utf16ToUtf8(TheScoreService().TableView().message.View());
    const uint32_t packChanges = ThePackRepository().ChangeCount();
    const uint32_t scoreChanges = TheScoreService().ChangeCount();
    ThePackRepository().Refresh(base);
    ScoreKey table;
    table.packId = u"00000000-0000-4000-8000-000000000001";
    table.levelId = u"tiny";
    TheScoreService().RequestTable(base, table, "");
    EXPECT_EQ(ThePackRepository().ChangeCount(), packChanges);
    EXPECT_EQ(TheScoreService().ChangeCount(), scoreChanges);
    SetAppOnline(nullptr);
}

// A window opened after another closed in the same process lists packs and fetches tables again.
TEST(OnlineForApp, WorkersStartedAgainAfterTheShutDownAnswer) {
    ConnectOnlineToApp();
    AppOnline().StopWorkers();
    AppOnline().StartWorkers();
    fyqtest::RawServer server([](const std::string& request) {
        if (request.find("/api/v1/packs") != std::string::npos) return fyqtest::Reply(200, "{\"packs\":[]}");
        return fyqtest::Reply(404, "no table");
    });
    const CTString base(plat::Utf8ToUtf16(server.Base()));
    const int32_t answers = ThePackRepository().Snapshot().answers;
    ThePackRepository().Refresh(base);
    ScoreKey table;
    table.packId = u"00000000-0000-4000-8000-000000000001";
    table.levelId = u"tiny";
    TheScoreService().RequestTable(base, table, "");
    fyqtest::WaitUntil([&] {
        return ThePackRepository().Snapshot().answers != answers && TheScoreService().TableView().answered;
    });
    EXPECT_GT(ThePackRepository().Snapshot().answers, answers) << "the list was never asked";
    EXPECT_TRUE(TheScoreService().TableView().answered) << "the table was never asked";
    AppOnline().StopWorkers();
    SetAppOnline(nullptr);
}

}  // namespace
