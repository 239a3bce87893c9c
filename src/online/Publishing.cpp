/*
 * Sends a signed pack to a server and asks later how a submission stands. PublishPack makes two
 * requests, one for a challenge and one that carries the pack with a signature over that
 * challenge, so the two cannot be reordered. It signs as the player held by ThePublishingPlayer,
 * whose id and key have to be set beforehand. Publishing and fetching both read the final answer
 * through ParseSubmissionReply, and a call that returns false leaves a sentence for the player in
 * the reply's error.
 */
#include "online/Publishing.h"

#include "foundation/JsonLayer.h"
#include "foundation/ShownText.h"
#include "online/HttpRequest.h"
#include "online/IdentityExchange.h"
#include "online/ServerAddress.h"

// One player is shared by the whole program, built on the first call and handed out by reference,
// so a change made through it is seen by the next publish. Only its construction is guarded by the
// language against concurrent calls, not later reads and writes.
PublishingPlayer& ThePublishingPlayer() {
    static PublishingPlayer player;
    return player;
}

// Fills the reply from whatever the server sent. Members that are missing or of the wrong type
// keep their defaults, and only the test for ok decides whether the answer counts as a success.
void ParseSubmissionReply(uint32_t status, std::string_view answer, SubmissionReply& reply) {
    reply = SubmissionReply();
    reply.status = status;
    JsonDocument document;
    std::string message;
    const bool object = ParseJsonText(answer, document, message) && document.is_object();
    if (object) {
        reply.revision = GetUtf8StringOr(document, "revision", "");
        reply.state = GetUtf8StringOr(document, "state", "");
        const JsonDocument* place = FindMember(document, "place");
        if (place != nullptr && place->is_number_integer()) reply.place = GetIntOr(*place, 0);
        reply.reason = ShownText(GetStringOr(document, "reason", u"").View());
        reply.code = GetUtf8StringOr(document, "code", "");
        reply.error = ShownText(GetStringOr(document, "error", u"").View());
        const JsonDocument* problems = FindMember(document, "problems");
        if (problems != nullptr && problems->is_array()) {
            std::size_t looked = 0;
            for (const JsonDocument& element : *problems) {
                // Counts the elements looked at, not those kept, so a long list of other values
                // cannot prolong the loop.
                if (looked++ >= kMaxSubmissionProblems) break;
                if (element.is_string())
                    reply.problems.push_back(ShownText(Utf8ToWide(element.get_ref<const std::string&>()).View()));
            }
        }
    }
    // A success status is not enough: a web page sent with status 200 has no revision of 64
    // characters and so is not ok.
    reply.ok = status >= 200 && status <= 299 && object && reply.revision.size() == 64 && !reply.state.empty();
    // The server's own sentence is preferred; these stand in only when it gave none.
    if (!reply.ok && reply.error.IsEmpty()) {
        if (status == 404) reply.error = u"This server does not keep levels";
        else if (status == 429) reply.error = u"The server is busy - try again in a moment";
        else reply.error.Format(u"The server answered %lu", static_cast<uint32_t>(status));
    }
}

bool PublishPack(const CTString& serverAddress, const std::vector<uint8_t>& packBytes, const CTString& notes,
                 SubmissionReply& reply) {
    reply = SubmissionReply();
    const std::string notesUtf8 = WideToUtf8(notes);
    // Tested before any request is made, and on the UTF-8 bytes, since those are what is signed;
    // one character can take several.
    if (notesUtf8.size() > kMostSignedPartBytes) {
        reply.error.Format(u"The notes are too long: at most %u bytes can be signed",
                           static_cast<unsigned>(kMostSignedPartBytes));
        return false;
    }
    // A slash left at the end would double the one that begins each path below.
    const CTString base = TrimTrailingSlashes(serverAddress);
    CTString url;
    url.Format(u"%s/api/v1/players/challenge", base.c_str());
    std::string answer;
    uint32_t status = 0;
    CTString error;
    if (!HttpRequest(u"POST", url, "{}", 2, u"application/json", nullptr, &answer, nullptr, 0x4000, 20000, nullptr,
                     nullptr, &status, true, error)) {
        reply.error.Format(u"The server could not be asked: %s", error.c_str());
        return false;
    }
    ByteVector challenge;
    if (!ReadChallenge(status, answer, challenge)) {
        // This answer does not go through ParseSubmissionReply, so the status has to be copied by
        // hand.
        reply.status = status;
        reply.error = status == 404 ? u"This server does not register names" : u"The server's challenge could not be read";
        return false;
    }
    uint8_t digest[kDigestBytes];
    const PublishingPlayer& player = ThePublishingPlayer();
    if (!Sha256Digest(packBytes.data(), packBytes.size(), digest)) {
        reply.error = u"This machine's key would not sign";
        return false;
    }
    // The signature ties together this challenge, this player, the pack's digest and the notes. It
    // can be verified only over the same parts in the same order, so a change here has to be
    // matched on the server.
    const ByteVector signedText = BuildSignedMessage(
        "publish", {challenge, BytesOf(player.playerId), ByteVector(digest, digest + kDigestBytes), BytesOf(notesUtf8)});
    uint8_t signature[kSignatureBytes];
    if (!SignMessage(player.key, signedText, signature)) {
        reply.error = u"This machine's key would not sign";
        return false;
    }
    // Notes can hold line breaks and characters beyond ASCII, which do not fit in a header, so
    // they travel as base64url like the raw bytes beside them.
    const HttpHeaders headers{{"X-FYQ-Player", player.playerId},
                              {"X-FYQ-Challenge", EncodeBase64Url(challenge.data(), challenge.size())},
                              {"X-FYQ-Signature", EncodeBase64Url(signature, kSignatureBytes)},
                              {"X-FYQ-Notes", EncodeBase64Url(notesUtf8.data(), notesUtf8.size())}};
    url.Format(u"%s/api/v1/packs", base.c_str());
    // Both still hold the result of the challenge request.
    answer.clear();
    status = 0;
    if (!HttpRequest(u"POST", url, packBytes.data(), packBytes.size(), u"application/octet-stream", &headers, &answer,
                     nullptr, 0x40000, 20000, nullptr, nullptr, &status, true, error)) {
        reply.error.Format(u"The server could not be asked: %s", error.c_str());
        return false;
    }
    ParseSubmissionReply(status, answer, reply);
    return reply.ok;
}

bool IsSubmissionId(const std::string& id, CTString& why) {
    if (id.empty()) {
        // What a publish that failed leaves: asked for, it would be the list of submissions.
        why = u"no submission is named: its id is empty";
        return false;
    }
    // The id becomes part of a URL's path without escaping, so characters such as "/", "?" and "%"
    // have to be refused here.
    for (char c : id) {
        const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' ||
                           c == '_';
        if (!plain) {
            why = u"that is not a submission's id";
            return false;
        }
    }
    return true;
}

bool FetchSubmission(const CTString& serverAddress, const std::string& submissionId, SubmissionReply& reply) {
    reply = SubmissionReply();
    CTString why;
    if (!IsSubmissionId(submissionId, why)) {
        // A sentence of its own, as the reply's other errors are.
        std::u16string sentence(why.View());
        // Turns "no submission" into "No submission" by the distance between the two alphabets.
        // This needs a reason that is not empty and begins with a small ASCII letter, as both of
        // IsSubmissionId's do.
        sentence[0] = static_cast<char16_t>(sentence[0] - u'a' + u'A');
        reply.error = CTString(sentence);
        return false;
    }
    CTString url;
    url.Format(u"%s/api/v1/submissions/%S", TrimTrailingSlashes(serverAddress).c_str(), submissionId.c_str());
    std::string answer;
    uint32_t status = 0;
    CTString error;
    if (!HttpRequest(u"GET", url, nullptr, 0, nullptr, nullptr, &answer, nullptr, 0x10000, 20000, nullptr, nullptr,
                     &status, true, error)) {
        reply.error.Format(u"The server could not be asked: %s", error.c_str());
        return false;
    }
    ParseSubmissionReply(status, answer, reply);
    return reply.ok;
}
