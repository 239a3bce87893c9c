// Publishing a pack revision as a registered player (a signed upload over a fresh challenge) and
// reading the server's answers about submissions, which are untrusted like every answer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/TString.h"
#include "online/Hashing.h"

// The player as whom packs are published; set by whoever registers or chooses the player.
struct PublishingPlayer {
    std::string playerId;
    IdentityKey key;
};
PublishingPlayer& ThePublishingPlayer();

constexpr std::size_t kMaxSubmissionProblems = 200;

struct SubmissionReply {
    bool ok = false;
    uint32_t status = 0;
    std::string revision;
    std::string state;
    int32_t place = 0;
    CTString reason;
    CTString error;
    std::string code;
    std::vector<CTString> problems;

    SubmissionReply() = default;
    SubmissionReply(const SubmissionReply&) = default;
    SubmissionReply& operator=(const SubmissionReply&) = default;
    SubmissionReply(SubmissionReply&&) noexcept = default;
    SubmissionReply& operator=(SubmissionReply&&) noexcept = default;
};

// Uploads canonical pack bytes with the author's notes; the reply's ok.
bool PublishPack(const CTString& serverAddress, const std::vector<uint8_t>& packBytes, const CTString& notes,
                 SubmissionReply& reply);
// Whether id can name a submission in a request's path: not empty, and letters, digits, '-' and
// '_' only, so that no other path is asked for. When it cannot, why in words (lower case first).
bool IsSubmissionId(const std::string& id, CTString& why);
// Where a submission (named by its revision) stands. An id that names none is refused unasked.
bool FetchSubmission(const CTString& serverAddress, const std::string& submissionId, SubmissionReply& reply);
void ParseSubmissionReply(uint32_t status, std::string_view answer, SubmissionReply& reply);
