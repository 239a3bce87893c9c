// The one HTTP(S) request routine: addresses, the loopback rule, caps, statuses, cancel,
// time-outs, redirects, the head it sends, and TLS against a throw-away CA.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "diagnostics/TestHttpServer.h"
#include "online/HttpRequest.h"
#include "platform/CodeSignature.h"
#include "platform/Http.h"
#include "platform/Scratch.h"
#include "platform/Text.h"
#include "online/TlsLoopbackServer.h"
#include "online/RawServer.h"
#include "online/SlowServer.h"

#include "support/ClosedPort.h"
#include "support/HangGuard.h"
#include "support/TestText.h"
namespace {

using fyqtest::RawServer;
using fyqtest::Reply;


class HttpRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.SetRoute("/ten", 200, "0123456789");
        server.SetRoute("/q?a=1&b=2", 200, "query kept");
        server.SetRoute("/empty", 200, "");
        ASSERT_TRUE(server.Start());
        // The port is read after Start has succeeded, since the address is built from the port the
        // running server reports.
        base = plat::FormatA("http://127.0.0.1:%u", static_cast<unsigned>(server.Port()));
    }
    // Sends a GET with no body, no extra headers and no file, so the answer goes to the string
    // alone. With acceptAny false a status such as 404 makes it return false; with true the same
    // answer counts as a success and its body is kept.
    bool Get(const std::string& url, std::string& answer, uint64_t cap, uint32_t& status, CTString& error,
             bool acceptAny = false, const std::atomic<uint8_t>* cancel = nullptr, uint32_t timeoutMs = 5000) {
        return HttpRequest(u"GET", Wide(url), nullptr, 0, nullptr, nullptr, &answer, nullptr, cap, timeoutMs, nullptr,
                           cancel, &status, acceptAny, error);
    }
    TestHttpServer server;
    std::string base;
};

TEST_F(HttpRequestTest, AddressesAndTheLoopbackRule) {
    struct Case {
        std::string url;
        const char* error;
    };
    const Case cases[] = {
        {"", " is not an address"},
        {"ftp://127.0.0.1/x", "ftp://127.0.0.1/x is not an address"},
        {"not an address at all", "not an address at all is not an address"},
        {"http://example.test/x", "refusing plain HTTP to example.test: only HTTPS, except to this machine"},
        {"http://10.0.0.1:8080/x", "refusing plain HTTP to 10.0.0.1: only HTTPS, except to this machine"},
        {"http://127.0.0.2/x", "refusing plain HTTP to 127.0.0.2: only HTTPS, except to this machine"},
    };
    for (const Case& c : cases) {
        std::string answer;
        // Not zero, so the check below shows that a refused address still sets the status to 0.
        uint32_t status = 99;
        CTString error;
        EXPECT_FALSE(Get(c.url, answer, 100, status, error)) << c.url;
        EXPECT_EQ(Narrow(error), c.error) << c.url;
        EXPECT_EQ(status, 0u) << c.url;
    }
    CTString error;
    EXPECT_FALSE(HttpGet(CTString(), nullptr, nullptr, 100, 1000, nullptr, nullptr, nullptr, error));
    EXPECT_EQ(Narrow(error), "(nothing) is not an address");
    EXPECT_EQ(server.RequestCount(), 0);

    // The mixed-case name must pass too: host names are compared without regard to case.
    for (const char* host : {"localhost", "LocalHost", "127.0.0.1"}) {
        std::string answer;
        uint32_t status = 0;
        const std::string url = plat::FormatA("http://%s:%u/ten", host, static_cast<unsigned>(server.Port()));
        EXPECT_TRUE(Get(url, answer, 100, status, error)) << url << Narrow(error);
        EXPECT_EQ(answer, "0123456789");
    }
    EXPECT_TRUE(IsLoopbackHost(CTString(u"[::1]")));
    EXPECT_TRUE(IsLoopbackHost(CTString(u"::1")));
    // A name that merely begins with localhost can belong to another machine, so a prefix match
    // would let plain HTTP out.
    EXPECT_FALSE(IsLoopbackHost(CTString(u"localhost.example")));
}

TEST_F(HttpRequestTest, CapsStatusesCancelAndTheQuery) {
    std::string answer;
    uint32_t status = 0;
    CTString error;
    EXPECT_TRUE(Get(base + "/ten", answer, 10, status, error)) << Narrow(error);
    EXPECT_EQ(answer, "0123456789");
    answer.clear();
    // The body is ten bytes: a cap of 10 lets it through and a cap of 9 refuses it. The cap is
    // inclusive, and going over it leaves no partial body behind.
    EXPECT_FALSE(Get(base + "/ten", answer, 9, status, error));
    EXPECT_EQ(Narrow(error), "the server sent more than the 9 bytes expected");
    EXPECT_TRUE(answer.empty());

    answer.clear();
    EXPECT_FALSE(Get(base + "/missing", answer, 100, status, error));
    EXPECT_EQ(status, 404u);
    EXPECT_EQ(Narrow(error), "the server answered 404");
    EXPECT_TRUE(answer.empty());
    // The same request as before, now accepting any status: it succeeds, still reports 404 and
    // hands over the body that the stricter call held back.
    EXPECT_TRUE(Get(base + "/missing", answer, 100, status, error, true));
    EXPECT_EQ(status, 404u);
    EXPECT_EQ(answer, "not here");

    // A cancel set before the request begins sends nothing at all.
    const std::atomic<uint8_t> cancel{1};
    const int asked = server.RequestCount();
    answer.clear();
    EXPECT_FALSE(Get(base + "/ten", answer, 100, status, error, false, &cancel));
    EXPECT_EQ(Narrow(error), "cancelled");
    EXPECT_EQ(status, 0u);
    EXPECT_TRUE(answer.empty());
    // This route has no body bytes to interrupt, so a cancel looked for only while data arrives
    // would be missed here.
    EXPECT_FALSE(Get(base + "/empty", answer, 100, status, error, false, &cancel));
    EXPECT_EQ(Narrow(error), "cancelled");
    EXPECT_EQ(server.RequestCount(), asked);

    // The route was registered with its query, so this answer shows that the query reached the
    // server whole and in order.
    EXPECT_TRUE(Get(base + "/q?a=1&b=2", answer, 100, status, error));
    EXPECT_EQ(answer, "query kept");
}

TEST_F(HttpRequestTest, TheHeadHoldsOnlyWhatTheCallerAsked) {
    const std::string body(4096, 'b');
    const HttpHeaders headers{{"X-FYQ-Player", "p1"}, {"X-FYQ-Build", "1.2"}};
    uint32_t status = 0;
    CTString error;
    std::string answer;
    ASSERT_TRUE(HttpRequest(u"POST", Wide(base + "/ten"), body.data(), body.size(), nullptr, &headers, &answer, nullptr,
                            100, 5000, nullptr, nullptr, &status, false, error));
    std::string method;
    std::string received;
    ASSERT_TRUE(server.LastRequest("/ten", &method, &received));
    EXPECT_EQ(method, "POST");
    EXPECT_EQ(received, body);
    // HTTP libraries commonly add these three on their own, Expect for larger POST bodies among
    // them; finding none shows that such defaults are switched off. The body is 4096 bytes to give
    // that header a reason to appear.
    EXPECT_FALSE(server.LastRequestHeader("/ten", "expect", nullptr));
    EXPECT_FALSE(server.LastRequestHeader("/ten", "accept", nullptr));
    EXPECT_FALSE(server.LastRequestHeader("/ten", "content-type", nullptr));
    std::string value;
    // Asked for in lower case although sent in mixed case: the lookup ignores case, as HTTP header
    // names do.
    EXPECT_TRUE(server.LastRequestHeader("/ten", "x-fyq-player", &value));
    EXPECT_EQ(value, "p1");
    EXPECT_TRUE(server.LastRequestHeader("/ten", "X-FYQ-Build", &value));
    EXPECT_EQ(value, "1.2");
    EXPECT_TRUE(server.LastRequestHeader("/ten", "user-agent", &value));
    EXPECT_EQ(value.substr(0, 3), "FYQ");
}

// A header whose value would end its line, or whose name is none, is never sent: the request is
// refused before anything reaches the server, in words that name the header.
TEST_F(HttpRequestTest, AHeaderThatWouldBreakItsLineIsNeverSent) {
    // The NUL case gives its length, 10, because a string built from the literal alone would stop
    // at the NUL and lose the very byte under test. A bad value is reported by the header's name
    // without the value, while a bad name is quoted as it stands.
    const struct {
        const char* what;
        HttpHeaders headers;
        const char* said;
    } cases[] = {
        {"a line break", {{"X-FYQ-Player", "ab\r\nX-Inj: 12345"}},
         "refusing to send a X-FYQ-Player header holding a line break or another control character"},
        {"a bare line feed", {{"X-FYQ-Build", "1.2\nX-Inj: 1"}},
         "refusing to send a X-FYQ-Build header holding a line break or another control character"},
        {"a bare carriage return", {{"X-FYQ-Build", "1.2\rX-Inj: 1"}},
         "refusing to send a X-FYQ-Build header holding a line break or another control character"},
        {"a nul", {{"Authorization", std::string("Bearer a\0b", 10)}},
         "refusing to send a Authorization header holding a line break or another control character"},
        {"a name with a space", {{"X Inj", "1"}}, "refusing to send a header named \"X Inj\""},
        {"a name with a colon", {{"X-Inj: 1\r\nX-FYQ-Player", "1"}},
         "refusing to send a header named \"X-Inj: 1\r\nX-FYQ-Player\""},
    };
    for (const auto& c : cases) {
        const int asked = server.RequestCount();
        uint32_t status = 99;
        CTString error;
        std::string answer;
        // Any status is accepted here, so a failure cannot come from what the server answered; it
        // has to be the refusal itself.
        EXPECT_FALSE(HttpRequest(u"POST", Wide(base + "/ten"), "x", 1, nullptr, &c.headers, &answer, nullptr, 100, 5000,
                                 nullptr, nullptr, &status, true, error))
            << c.what;
        EXPECT_EQ(Narrow(error), c.said) << c.what;
        EXPECT_EQ(status, 0u) << c.what;
        EXPECT_EQ(server.RequestCount(), asked) << c.what << ": it reached the server";
    }
    // A tab and the bytes of UTF-8 stay on the line: sent as they stand.
    const HttpHeaders fine{{"X-FYQ-Notes", "a\tb \xc3\xa9"}};
    uint32_t status = 0;
    CTString error;
    std::string answer;
    ASSERT_TRUE(HttpRequest(u"POST", Wide(base + "/ten"), "x", 1, nullptr, &fine, &answer, nullptr, 100, 5000, nullptr,
                            nullptr, &status, false, error))
        << Narrow(error);
    std::string value;
    EXPECT_TRUE(server.LastRequestHeader("/ten", "x-fyq-notes", &value));
    EXPECT_EQ(value, "a\tb \xc3\xa9");
}

TEST_F(HttpRequestTest, AFileAndAProgressCounterGetEveryByte) {
    fyqtest::Scratch scratch;
    std::atomic<uint64_t> progress{0};
    CTString error;
    {
        // The inner block closes the file before it is read back below, so no byte is still
        // waiting in an open handle. The cap of 10 is exactly the size of the body.
        plat::fs::File file = plat::fs::CreateWrite(scratch.Join16("ten"));
        ASSERT_TRUE(HttpGet(Wide(base + "/ten"), nullptr, &file, 10, 5000, &progress, nullptr, nullptr, error));
    }
    EXPECT_EQ(progress.load(), 10u);
    std::string bytes;
    std::string message;
    ASSERT_TRUE(plat::fs::ReadFile(scratch.Join16("ten"), 100, bytes, message));
    EXPECT_EQ(bytes, "0123456789");
}

TEST(HttpRequestRaw, AStallingServerHitsTheReceiveTimeOut) {
    // The server says nothing until the hang guard; the byte cap puts the whole request's deadline
    // more than a minute away, so only the receive time-out can end it (as its words say).
    constexpr uint32_t kTimeOutMs = 1000;
    // The second argument is how long the server waits before it answers, in milliseconds, hence
    // the seconds times 1000.
    RawServer stalling([](const std::string&) { return Reply(200, "late"); }, fyqtest::HangGuardSeconds() * 1000);
    plat::http::Request probe;
    probe.byteCap = 1u << 20;
    probe.timeoutMs = kTimeOutMs;
    // Guards the premise of the test: should the deadline ever come close to the one-second
    // time-out, either of them could end the request, and this fails first.
    ASSERT_GT(plat::http::DeadlineMs(probe), 60000u);
    std::string answer;
    uint32_t status = 0;
    CTString error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(HttpRequest(u"GET", Wide(stalling.Base() + "/x"), nullptr, 0, nullptr, nullptr, &answer, nullptr,
                             probe.byteCap, probe.timeoutMs, nullptr, nullptr, &status, false, error));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(Narrow(error), "nothing came from the server for 1 second");
    // Just a lower bound on the time: a busy machine may take longer, and the error words already
    // tell which limit ended the wait.
    EXPECT_GE(waited, std::chrono::milliseconds(kTimeOutMs));
    EXPECT_EQ(status, 0u);
    EXPECT_TRUE(answer.empty());
}

// What the transfer library gave up on is said in words a player reads: never its own text or
// its number.
TEST(HttpRequestRaw, AFailureTheLibraryMetIsSaidInWords) {
    const fyqtest::ClosedTcpPort closed;
    ASSERT_NE(closed.Port(), 0);
    // A case without an answer function uses its own address and starts no server; the others get
    // their address from the RawServer made in the loop. The broken-off answer promises 100 bytes
    // and delivers the five of "short".
    const struct {
        const char* what;
        std::string url;
        std::function<std::string(const std::string&)> answer;
        const char* said;
    } cases[] = {
        {"a port nobody answers on", plat::FormatA("http://127.0.0.1:%u/x", static_cast<unsigned>(closed.Port())),
         nullptr, "the server could not be reached"},
        {"an answer broken off mid-way", "",
         [](const std::string&) { return std::string("HTTP/1.1 200 X\r\nContent-Length: 100\r\n\r\nshort"); },
         "the connection to the server broke off"},
        {"a status line no server sends", "",
         [](const std::string&) { return std::string("HTTP/9.9 999999999999\r\nContent-Length: 0\r\n\r\n"); },
         "the server sent an answer the game cannot read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<RawServer> server;
        std::string url = c.url;
        if (c.answer) {
            server = std::make_unique<RawServer>(c.answer);
            url = server->Base() + "/x";
        }
        std::string answer;
        uint32_t status = 0;
        CTString error;
        EXPECT_FALSE(HttpRequest(u"GET", Wide(url), nullptr, 0, nullptr, nullptr, &answer, nullptr, 1000, 5000, nullptr,
                                 nullptr, &status, false, error));
        EXPECT_EQ(Narrow(error), c.said);
    }
}

TEST(HttpRequestRaw, RedirectsGoOnlyToHttps) {
    RawServer target([](const std::string&) { return Reply(200, "moved here"); });
    // Declared before the server whose answer captures it by reference, so it is destroyed after
    // that server. The target really runs: were the redirect followed, its body would turn up in
    // the answer.
    const std::string location = "Location: " + target.Base() + "/there\r\n";
    RawServer redirecting([&](const std::string&) { return Reply(302, "", location); });
    std::string answer;
    uint32_t status = 0;
    CTString error;
    EXPECT_FALSE(HttpRequest(u"GET", Wide(redirecting.Base() + "/here"), nullptr, 0, nullptr, nullptr, &answer, nullptr,
                             100, 3000, nullptr, nullptr, &status, false, error));
    EXPECT_TRUE(answer.empty());
    EXPECT_FALSE(error.IsEmpty());
}

// An HTTPS server on 127.0.0.1 with certificates of a CA the test makes and trusts for the test.
class HttpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        plat::trust::CertificateRequest caRequest;
        caRequest.commonName = "Throw-away CA";
        caRequest.authority = true;
        ASSERT_TRUE(plat::trust::MakeCertificate(caRequest, nullptr, ca, error)) << error;
        plat::trust::CertificateRequest serverRequest;
        serverRequest.commonName = "127.0.0.1";
        serverRequest.serverAuth = true;
        serverRequest.subjectAltNames = "IP:127.0.0.1,DNS:localhost";
        ASSERT_TRUE(plat::trust::MakeCertificate(serverRequest, &ca, good, error)) << error;
        // Made from the same request as the trusted CA, so it bears the same name but has its own
        // key. The certificate it signs can be told from a good one only by checking the
        // signature, not by comparing issuer names.
        plat::trust::CertificateAndKey stranger;
        ASSERT_TRUE(plat::trust::MakeCertificate(caRequest, nullptr, stranger, error)) << error;
        ASSERT_TRUE(plat::trust::MakeCertificate(serverRequest, &stranger, untrusted, error)) << error;
        std::string message;
        ASSERT_TRUE(plat::fs::WriteFileReplacing(scratch.Join16("ca.pem"), ca.certificatePem, message));
        plat::http::SetCaFileForTests(scratch.Join("ca.pem"));
    }
    // The CA file is set through a free function and not on this fixture, so without this call the
    // setting would carry over to tests run later in the same process.
    void TearDown() override { plat::http::SetCaFileForTests(""); }

    // Starts a fresh TLS server for one request and stops using it on return, so the certificate
    // and the TLS age can differ from call to call. The start is checked with EXPECT because a
    // gtest ASSERT returns nothing and cannot stand in a function that returns bool.
    bool Fetch(const plat::trust::CertificateAndKey& certificate, bool oldTls, const std::string& path,
               std::string& answer, CTString& error, const fyqtest::TlsLoopbackServer::Answer& reply) {
        fyqtest::TlsLoopbackServer server;
        fyqtest::TlsLoopbackServer::Options options{certificate.certificatePem, certificate.keyPem, oldTls};
        EXPECT_TRUE(server.Start(options, reply));
        const std::string url = plat::FormatA("https://127.0.0.1:%u", static_cast<unsigned>(server.Port())) + path;
        uint32_t status = 0;
        return HttpRequest(u"GET", Wide(url), nullptr, 0, nullptr, nullptr, &answer, nullptr, 1000, 5000, nullptr,
                           nullptr, &status, false, error);
    }

    fyqtest::Scratch scratch;
    plat::trust::CertificateAndKey ca;
    plat::trust::CertificateAndKey good;
    plat::trust::CertificateAndKey untrusted;
};

TEST_F(HttpsTest, TrustedCertificatesOverTls12OrLaterAreAnswered) {
    std::string answer;
    CTString error;
    EXPECT_TRUE(Fetch(good, false, "/ok", answer, error, [](const std::string&) { return Reply(200, "secure"); }))
        << Narrow(error);
    EXPECT_EQ(answer, "secure");
}

TEST_F(HttpsTest, RefusesOldTlsAnUntrustedCertificateAndARedirectToPlainHttp) {
    const auto ok = [](const std::string&) { return Reply(200, "should not arrive"); };
    std::string answer;
    CTString error;
    EXPECT_FALSE(Fetch(good, true, "/old", answer, error, ok));
    EXPECT_EQ(Narrow(error), "the server's identity could not be checked");
    // The certificate names the right address and the TLS version is current; what is wrong is its
    // issuer, which the CA file does not hold.
    EXPECT_FALSE(Fetch(untrusted, false, "/stranger", answer, error, ok));
    EXPECT_EQ(Narrow(error), "the server's identity could not be checked");
    RawServer plain([](const std::string&) { return Reply(200, "plain"); });
    const std::string location = "Location: " + plain.Base() + "/plain\r\n";
    // The first hop is fully trusted, so the refusal comes from the redirect's plain HTTP target.
    // That server would answer "plain", and the empty answer below shows that nothing of it came
    // through.
    EXPECT_FALSE(Fetch(good, false, "/redirect", answer, error,
                       [&](const std::string&) { return Reply(301, "", location); }));
    EXPECT_TRUE(answer.empty());
}

}  // namespace

namespace {


std::string HostOf(const std::string& head) {
    const std::size_t at = head.find("\r\nHost: ");
    return head.substr(at + 8, head.find("\r\n", at + 8) - at - 8);
}

TEST_F(HttpsTest, RedirectsToHttpsAreFollowedAndOnlyTheLastBodyKept) {
    std::string answer;
    CTString error;
    // The port is not known until Fetch has started the server, so the new address is built from
    // the Host line of the request itself. The space after /ok makes the match cover the whole
    // path. The first answer carries the body "moved", which must not end up in front of "secure".
    const auto reply = [](const std::string& head) {
        if (head.rfind("GET /ok ", 0) == 0) return Reply(200, "secure");
        return Reply(302, "moved", "Location: https://" + HostOf(head) + "/ok\r\n");
    };
    EXPECT_TRUE(Fetch(good, false, "/first", answer, error, reply)) << Narrow(error);
    EXPECT_EQ(answer, "secure");
}

TEST(HttpRequestRaw, ARedirectWithNowhereToGoIsNoAnswer) {
    RawServer stuck([](const std::string&) { return Reply(302, "moved"); });
    std::string answer;
    uint32_t status = 0;
    CTString error;
    EXPECT_FALSE(HttpRequest(u"GET", Wide(stuck.Base() + "/x"), nullptr, 0, nullptr, nullptr, &answer, nullptr, 100,
                             3000, nullptr, nullptr, &status, false, error));
    // With no Location to follow, the 302 is the final answer: its status is reported, unlike the
    // 0 of a request that got no answer, and its body is dropped.
    EXPECT_EQ(status, 302u);
    EXPECT_EQ(Narrow(error), "the server answered 302");
    EXPECT_TRUE(answer.empty());
}

}  // namespace

namespace {

TEST(HttpRequestRaw, ACancelWhileWaitingForTheHeadStopsTheRequest) {
    // The server answers only at the hang guard, and the request's own time-out is as long: only
    // the cancel, set once the server holds the request, can end it first (as its words say).
    const uint32_t guardMs = fyqtest::HangGuardMs();
    RawServer slow([](const std::string&) { return Reply(200, "late"); }, static_cast<int>(guardMs));
    std::atomic<uint8_t> cancel{0};
    // Waits on a thread of its own because HttpRequest blocks this one. A received head means that
    // the request has been sent, so the cancel lands in the wait for the answer and not before the
    // connection is made.
    std::thread canceller([&] {
        EXPECT_TRUE(fyqtest::WaitUntil([&] { return slow.HeadsReceived() > 0; }, std::chrono::milliseconds(5)));
        cancel.exchange(1);
    });
    std::string answer;
    uint32_t status = 7;
    CTString error;
    EXPECT_FALSE(HttpRequest(u"GET", Wide(slow.Base() + "/x"), nullptr, 0, nullptr, nullptr, &answer, nullptr, 100,
                             guardMs, nullptr, &cancel, &status, false, error));
    // The thread uses the server and the flag by reference, so it must end before they go out of
    // scope.
    canceller.join();
    EXPECT_EQ(Narrow(error), "cancelled");
    EXPECT_EQ(status, 0u);
}

}  // namespace

namespace {

using fyqtest::Holding;
using fyqtest::SlowServer;
using Clock = std::chrono::steady_clock;

// A request to a server that holds it, on a thread of its own; the test sets the cancel flag.
struct HeldRequest {
    HeldRequest(const std::string& url, uint32_t timeoutMs) {
        // The address and the time-out are copied into the thread, because the caller may pass a
        // temporary that is gone once the constructor returns. The thread also writes through this
        // object, so the object has to stay in place until the thread ends.
        thread = std::thread([this, url, timeoutMs] {
            ok = HttpRequest(u"GET", Wide(url), nullptr, 0, nullptr, nullptr, &answer, nullptr, 100, timeoutMs,
                             nullptr, &cancel, &status, false, error);
        });
    }
    // Sets the cancel flag and waits for the request to end.
    void CancelAndWait() {
        cancel.store(1);
        // The result fields are plain variables written by the other thread; they may be read once
        // this join has returned. The join is also needed before the object goes, as destroying a
        // std::thread that is still joinable terminates the program.
        thread.join();
    }
    std::atomic<uint8_t> cancel{0};
    std::string answer;
    uint32_t status = 7;
    CTString error;
    // Starts as true, so a request that never stored its result would fail the test's check for
    // false.
    bool ok = true;
    std::thread thread;
};

TEST(HttpRequestHeld, ACancelStopsTheRequestWhateverTheServerDoes) {
    for (const Holding holding : {Holding::Silence, Holding::DripHead, Holding::DripBody}) {
        SlowServer server(holding);
        // The server holds on until the hang guard and the request's time-out is as long: the
        // request ends by its cancel, before the server lets it go.
        HeldRequest request(server.Base() + "/held", static_cast<uint32_t>(server.HoldMs()));
        ASSERT_TRUE(server.WaitIntoTheHold());
        request.CancelAndWait();
        EXPECT_EQ(server.HoldsRunOut(), 0) << static_cast<int>(holding);
        EXPECT_FALSE(request.ok);
        EXPECT_EQ(Narrow(request.error), "cancelled") << static_cast<int>(holding);
    }
}

// Whether a connection to the loopback port has sent its opening and waits for the answer
// (SYN_SENT in the kernel's table of TCP sockets).
bool HandshakeHangs(uint16_t port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    // The first line of the table holds the column headings.
    std::getline(table, line);
    const std::string remote = plat::FormatA("0100007F:%04X", static_cast<unsigned>(port));
    while (std::getline(table, line)) {
        std::istringstream words(line);
        std::string slot, local, peer, state;
        words >> slot >> local >> peer >> state;
        // The listener's port is looked for in the peer column, since it is the connecting side
        // that sits in this state; the listener's own row has that port in the local column.
        if (peer == remote && state == "02") return true;
    }
    return false;
}

TEST(HttpRequestHeld, ACancelStopsARequestThatCannotConnect) {
    // A listener that never accepts and whose queue is full: the next connection hangs in its handshake.
    plat::net::TcpListener full;
    ASSERT_TRUE(full.Listen(0));
    // On Linux a queue of length 0 still takes one connection. This one fills it and must stay
    // open for the rest of the test, or the request below could connect.
    plat::net::TcpStream filler = plat::net::TcpStream::ConnectLoopback(full.Port());
    ASSERT_TRUE(filler.IsOpen());
    // Its time-out is the hang guard: only the cancel, set once its handshake hangs, ends it first
    // (as its words say).
    HeldRequest request(plat::FormatA("http://127.0.0.1:%u/x", static_cast<unsigned>(full.Port())),
                        fyqtest::HangGuardMs());
    EXPECT_TRUE(fyqtest::WaitUntil([&] { return HandshakeHangs(full.Port()); }, std::chrono::milliseconds(5)));
    request.CancelAndWait();
    EXPECT_EQ(Narrow(request.error), "cancelled");
    EXPECT_EQ(request.status, 0u);
}

// A span under two minutes the way the request's words give it: seconds to the nearest tenth.
std::string SecondsSaid(uint64_t ms) {
    // Adding 50 before the division rounds to the nearest tenth: 12340 ms gives 123 and "12.3
    // seconds", 2960 ms gives 30 and "3 seconds". A whole number loses its decimal, and exactly
    // ten tenths is the one singular, "1 second".
    const uint64_t tenths = (ms + 50) / 100;
    if (tenths % 10 != 0) return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " seconds";
    return std::to_string(tenths / 10) + (tenths == 10 ? " second" : " seconds");
}

TEST(HttpRequestHeld, ADripFedHeadOrBodyEndsAtTheRequestsDeadline) {
    for (const Holding holding : {Holding::DripHead, Holding::DripBody}) {
        // A tenth of a second between bytes never trips a two-second receive time-out, even on a
        // busy machine; the server holds on until the hang guard.
        SlowServer server(holding, 100);
        std::string answer;
        uint32_t status = 0;
        CTString error;
        // Stands in for the request made below to learn its deadline, so its cap and time-out must
        // be the same values that HttpRequest is given.
        plat::http::Request probe;
        probe.byteCap = 100;
        probe.timeoutMs = 2000;
        const uint64_t deadline = plat::http::DeadlineMs(probe);
        // Keeps the deadline under a third of the server's hold, so that even a slow run reaches
        // the deadline well before the server lets go.
        ASSERT_LT(deadline, static_cast<uint64_t>(server.HoldMs() / 3));
        const Clock::time_point start = Clock::now();
        EXPECT_FALSE(HttpRequest(u"GET", Wide(server.Base() + "/drip"), nullptr, 0, nullptr, nullptr, &answer, nullptr,
                                 probe.byteCap, probe.timeoutMs, nullptr, nullptr, &status, false, error));
        const Clock::duration took = Clock::now() - start;
        // Ending earlier would mean that another limit, such as the receive time-out, had cut the
        // drip short.
        EXPECT_GE(took, std::chrono::milliseconds(deadline)) << static_cast<int>(holding);
        EXPECT_EQ(server.HoldsRunOut(), 0) << "the request waited for the server to end it; " << static_cast<int>(holding);
        EXPECT_EQ(Narrow(error), "the server's answer took longer than the " + SecondsSaid(deadline) + " it is given")
            << static_cast<int>(holding);
    }
}

TEST(HttpRequestHeld, TheDeadlineGrowsWithTheBytesAndNeverWraps) {
    plat::http::Request small;
    small.timeoutMs = 10000;
    small.byteCap = 16384;
    plat::http::Request longer = small;
    longer.timeoutMs = 20000;
    plat::http::Request download = small;
    download.byteCap = 64u << 20;
    plat::http::Request upload = small;
    upload.bodyLength = 64u << 20;
    plat::http::Request huge = download;
    // Both counts at their largest: adding them, or turning them into milliseconds, would overflow
    // 64 bits. A wrapped result could come out shorter than the 64 MiB download's deadline, which
    // the last check rules out.
    huge.byteCap = ~uint64_t{0};
    huge.bodyLength = ~uint64_t{0};
    EXPECT_GT(plat::http::DeadlineMs(small), uint64_t{small.timeoutMs});
    EXPECT_GT(plat::http::DeadlineMs(longer), plat::http::DeadlineMs(small));
    // A large download at a slow but honest pace still fits.
    EXPECT_GT(plat::http::DeadlineMs(download), (64u << 20) / 65536 * 1000u);
    // 64 MiB at 64 KiB a second is 1024 seconds, or 1024000 ms. The bytes sent must lengthen the
    // deadline as those received do, or a slow upload would be cut off.
    EXPECT_GT(plat::http::DeadlineMs(upload), (64u << 20) / 65536 * 1000u);
    EXPECT_GT(plat::http::DeadlineMs(huge), plat::http::DeadlineMs(download));
}

}  // namespace
