// Publishing and moderation: the server's submission answers (untrusted), the signed upload with
// its headers, and the moderators' approve and refuse requests.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/RepositoryTestPacks.h"
#include "diagnostics/TestHttpServer.h"
#include "foundation/JsonLayer.h"
#include "online/Identity.h"
#include "online/Moderation.h"
#include "online/PackApproval.h"
#include "online/Publishing.h"
#include "platform/Text.h"

#include "support/TestText.h"
namespace {

// The revision the server names in its answers about the upload.
const std::string kSubmittedRevision(64, 'a');

// A fresh key for the player "0123456789abcdef", who publishes from now on.
IdentityKey PublishAsNewPlayer() {
    IdentityKey key;
    CTString error;
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_TRUE(GenerateIdentityKey(key, error));
    // PublishPack takes no player and no key as arguments: the tests hand them over through this
    // shared object. It outlives the test, so the tests that set it put a default one back at
    // their end.
    ThePublishingPlayer().playerId = "0123456789abcdef";
    ThePublishingPlayer().key = key;
    return key;
}

// Sets the route PublishPack asks first. The challenge travels as base64url text, while the
// signature is made over the raw bytes.
void AnswerChallenge(TestHttpServer& server, const ByteVector& challenge) {
    server.SetRoute("/api/v1/players/challenge", 200,
                    "{\"challenge\": \"" + EncodeBase64Url(challenge.data(), challenge.size()) + "\"}");
}

TEST(SubmissionReply, AnswersReadAndJudged) {
    std::string problems = "[";
    // Builds p0, p1, p2, 7, p4 and so on up to p249. The bare 7 is not a string and must be
    // skipped, and the 250 entries run past the number the parser looks at.
    for (int i = 0; i < 250; ++i) problems += std::string(i ? "," : "") + (i == 3 ? "7" : "\"p" + std::to_string(i) + "\"");
    problems += "]";
    struct Case {
        uint32_t status;
        std::string answer;
        bool ok;
        const char* error;
        std::size_t problemCount;
    };
    // The status alone does not decide: a 200 with an empty state or a malformed revision is not
    // ok. The error is the server's own text where it sends one, else words chosen by the status,
    // so a gateway's HTML page never reaches the player.
    const Case cases[] = {
        {201, "{\"revision\": \"" + kSubmittedRevision + "\", \"state\": \"waiting\", \"place\": 3}", true, "", 0},
        {200, "{\"revision\": \"" + kSubmittedRevision + "\", \"state\": \"\"}", false, "The server answered 200", 0},
        {200, "{\"revision\": \"abc\", \"state\": \"waiting\"}", false, "The server answered 200", 0},
        {502, "<html><body>Bad gateway</body></html>", false, "The server answered 502", 0},
        {409, "{\"error\": \"This revision is already waiting\", \"code\": \"duplicate\"}", false,
         "This revision is already waiting", 0},
        {404, "", false, "This server does not keep levels", 0},
        {429, "{}", false, "The server is busy - try again in a moment", 0},
        {422, "{\"error\": \"bad pack\", \"problems\": " + problems + "}", false, "bad pack", 199},
    };
    for (const Case& c : cases) {
        SubmissionReply reply;
        // Left in on purpose: the expected counts come out right only if parsing clears the
        // problems of an earlier reply.
        reply.problems.push_back(u"stale");
        ParseSubmissionReply(c.status, c.answer, reply);
        EXPECT_EQ(reply.ok, c.ok) << c.answer;
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(Narrow(reply.error), c.error) << c.answer;
        EXPECT_EQ(reply.problems.size(), c.problemCount) << c.answer;
    }
    SubmissionReply reply;
    // No error member this time, and the problems are read all the same.
    ParseSubmissionReply(422, "{\"problems\": " + problems + "}", reply);
    ASSERT_EQ(reply.problems.size(), 199u);  // 200 looked at, the number skipped
    // The skipped number leaves no gap: p4 moves up to index 3, behind p0, p1 and p2.
    EXPECT_EQ(Narrow(reply.problems[3]), "p4");
    EXPECT_EQ(Narrow(reply.problems.back()), "p199");
    // Parses into the reply that still holds the 422, as a caller that tries again would.
    ParseSubmissionReply(201, "{\"revision\": \"" + kSubmittedRevision + "\", \"state\": \"waiting\", \"place\": 3}",
                         reply);
    EXPECT_EQ(reply.place, 3);
    EXPECT_EQ(reply.state, "waiting");
}

TEST(Publishing, SignedUploadWithItsHeaders) {
    const IdentityKey key = PublishAsNewPlayer();

    ByteVector challenge(32);
    // Gives 0, 7, 14 and on to 217: each fits a byte and no two are equal, so bytes cut off or put
    // in another order would show in the header and the signature.
    for (int i = 0; i < 32; ++i) challenge[i] = static_cast<uint8_t>(i * 7);
    TestHttpServer server;
    AnswerChallenge(server, challenge);
    server.SetRoute("/api/v1/packs", 201,
                    "{\"revision\": \"" + kSubmittedRevision + "\", \"state\": \"waiting\", \"place\": 1}");
    server.SetRoute("/api/v1/submissions/" + kSubmittedRevision, 200,
                    "{\"revision\": \"" + kSubmittedRevision + "\", \"state\": \"refused\", \"reason\": \"The wall\"}");
    ASSERT_TRUE(server.Start());
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());

    const std::vector<uint8_t> pack = {1, 2, 3, 4};
    SubmissionReply reply;
    // The base ends in two slashes, and the request must still arrive at /api/v1/packs, where the
    // checks below look for it.
    ASSERT_TRUE(PublishPack(Wide(base + "//"), pack, CTString(u""), reply)) << Narrow(reply.error);
    EXPECT_EQ(reply.state, "waiting");
    std::string method, body, player, challengeText, signatureText, notes, type;
    ASSERT_TRUE(server.LastRequest("/api/v1/packs", &method, &body));
    EXPECT_EQ(method, "POST");
    EXPECT_EQ(body, std::string("\x01\x02\x03\x04"));
    ASSERT_TRUE(server.LastRequestHeader("/api/v1/packs", "X-FYQ-Player", &player));
    ASSERT_TRUE(server.LastRequestHeader("/api/v1/packs", "X-FYQ-Challenge", &challengeText));
    ASSERT_TRUE(server.LastRequestHeader("/api/v1/packs", "X-FYQ-Signature", &signatureText));
    // The header has to be sent even when the notes are empty. The empty value is checked further
    // down.
    ASSERT_TRUE(server.LastRequestHeader("/api/v1/packs", "X-FYQ-Notes", &notes));
    ASSERT_TRUE(server.LastRequestHeader("/api/v1/packs", "Content-Type", &type));
    EXPECT_EQ(player, "0123456789abcdef");
    EXPECT_EQ(challengeText, EncodeBase64Url(challenge.data(), challenge.size()));
    EXPECT_EQ(notes, "");
    EXPECT_EQ(type, "application/octet-stream");
    uint8_t digest[kDigestBytes];
    // The signature covers the pack's SHA-256 digest and not its bytes, so the test works out the
    // digest for itself.
    ASSERT_TRUE(Sha256Digest(pack.data(), pack.size(), digest));
    ByteVector signature;
    ASSERT_TRUE(DecodeBase64Url(signatureText, signature));
    // VerifySignature gets a bare pointer with no length, so the size must be settled before the
    // call.
    ASSERT_EQ(signature.size(), 64u);
    // Rebuilds what the client should have signed: the word publish, then the challenge as raw
    // bytes, the player's id, the digest and the empty notes. The parts and their order must agree
    // with PublishPack, or the signature does not verify.
    const ByteVector signedText =
        BuildSignedMessage("publish", {challenge, BytesOf("0123456789abcdef"), ByteVector(digest, digest + 32), {}});
    EXPECT_TRUE(key.VerifySignature(signedText, signature.data()));

    // Reuses the reply of the upload, so the state must change from waiting to refused.
    ASSERT_TRUE(FetchSubmission(Wide(base), kSubmittedRevision, reply));
    EXPECT_EQ(reply.state, "refused");
    EXPECT_EQ(Narrow(reply.reason), "The wall");

    // The player is shared by the tests of this program, so the default goes back for those that
    // run next.
    ThePublishingPlayer() = PublishingPlayer();
}

TEST(Publishing, NotesTooLongToSignAreRefusedBeforeTheServerIsAsked) {
    PublishAsNewPlayer();
    TestHttpServer server;
    // The challenge has the right size and both routes would answer well, so the notes are the one
    // thing that can make this publish fail.
    const ByteVector challenge(32, 5);
    AnswerChallenge(server, challenge);
    server.SetRoute("/api/v1/packs", 201,
                    "{\"revision\": \"" + kSubmittedRevision + "\", \"state\": \"waiting\", \"place\": 1}");
    ASSERT_TRUE(server.Start());
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
    // 65,536 bytes of UTF-8: one more than a signed part holds.
    const CTString notes(std::u16string(32768, u'\u00e9'));
    SubmissionReply reply;
    // The notes are 32768 UTF-16 units, well under 65535, but each é takes two bytes in UTF-8.
    // They are refused only if the limit is counted in the bytes to be signed.
    EXPECT_FALSE(PublishPack(Wide(base), {1, 2, 3, 4}, notes, reply));
    EXPECT_EQ(Narrow(reply.error), "The notes are too long: at most 65535 bytes can be signed");
    // Not even the challenge was asked for, so the notes are measured before the first request.
    EXPECT_EQ(server.RequestCount(), 0);
    ThePublishingPlayer() = PublishingPlayer();
}

TEST(Publishing, ChallengesThatAreNotUsed) {
    // One byte below and one above the 32 that the working upload uses.
    for (int size : {31, 33}) {
        ByteVector challenge(static_cast<std::size_t>(size), 1);
        TestHttpServer server;
        server.SetRoute("/api/v1/players/challenge", 200,
                        "{\"challenge\": \"" + EncodeBase64Url(challenge.data(), challenge.size()) + "\"}");
        ASSERT_TRUE(server.Start());
        SubmissionReply reply;
        EXPECT_FALSE(PublishPack(Wide("http://127.0.0.1:" + std::to_string(server.Port())), {1}, CTString(u"n"), reply));
        EXPECT_EQ(Narrow(reply.error), "The server's challenge could not be read");
        // The status stays that of the challenge's answer: the request itself went well, and only
        // its contents were no use.
        EXPECT_EQ(reply.status, 200u);
    }
    // A server with no routes at all, so the request for a challenge finds nothing and gets its
    // own message.
    TestHttpServer none;
    ASSERT_TRUE(none.Start());
    SubmissionReply reply;
    EXPECT_FALSE(PublishPack(Wide("http://127.0.0.1:" + std::to_string(none.Port())), {1}, CTString(u""), reply));
    EXPECT_EQ(Narrow(reply.error), "This server does not register names");
}

// A publish that failed names no submission: the refusal and the look-up that would follow it
// are refused in words before any request, and the server hears nothing of them. An id that
// would ask for another path than a submission's is refused the same way.
TEST(Moderation, ASubmissionWithoutAnIdIsRefusedBeforeAnyRequest) {
    PublishAsNewPlayer();
    TestHttpServer server;  // no challenge: the publish fails
    // Both routes would answer 200 to a path without an id, so a request that did go out could
    // succeed and would not be mistaken for a refusal.
    server.SetRoute("/api/v1/admin/submissions/refuse", 200, "{}");
    server.SetRoute("/api/v1/submissions/", 200, "{}");
    ASSERT_TRUE(server.Start());
    const CTString base = Wide("http://127.0.0.1:" + std::to_string(server.Port()));
    SubmissionReply published;
    ASSERT_FALSE(PublishPack(base, {1, 2, 3}, CTString(u""), published));
    ASSERT_TRUE(published.revision.empty());
    // The failed publish has already asked for a challenge, so later checks compare with this
    // count and not with zero.
    const int asked = server.RequestCount();

    // The second id would climb out of its folder: under /api/v1/admin/submissions/ its two steps
    // up lead to /api/v1/players/challenge. The two functions word their messages alike but for
    // the first letter, so each has its own column.
    const struct {
        const char* what;
        std::string id;
        const char* refused;  // the refusal's message
        const char* fetched;  // the look-up's error
    } cases[] = {
        {"the failed publish's id", published.revision, "no submission is named: its id is empty",
         "No submission is named: its id is empty"},
        {"an id that is a path", "../../players/challenge", "that is not a submission's id",
         "That is not a submission's id"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The status and the answer start with values no refusal should leave, which shows that
        // they are reset even when no request is made.
        uint32_t status = 7;
        std::string answer = "stale";
        CTString message;
        EXPECT_FALSE(RefuseSubmission(base, CTString(u"tok"), c.id, CTString(u"The wall"), status, answer, message));
        EXPECT_EQ(Narrow(message), c.refused);
        EXPECT_EQ(status, 0u);
        EXPECT_EQ(answer, "");
        SubmissionReply reply;
        EXPECT_FALSE(FetchSubmission(base, c.id, reply));
        EXPECT_EQ(Narrow(reply.error), c.fetched);
    }
    EXPECT_EQ(server.RequestCount(), asked) << "a request went out for a submission with no id";
    ThePublishingPlayer() = PublishingPlayer();
}

TEST(Moderation, ApproveAndRefuse) {
    uint8_t point[64], scalar[32];
    DecodeTestModeratorKey(point, scalar);
    IdentityKey moderator;
    // VerifyApproval gets only the listing and the base, and nothing in this test tells it the
    // moderator's key. The approval must therefore be signed with this fixed test key: a fresh one
    // would not be known to it.
    ASSERT_TRUE(CheckIdentityKey(moderator, point, scalar));

    const std::vector<uint8_t> pack = {9, 9, 9};
    RepositoryPack listed;
    // The id and the edition 1, 0 must agree with the id and the 1.0 passed to ApproveSubmission
    // below, because the signature made there is checked against this listing.
    ASSERT_TRUE(MakeListedPack(listed, "00000000-0000-4000-8000-000000000001", pack, 1, 0, nullptr));
    TestHttpServer server;
    server.SetRoute("/api/v1/admin/submissions/" + listed.revision + "/approve", 200, "{}");
    server.SetRoute("/api/v1/admin/submissions/xyz/refuse", 200, "{\"ok\": true}");
    ASSERT_TRUE(server.Start());
    const CTString base = Wide("http://127.0.0.1:" + std::to_string(server.Port()) + "/");

    uint32_t status = 0;
    std::string answer;
    CTString message;
    std::string upper = listed.revision;
    // Upper-casing changes only the letters, so the revision keeps its length and its digits. The
    // cast is needed because toupper is undefined for negative values, which a plain char can
    // have.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_FALSE(ApproveSubmission(base, CTString(u"tok"), upper, moderator, "00000000-0000-4000-8000-000000000001",
                                   "1.0", status, answer, message));
    EXPECT_EQ(Narrow(message), "that is not a revision");
    // Refused before anything is sent.
    EXPECT_EQ(server.RequestCount(), 0);

    ASSERT_TRUE(ApproveSubmission(base, CTString(u"tok"), listed.revision, moderator,
                                  "00000000-0000-4000-8000-000000000001", "1.0", status, answer, message));
    EXPECT_EQ(status, 200u);
    std::string method, body, authorization;
    ASSERT_TRUE(server.LastRequest("/api/v1/admin/submissions/" + listed.revision + "/approve", &method, &body));
    ASSERT_TRUE(server.LastRequestHeader("/api/v1/admin/submissions/" + listed.revision + "/approve", "Authorization",
                                         &authorization));
    EXPECT_EQ(authorization, "Bearer tok");
    // The body is what a listing carries: the game accepts the approval it holds.
    JsonDocument sent;
    std::string parseMessage;
    ASSERT_TRUE(ParseJsonText(body, sent, parseMessage));
    // The body is compact JSON, and the next check has the key as its first member.
    EXPECT_EQ(body.find(' '), std::string::npos);
    EXPECT_EQ(body.rfind("{\"key\":\"", 0), 0u);
    // Moves the signature that was sent into the listing, so that VerifyApproval judges it as it
    // would one that came from the server.
    ASSERT_TRUE(DecodeBase64Url(GetUtf8StringOr(sent, "signature", ""), listed.approvalSignature));
    EXPECT_TRUE(VerifyApproval(listed, base, message)) << Narrow(message);

    // The id xyz is taken here although it is no revision: refusing asks less of an id than
    // approving does. The reason holds quotes and an é to try the encoding.
    ASSERT_TRUE(RefuseSubmission(base, CTString(u"tok"), "xyz", CTString(u"The wall \"blocks\" the way \u00e9"), status,
                                 answer, message));
    ASSERT_TRUE(server.LastRequest("/api/v1/admin/submissions/xyz/refuse", &method, &body));
    EXPECT_EQ(body, "{\"reason\":\"The wall \\\"blocks\\\" the way \xc3\xa9\"}");
    EXPECT_EQ(answer, "{\"ok\": true}");

    // A line break in the token would end the Authorization header and start another one, so such
    // a token is refused.
    EXPECT_FALSE(ModeratorPost(base, CTString(u"tok\r\nX-Evil: 1"), u"GET", CTString(u"/x"), "", answer, 100, status,
                               message));
    EXPECT_EQ(Narrow(message), "that is not a token");
}

}  // namespace
