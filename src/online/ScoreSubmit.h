// Sending a run to the world tables (its ghost's exact bytes, signed over a fresh challenge) and
// fetching a run's ghost back by its id, checked against that id.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/Ghost.h"
#include "foundation/TString.h"
#include "online/Hashing.h"

constexpr uint64_t kScoreSubmitAnswerCap = 65536;
constexpr uint64_t kRunGhostCap = 16777216;

struct ScoreSubmitReply {
    uint32_t status = 0;
    std::string id;
    std::string state;
    std::string outcome;
    std::string code;
    CTString error;
    int32_t ms = 0;
    bool settled = false;  // taken, or refused for good; false: send it again later
};

// True when the server took the run (200 or 202).
bool SubmitScore(const CTString& serverBase, const IdentityKey& key, const std::string& player,
                 const std::vector<uint8_t>& runBytes, const std::string& build, ScoreSubmitReply& reply,
                 const std::atomic<uint8_t>* cancel = nullptr);
void ParseScoreSubmitReply(uint32_t status, std::string_view text, ScoreSubmitReply& reply);
// The refusal codes after which a run is never sent again.
bool IsSettlingRefusal(std::string_view code);

bool FetchRunGhost(const CTString& serverBase, const std::string& runId, std::vector<uint8_t>& bytes,
                   CTString& message, const std::atomic<uint8_t>* cancel = nullptr);
bool ReadFetchedGhost(const CTString& serverBase, const std::string& runId, Ghost& ghost, CTString& message,
                      const std::atomic<uint8_t>* cancel = nullptr);
