/*
 * Sends made-up solo and two-seat runs to a real server and also plays that server's checker, so
 * one test follows a run from waiting to checked, refused or turned away. One object holds the
 * table asked for, a salt and a verdict document. A run is submitted, taken back from the
 * checker's queue, judged by a posted verdict, then looked for in the fetched table and as a
 * fetched ghost. Order matters: the team stretch relies on the row and the drained queue that the
 * solo stretch leaves, and the verdict is edited in place between posts. Without a named server or
 * an approved pack nothing is sent.
 */
#include "diagnostics/ScoresRealServerTests.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Ghost.h"
#include "diagnostics/RealServerChain.h"
#include "diagnostics/ScoreFixtures.h"
#include "diagnostics/SelfTestReport.h"
#include "foundation/JsonLayer.h"
#include "platform/LogText.h"
#include "online/Moderation.h"
#include "online/ScoreSubmit.h"
#include "online/ScoreTable.h"
#include "online/ScoreTableRef.h"
#include "platform/Clock.h"

namespace {

// 64 KiB, handed to both checker calls as the cap on the answer.
constexpr uint64_t kCheckerAnswerCap = 0x10000;
// In steps of 8ms, so 50 steps take 400ms off a team's time.
constexpr int32_t kTeamCountdown = 50;

// What the next-run call hands the checker.
struct NextRun {
    // The defaults are what a failed call leaves: an empty id matches no run that was sent, and -1
    // is no finish step.
    uint32_t status = 0;
    std::string id;
    std::string revision;
    int32_t finish = -1;
};

// 39b's fixed fixtures and the verdict it posts, changed as the test goes on.
class RealServerScores {
public:
    // The chain is held by reference and must outlive this object. The salt lies between 0 and 999
    // and varies from one session to the next. The verdict starts out fitting the first solo run,
    // a match finishing at step 300, and its level, editions and physics stay as set here for
    // every later post.
    RealServerScores(const CTString& base, const RealServerChain& chain)
        : base(base),
          chain(chain),
          salt(static_cast<uint32_t>(static_cast<uint64_t>(plat::PerfCounter()) % 1000u)) {
        table.packId = chain.approvedPackId;
        table.levelId = chain.approvedLevelId;
        table.levelMajor = 1;
        table.tilesetMajor = 1;
        table.physics = 2;
        verdict["result"] = "matched";
        verdict["level"] = WideToUtf8(chain.approvedLevelId);
        verdict["packHere"] = WideToUtf8(chain.approvedPackId);
        verdict["revisionHere"] = chain.approvedRevision;
        verdict["levelEditionHere"] = "1.0";
        verdict["tilesetEditionHere"] = "1.0";
        verdict["physics"] = 2;
        verdict["physicsHere"] = 2;
        verdict["finish"] = 300;
        verdict["limitTenths"] = 9999;
    }

    void Run();

private:
    // Builds a one-ship ghost on the approved pack. Offsets 0 to 4 are added to the salt so that
    // the runs of one session differ; two calls with the same offset and finish are meant to give
    // the same run.
    Ghost Solo(const CTString& level, const std::string& revision, int32_t finish, uint32_t saltOffset) const {
        Ghost ghost;
        MakeTestGhost(ghost, level, chain.approvedPackId, revision, finish, 400, salt + saltOffset);
        return ghost;
    }
    Ghost Team(int32_t seat) const;
    // The key and id come from the player passed in, not from the ghost, which lets TeamRuns send
    // a seat or a renamed run as somebody else. False means the submission failed; the reply is
    // still inspected by the checks that expect a refusal.
    bool Send(const Ghost& ghost, const RegisteredTestPlayer& player, ScoreSubmitReply& reply) const {
        std::vector<uint8_t> bytes;
        ghost.ToCanonicalBytes(bytes);
        return SubmitScore(base, player.key, player.playerId, bytes, ghost.build, reply);
    }
    // Clears the caller's table first, so rows of an earlier fetch cannot pass for this one's.
    // Pointers into its rows are therefore dead after the next call. The "no scores" flag and the
    // message are dropped; callers judge by the result and the rows.
    bool Table(const RegisteredTestPlayer& player, ScoreTable& out) const {
        bool noScores = false;
        CTString message;
        out = ScoreTable();
        return FetchScoreTable(base, table, player.playerId, out, noScores, message);
    }
    // Takes the next waiting run as the checker would. A failed call or an answer that is not a
    // JSON object returns early with an empty id, so the id comparison in the caller fails rather
    // than the test stopping.
    NextRun Next() const;
    // Posts the verdict for a run; the answer's "state", empty when the call failed.
    std::string PostVerdict(const std::string& runId, uint32_t& status);

    void SoloRuns(const Ghost& run1);
    void TeamRuns(const Ghost& run1);

    CTString base;
    const RealServerChain& chain;
    uint32_t salt;
    ScoreTableRef table;
    JsonDocument verdict = JsonDocument::object();
    const CTString token = CTString(u"pgdbk-nrnflpq-lthjp-0t1n1h1o9e63205q0p8g4l");
};

// Both seats are built from the same salt offset, so they describe one run: the same two tracks,
// countdown and team, with inputs, name and poses taken from the seat asked for. The seat must be
// 0 or 1, as it indexes both lists.
Ghost RealServerScores::Team(int32_t seat) const {
    Ghost ghost = Solo(chain.approvedLevelId, chain.approvedRevision, 250, 4);
    ghost.countdown = kTeamCountdown;
    // The time is in tenths and leaves the countdown out: (250 - 50 + 1) x 8 = 1608ms, truncated
    // to 16.
    ghost.time = static_cast<uint32_t>(((250 - kTeamCountdown + 1) * 8) / 100);
    std::vector<uint8_t> second(400);
    // Four-bit inputs that shift with the salt: a salt of 5 gives 5, 8, 11, 14, 1 and so on. The
    // length of 400 is the one Solo passes for the first track.
    for (std::size_t i = 0; i < second.size(); ++i) second[i] = static_cast<uint8_t>((3 * i + salt) & 15);
    // The first track has to be saved here, before the inputs are overwritten with the chosen
    // seat's track below.
    ghost.seatTracks = {ghost.inputs, second};
    ghost.team = {chain.first.name, chain.second.name};
    ghost.seat = seat;
    ghost.inputs = ghost.seatTracks[static_cast<std::size_t>(seat)];
    ghost.name = ghost.team[static_cast<std::size_t>(seat)];
    // Keeps the two ships apart: pose 7 lies at x 7 for the first seat and at 107 for the second.
    for (std::size_t i = 0; i < ghost.poses.size(); ++i) ghost.poses[i].shipX = static_cast<double>(i) + 100.0 * seat;
    return ghost;
}

NextRun RealServerScores::Next() const {
    NextRun next;
    std::string answer;
    CTString message;
    if (!ModeratorPost(base, token, u"GET", CTString(u"/api/v1/verify/next"), std::string(), answer, kCheckerAnswerCap,
                       next.status, message)) {
        return next;
    }
    JsonDocument document;
    std::string parseMessage;
    if (!ParseJsonText(answer, document, parseMessage) || !document.is_object()) return next;
    next.id = GetUtf8StringOr(document, "id", "");
    next.revision = GetUtf8StringOr(document, "revision", "");
    next.finish = GetMemberIntOr(document, "finish", -1);
    return next;
}

// Wraps the current verdict as the report and posts it under the run's id. The status is zeroed
// first so that a failed call cannot leave an older 200 for the caller's check.
std::string RealServerScores::PostVerdict(const std::string& runId, uint32_t& status) {
    JsonDocument body = JsonDocument::object();
    body["report"] = verdict;
    body["checker"] = "self test 39b";
    CTString path;
    // In a wide format %S takes a narrow string, so the UTF-8 id goes in as it is; in
    // ReportPrintf's narrow formats it takes a wide one.
    path.Format(u"/api/v1/verify/%S", runId.c_str());
    std::string answer;
    CTString message;
    status = 0;
    if (!ModeratorPost(base, token, u"POST", path, DumpJsonText(body), answer, kCheckerAnswerCap, status, message)) {
        return std::string();
    }
    JsonDocument document;
    std::string parseMessage;
    if (!ParseJsonText(answer, document, parseMessage) || !document.is_object()) return std::string();
    return GetUtf8StringOr(document, "state", "");
}

// Takes the first player through the life of a solo run: waiting, checked, beaten by nothing
// slower, and refused. Each check builds on the one before, so the order of the submissions is
// part of the test. It leaves one checked row of 2408ms, which TeamRuns counts on.
void RealServerScores::SoloRuns(const Ghost& run1) {
    ScoreSubmitReply r1;
    const bool sent = Send(run1, chain.first, r1);
    ReportPrintf("       sent %s: %s%s%S\n", plat::EscapeLogText(r1.id).c_str(), plat::EscapeLogText(r1.outcome).c_str(),
                 sent ? "" : " - ", sent ? u"" : r1.error.c_str());
    CheckFlag("a run on 38b's approved pack is taken, as 36b's player, and waits", sent && r1.outcome == "waiting", 1);

    // The empty row list holds only while no checked run exists yet on this pack's table.
    ScoreTable t;
    const bool before = Table(chain.first, t);
    CheckFlag("the table does not show it; the player is told it is being checked",
              before && t.rows.empty() && t.hasPending && t.pendingState == "waiting", 1);

    // The id must be the run just sent, so any other run already waiting ahead of it would fail
    // this check.
    const NextRun handed = Next();
    CheckFlag("the checker is handed it, with where its ghost and pack are",
              handed.status == 200 && handed.id == r1.id && handed.revision == chain.approvedRevision &&
                  handed.finish == 300,
              1);
    uint32_t status = 0;
    const std::string state = PostVerdict(r1.id, status);
    CheckFlag("the checker's verdict puts it on the table", status == 200 && state == "checked", 1);

    const bool after = Table(chain.first, t);
    // Points into t, so it must not be used once t is fetched again further down.
    const ScoreRow* top = after && !t.rows.empty() ? &t.rows[0] : nullptr;
    ReportPrintf("       the table: %d on it, the first %S at %dms\n", t.count, top ? top->name.c_str() : u"nobody",
                 top ? top->ms : 0);
    CheckFlag("the table has the run first, under the name the server vouches for, at (300 + 1) x 8ms",
              top != nullptr && top->player == chain.first.playerId && top->ms == 2408 && top->score == r1.id &&
                  t.hasYours && t.yours.rank == 1 && !t.hasPending,
              1);

    Ghost g;
    CTString message;
    const bool fetched = ReadFetchedGhost(base, r1.id, g, message);
    CheckFlag("and its ghost is fetched, checked against its name, to race",
              fetched && g.finish == 300 && g.inputs == run1.inputs, 1);

    ScoreSubmitReply r2;
    // Finishing at step 350 makes (350 + 1) x 8 = 2808ms against the 2408ms on the table. It must
    // not be queued either, or the next call to Next would hand out this run instead of the
    // copy's.
    Send(Solo(chain.approvedLevelId, chain.approvedRevision, 350, 1), chain.first, r2);
    CheckFlag("a slower run of the player's is not taken", r2.outcome == "not_better", 1);

    // A revision differing from the approved one stands for the player's own copy. The run's 808ms
    // beats the standing 2408ms, so it is not turned away as slower.
    const std::string copyRevision(64, 'e');
    ScoreSubmitReply r3;
    Send(Solo(chain.approvedLevelId, copyRevision, 100, 2), chain.first, r3);
    CheckFlag("a run on the player's own copy of a published pack is taken",
              r3.status == 202 && r3.outcome == "waiting", 1);

    const NextRun replay = Next();
    CheckFlag("and handed to the checker with the published revision to replay it on",
              replay.status == 200 && replay.id == r3.id && replay.revision == chain.approvedRevision, 1);
    // From here the verdict describes a failed replay, with -1 for no finish. The change outlasts
    // this method, which is why TeamRuns sets the result and finish again and erases the reason.
    verdict["result"] = "diverged";
    verdict["why"] = "after step 40";
    verdict["finish"] = -1;
    PostVerdict(r3.id, status);
    const bool refusedRead = Table(chain.first, t);
    CheckFlag("one whose copy mattered is refused for where its replay parted, and the row stands",
              status == 200 && refusedRead && t.hasPending && t.pendingState == "refused" &&
                  t.pendingReason.View().find(u"after step 40") != std::u16string_view::npos && t.hasYours &&
                  t.yours.ms == 2408,
              1);

    ScoreSubmitReply r4;
    // Offset 3 and an unknown level: the refusal must be marked settled and must carry the level's
    // id in its message.
    Send(Solo(CTString(u"never-published"), copyRevision, 100, 3), chain.first, r4);
    CheckFlag("a run on a level the server never published is refused for good, naming it",
              r4.status == 422 && r4.code == "revision" && r4.settled &&
                  r4.error.View().find(u"never-published") != std::u16string_view::npos,
              1);
}

// Needs the second player registered and SoloRuns finished, since it expects exactly one solo row
// beside the team's and resends the solo run under another name.
void RealServerScores::TeamRuns(const Ghost& run1) {
    const Ghost t0 = Team(0);
    const Ghost t1 = Team(1);
    ScoreSubmitReply wrongSeat;
    // The ghost is the first seat's but the key is the second player's. Being refused, it must
    // leave nothing in the queue ahead of the two seats.
    Send(t0, chain.second, wrongSeat);
    CheckFlag("a team's seat sent by a player it was not is refused for good",
              wrongSeat.status == 422 && wrongSeat.code == "team" && wrongSeat.settled, 1);

    std::string seatIds[2];
    for (int32_t s = 0; s < 2; ++s) {
        // Tried only after the first seat is taken, so there is a run to be a copy of. The sender
        // and own name are right for the second seat; only the partner's name is changed.
        if (s == 1) {
            Ghost renamed = t1;
            renamed.team[0] = u"Somebody Else";
            ScoreSubmitReply copy;
            Send(renamed, chain.second, copy);
            CheckFlag("the same run under another team's names is refused as a copy",
                      copy.status == 409 && copy.code == "copied" && copy.settled, 1);
        }
        ScoreSubmitReply reply;
        Send(s == 0 ? t0 : t1, s == 0 ? chain.first : chain.second, reply);
        seatIds[s] = reply.id;
        const bool error = !reply.error.IsEmpty();
        ReportPrintf("       seat %d sent %s: %s %dms%s%S\n", s + 1, plat::EscapeLogText(reply.id).c_str(),
                     plat::EscapeLogText(reply.outcome).c_str(), reply.ms,
                     error ? " - " : "", error ? reply.error.c_str() : u"");
        CheckFlag(s == 0 ? "a team's run, its first seat, is taken to be checked, less its countdown"
                         : "and its second seat, the same run, as well",
                  reply.status == 202 && reply.outcome == "waiting" && reply.ms == 1608, 1);
    }

    // The runs have to come back in the order sent, as each id is compared with the seat of the
    // same index. The verdict's finish is the raw step 250, countdown included; the countdown
    // comes off only in the table's time.
    for (int32_t p = 0; p < 2; ++p) {
        const NextRun handed = Next();
        verdict["result"] = "matched";
        verdict["finish"] = 250;
        verdict.erase("why");
        uint32_t status = 0;
        const std::string state = PostVerdict(handed.id, status);
        CheckFlag(p == 0 ? "the checker is handed the first seat, and puts it on the table"
                         : "and the second, which credits its player on the same row",
                  handed.id == seatIds[p] && status == 200 && state == "checked", 1);
    }

    ScoreTable t;
    const bool read = Table(chain.second, t);
    const ScoreRow* teamRow = nullptr;
    // Without a break this keeps the last team row, so the check below that it is also the first
    // row allows for one team row at the top.
    for (const ScoreRow& row : t.rows)
        if (!row.team.empty()) teamRow = &row;
    ReportPrintf("       the table: %d on it; the team's row \"%S\" at %dms\n", t.count,
                 teamRow ? teamRow->DisplayNames().c_str() : u"", teamRow ? teamRow->ms : 0);
    CTString bothNames;
    bothNames.Format(u"%s & %s", chain.first.name.c_str(), chain.second.name.c_str());
    CheckFlag("the team's run is one row beside the player's own, first, naming both, less its countdown",
              read && t.count == 2 && teamRow == &t.rows[0] && teamRow->team.size() == 2 &&
                  teamRow->team[0].player == chain.first.playerId && teamRow->team[1].player == chain.second.playerId &&
                  teamRow->DisplayNames() == bothNames && teamRow->ms == 1608,
              1);
    // The second player has sent only a seat, so their rank of 1 has to come from the shared row.
    CheckFlag("and it is the second player's row, though they sent nothing alone",
              read && t.hasYours && t.yours.rank == 1 && t.yours.HasPlayer(chain.second.playerId), 1);

    Ghost h;
    CTString message;
    const bool fetched = teamRow != nullptr && ReadFetchedGhost(base, teamRow->score, h, message);
    CheckFlag("and its ghost is a team's, every seat and the countdown with it",
              fetched && h.seatTracks.size() > 1 && h.seatTracks == t0.seatTracks && h.countdown == kTeamCountdown &&
                  h.team == t0.team,
              1);

    // The solo run's inputs again, with only the name changed, sent by the player it now names.
    // The refusal therefore has to rest on the run and not on its name.
    Ghost renamed = run1;
    renamed.name = chain.second.name;
    ScoreSubmitReply copied;
    Send(renamed, chain.second, copied);
    CheckFlag("and so is another player's run one ship flew, renamed", copied.status == 409 && copied.code == "copied",
              1);
}

// The first run is built once and handed to both stretches, because the last team check must
// resend exactly what the solo stretch had put on the table. Without a second player the team
// stretch is skipped.
void RealServerScores::Run() {
    const Ghost run1 = Solo(chain.approvedLevelId, chain.approvedRevision, 300, 0);
    SoloRuns(run1);
    if (chain.second.playerId.empty()) return;
    TeamRuns(run1);
}

}  // namespace

// Without a server, a first player or an approved revision it prints why and returns with no check
// failed, so the self-test still works offline. The tests that fill the chain must have run
// before.
void TestScoresAtRealServer() {
    const char* server = std::getenv("FYQ_TEST_SERVER");
    const bool named = server != nullptr && *server != 0;
    ReportPrintf("\n39b. scores at the real server%s%s\n", named ? " at " : "", named ? server : "");
    const RealServerChain& chain = TheRealServerChain();
    if (!named || chain.first.playerId.empty() || chain.approvedRevision.empty()) {
        ReportPrintf("       (FYQ_TEST_SERVER names no server, or 38b approved nothing - set it and run scripts/selftest)\n");
        return;
    }
    RealServerScores scores(Utf8ToWide(server), chain);
    scores.Run();
}
