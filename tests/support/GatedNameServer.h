// The online server's name registration on loopback, its answer held: the challenge comes at
// once, the registration's answer only once the test lets it go (or the server stops), so that a
// test can do what a player does while the answer is on its way. Everything else is not here.
// While it holds the answer the server says it is working on it, as a busy server may: an interim
// "102 Processing" head, again and again. The game's HTTP layer takes each as the server speaking
// and goes on waiting for the final head, so a test's steps on a loaded machine do not race the
// game's limit on a silent server; the request's whole deadline still holds.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "online/Hashing.h"
#include "online/RawServer.h"
#include "platform/TcpSocket.h"

namespace fyqtest {

class GatedNameServer {
public:
    // The answer a registration gets once let go: by default the player and the name registered.
    GatedNameServer(const std::string& player, const std::string& name)
        : answer_(Reply(201, "{\"player\":\"" + player + "\",\"name\":\"" + name + "\"}")) {
        EXPECT_TRUE(listener_.Listen(16));
        thread_ = std::thread([this] { Serve(); });
    }
    ~GatedNameServer() {
        stop_ = true;
        thread_.join();
    }
    GatedNameServer(const GatedNameServer&) = delete;
    GatedNameServer& operator=(const GatedNameServer&) = delete;
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(listener_.Port()); }
    // A refusal instead, set before the registration comes.
    void Refuse(int status, const std::string& body) {
        std::lock_guard<std::mutex> hold(lock_);
        answer_ = Reply(status, body);
    }
    void LetTheAnswerGo() { open_ = true; }
    // The registration has come (its answer held or sent).
    bool Asked() const { return asked_; }
    // How many registrations came.
    int Registrations() const { return registrations_; }
    bool Answered() const { return answered_; }
    // The game closed the registration's connection while the answer was held: it gave up asking.
    bool GaveUp() const { return gaveUp_; }

private:
    void Serve() {
        while (!stop_) {
            if (!listener_.WaitForConnection(20)) continue;
            plat::net::TcpStream connection = listener_.Accept();
            std::string request = ReceiveHead(connection);
            const size_t end = request.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            // The body is read whole before the answer, so that closing never cuts the answer off.
            size_t length = 0;
            if (const size_t at = request.find("Content-Length: "); at != std::string::npos && at < end)
                length = std::stoul(request.substr(at + 16));
            char buffer[4096];
            while (request.size() < end + 4 + length) {
                const int64_t n = connection.Receive(buffer, sizeof buffer);
                if (n <= 0) break;
                request.append(buffer, static_cast<size_t>(n));
            }
            std::string reply = Reply(404, "{}");
            if (request.find(" /api/v1/players/challenge ") < request.find("\r\n")) {
                const ByteVector challenge(32, 0x5A);
                reply = Reply(200, "{\"challenge\":\"" + EncodeBase64Url(challenge.data(), challenge.size()) + "\"}");
            } else if (request.rfind("POST /api/v1/players ", 0) == 0) {
                asked_ = true;
                ++registrations_;
                if (!HoldTheAnswer(connection)) continue;
                std::lock_guard<std::mutex> hold(lock_);
                reply = answer_;
                answered_ = true;
            }
            connection.Send(reply.data(), reply.size());
            connection.ShutdownSend();
        }
    }
    // Until the answer is let go: false when the game closed the connection meanwhile (an interim
    // head that cannot be sent).
    bool HoldTheAnswer(plat::net::TcpStream& connection) {
        static constexpr char kProcessing[] = "HTTP/1.1 102 Processing\r\n\r\n";
        auto said = std::chrono::steady_clock::now();
        while (!open_ && !stop_) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (std::chrono::steady_clock::now() - said < std::chrono::milliseconds(500)) continue;
            said = std::chrono::steady_clock::now();
            if (connection.Send(kProcessing, sizeof kProcessing - 1) <= 0) {
                gaveUp_ = true;
                return false;
            }
        }
        return true;
    }
    plat::net::TcpListener listener_;
    std::thread thread_;
    std::mutex lock_;
    std::string answer_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> open_{false};
    std::atomic<bool> asked_{false};
    std::atomic<bool> answered_{false};
    std::atomic<bool> gaveUp_{false};
    std::atomic<int> registrations_{0};
};

}  // namespace fyqtest
