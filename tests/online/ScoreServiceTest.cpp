// The score service's worker against the loopback server: send passes that take, refuse for good
// or stop at a refusal for now, outcomes kept newest-first and at most 64, tables and ghosts asked
// for again before the first answer, and a stopped service that runs nothing more.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/ScoreFixtures.h"
#include "diagnostics/TestHttpServer.h"
#include "online/Identity.h"
#include "online/Outbox.h"
#include "online/ScoreService.h"
#include "platform/Files.h"
#include "platform/Scratch.h"
#include "platform/Text.h"

#include "support/HangGuard.h"
#include "support/TestText.h"
namespace {


// The service answers from its own worker, so the tests look again every 5 ms until the condition
// holds instead of expecting a result as soon as a request returns.
bool PollFor(const std::function<bool()>& done) { return fyqtest::WaitUntil(done, std::chrono::milliseconds(5)); }

// Gives each test an outbox folder and an identity key of its own. The outbox root is set for the
// whole process and not per service, so two services in one test share the queue while each keeps
// its own outcomes.
class ScoreServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before anything is queued, since Queue and the service find the files through this
        // root. If the key below cannot be made, the fatal failure keeps the test body from
        // running.
        SetOutboxRoot(CTString(std::u16string_view(scratch.Join16("box"))));
        CTString error;
        ASSERT_TRUE(GenerateIdentityKey(key, error));
    }
    // Runs before scratch is destroyed, so the root no longer names the folder by the time that
    // goes away.
    void TearDown() override { SetOutboxRoot(CTString()); }
    // The tests call this after Start, when the server has a port to give.
    static CTString Base(const TestHttpServer& server) {
        return CTString(std::u16string_view(
            plat::Utf8ToUtf16(plat::FormatA("http://127.0.0.1:%u", static_cast<unsigned>(server.Port())))));
    }
    // Level and salt set runs with the same finish apart. The id returned is also the name of the
    // run's file and the key to its outcome. A failure is reported with EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    std::string Queue(int32_t finish, const std::u16string& level, uint32_t salt = 0) {
        Ghost ghost;
        MakeTestGhost(ghost, CTString(std::u16string_view(level)), kTestScorePack, RepeatedId('b'), finish,
                      finish + 10, salt);
        std::string id;
        EXPECT_TRUE(QueueRunInOutbox(ghost, &id, nullptr, nullptr));
        return id;
    }
    // Sets both routes a send uses: a challenge of 32 bytes in base64url, which is the same for
    // every test, and the reply to the upload, which the test chooses.
    static void Answer(TestHttpServer& server, int status, const std::string& body) {
        const ByteVector challenge(32, 9);
        server.SetRoute("/api/v1/players/challenge", 200,
                        R"({"challenge": ")" + EncodeBase64Url(challenge.data(), challenge.size()) + R"("})");
        server.SetRoute("/api/v1/scores", status, body);
    }
    fyqtest::Scratch scratch;
    IdentityKey key;
    const std::string player = kTestScorePlayer;
};

TEST_F(ScoreServiceTest, APassTakesRunsAndSaysSo) {
    const std::string a = Queue(150, u"a");
    TestHttpServer server;
    Answer(server, 202, R"({"outcome": "waiting", "ms": 1208})");
    ASSERT_TRUE(server.Start());
    ScoreService service;
    // Taken before the send, so that a rise shows that the pass announced its change to whoever
    // watches the counter.
    const uint32_t before = service.ChangeCount();
    service.SendOutbox(Base(server), key, player);
    ASSERT_TRUE(PollFor([&] { return service.OutboxStatus().sent == 1; }));
    // Polled rather than checked once: a sent count of 1 does not by itself prove that the file
    // has left the queue yet.
    EXPECT_TRUE(PollFor([] { return CountQueuedRuns() == 0; }));
    // The time is the server's 1208 ms, rounded to hundredths of a second.
    EXPECT_EQ(Narrow(service.OutboxStatus().message), "Your run of 1.21 seconds was sent to be checked");
    RunOutcome outcome;
    ASSERT_TRUE(service.FindOutcome(a, outcome));
    EXPECT_EQ(outcome.code, kRunSent);
    EXPECT_EQ(outcome.ms, 1208);
    // The key text is pack, level, level major, tileset major and physics, joined by slashes.
    // FindOutcomeByName below takes the same text.
    EXPECT_EQ(Narrow(outcome.keyText), "00000000-0000-4000-8000-000000000001/a/1/1/2");
    EXPECT_GT(service.ChangeCount(), before);
    service.Stop();
    server.Stop();

    const std::string b = Queue(160, u"b");
    TestHttpServer again;
    Answer(again, 200, R"({"outcome": "not_better"})");
    ASSERT_TRUE(again.Start());
    // A new service starts with a sent count of its own, so waiting for 1 again is right.
    // "not_better" also counts as sent: the server took the run, and it leaves the queue.
    ScoreService second;
    second.SendOutbox(Base(again), key, player);
    ASSERT_TRUE(PollFor([&] { return second.OutboxStatus().sent == 1; }));
    EXPECT_EQ(Narrow(second.OutboxStatus().message), "Your run was sent; your best on that table is as good");
    ASSERT_TRUE(second.FindOutcomeByName(CTString(u"00000000-0000-4000-8000-000000000001/b/1/1/2"), outcome));
    EXPECT_EQ(outcome.runId, b);
}

TEST_F(ScoreServiceTest, ATakenRunsTimeBelowZeroIsToldAsTheRunsOwn) {
    Queue(150, u"a");
    TestHttpServer server;
    // A time below zero is not shown. The message falls back on the run's own time, and a finish
    // of 150 gives the same 1.21 seconds as the server's 1208 ms did in the test above.
    Answer(server, 202, R"({"outcome": "waiting", "ms": -1})");
    ASSERT_TRUE(server.Start());
    ScoreService service;
    service.SendOutbox(Base(server), key, player);
    ASSERT_TRUE(PollFor([&] { return service.OutboxStatus().sent == 1; }));
    EXPECT_EQ(Narrow(service.OutboxStatus().message), "Your run of 1.21 seconds was sent to be checked");
    service.Stop();
    server.Stop();
}

TEST_F(ScoreServiceTest, ARefusalForNowStopsThePassAndKeepsEveryFile) {
    const std::vector<std::string> ids = {Queue(150, u"a"), Queue(150, u"b"), Queue(150, u"c")};
    const std::vector<CTString> listed = ListOutbox();
    ASSERT_EQ(listed.size(), 3u);
    // A path ends in the 64-character id and ".fyqghost", which has 9 characters, so the id starts
    // 73 from the end. The listing's order, not the order of queueing, says which run is sent
    // first.
    const std::string first = Narrow(listed[0]).substr(Narrow(listed[0]).size() - 73, 64);
    TestHttpServer server;
    Answer(server, 429, R"({"code": "busy", "error": "slow down"})");
    ASSERT_TRUE(server.Start());
    ScoreService service;
    service.SendOutbox(Base(server), key, player);
    // Neither count moves on a refusal for now, so the message is the one sign that the pass has
    // ended.
    ASSERT_TRUE(PollFor([&] { return !service.OutboxStatus().message.IsEmpty(); }));
    // Stopped before the files and outcomes are counted, so that the worker cannot change them in
    // between.
    service.Stop();
    EXPECT_EQ(CountQueuedRuns(), 3u);
    const OutboxSendStatus status = service.OutboxStatus();
    EXPECT_EQ(status.sent, 0);
    EXPECT_EQ(status.refused, 0);
    EXPECT_EQ(Narrow(status.message), "slow down");
    RunOutcome outcome;
    ASSERT_TRUE(service.FindOutcome(first, outcome));
    EXPECT_EQ(outcome.code, kRunNotSent);
    // One outcome among three runs shows that the pass ended at the first refusal and did not try
    // the other two.
    int found = 0;
    for (const std::string& id : ids) found += service.FindOutcome(id, outcome) ? 1 : 0;
    EXPECT_EQ(found, 1);
}

// A file that is no run the server could take is kept aside (out of the queue, never deleted).
TEST_F(ScoreServiceTest, FilesThatAreNotRunsAreKeptAsideOrPassedOver) {
    const std::string good = Queue(150, u"a");
    // A run with no build, and one whose build would add a header of its own to the upload.
    std::vector<std::string> spoiltIds;
    for (const auto& [level, build] : {std::pair{u"b", ""}, std::pair{u"c", "1.2\r\nX-Inj: 12345"}}) {
        Ghost spoilt;
        MakeTestGhost(spoilt, level, kTestScorePack, RepeatedId('b'), 150, 160, 0);
        spoilt.build = build;
        // emplace_back returns the new element, so its address can be filled in directly. The
        // outbox accepts both runs; it is the send pass that has to sort them out.
        ASSERT_TRUE(QueueRunInOutbox(spoilt, &spoiltIds.emplace_back(), nullptr, nullptr));
    }
    std::string message;
    // Two files that hold no run, treated differently: the one with text is renamed and leaves the
    // queue, the empty one stays where it is.
    ASSERT_TRUE(plat::fs::WriteFileReplacing(scratch.Join16("box/0000.fyqghost"), "junk", message));
    ASSERT_TRUE(plat::fs::WriteFileReplacing(scratch.Join16("box/0001.fyqghost"), "", message));
    TestHttpServer server;
    Answer(server, 202, R"({"outcome": "waiting"})");
    ASSERT_TRUE(server.Start());
    ScoreService service;
    service.SendOutbox(Base(server), key, player);
    // The pass ends with the empty file, passed over, as the only one left.
    ASSERT_TRUE(PollFor([&] { return service.OutboxStatus().sent == 1 && CountQueuedRuns() == 1; }));
    service.Stop();
    // Files kept aside do not count as refused, since no server judged them. For the same reason
    // they get no outcome, as the loop below checks.
    EXPECT_EQ(service.OutboxStatus().refused, 0);
    EXPECT_FALSE(plat::fs::Exists(scratch.Join16("box/0000.fyqghost")));
    std::string kept;
    ASSERT_TRUE(plat::fs::ReadFile(scratch.Join16("box/0000.fyqghost.unreadable"), 1024, kept, message));
    EXPECT_EQ(kept, "junk");
    RunOutcome outcome;
    for (const std::string& id : spoiltIds) {
        EXPECT_FALSE(plat::fs::Exists(scratch.Join16("box/" + id + ".fyqghost"))) << id;
        EXPECT_TRUE(plat::fs::Exists(scratch.Join16("box/" + id + ".fyqghost.unreadable"))) << id;
        EXPECT_FALSE(service.FindOutcome(id, outcome)) << id;
    }
    EXPECT_TRUE(plat::fs::Exists(scratch.Join16("box/0001.fyqghost")));
    EXPECT_EQ(CountQueuedRuns(), 1u);
    EXPECT_TRUE(service.FindOutcome(good, outcome));
    EXPECT_FALSE(server.LastRequestHeader("/api/v1/scores", "x-inj", nullptr));
}

TEST_F(ScoreServiceTest, OutcomesKeepTheNewestSixtyFourOnePerRun) {
    TestHttpServer busy;
    Answer(busy, 503, R"({"code": "queue_full", "error": "full"})");
    ASSERT_TRUE(busy.Start());
    ScoreService service;
    const std::string first = Queue(150, u"first");
    // Gives "first" an outcome of kRunNotSent and leaves its file queued, so the second pass has
    // an older outcome to replace.
    service.SendOutbox(Base(busy), key, player);
    ASSERT_TRUE(PollFor([&] { return !service.OutboxStatus().message.IsEmpty(); }));
    RunOutcome outcome;
    ASSERT_TRUE(service.FindOutcome(first, outcome));
    EXPECT_EQ(outcome.code, kRunNotSent);

    TestHttpServer refusing;
    Answer(refusing, 422, R"({"code": "revision", "error": "unpublished"})");
    ASSERT_TRUE(refusing.Start());
    // Numbers from 100 to 163 give names of equal length. With "first" still queued that makes 65
    // runs, one more than the outcomes hold.
    for (int i = 0; i < 64; ++i) Queue(150, u"l" + plat::Utf8ToUtf16(std::to_string(100 + i)));
    std::vector<std::string> order;
    // Read before the pass, because refused runs leave the queue and their order could not be told
    // afterwards.
    for (const CTString& path : ListOutbox()) order.push_back(Narrow(path).substr(Narrow(path).size() - 73, 64));
    ASSERT_EQ(order.size(), 65u);
    service.SendOutbox(Base(refusing), key, player);
    // The message from the busy server is still set, so this wait goes by the refused count. A
    // refusal for good, unlike the 503, does not stop the pass, and so all 65 are gone through.
    ASSERT_TRUE(PollFor([&] { return service.OutboxStatus().refused == 65 && CountQueuedRuns() == 0; }));
    // The run sent first is pushed out; the rest, "first" among them, are held once each with the
    // newest outcome (were "first" held twice, the second run sent would be pushed out too).
    EXPECT_FALSE(service.FindOutcome(order[0], outcome));
    for (size_t i = 1; i < order.size(); ++i) {
        ASSERT_TRUE(service.FindOutcome(order[i], outcome)) << i;
        EXPECT_EQ(outcome.code, kRunRefused);
        EXPECT_EQ(Narrow(outcome.message), "unpublished");
    }
    EXPECT_EQ(Narrow(service.OutboxStatus().message), "A run was not taken: unpublished");
}

TEST_F(ScoreServiceTest, TheLatestTableAndGhostAskedForWin) {
    Ghost a, b;
    MakeTestGhost(a, u"a", kTestScorePack, RepeatedId('b'), 150, 160, 1);
    MakeTestGhost(b, u"b", kTestScorePack, RepeatedId('b'), 170, 180, 2);
    std::vector<uint8_t> aBytes, bBytes;
    a.ToCanonicalBytes(aBytes);
    b.ToCanonicalBytes(bBytes);
    // A run's id is the SHA-256 of its canonical bytes, so the routes below serve each ghost under
    // the id that its bytes really have.
    const std::string aId = Sha256Hex(aBytes.data(), aBytes.size());
    const std::string bId = Sha256Hex(bBytes.data(), bBytes.size());
    TestHttpServer server;
    const std::string query = "/api/v1/scores?pack=00000000-0000-4000-8000-000000000001&level=";
    server.SetRoute(query + "one&level_major=1&tileset_major=1&physics=2", 200, R"({"table": "one"})");
    server.SetRoute(query + "two&level_major=1&tileset_major=1&physics=2", 200, R"({"table": "two"})");
    // Built from a pair of iterators, so a zero byte inside the ghost does not cut the body short.
    server.SetRoute("/api/v1/scores/" + aId + "/ghost", 200, std::string(aBytes.begin(), aBytes.end()));
    server.SetRoute("/api/v1/scores/" + bId + "/ghost", 200, std::string(bBytes.begin(), bBytes.end()));
    ASSERT_TRUE(server.Start());
    ScoreService service;
    ScoreKey one, two, none;
    one.packId = two.packId = none.packId = kTestScorePack;
    one.levelId = u"one";
    two.levelId = u"two";
    // No route is set for this level, so the server has nothing to give for it.
    none.levelId = u"none";
    one.physics = two.physics = none.physics = 2;
    service.RequestTable(Base(server), one, "");
    service.RequestTable(Base(server), two, "");
    ASSERT_TRUE(PollFor([&] { return service.TableView().answered; }));
    // Being answered does not say which table came, so this wait names it: whatever happens to the
    // request for "one", the view must end up on "two".
    ASSERT_TRUE(PollFor([&] { return service.TableView().table.table == "two"; }));
    EXPECT_EQ(Narrow(service.TableView().keyText), Narrow(two.KeyText()));

    service.RequestTable(Base(server), none, "");
    // Asking for another key drops the old table at once; otherwise the scores of "two" would
    // stand under the new key until the answer came.
    EXPECT_TRUE(service.TableView().table.table.empty());
    ASSERT_TRUE(PollFor([&] { return service.TableView().answered; }));
    EXPECT_TRUE(service.TableView().noScores);
    EXPECT_EQ(Narrow(service.TableView().message), "This server keeps no scores");

    service.RequestGhost(Base(server), aId);
    service.RequestGhost(Base(server), bId);
    ASSERT_TRUE(PollFor([&] { return !service.GhostStatus().busy; }));
    // Both ghosts exist on the server, so the second id here shows that the later request won and
    // not that the first one failed.
    EXPECT_EQ(service.GhostStatus().runId, bId);
    Ghost taken;
    // Taking hands the ghost over once. The finish of 170 is that of b, and a second take finds
    // nothing.
    ASSERT_TRUE(service.TakeGhost(taken));
    EXPECT_EQ(taken.finish, 170);
    EXPECT_FALSE(service.TakeGhost(taken));

    service.RequestGhost(Base(server), RepeatedId('f'));
    ASSERT_TRUE(PollFor([&] { return !service.GhostStatus().busy; }));
    // A request that fails ends with busy and ready both false. The reason is in the message, and
    // there is no ghost to take.
    EXPECT_FALSE(service.GhostStatus().ready);
    EXPECT_EQ(Narrow(service.GhostStatus().message), "That run's ghost is not on the server any more");
    EXPECT_FALSE(service.TakeGhost(taken));
}

TEST_F(ScoreServiceTest, AStoppedServiceRunsNothingMore) {
    TestHttpServer server;
    // The table has a route that would answer, so the silence below comes from the service and not
    // from a missing page.
    server.SetRoute("/api/v1/scores?pack=p&level=l&level_major=1&tileset_major=1&physics=0", 200, "{}");
    ASSERT_TRUE(server.Start());
    Queue(150, u"a");
    ScoreService service;
    service.Stop();
    // Hides the fixture's key of the same name, which is why SendOutbox below is given an empty
    // IdentityKey.
    ScoreKey key;
    key.packId = u"p";
    key.levelId = u"l";
    service.RequestTable(Base(server), key, "");
    service.SendOutbox(Base(server), IdentityKey(), player);
    service.RequestGhost(Base(server), RepeatedId('a'));
    // That nothing happens cannot be polled for, so a worker that was still running gets 100 ms to
    // make a request.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Asked and busy are set by the request itself, not by the worker, so they stay set with no
    // answer to follow. The queued run stays in the outbox.
    EXPECT_TRUE(service.TableView().asked);
    EXPECT_FALSE(service.TableView().answered);
    EXPECT_TRUE(service.GhostStatus().busy);
    EXPECT_EQ(server.RequestCount(), 0);
    EXPECT_EQ(CountQueuedRuns(), 1u);
}

TEST_F(ScoreServiceTest, DestroyedWithAJobWaitingStopsItsWorker) {
    TestHttpServer server;
    Answer(server, 429, R"({"code": "busy"})");
    ASSERT_TRUE(server.Start());
    Queue(150, u"a");
    {
        // The service is destroyed without a call to Stop while the send may be running and the
        // ghost is still wanted; its destructor has to end the worker, or the test would hang or
        // crash here.
        ScoreService service;
        service.SendOutbox(Base(server), key, player);
        service.RequestGhost(Base(server), RepeatedId('a'));
    }
    // True however far the pass got: a run that was never tried stays queued, and so does one
    // answered with 429.
    EXPECT_EQ(CountQueuedRuns(), 1u);
}

}  // namespace
