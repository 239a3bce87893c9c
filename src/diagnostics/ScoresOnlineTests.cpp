/*
 * Checks the world-table client in three stages: reading server answers from strings, a round trip
 * against a server on this machine, and what the outbox keeps or drops. The outbox root is a
 * shared setting that links the functions. TestScoresOverLoopback points it at a folder under the
 * scratch folder and expects to leave that empty. TestOutboxKeeps queues into the same folder
 * before it switches to a second one and back, and CleanScoresOutbox removes the folder and resets
 * the setting. They therefore run in that order, with the same scratch folder.
 */
#include "diagnostics/ScoresOnlineTests.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/Ghost.h"
#include "content/CanonicalPack.h"
#include "content/PackArchive.h"
#include "content/RawFiles.h"
#include "diagnostics/ScoreFixtures.h"
#include "diagnostics/SelfTestReport.h"
#include "diagnostics/SelfTestWait.h"
#include "diagnostics/TestHttpServer.h"
#include "foundation/JsonLayer.h"
#include "online/Hashing.h"
#include "online/Identity.h"
#include "online/Outbox.h"
#include "online/ScoreService.h"
#include "online/ScoreSubmit.h"
#include "online/ScoreTable.h"
#include "online/ScoreTableRef.h"
#include "platform/Files.h"

namespace {

const std::string kRevision = RepeatedId('b');

// The callers below ask for the address only after Start has succeeded, so the port belongs to a
// running server.
CTString Base(const TestHttpServer& server) {
    CTString base;
    base.Format(u"http://127.0.0.1:%u", static_cast<uint32_t>(server.Port()));
    return base;
}

// Names the table that a ghost from MakeTestGhost belongs to when its level is tiny and its pack
// is kTestScorePack: both majors 1, physics 2. If one changes, the other has to follow, or the
// outcome lookups and the table route below stop matching.
ScoreTableRef TinyTable() {
    ScoreTableRef ref;
    ref.packId = kTestScorePack;
    ref.levelId = u"tiny";
    ref.levelMajor = 1;
    ref.tilesetMajor = 1;
    ref.physics = 2;
    return ref;
}

std::string Narrow(const CTString& text) { return WideToUtf8(text); }

// In Format, %s takes the wide root and %S the narrow run id. The path uses the override, so
// SetOutboxRoot has to be called first.
bool OutboxFileExists(const std::string& runId) {
    CTString path;
    path.Format(u"%s/%S.fyqghost", OutboxRootOverride().c_str(), runId.c_str());
    return plat::fs::Exists(path.View());
}

// The bytes read as a pack and are exactly what writing its members canonically gives.
bool IsCanonicalPack(const std::vector<uint8_t>& bytes) {
    std::vector<PackEntry> entries;
    CTString message;
    if (!ReadPack(entries, bytes.data(), bytes.size(), message)) return false;
    std::vector<uint8_t> again;
    WriteCanonicalPack(entries, again);
    return again == bytes;
}

}  // namespace

// Feeds hand-written answers to the parsers without any network: a world table, six replies to a
// sent run, and a table with team rows.
void TestScoreAnswersRead() {
    const std::string a = RepeatedId('a');
    const std::string b = RepeatedId('b');
    // The table counts 143 runs but lists two. The player's own row, at rank 143, lies outside the
    // list, and the pending run was refused with a reason, so each of these has to be read on its
    // own. The times of the ranked rows follow from the finishes at 8 ms a step: finish 559 gives
    // 560 * 8 = 4480.
    const std::string world =
        R"({"table": "p/l/1/1/2", "count": 143, "rows": [{"rank": 1, "player": "00000000000000aa", "name": "Kit", "ms": 4000, "finish": 499, "detail": "full", "score": ")" +
        a +
        R"(", "date": "2026-09-23T20:00:00Z"},{"rank": 2, "player": "00000000000000bb", "name": "Joan", "ms": 4480, "finish": 559, "detail": "low", "score": ")" +
        a +
        R"(", "date": "2026-09-23T20:00:00Z"}], "yours": {"rank": 143, "player": "00000000000000cc", "name": "Bea", "ms": 9000, "finish": 1124, "detail": "full", "score": ")" +
        a + R"("}, "pending": {"id": ")" + a +
        R"(", "state": "refused", "reason": "the replay never reached the pad", "ms": 3000}})";
    ScoreTable table;
    CTString message;
    const bool read = ParseScoreTable(world, table, message);
    CheckFlag("a world table as the server writes one is read: its rows, the player's own and a run refused",
              read && table.count == 143 && table.rows.size() == 2 && table.rows[1].name == u"Joan" &&
                  table.rows[1].lowDetail && table.rows[1].ms == 4480 && table.hasYours && table.yours.rank == 143 &&
                  table.hasPending && table.pendingState == "refused" &&
                  table.pendingReason == u"the replay never reached the pad",
              1);

    struct Answer {
        uint32_t status;
        const char* body;
    };
    const Answer answers[] = {
        {202, R"({"id": "x", "state": "waiting", "outcome": "waiting", "ms": 4000})"},
        {422, R"({"error": "The run was not flown on a pack the server has published", "code": "revision"})"},
        {429, R"({"error": "You have sent a great many runs", "code": "busy"})"},
        {503, R"({"error": "too many waiting", "code": "queue_full"})"},
        {422, R"({"error": "The run's seat 2 was flown as \"Kit\"", "code": "team"})"},
        {409, R"({"error": "That run was sent by another player first", "code": "copied"})"},
    };
    // settled means that the run need not be sent again, whether the server took it (202) or will
    // never take it (422 and 409 here). The 429 and 503 answers concern the moment and not the
    // run, so they leave it false.
    ScoreSubmitReply replies[6];
    for (int i = 0; i < 6; ++i) ParseScoreSubmitReply(answers[i].status, answers[i].body, replies[i]);
    CheckFlag("a run taken is done with; one the server will never take is let go; a limit is tried again",
              replies[0].settled && replies[0].outcome == "waiting" && replies[0].ms == 4000 && replies[1].settled &&
                  replies[1].code == "revision" && !replies[2].settled && !replies[3].settled,
              1);
    CheckFlag("a seat that is not the sender's, and a copy, are let go", replies[4].settled && replies[5].settled, 1);

    const std::string teams =
        R"({"table": "p/l/1/1/2", "count": 3, "rows": [{"rank": 1, "player": "00000000000000aa", "name": "Kit", "ms": 3000, "finish": 374, "detail": "full", "score": ")" +
        b +
        R"(", "team": [{"player": "00000000000000aa", "name": "Kit"}, {"player": "00000000000000bb", "name": "Joan"}]},{"rank": 2, "player": "00000000000000aa", "name": "Kit", "ms": 3500, "finish": 436, "detail": "full", "score": ")" +
        b +
        R"(", "team": [{"player": "00000000000000cc", "name": "Mallory"}, {"player": "", "name": ""}, {"player": "00000000000000aa", "name": "Kit"}, {"player": "", "name": ""}]},{"rank": 3, "player": "00000000000000bb", "name": "Joan", "ms": 4000, "finish": 499, "detail": "full", "score": ")" +
        b + R"("}]})";
    ScoreTable team;
    // Three rows are required because the checks below index them. If the parse fails, the names
    // in shown stay empty and the checks fail without touching team.rows.
    const bool ok = ParseScoreTable(teams, team, message) && team.rows.size() == 3;
    CTString shown[3];
    if (ok) {
        for (int i = 0; i < 3; ++i) shown[i] = team.rows[static_cast<size_t>(i)].DisplayNames();
    }
    ReportPrintf("       a team's rows read as \"%s\" and \"%s\", beside \"%s\"\n", Narrow(shown[0]).c_str(),
                 Narrow(shown[1]).c_str(), Narrow(shown[2]).c_str());
    // A seat that nobody claimed still counts: the second row has four seats, two of them blank.
    // The third row has no team member in its JSON, which gives an empty list and not an error.
    CheckFlag("a team's row is read seat by seat",
              ok && team.rows[0].team.size() == 2 && team.rows[1].team.size() == 4 && team.rows[2].team.empty(), 1);
    // Blank seats are added up at the end, wherever they sit: Mallory, blank, Kit, blank reads as
    // "Mallory, Kit + 2". A row without seats shows its player's name.
    CheckFlag("and shown as its names, a seat nobody claimed as a number",
              shown[0] == u"Kit & Joan" && shown[1] == u"Mallory, Kit + 2" && shown[2] == u"Joan", 1);
    const char* bb = "00000000000000bb";
    // bb holds the second seat of the first row, is absent from the second, and is the player of
    // the third, which has no seats. An empty id has to match nobody, even though the second row
    // has seats whose player is empty.
    CheckFlag("a player is on a team's row by a seat, and on their own by being its player",
              ok && team.rows[0].HasPlayer(bb) && !team.rows[1].HasPlayer(bb) && team.rows[2].HasPlayer(bb) &&
                  !team.rows[1].HasPlayer(""),
              1);
}

// Takes one run the whole way: queued, read back from disk, sent directly, sent by the worker,
// then fetched as a table row and as a ghost. The ghost t, its canonical bytes c and their hash s
// are what the stages are compared with. The outbox root stays set on return.
void TestScoresOverLoopback(const CTString& scratchFolder) {
    CTString root;
    root.Format(u"%s/outbox", scratchFolder.c_str());
    SetOutboxRoot(root);
    const std::string player = kTestScorePlayer;
    Ghost t;
    // Finish 150 is (150 + 1) * 8 = 1208 ms, the time that the routes below answer with.
    MakeTestGhost(t, u"tiny", kTestScorePack, kRevision, 150, 200, 0);
    std::vector<uint8_t> c;
    t.ToCanonicalBytes(c);
    const std::string s = Sha256Hex(c.data(), c.size());

    std::string id;
    CTString message;
    const bool q = QueueRunInOutbox(t, &id, &message, nullptr);
    CTString filePath;
    // The path is built from the returned id, so a run stored under another name would fail the
    // read.
    filePath.Format(u"%s/%S.fyqghost", OutboxFolder().c_str(), id.c_str());
    std::vector<uint8_t> f;
    Ghost r;
    CTString readMessage;
    const bool read = ReadFileBytes(filePath.c_str(), f, readMessage) && ReadGhost(r, f.data(), f.size(), readMessage);
    CheckFlag("a run goes into the outbox in the repository's canonical form, named by its SHA-256",
              q && CountQueuedRuns() == 1 && read && IsCanonicalPack(f) && f == c &&
                  Sha256Hex(f.data(), f.size()) == id,
              1);
    CheckFlag("and reads back as the run: its finish, its build, its world's hashes",
              read && r.finish == 150 && r.build == t.build && r.hashes == t.hashes, 1);

    IdentityKey key;
    CTString keyError;
    GenerateIdentityKey(key, keyError);
    uint8_t challenge[32];
    // Gives 3, 10, 17 and so on up to 220: 32 different bytes, so a shortened or reordered
    // challenge would change the signed message.
    for (int i = 0; i < 32; ++i) challenge[i] = static_cast<uint8_t>(7 * i + 3);
    const std::string x = EncodeBase64Url(challenge, 32);
    TestHttpServer server;
    server.SetRoute("/api/v1/players/challenge", 200, R"({"challenge": ")" + x + R"(", "expires_s": 120})");
    server.SetRoute("/api/v1/scores", 202,
                    R"({"id": ")" + s + R"(", "state": "waiting", "outcome": "waiting", "ms": 1208})");
    server.SetRoute("/api/v1/scores/" + s + "/ghost", 200, std::string(c.begin(), c.end()));
    // The bytes served here do not hash to the id in the path. The last check of this function
    // fetches them.
    server.SetRoute("/api/v1/scores/" + RepeatedId('c') + "/ghost", 200, "not the run it names");
    // The table's route is registered with its whole query, apart from the plain path that answers
    // the POST. The values have to agree with TinyTable and the player. The "2" is made a
    // std::string because two string literals cannot be joined with +.
    server.SetRoute("/api/v1/scores?pack=00000000-0000-4000-8000-000000000001&level=tiny&level_major=1&tileset_major=1&physics=" +
                        std::string("2") + "&player=" + player,
                    200,
                    R"({"table": "t", "count": 1, "rows": [{"rank": 1, "player": ")" + player +
                        R"(", "name": "Kit", "ms": 1208, "finish": 150, "detail": "full", "score": ")" + s + R"("}]})");
    // Passing 0 where 1 is wanted records a failure. The rest is skipped because it needs the
    // server.
    if (!server.Start()) {
        CheckFlag("a stand-in server starts", 0, 1);
        return;
    }
    const CTString base = Base(server);
    ScoreSubmitReply reply;
    // Sends the bytes straight from memory. The file queued above stays in the outbox, so the
    // worker still has something to send later.
    const bool sent = SubmitScore(base, key, player, c, t.build, reply);
    std::string method, body, playerHeader, signatureHeader, buildHeader, challengeHeader;
    // The request is read back at this point because the worker posts to the same path further
    // down.
    server.LastRequest("/api/v1/scores", &method, &body);
    server.LastRequestHeader("/api/v1/scores", "X-FYQ-Player", &playerHeader);
    server.LastRequestHeader("/api/v1/scores", "X-FYQ-Signature", &signatureHeader);
    server.LastRequestHeader("/api/v1/scores", "X-FYQ-Build", &buildHeader);
    server.LastRequestHeader("/api/v1/scores", "X-FYQ-Challenge", &challengeHeader);
    ByteVector signature;
    uint8_t bodyDigest[kDigestBytes] = {};
    // The signed message is rebuilt here from its parts: the raw challenge bytes and not their
    // base64 text, the player id, the digest and the build. The digest is taken from the body that
    // the server received, so bytes changed on the way would fail the signature check too.
    Sha256Digest(body.data(), body.size(), bodyDigest);
    const ByteVector signedBytes =
        BuildSignedMessage("score", {ByteVector(challenge, challenge + 32), BytesOf(player),
                                     ByteVector(bodyDigest, bodyDigest + kDigestBytes), BytesOf(t.build)});
    // VerifySignature gets a bare pointer, so the decoded length is tested before the call.
    const bool signatureGood = DecodeBase64Url(signatureHeader, signature) && signature.size() == kSignatureBytes &&
                               key.VerifySignature(signedBytes, signature.data());
    ReportPrintf("       sent %u bytes as build %s: %s\n", static_cast<uint32_t>(body.size()), buildHeader.c_str(),
                 reply.outcome.c_str());
    CheckFlag("a run is POSTed as its canonical bytes, taken, and waiting",
              sent && method == "POST" && body == std::string(c.begin(), c.end()) && reply.outcome == "waiting" &&
                  reply.id == s,
              1);
    CheckFlag("signed for \"score\" over the challenge, the player, the bytes' SHA-256 and the build that flew it",
              playerHeader == player && buildHeader == t.build && challengeHeader == x && signatureGood, 1);

    ScoreService service;
    // The service works in the background, so a request is followed by a wait and then by a fresh
    // read of its status. sent has to be 1 and not 2, because the SubmitScore call above did not
    // go through the service.
    service.SendOutbox(base, key, player);
    WaitUntil([] { return CountQueuedRuns() == 0; });
    const OutboxSendStatus sending = service.OutboxStatus();
    CheckFlag("the worker sends the outbox and empties it", CountQueuedRuns() == 0 && sending.sent == 1, 1);

    service.RequestTable(base, TinyTable(), player);
    WaitUntil([&service] { return service.TableView().answered; });
    // The view is taken once and checked as a whole, instead of asking the service again for each
    // field.
    const ScoreTableView view = service.TableView();
    CheckFlag("and asks for a table and reads it",
              view.answered && view.message.IsEmpty() && view.table.rows.size() == 1 && view.table.rows[0].score == s,
              1);

    service.RequestGhost(base, s);
    // No longer busy means finished, not succeeded, so ready is tested as well, and TakeGhost is
    // called only when it is set.
    WaitUntil([&service] { return !service.GhostStatus().busy; });
    const GhostFetchStatus ghostStatus = service.GhostStatus();
    Ghost g;
    const bool taken = ghostStatus.ready && service.TakeGhost(g);
    CheckFlag("and fetches a row's ghost, which is the run",
              ghostStatus.ready && taken && g.finish == 150 && g.inputs == t.inputs, 1);

    Ghost wrong;
    CTString wrongMessage;
    // Calls the fetch directly, without the service, for the id of 64 c's whose route answers with
    // plain text.
    const bool fetched = ReadFetchedGhost(base, RepeatedId('c'), wrong, wrongMessage);
    CheckFlag("a ghost that is not the run its name says is refused", !fetched, 1);
    // The worker stops before the server that it talks to.
    service.Stop();
    server.Stop();
}

// First sends two runs to servers that turn them down, one for good and one for now. Then queues
// six runs with no server, to see which of them the outbox keeps. Relies on the outbox root that
// TestScoresOverLoopback set, with nothing waiting in it.
void TestOutboxKeeps(const CTString& scratchFolder) {
    const std::string player = kTestScorePlayer;
    IdentityKey key;
    CTString keyError;
    GenerateIdentityKey(key, keyError);
    const uint8_t zeros[32] = {};
    const std::string challengeBody = R"({"challenge": ")" + EncodeBase64Url(zeros, 32) + R"(", "expires_s": 120})";
    const CTString tableKey = TinyTable().KeyText();
    // Pass 0 answers 422 and the run is dropped, so the outbox is empty again when pass 1 answers
    // 503 and has to leave exactly one file.
    for (int32_t r = 0; r < 2; ++r) {
        Ghost run;
        MakeTestGhost(run, u"tiny", kTestScorePack, kRevision, 160 + r, 200, static_cast<uint32_t>(r + 1));
        std::string id;
        CTString message;
        QueueRunInOutbox(run, &id, &message, nullptr);
        TestHttpServer server;
        server.SetRoute("/api/v1/players/challenge", 200, challengeBody);
        if (r == 0) {
            server.SetRoute("/api/v1/scores", 422,
                            R"({"error": "The run was not flown on a pack the server has published", "code": "revision"})");
        } else {
            server.SetRoute("/api/v1/scores", 503, R"({"error": "too many waiting", "code": "queue_full"})");
        }
        if (!server.Start()) continue;
        ScoreService service;
        service.SendOutbox(Base(server), key, player);
        // Both answers leave a message in the status, which shows that the attempt is over. An
        // empty outbox would not do as the signal, because in pass 1 the run stays.
        WaitUntil([&service] { return !service.OutboxStatus().message.IsEmpty(); });
        service.Stop();
        server.Stop();
        RunOutcome o1, o2;
        CTString refKey;
        TinyTable().Key(refKey);
        // The outcome is looked up by run id and by table, and both have to lead to this run. Its
        // time is 161 * 8 = 1288 in pass 0 and 162 * 8 = 1296 in pass 1. Outcomes can still be
        // read after Stop.
        const bool found = service.FindOutcome(id, o1) && service.FindOutcomeByName(tableKey, o2) && o2.runId == id &&
                           o1.keyText == refKey && o1.ms == (160 + r + 1) * 8;
        const OutboxSendStatus sending = service.OutboxStatus();
        if (r == 0) {
            CheckFlag("a run the server refuses for good is let go from the outbox",
                      ListOutbox().empty() && sending.refused == 1, 1);
            CheckFlag("and why is kept against its table and its time, in the server's words",
                      found && o1.code == kRunRefused &&
                          o1.message == u"The run was not flown on a pack the server has published",
                      1);
        } else {
            CheckFlag("a run it cannot take now waits in the outbox for the next time",
                      ListOutbox().size() == 1 && sending.sent == 0, 1);
            CheckFlag("and is kept as not sent yet, against its table, with why",
                      found && o1.code == kRunNotSent && o1.message == u"too many waiting", 1);
        }
    }

    // The first outbox still holds the run with finish 161. It is faster than the 250 and more
    // used below for the same table and would keep those runs out, so they get a folder of their
    // own.
    CTString second;
    second.Format(u"%s/outbox-one", scratchFolder.c_str());
    SetOutboxRoot(second);
    // r1 to r4 share a table, with finishes 250, 300, 320 and 300, while r5 is on another tileset
    // major and r6 on another level. Their salts differ, so r2 and r4 tie on the finish but have
    // different inputs.
    Ghost r1, r2, r3, r4, r5, r6;
    MakeTestGhost(r1, u"tiny", kTestScorePack, kRevision, 250, 260, 13);
    MakeTestGhost(r5, u"tiny", kTestScorePack, kRevision, 500, 510, 15);
    // Has to come after MakeTestGhost, which sets 1.0, and before the run is queued, since the
    // ghost's own edition decides its table.
    r5.tilesetEdition.Set(2, 0);
    MakeTestGhost(r2, u"tiny", kTestScorePack, kRevision, 300, 310, 10);
    MakeTestGhost(r3, u"tiny", kTestScorePack, kRevision, 320, 330, 11);
    MakeTestGhost(r4, u"tiny", kTestScorePack, kRevision, 300, 310, 12);
    MakeTestGhost(r6, u"other", kTestScorePack, kRevision, 400, 410, 14);
    std::string id1, id2, id3, id4, id5, id6, id1b;
    CTString message;
    // Starting at -1 tells a 0 that was written from a value never touched. 0 comes back when the
    // run is in the outbox, otherwise the time of the run already waiting.
    int32_t t1 = -1, t1b = -1, t3 = -1, t4 = -1, t5 = -1, t6 = -1;
    // The order matters: r2 goes first, r3 and r4 are measured against it, and r1 then displaces
    // it. The outbox is counted in between, because the final contents alone would not show when a
    // file came or went.
    const bool q2 = QueueRunInOutbox(r2, &id2, &message, nullptr);
    const size_t c0 = ListOutbox().size();
    const bool q3 = QueueRunInOutbox(r3, &id3, &message, &t3);
    const bool q4 = QueueRunInOutbox(r4, &id4, &message, &t4);
    const size_t c1 = ListOutbox().size();
    const bool q1 = QueueRunInOutbox(r1, &id1, &message, &t1);
    const size_t c2 = ListOutbox().size();
    const bool q6 = QueueRunInOutbox(r6, &id6, &message, &t6);
    const bool q1b = QueueRunInOutbox(r1, &id1b, &message, &t1b);
    const bool q5 = QueueRunInOutbox(r5, &id5, &message, &t5);
    const size_t c3 = ListOutbox().size();
    ReportPrintf("       the outbox held %d, then %d after a slower run and a tie, %d after a faster, %d with two more tables\n",
                 static_cast<int32_t>(c0), static_cast<int32_t>(c1), static_cast<int32_t>(c2), static_cast<int32_t>(c3));
    // 2408 is the time of r2, (300 + 1) * 8. q3 is true although nothing was added: being outdone
    // by a waiting run is not an error.
    CheckFlag("a slower run for a table with one waiting is not added, and says the faster one's time",
              q2 && c0 == 1 && q3 && t3 == 2408 && !OutboxFileExists(id3) && c1 == c0, 1);
    CheckFlag("nor is one that stopped the clock on the same step, which the server would not call better",
              q4 && t4 == 2408 && !OutboxFileExists(id4), 1);
    CheckFlag("a faster one takes the slower one's place",
              q1 && t1 == 0 && c2 == 1 && OutboxFileExists(id1) && !OutboxFileExists(id2), 1);
    // Queueing r1 a second time is not handled like the tie of r4. The id is the same, so t1b is 0
    // and not r1's own time of 251 * 8 = 2008.
    CheckFlag("another level's run waits beside it, and the same run added twice is one file",
              q6 && t6 == 0 && OutboxFileExists(id6) && q1b && t1b == 0 && id1b == id1, 1);
    // r5 with finish 500 is slower than r1 with 250 and still gets in. The three runs left are r1,
    // r5 and r6.
    CheckFlag("a new major of the tileset is a new table, and a slower run on it waits beside the old one's faster",
              q5 && t5 == 0 && OutboxFileExists(id5) && OutboxFileExists(id1) && CountQueuedRuns() == 3, 1);
    // ListOutbox follows the current root, so the files are deleted before the root goes back to
    // the first folder.
    for (const CTString& path : ListOutbox()) plat::fs::Delete(path.View());
    plat::fs::RemoveDir(second.View());
    CTString first;
    first.Format(u"%s/outbox", scratchFolder.c_str());
    SetOutboxRoot(first);
}

// Builds the folder path from scratchFolder and not from the current root, then deletes whatever
// lies there, including the run that the 503 answer left waiting. The root is reset last, once the
// folder is done with.
void CleanScoresOutbox(const CTString& scratchFolder) {
    CTString folder;
    folder.Format(u"%s/outbox", scratchFolder.c_str());
    // The listing gives bare names, so the folder is put in front of them before the delete.
    for (const plat::fs::DirEntry& entry : plat::fs::List(folder.View(), u"*")) {
        CTString path;
        path.Format(u"%s/%s", folder.c_str(), CTString(std::u16string_view(entry.name)).c_str());
        plat::fs::Delete(path.View());
    }
    plat::fs::RemoveDir(folder.View());
    SetOutboxRoot(CTString());
}
