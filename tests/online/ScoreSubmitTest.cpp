// Sending a run and fetching a run's ghost against the loopback server: every answer the client
// tells apart, the signature the server checks, and fetched bytes that are not the run asked for.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "diagnostics/ScoreFixtures.h"
#include "diagnostics/TestHttpServer.h"
#include "online/Identity.h"
#include "online/ScoreSubmit.h"
#include "platform/Text.h"

#include "support/TestText.h"
namespace {


// Checks the client's side of sending a run and fetching its ghost. Reply parsing is tried alone
// first; then the fixture makes a signing key and a run in canonical bytes, and the tests hand
// these to SubmitScore and FetchRunGhost against a server on 127.0.0.1. A submission takes two
// steps, a challenge fetched and then the run posted with a signature tied to that challenge, so a
// test picks the step that fails by what it sets on the two routes. The base address holds the
// port, so it is built once the server has started.
CTString Base(const TestHttpServer& server) {
    return CTString(std::u16string_view(
        plat::Utf8ToUtf16(plat::FormatA("http://127.0.0.1:%u/", static_cast<unsigned>(server.Port())))));
}

// The challenge is a known byte repeated, so a test can rebuild the exact message that was signed.
// The length is a parameter because 31 and 33 bytes must be turned down where 32 are taken.
std::string ChallengeBody(size_t bytes) {
    const ByteVector challenge(bytes, 0x21);
    return R"({"challenge": ")" + EncodeBase64Url(challenge.data(), challenge.size()) + R"(", "expires_s": 120})";
}

// A 200 or 202 settles the run whatever its body says. A refusal settles it only with a code the
// client knows as final: "busy" and "queue_full" do not, nor does a refusal with no code. Codes
// match by exact case, so "REVISION" is passed on as sent but leaves the run unsettled.
TEST(ScoreSubmitReply, EveryAnswerTheClientTellsApart) {
    struct Case {
        uint32_t status;
        const char* body;
        bool settled;
        const char* code;
        const char* error;
    };
    // The first two rows are parsed again by index after the loop, so they must stay in front.
    // Where "error" is missing or not a string, the text is made from the status: 422 gives "The
    // server said 422".
    const Case cases[] = {
        {202, R"({"id": "x", "state": "waiting", "outcome": "waiting", "ms": 4000})", true, "", ""},
        {200, "taken, and not JSON", true, "", ""},
        {422, R"({"code": "invalid", "error": "e"})", true, "invalid", "e"},
        {422, R"({"code": "revision", "error": "e"})", true, "revision", "e"},
        {422, R"({"code": "build", "error": "e"})", true, "build", "e"},
        {422, R"({"code": "below_minimum", "error": "e"})", true, "below_minimum", "e"},
        {403, R"({"code": "barred", "error": "e"})", true, "barred", "e"},
        {413, R"({"code": "too_big", "error": "e"})", true, "too_big", "e"},
        {422, R"({"code": "team", "error": "e"})", true, "team", "e"},
        {409, R"({"code": "copied", "error": "e"})", true, "copied", "e"},
        {429, R"({"code": "busy", "error": "slow down"})", false, "busy", "slow down"},
        {503, R"({"code": "queue_full", "error": "full"})", false, "queue_full", "full"},
        {422, R"({"code": "REVISION"})", false, "REVISION", "The server said 422"},
        {422, R"({"error": "no code"})", false, "", "no code"},
        {503, "", false, "", "The server said 503"},
        {500, R"({"code": 7, "error": ["x"]})", false, "", "The server said 500"},
    };
    for (const Case& c : cases) {
        ScoreSubmitReply reply;
        ParseScoreSubmitReply(c.status, c.body, reply);
        EXPECT_EQ(reply.status, c.status) << c.body;
        EXPECT_EQ(reply.settled, c.settled) << c.body;
        EXPECT_EQ(reply.code, c.code) << c.body;
        EXPECT_EQ(Narrow(reply.error), c.error) << c.body;
    }
    ScoreSubmitReply waiting;
    ParseScoreSubmitReply(202, cases[0].body, waiting);
    EXPECT_EQ(waiting.id, "x");
    EXPECT_EQ(waiting.state, "waiting");
    EXPECT_EQ(waiting.outcome, "waiting");
    EXPECT_EQ(waiting.ms, 4000);
    // The body of a 200 need not be JSON: the reply is still settled, and its members keep their
    // defaults.
    ScoreSubmitReply plain;
    ParseScoreSubmitReply(200, cases[1].body, plain);
    EXPECT_TRUE(plain.id.empty() && plain.state.empty() && plain.outcome.empty() && plain.ms == 0);
}

class ScoreSubmit : public ::testing::Test {
protected:
    void SetUp() override {
        CTString error;
        ASSERT_TRUE(GenerateIdentityKey(key, error));
        MakeTestGhost(run, u"tiny", kTestScorePack, RepeatedId('b'), 150, 200, 0);
        // The order matters: the bytes are written from the finished run, and the id is the
        // SHA-256 of those bytes, which lets a fetched ghost be checked against the id it was
        // asked by.
        run.ToCanonicalBytes(bytes);
        id = Sha256Hex(bytes.data(), bytes.size());
    }
    IdentityKey key;
    Ghost run;
    std::vector<uint8_t> bytes;
    std::string id;
    const std::string player = kTestScorePlayer;
};

TEST_F(ScoreSubmit, ARunIsSentSignedOverTheChallenge) {
    TestHttpServer server;
    server.SetRoute("/api/v1/players/challenge", 200, ChallengeBody(32));
    server.SetRoute("/api/v1/scores", 202, R"({"id": "x", "outcome": "waiting", "ms": 1208})");
    ASSERT_TRUE(server.Start());
    ScoreSubmitReply reply;
    ASSERT_TRUE(SubmitScore(Base(server), key, player, bytes, run.build, reply)) << Narrow(reply.error);
    EXPECT_TRUE(reply.settled);
    EXPECT_EQ(reply.ms, 1208);
    std::string method, body, signatureText, challengeText, build;
    ASSERT_TRUE(server.LastRequest("/api/v1/scores", &method, &body));
    EXPECT_EQ(method, "POST");
    // The run travels as its bare canonical bytes; all that vouches for it goes in headers.
    EXPECT_EQ(body, std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(server.LastRequestHeader("/api/v1/scores", "X-FYQ-Signature", &signatureText));
    ASSERT_TRUE(server.LastRequestHeader("/api/v1/scores", "X-FYQ-Challenge", &challengeText));
    ASSERT_TRUE(server.LastRequestHeader("/api/v1/scores", "X-FYQ-Build", &build));
    EXPECT_EQ(build, run.build);
    // Base64url without padding carries 6 bits a character: the 32-byte challenge is 256 bits, so
    // 43 characters, and 86 characters hold a signature of 64 bytes.
    EXPECT_EQ(challengeText.size(), 43u);
    EXPECT_EQ(signatureText.size(), 86u);
    ByteVector signature;
    ASSERT_TRUE(DecodeBase64Url(signatureText, signature));
    // VerifySignature gets a bare pointer with no length, so the size has to be right before it
    // reads.
    ASSERT_EQ(signature.size(), kSignatureBytes);
    uint8_t digest[kDigestBytes];
    // The digest is taken from the body the server received, not from the fixture's bytes, as a
    // server would have to do it.
    ASSERT_TRUE(Sha256Digest(body.data(), body.size(), digest));
    const ByteVector challenge(32, 0x21);
    // The signature covers the challenge's raw bytes, not its base64 text, and the run only
    // through its digest. The order of the parts counts: the client must build the same message or
    // the check fails.
    const ByteVector good = BuildSignedMessage(
        "score", {challenge, BytesOf(player), ByteVector(digest, digest + kDigestBytes), BytesOf(run.build)});
    EXPECT_TRUE(key.VerifySignature(good, signature.data()));
    // A body altered on the way no longer verifies.
    digest[0] ^= 1;
    const ByteVector altered = BuildSignedMessage(
        "score", {challenge, BytesOf(player), ByteVector(digest, digest + kDigestBytes), BytesOf(run.build)});
    EXPECT_FALSE(key.VerifySignature(altered, signature.data()));
}

// SubmitScore returns false for a final refusal as well as for a passing failure, so a caller has
// to read settled to tell them apart: "refused for good" is false with settled true.
TEST_F(ScoreSubmit, FailuresBeforeAndAfterSending) {
    struct Case {
        const char* what;
        int challengeStatus;
        std::string challenge;
        int sendStatus;
        std::string answer;
        bool sent;  // the run reached /api/v1/scores
        uint32_t status;
        const char* error;
        bool settled;
    };
    // The status is that of the last answer received. A challenge of the wrong length therefore
    // reports 200 although the submission failed, and a 503 is refused even though its body holds
    // a good challenge.
    const Case cases[] = {
        {"31-byte challenge", 200, ChallengeBody(31), 202, "{}", false, 200, "The server's challenge could not be read",
         false},
        {"33-byte challenge", 200, ChallengeBody(33), 202, "{}", false, 200, "The server's challenge could not be read",
         false},
        {"challenge refused", 503, ChallengeBody(32), 202, "{}", false, 503, "The server's challenge could not be read",
         false},
        {"challenge not a string", 200, R"({"challenge": 5})", 202, "{}", false, 200,
         "The server's challenge could not be read", false},
        {"busy", 200, ChallengeBody(32), 429, R"({"code": "busy", "error": "slow"})", true, 429, "slow", false},
        {"refused for good", 200, ChallengeBody(32), 409, R"({"code": "copied", "error": "copy"})", true, 409, "copy",
         true},
        {"empty refusal", 200, ChallengeBody(32), 502, "", true, 502, "The server said 502", false},
    };
    for (const Case& c : cases) {
        // A new server for each case, so that a request recorded in an earlier one cannot pass for
        // this one's.
        TestHttpServer server;
        server.SetRoute("/api/v1/players/challenge", c.challengeStatus, c.challenge);
        server.SetRoute("/api/v1/scores", c.sendStatus, c.answer);
        ASSERT_TRUE(server.Start());
        ScoreSubmitReply reply;
        EXPECT_FALSE(SubmitScore(Base(server), key, player, bytes, run.build, reply)) << c.what;
        EXPECT_EQ(server.LastRequest("/api/v1/scores", nullptr, nullptr), c.sent) << c.what;
        EXPECT_EQ(reply.status, c.status) << c.what;
        EXPECT_EQ(Narrow(reply.error), c.error) << c.what;
        EXPECT_EQ(reply.settled, c.settled) << c.what;
        server.Stop();
    }
}

TEST_F(ScoreSubmit, NoServerAndNoKeyAreNotSettled) {
    TestHttpServer server;
    server.SetRoute("/api/v1/players/challenge", 200, ChallengeBody(32));
    ASSERT_TRUE(server.Start());
    const CTString base = Base(server);
    // A key that was never generated cannot sign, and the run must then not be posted at all.
    IdentityKey none;
    ScoreSubmitReply reply;
    EXPECT_FALSE(SubmitScore(base, none, player, bytes, run.build, reply));
    EXPECT_EQ(Narrow(reply.error), "This machine's key would not sign");
    EXPECT_FALSE(server.LastRequest("/api/v1/scores", nullptr, nullptr));
    // The base still names the port of the stopped server, so the next call gets no answer and its
    // status is 0.
    server.Stop();
    EXPECT_FALSE(SubmitScore(base, key, player, bytes, run.build, reply));
    // rfind with position 0 tests for a prefix. The rest of the text is the transport's own reason
    // and is left unchecked.
    EXPECT_EQ(Narrow(reply.error).rfind("The server could not be asked: ", 0), 0u) << Narrow(reply.error);
    EXPECT_EQ(reply.status, 0u);
    EXPECT_FALSE(reply.settled);
}

TEST_F(ScoreSubmit, AFetchedGhostMustBeTheRunItNames) {
    std::string oneOff(bytes.begin(), bytes.end());
    oneOff[oneOff.size() / 2] ^= 0x40;
    // This text is served under its own true hash, so it passes the id check in FetchRunGhost and
    // fails only when ReadFetchedGhost tries to read it as a ghost.
    const std::string junk = "hashes right, reads as nothing";
    const std::string junkId = Sha256Hex(junk.data(), junk.size());
    std::string upper = id;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const std::string other = RepeatedId('d');
    TestHttpServer server;
    server.SetRoute("/api/v1/scores/" + id + "/ghost", 200, std::string(bytes.begin(), bytes.end()));
    // The upper-case address would answer with the right bytes, so the refusal expected below can
    // only come from the client's own check of the id.
    server.SetRoute("/api/v1/scores/" + upper + "/ghost", 200, std::string(bytes.begin(), bytes.end()));
    server.SetRoute("/api/v1/scores/" + other + "/ghost", 200, oneOff);
    server.SetRoute("/api/v1/scores/" + junkId + "/ghost", 200, junk);
    server.SetRoute("/api/v1/scores/" + RepeatedId('e') + "/ghost", 500, "down");
    ASSERT_TRUE(server.Start());
    const CTString base = Base(server);

    std::vector<uint8_t> got{1, 2, 3};
    CTString message;
    ASSERT_TRUE(FetchRunGhost(base, id, got, message)) << Narrow(message);
    EXPECT_EQ(got, bytes);
    Ghost ghost;
    ASSERT_TRUE(ReadFetchedGhost(base, id, ghost, message));
    EXPECT_EQ(ghost.finish, 150);
    EXPECT_EQ(ghost.inputs, run.inputs);

    struct Case {
        const char* what;
        std::string id;
        const char* message;
        bool asked;  // the server was asked for it
    };
    // The ids come from the server's table, so their form is checked before they go into an
    // address. The third would climb out of the scores path with its ".." and turn "/ghost" into a
    // query with its "?". The id of repeated "f" has no route here, which stands for a run that is
    // gone.
    const Case cases[] = {
        {"one byte different", other, "The ghost the server sent is not the run it names", true},
        {"upper-case id", upper, "The server's table gives that run an id no run can have", false},
        {"an address of its own", "../../players/challenge?", "The server's table gives that run an id no run can have",
         false},
        {"gone", RepeatedId('f'), "That run's ghost is not on the server any more", true},
        {"server error", RepeatedId('e'), "The server could not be asked: ", true},
    };
    for (const Case& c : cases) {
        got.assign(3, 9);
        message.Empty();
        // The count before the call shows whether a malformed id was stopped before any request:
        // it must then stay the same, and otherwise rise by exactly one.
        const int asked = server.RequestCount();
        EXPECT_FALSE(FetchRunGhost(base, c.id, got, message)) << c.what;
        EXPECT_EQ(server.RequestCount(), asked + (c.asked ? 1 : 0)) << c.what;
        // A failed fetch empties the caller's vector, so the three nines put there above must be
        // gone.
        EXPECT_TRUE(got.empty()) << c.what;
        EXPECT_EQ(Narrow(message).rfind(c.message, 0), 0u) << c.what << ": " << Narrow(message);
    }
    ASSERT_TRUE(FetchRunGhost(base, junkId, got, message));
    EXPECT_FALSE(ReadFetchedGhost(base, junkId, ghost, message));
    EXPECT_EQ(Narrow(message).rfind("The ghost the server sent could not be read: ", 0), 0u) << Narrow(message);
}

}  // namespace
