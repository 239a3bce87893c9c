/*
 * Accepts loopback connections on one thread and answers each on its own, from a table of routes
 * keyed by request target. ServeLoop owns the list of connections, starts their threads and joins
 * those that have ended. ServeOne reads a request, records it, looks up the answer and sends it.
 * Routes, records and each connection's done flag are shared under one mutex, which is not held
 * while the network is waited for. Stop raises a flag that the waits look at, then joins the
 * accepting thread, which first joins the others.
 */
#include "diagnostics/TestHttpServer.h"

#include <chrono>
#include <system_error>

#include "platform/Clock.h"
#include "platform/Text.h"

namespace {

// How often a waiting connection, and the accepting loop, look whether the server stops.
constexpr int kStopLookMs = 100;
constexpr std::size_t kReceiveBytes = 2048;
// These limits are tested before a receive, so the last one may overshoot: a head of 16383 bytes
// can still grow by 2048 to 18431.
constexpr std::size_t kMostHeadBytes = 16384;
constexpr std::size_t kMostBodyBytes = 65536;

// Changes ASCII letters only and keeps the length, so an offset found in the copy also fits the
// original text.
std::string LowerCopy(const std::string& text) {
    std::string lower(text);
    for (char& ch : lower) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return lower;
}

uint64_t ContentLength(const std::string& head) {
    const std::string lower = LowerCopy(head);
    const std::string key = "\r\ncontent-length:";
    // The key is 17 characters long, so a head of 16 or fewer cannot hold it. A missing header or
    // one without digits also counts as 0.
    if (lower.size() <= 16) return 0;
    const std::size_t at = lower.find(key);
    if (at == std::string::npos) return 0;
    std::size_t i = at + key.size();
    while (i < lower.size() && (lower[i] == ' ' || lower[i] == '\t')) ++i;
    uint64_t value = 0;
    while (i < lower.size() && lower[i] >= '0' && lower[i] <= '9') value = value * 10 + static_cast<uint64_t>(lower[i++] - '0');
    return value;
}

}  // namespace

TestHttpServer::~TestHttpServer() { Stop(); }

void TestHttpServer::SetRoute(const std::string& path, int status, const std::string& body) {
    std::lock_guard<std::mutex> guard(lock);
    routes[path] = TestRoute{status, body};
}

bool TestHttpServer::Start() {
    // Assigning over a thread that is still joinable would end the program, so a second Start
    // without a Stop throws instead.
    if (thread.joinable()) throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    if (!listener.Listen(8)) return false;
    port = listener.Port();
    // Lowered before the thread starts, so that a server once stopped can be started again. Routes
    // and counts are kept.
    stop.exchange(false);
    thread = std::thread([this] { ServeLoop(); });
    return true;
}

void TestHttpServer::Stop() {
    // The flag goes up first or the join would not return, and the listener closes last because
    // the loop uses it until then. The joinable test covers a server that was never started.
    stop.exchange(true);
    if (thread.joinable()) thread.join();
    listener.Close();
}

void TestHttpServer::ServeLoop() {
    while (!stop.load()) {
        JoinConnections(false);
        if (connections.size() >= static_cast<std::size_t>(kMostConnections)) {
            // A new connection waits in the listener's queue until one served ends.
            std::unique_lock<std::mutex> guard(lock);
            // The wait is timed because an end signalled just before it began would be missed, and
            // so that Stop is noticed.
            connectionEnded.wait_for(guard, std::chrono::milliseconds(kStopLookMs));
            continue;
        }
        if (!listener.WaitForConnection(kStopLookMs)) continue;
        plat::net::TcpStream stream = listener.Accept();
        if (!stream.IsOpen()) continue;
        // The serving thread keeps a reference to this entry. A list leaves it in place while
        // others are added or erased.
        Connection& served = connections.emplace_back();
        served.stream = std::move(stream);
        const auto serve = [this, &served] {
            ServeOne(served.stream);
            std::lock_guard<std::mutex> guard(lock);
            // Set last, once the stream is finished with, so that a join after seeing it returns
            // almost at once.
            served.done = true;
            connectionEnded.notify_all();
        };
        try {
            served.thread = std::thread(serve);
        } catch (const std::system_error&) {
            // No thread to be had: served here, as one at a time.
            serve();
        }
    }
    JoinConnections(true);
}

void TestHttpServer::JoinConnections(bool all) {
    for (auto at = connections.begin(); at != connections.end();) {
        bool done = all;
        if (!done) {
            std::lock_guard<std::mutex> guard(lock);
            done = at->done;
        }
        if (!done) {
            ++at;
            continue;
        }
        // The lock is already released here: the thread being joined may still need it to set
        // done. A connection served without a thread has nothing to join.
        if (at->thread.joinable()) at->thread.join();
        at = connections.erase(at);
    }
}

int64_t TestHttpServer::ReceiveBounded(plat::net::TcpStream& connection, char* buffer, std::size_t size) {
    // Silence is the real clock's, whatever clock a test runs the game on.
    const int64_t since = plat::MonotonicNs();
    while (!stop.load()) {
        if (connection.WaitReadable(kStopLookMs)) return connection.Receive(buffer, size);
        // The time counts from this call, so any data received starts the limit afresh. The cast
        // comes first because 30000 * 1000000 does not fit in 32 bits.
        if (plat::MonotonicNs() - since >= static_cast<int64_t>(kSilenceLimitMs) * 1000000) return 0;
    }
    return 0;
}

void TestHttpServer::ServeOne(plat::net::TcpStream& connection) {
    std::string received;
    char buffer[kReceiveBytes];
    for (;;) {
        if (received.size() > 3 && received.find("\r\n\r\n") != std::string::npos) break;
        if (received.size() >= kMostHeadBytes) break;
        const int64_t n = ReceiveBounded(connection, buffer, sizeof buffer);
        // A peer that stops after sending something leaves the loop here too, and is still
        // answered and counted with what arrived.
        if (n <= 0) break;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    if (received.empty()) {
        // Not a request: nothing to answer or count.
        silentCount.fetch_add(1);
        connection.Close();
        return;
    }
    std::string method;
    std::string target;
    const std::size_t firstSpace = received.find(' ');
    const std::size_t secondSpace = firstSpace == std::string::npos ? std::string::npos : received.find(' ', firstSpace + 1);
    // "GET /a?x=1 HTTP/1.1" gives the method GET and the target "/a?x=1", query included, so a
    // route set for "/a" does not match. Without two spaces both stay empty.
    if (firstSpace != std::string::npos && secondSpace != std::string::npos) {
        method = received.substr(0, firstSpace);
        target = received.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    }
    std::string head = received;
    std::string body;
    const std::size_t end = received.find("\r\n\r\n");
    if (end != std::string::npos) {
        head = received.substr(0, end);
        body = received.substr(end + 4);
        const uint64_t length = ContentLength(head);
        // Part of the body may have come with the head, so only the rest is waited for.
        while (body.size() < length && body.size() < kMostBodyBytes) {
            const int64_t n = ReceiveBounded(connection, buffer, sizeof buffer);
            if (n <= 0) break;
            body.append(buffer, static_cast<std::size_t>(n));
        }
    }
    TestRoute answer{404, "not here"};
    {
        std::lock_guard<std::mutex> guard(lock);
        lastRequests[target] = RecordedRequest{method, body};
        ++asked[target];
        lastHeads[target] = head;
        const auto route = routes.find(target);
        // The answer is copied under the lock, so SetRoute may replace the route while this reply
        // is being sent.
        if (route != routes.end()) answer = route->second;
    }
    // Counted, like the records above, before the reply goes out: a test that has its answer
    // already finds the request here.
    requestCount.fetch_add(1);
    std::string reply = plat::FormatA(
        "HTTP/1.1 %d X\r\nContent-Length: %zu\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n",
        answer.status, answer.body.size());
    reply += answer.body;
    std::size_t sent = 0;
    while (sent < reply.size()) {
        // Send may take only part of the reply, so the loop goes on from what was sent until all
        // is gone or the connection fails.
        const int64_t n = connection.Send(reply.data() + sent, reply.size() - sent);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    connection.ShutdownSend();
    connection.Close();
}

int TestHttpServer::RequestCountOf(const std::string& path) {
    std::lock_guard<std::mutex> guard(lock);
    // find, unlike [], adds no entry, so asking about a target does not make it appear in
    // AskedTargets.
    const auto found = asked.find(path);
    return found != asked.end() ? found->second : 0;
}

std::string TestHttpServer::AskedTargets() {
    std::lock_guard<std::mutex> guard(lock);
    std::string all;
    for (const auto& [target, times] : asked) all += target + " (" + std::to_string(times) + ")\n";
    return all;
}

bool TestHttpServer::LastRequest(const std::string& path, std::string* method, std::string* body) {
    std::lock_guard<std::mutex> guard(lock);
    const auto found = lastRequests.find(path);
    // For an unknown target the outputs are left as they were. Either pointer may be null when
    // that part is not wanted.
    if (found == lastRequests.end()) return false;
    if (method != nullptr) *method = found->second.method;
    if (body != nullptr) *body = found->second.body;
    return true;
}

bool TestHttpServer::LastRequestHeader(const std::string& path, const std::string& name, std::string* value) {
    std::lock_guard<std::mutex> guard(lock);
    const auto found = lastHeads.find(path);
    if (found == lastHeads.end()) return false;
    const std::string& head = found->second;
    // The leading line break ties the name to the start of a line, so "Length" does not match
    // inside "Content-Length".
    const std::string pattern = LowerCopy("\r\n" + name + ":");
    if (head.size() < pattern.size()) return false;
    const std::size_t at = LowerCopy(head).find(pattern);
    if (at == std::string::npos) return false;
    // The offset comes from the lower-case copy but the value is cut from the original, which
    // keeps its case.
    std::size_t start = at + pattern.size();
    while (start < head.size() && head[start] == ' ') ++start;
    // The stored head ends before the blank line, so its last header has no line break after it
    // and runs to the end.
    const std::size_t stop = head.find("\r\n", start);
    if (value != nullptr) *value = head.substr(start, stop == std::string::npos ? std::string::npos : stop - start);
    return true;
}
