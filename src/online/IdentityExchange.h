// The identity exchanges with the server: a signed challenge, then a registration, a session
// ticket or a rename; and CIdentityTask, which runs one exchange on a thread of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/TString.h"
#include "online/Hashing.h"

enum IdentityKind : int32_t { kIdentityRegister = 0, kIdentitySession = 1, kIdentityRename = 2 };

constexpr uint64_t kIdentityAnswerCap = 16384;
constexpr uint32_t kIdentityTimeoutMs = 10000;

struct IdentityAnswer {
    bool ok = false;
    bool noNames = false;  // the server registers no names
    uint32_t status = 0;
    std::string code;
    CTString error;
    std::string player;
    CTString name;
    CTString withdrawn;
    ByteVector ticket;  // 1 to 32 bytes, sessions only
};

// POSTs "{}" to <base>/api/v1/players/challenge, every status accepted, at most 16,384 bytes back.
bool AskForChallenge(const CTString& base, uint32_t timeoutMs, std::string& reply, uint32_t& status, CTString& error,
                     const std::atomic<uint8_t>* cancel = nullptr);
// The challenge's 32 bytes from a 200 answer, or false when the answer holds none.
bool ReadChallenge(uint32_t status, const std::string& reply, ByteVector& challenge);

bool RunIdentityRequest(const CTString& server, int32_t kind, const IdentityKey& key, const std::string& player,
                        const CTString& name, IdentityAnswer& answer, const std::atomic<uint8_t>* cancel = nullptr);
void ParseIdentityAnswer(int32_t kind, uint32_t status, std::string_view text, IdentityAnswer& answer);

class CIdentityTask {
public:
    struct State {
        std::atomic<uint8_t> done{0};
        std::atomic<uint8_t> cancel{0};  // set when the task is dropped: nobody reads its answer
        std::mutex lock;
        IdentityAnswer answer;
    };

    CIdentityTask() = default;
    CIdentityTask(const CIdentityTask&) = delete;
    CIdentityTask& operator=(const CIdentityTask&) = delete;
    ~CIdentityTask();

    void Start(const CTString& server, int32_t kind, const IdentityKey& key, const std::string& player,
               const CTString& name);
    bool IsDone() const { return state && state->done.load() != 0; }
    void Poll(IdentityAnswer& out) const;
    int32_t Kind() const { return kind; }

private:
    void DropWorker();

    std::shared_ptr<State> state;
    std::thread worker;
    int32_t kind = 0;
};
