// The identity exchanges against the loopback server: every answer the server may give.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "diagnostics/TestHttpServer.h"
#include "online/Identity.h"
#include "online/IdentityExchange.h"
#include "platform/Text.h"

#include "support/ClosedPort.h"
#include "support/HangGuard.h"
#include "support/TestText.h"
namespace {


// The bytes are fixed so that a test can rebuild what was signed. The exchange takes a challenge
// of exactly 32 bytes; 31 and 33 are there to be refused.
std::string ChallengeOf(std::size_t bytes) {
    const ByteVector challenge(bytes, 0x5A);
    return "{\"challenge\":\"" + EncodeBase64Url(challenge.data(), challenge.size()) + "\",\"expires_s\":120}";
}

// Starts with a comma because it is appended after the player's members inside the same braces.
std::string TicketMember(const std::string& text) { return ",\"ticket\":\"" + text + "\""; }

class IdentityExchange : public ::testing::Test {
protected:
    void SetUp() override {
        CTString error;
        ASSERT_TRUE(GenerateIdentityKey(key, error));
    }
    // Called once the server has started, since the address carries the port it listens on.
    std::string Base(const TestHttpServer& server) const {
        return plat::FormatA("http://127.0.0.1:%u", static_cast<unsigned>(server.Port()));
    }
    IdentityKey key;
};

TEST_F(IdentityExchange, AnswersAreReadOrRefusedInTheirOwnWords) {
    const std::string player = "\"player\":\"0123456789abcdef\",\"name\":\"Kit\"";
    // A ticket of 29 bytes, which the session rows expect to be accepted; the empty one and the
    // one of 33 bytes below are refused.
    const std::string ticket29 = EncodeBase64Url("8642097531864209753186420975X", 29);
    // A name of 205 characters that turns the text after it around: kept, it would be drawn over
    // the menus.
    std::string flipped = "\u202e";
    // The turning mark and 204 letters make 205 characters, though 207 bytes in UTF-8, where the
    // mark alone takes three.
    for (int i = 0; i < 204; ++i) flipped += static_cast<char>('a' + i % 26);
    const std::string playerOnly = "\"player\":\"0123456789abcdef\"";
    const std::string ticket33 = EncodeBase64Url(std::string(33, 'T').data(), 33);
    struct Case {
        const char* what;
        // 0 registers, 1 opens a session and 2 renames; the loop picks the route for the answer
        // from it.
        int32_t kind;
        int challengeStatus;
        std::string challenge;
        int answerStatus;
        std::string answer;
        bool ok;
        // 1 when the challenge already ends the exchange, 2 when the signed request was sent as
        // well. It shows that a refused challenge is not answered.
        int requests;
        const char* error;
        // The server's own code, passed on even when it sends no words with it: the withdrawn row
        // gets its text from the status 403 and its code from the body.
        const char* code;
    };
    // The three refused player ids with a line break, a space and an accented letter are each 16
    // bytes long, so a length check alone would let them through. The 205-character name breaks
    // two rules and is refused for its length, while Kit with the turning mark is short enough and
    // is refused for the mark. A session may come without a name, a registration may not, but a
    // name that does come is held to the same rules in both.
    const Case cases[] = {
        {"no names", 1, 404, "", 200, "", false, 1, "This server does not register names", ""},
        {"short challenge", 0, 200, ChallengeOf(31), 201, "{" + player + "}", false, 1,
         "The server's challenge could not be read", ""},
        {"long challenge", 0, 200, ChallengeOf(33), 201, "{" + player + "}", false, 1,
         "The server's challenge could not be read", ""},
        {"busy challenge", 0, 429, "too many requests", 201, "", false, 1, "The server is busy - try again in a moment", ""},
        {"busy answer", 0, 200, ChallengeOf(32), 429, "too many requests", false, 2,
         "The server is busy - try again in a moment", ""},
        {"registered", 0, 200, ChallengeOf(32), 201, "{" + player + "}", true, 2, "", ""},
        {"session", 1, 200, ChallengeOf(32), 200, "{" + player + TicketMember(ticket29) + "}", true, 2, "", ""},
        {"empty ticket", 1, 200, ChallengeOf(32), 200, "{" + player + TicketMember("") + "}", false, 2,
         "The server's ticket could not be read", ""},
        {"long ticket", 1, 200, ChallengeOf(32), 200, "{" + player + TicketMember(ticket33) + "}", false, 2,
         "The server's ticket could not be read", ""},
        {"bad ticket", 1, 200, ChallengeOf(32), 200, "{" + player + TicketMember("not base64!") + "}", false, 2,
         "The server's ticket could not be read", ""},
        {"short player", 2, 200, ChallengeOf(32), 200, "{\"player\":\"0123456789abcde\",\"name\":\"Kit\"}", false, 2,
         "The server's answer named no player", ""},
        {"not json", 2, 200, ChallengeOf(32), 200, "<html>", false, 2, "The server's answer could not be read", ""},
        {"a player id with a line break in it", 0, 200, ChallengeOf(32), 201,
         "{\"player\":\"ab\\r\\nX-Inj: 12345\",\"name\":\"Kit\"}", false, 2,
         "The server gave a player id this game cannot take: a player id has no spaces, control characters or "
         "characters beyond ASCII",
         ""},
        {"a player id with a space in it", 1, 200, ChallengeOf(32), 200,
         "{\"player\":\"0123456789 abcde\"" + TicketMember(ticket29) + "}", false, 2,
         "The server gave a player id this game cannot take: a player id has no spaces, control characters or "
         "characters beyond ASCII",
         ""},
        {"a player id beyond ASCII", 2, 200, ChallengeOf(32), 200,
         "{\"player\":\"0123456789abcd\u00e9\",\"name\":\"Kit\"}", false, 2,
         "The server gave a player id this game cannot take: a player id has no spaces, control characters or "
         "characters beyond ASCII",
         ""},
        {"a name of 205 characters", 0, 200, ChallengeOf(32), 201, "{" + playerOnly + ",\"name\":\"" + flipped + "\"}",
         false, 2, "The server gave a name this game cannot take: a name is at most 16 characters", ""},
        {"a name that turns the text around", 2, 200, ChallengeOf(32), 200,
         "{" + playerOnly + ",\"name\":\"Kit\u202e\"}", false, 2,
         "The server gave a name this game cannot take: a name is letters, numbers, spaces and - _ . ' only", ""},
        {"no name for a registration", 0, 200, ChallengeOf(32), 201, "{" + playerOnly + "}", false, 2,
         "The server gave a name this game cannot take: a name is at least 3 characters", ""},
        {"a session without a name", 1, 200, ChallengeOf(32), 200, "{" + playerOnly + TicketMember(ticket29) + "}", true,
         2, "", ""},
        {"a session with a name no typed name could be", 1, 200, ChallengeOf(32), 200,
         "{" + playerOnly + ",\"name\":\"" + flipped + "\"" + TicketMember(ticket29) + "}", false, 2,
         "The server gave a name this game cannot take: a name is at most 16 characters", ""},
        {"taken", 0, 200, ChallengeOf(32), 409, "{\"error\":\"Too like Kit, which is taken\",\"code\":\"taken\"}", false,
         2, "Too like Kit, which is taken", "taken"},
        {"unknown", 1, 200, ChallengeOf(32), 404, "{\"error\":\"Nobody by that key\",\"code\":\"unknown\"}", false, 2,
         "Nobody by that key", "unknown"},
        {"withdrawn", 2, 200, ChallengeOf(32), 403, "{\"code\":\"withdrawn\"}", false, 2, "The server answered 403",
         "withdrawn"},
    };
    for (const Case& c : cases) {
        // A fresh server for each row, so the request count starts at nothing and no route is left
        // from the row before.
        TestHttpServer server;
        server.SetRoute("/api/v1/players/challenge", c.challengeStatus, c.challenge);
        const char* route = c.kind == 0 ? "/api/v1/players" : (c.kind == 1 ? "/api/v1/players/session" : "/api/v1/players/rename");
        server.SetRoute(route, c.answerStatus, c.answer);
        ASSERT_TRUE(server.Start());
        IdentityAnswer answer;
        // The two slashes at the end of the address must be taken off before the route is added,
        // or the request would miss the routes set above.
        const bool ok = RunIdentityRequest(CTString(plat::Utf8ToUtf16(Base(server) + "//")), c.kind, key,
                                           "0123456789abcdef", CTString(u"Kit"), answer);
        // Stopped before the checks, so the count they read can no longer change.
        server.Stop();
        EXPECT_EQ(ok, c.ok) << c.what;
        EXPECT_EQ(answer.ok, c.ok) << c.what;
        EXPECT_EQ(server.RequestCount(), c.requests) << c.what;
        EXPECT_EQ(Narrow(answer.error), c.error) << c.what;
        EXPECT_EQ(answer.code, c.code) << c.what;
        // Only a 404 to the challenge means that the server keeps no names. The unknown row gets
        // its 404 at the second step, where it speaks of the player, and the flag must stay false.
        EXPECT_EQ(answer.noNames, c.challengeStatus == 404) << c.what;
        // rfind with position 0 looks at the start of the text alone, so this asks whether the
        // error begins with these words.
        if (Narrow(answer.error).rfind("The server gave a name", 0) == 0) {
            EXPECT_TRUE(answer.name.IsEmpty()) << c.what << ": a name refused is not passed on";
        }
        if (Narrow(answer.error).rfind("The server gave a player id", 0) == 0) {
            EXPECT_TRUE(answer.player.empty()) << c.what << ": a player id refused is not passed on";
        }
    }
}

// Takes the signature out of the request the server received and checks it against a message built
// here, which pins down both the parts signed and their order.
TEST_F(IdentityExchange, ARenameSignsTheChallengeThePlayerAndTheName) {
    TestHttpServer server;
    server.SetRoute("/api/v1/players/challenge", 200, ChallengeOf(32));
    server.SetRoute("/api/v1/players/rename", 200, "{\"player\":\"0123456789abcdef\",\"name\":\"Kat\"}");
    ASSERT_TRUE(server.Start());
    IdentityAnswer answer;
    ASSERT_TRUE(RunIdentityRequest(CTString(plat::Utf8ToUtf16(Base(server))), kIdentityRename, key, "0123456789abcdef",
                                   CTString(u"Kat"), answer));
    std::string method;
    std::string body;
    ASSERT_TRUE(server.LastRequest("/api/v1/players/rename", &method, &body));
    std::string type;
    EXPECT_TRUE(server.LastRequestHeader("/api/v1/players/rename", "content-type", &type));
    EXPECT_EQ(type, "application/json");
    // No value is asked for, since only the header's absence matters.
    EXPECT_FALSE(server.LastRequestHeader("/api/v1/players/rename", "expect", nullptr));
    // A rename names its player by id, so the public key has no place in the body.
    EXPECT_EQ(body.find("\"key\""), std::string::npos);
    const std::size_t at = body.find("\"signature\":\"");
    ASSERT_NE(at, std::string::npos);
    ByteVector signature;
    // 13 is the length of the member's opening, from its first quote to the quote before the
    // value. 86 is what 64 bytes come to in base64url without padding: 512 bits at 6 a character,
    // rounded up.
    ASSERT_TRUE(DecodeBase64Url(body.substr(at + 13, 86), signature));
    ASSERT_EQ(signature.size(), 64u);
    // The challenge goes in as its 32 raw bytes, the same 0x5A that ChallengeOf encodes, not as
    // the base64 text that was sent. The player's id and the new name follow as plain bytes.
    const ByteVector message =
        BuildSignedMessage("rename", {ByteVector(32, 0x5A), BytesOf("0123456789abcdef"), BytesOf("Kat")});
    EXPECT_TRUE(key.VerifySignature(message, signature.data()));
}

// The first start goes to a port nobody listens on and the second to the live server, so an answer
// or a kind left over from the first would show in the checks.
TEST_F(IdentityExchange, ATaskRunsOnItsOwnThreadAndASecondStartReplacesTheFirst) {
    TestHttpServer server;
    server.SetRoute("/api/v1/players/challenge", 200, ChallengeOf(32));
    server.SetRoute("/api/v1/players", 201, "{\"player\":\"0123456789abcdef\",\"name\":\"Kit\"}");
    ASSERT_TRUE(server.Start());
    CIdentityTask task;
    IdentityAnswer answer;
    // Polling a task that was not started must leave the answer alone, and the task must not claim
    // to be done.
    task.Poll(answer);
    EXPECT_FALSE(answer.ok);
    EXPECT_FALSE(task.IsDone());
    task.Start(fyqtest::ClosedServerUrl(), kIdentitySession, key, "0123456789abcdef", CTString());
    // The player id is empty because a registration is what first gives one; the id checked below
    // comes from the server's answer.
    task.Start(CTString(plat::Utf8ToUtf16(Base(server))), kIdentityRegister, key, "", CTString(u"Kit"));
    fyqtest::WaitUntil([&] { return task.IsDone(); });
    // Checked again on its own, so that the poll below is not reached with the exchange still
    // running.
    ASSERT_TRUE(task.IsDone());
    task.Poll(answer);
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.player, "0123456789abcdef");
    EXPECT_EQ(task.Kind(), kIdentityRegister);
}

}  // namespace
