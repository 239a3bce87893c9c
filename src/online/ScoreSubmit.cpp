/*
 * Submitting a run is a fixed chain: get a challenge, hash the run, sign challenge, player, digest
 * and build together, then post the raw bytes with the signature in headers. The reply parser
 * turns status and JSON into taken, refused for good, or try again. Fetching goes the other way: a
 * run's id is the hash of its bytes, so a download is hashed and compared before it is decoded.
 * Nothing is kept between calls.
 */
#include "online/ScoreSubmit.h"

#include "foundation/JsonLayer.h"
#include "foundation/ShownText.h"
#include "online/HttpRequest.h"
#include "online/IdentityExchange.h"
#include "online/ScoreTable.h"
#include "online/ServerAddress.h"

// The match is exact and case-sensitive. An empty or unknown code matches nothing, so such a
// refusal leaves the run to be sent again.
bool IsSettlingRefusal(std::string_view code) {
    static constexpr std::string_view kSettling[] = {"invalid", "revision", "build", "below_minimum",
                                                     "barred",  "too_big",  "team",  "copied"};
    for (std::string_view settling : kSettling) {
        if (code == settling) return true;
    }
    return false;
}

// Fields are filled in but not cleared first, so the caller passes a fresh reply, as SubmitScore
// does. A 500 with an HTML body gives "The server said 500" and settled false; a 403 with code
// "barred" gives settled true.
void ParseScoreSubmitReply(uint32_t status, std::string_view text, ScoreSubmitReply& reply) {
    reply.status = status;
    JsonDocument document;
    std::string message;
    const bool isObject = ParseJsonText(text, document, message) && document.is_object();
    if (status == 200 || status == 202) {
        if (isObject) {
            reply.id = GetUtf8StringOr(document, "id", "");
            reply.state = GetUtf8StringOr(document, "state", "");
            reply.outcome = GetUtf8StringOr(document, "outcome", "");
            reply.ms = GetMemberIntOr(document, "ms", 0);
        }
        // The status alone settles the run: even with an unreadable body it counts as taken, with
        // id, state and outcome left as they were.
        reply.settled = true;
        return;
    }
    if (isObject) {
        reply.code = GetUtf8StringOr(document, "code", "");
        reply.error = ShownText(Utf8ToWide(GetUtf8StringOr(document, "error", "")).View());
    }
    if (reply.error.IsEmpty()) reply.error.Format(u"The server said %u", status);
    reply.settled = IsSettlingRefusal(reply.code);
}

bool SubmitScore(const CTString& serverBase, const IdentityKey& key, const std::string& player,
                 const std::vector<uint8_t>& runBytes, const std::string& build, ScoreSubmitReply& reply,
                 const std::atomic<uint8_t>* cancel) {
    // An early return below thus leaves settled false, which means the run may be sent again
    // later.
    reply = ScoreSubmitReply();
    const CTString base = TrimTrailingSlashes(serverBase);
    std::string answer;
    uint32_t status = 0;
    CTString error;
    if (!AskForChallenge(base, kScoreTimeoutMs, answer, status, error, cancel)) {
        reply.error.Format(u"The server could not be asked: %s", error.c_str());
        return false;
    }
    ByteVector challenge;
    if (!ReadChallenge(status, answer, challenge)) {
        reply.status = status;
        reply.error = u"The server's challenge could not be read";
        return false;
    }
    uint8_t digest[kDigestBytes];
    if (!Sha256Digest(runBytes.data(), runBytes.size(), digest)) {
        reply.error = u"This machine's key would not sign";
        return false;
    }
    // The order of these parts decides the bytes that are signed. Player and build travel again as
    // headers below, so both places must use the same values, or the headers would differ from
    // what was signed.
    const ByteVector message = BuildSignedMessage(
        "score", {challenge, BytesOf(player), ByteVector(digest, digest + kDigestBytes), BytesOf(build)});
    uint8_t signature[kSignatureBytes];
    if (!SignMessage(key, message, signature)) {
        reply.error = u"This machine's key would not sign";
        return false;
    }
    const HttpHeaders headers{{"X-FYQ-Player", player},
                              {"X-FYQ-Challenge", EncodeBase64Url(challenge.data(), challenge.size())},
                              {"X-FYQ-Signature", EncodeBase64Url(signature, kSignatureBytes)},
                              {"X-FYQ-Build", build}};
    CTString url;
    url.Format(u"%s/api/v1/scores", base.c_str());
    // Both still hold the challenge's exchange, which must not be taken for the answer to the
    // submission.
    answer.clear();
    status = 0;
    if (!HttpRequest(u"POST", url, runBytes.data(), runBytes.size(), u"application/octet-stream", &headers, &answer,
                     nullptr, kScoreSubmitAnswerCap, kScoreTimeoutMs, nullptr, cancel, &status, true, error)) {
        reply.error.Format(u"The server could not be asked: %s", error.c_str());
        return false;
    }
    ParseScoreSubmitReply(status, answer, reply);
    // False does not by itself mean retry: a refusal for good also returns false, and
    // reply.settled tells the two apart.
    return status == 200 || status == 202;
}

bool FetchRunGhost(const CTString& serverBase, const std::string& runId, std::vector<uint8_t>& bytes,
                   CTString& message, const std::atomic<uint8_t>* cancel) {
    // Emptied first, so a failure at any later step leaves the caller with no bytes.
    bytes.clear();
    // The id comes from the server's table and goes into the address: only a run's id is asked for.
    if (!IsDigestHex(runId)) {
        message = u"The server's table gives that run an id no run can have";
        return false;
    }
    const CTString base = TrimTrailingSlashes(serverBase);
    CTString url;
    url.Format(u"%s/api/v1/scores/%S/ghost", base.c_str(), runId.c_str());
    std::string answer;
    uint32_t status = 0;
    CTString error;
    if (!HttpGet(url, &answer, nullptr, kRunGhostCap, kScoreTimeoutMs, nullptr, cancel, &status, error)) {
        if (status == 404) message = u"That run's ghost is not on the server any more";
        else message.Format(u"The server could not be asked: %s", error.c_str());
        return false;
    }
    const std::string hex = Sha256Hex(answer.data(), answer.size());
    // An empty hex means no hash could be made, which counts as a mismatch. The comparison is of
    // text, so the id must be in the same letter case as Sha256Hex writes.
    if (hex.empty() || hex != runId) {
        message = u"The ghost the server sent is not the run it names";
        return false;
    }
    bytes.assign(answer.begin(), answer.end());
    return true;
}

// The ghost reader sees the bytes after their hash has matched the id. When the fetch fails,
// message keeps the text FetchRunGhost wrote and ghost is not touched.
bool ReadFetchedGhost(const CTString& serverBase, const std::string& runId, Ghost& ghost, CTString& message,
                      const std::atomic<uint8_t>* cancel) {
    std::vector<uint8_t> bytes;
    if (!FetchRunGhost(serverBase, runId, bytes, message, cancel)) return false;
    CTString reason;
    if (!ReadGhost(ghost, bytes.data(), bytes.size(), reason)) {
        message.Format(u"The ghost the server sent could not be read: %s", reason.c_str());
        return false;
    }
    return true;
}
