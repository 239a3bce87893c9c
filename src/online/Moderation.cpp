/*
 * Builds and sends a moderator's decision on a submission. ApproveSubmission signs the approval
 * message with the moderator's key, RefuseSubmission sends a reason, and both pass their JSON body
 * to ModeratorPost, which adds the token and makes the request. What goes into the request path is
 * checked first, so a malformed revision or submission id never reaches the server.
 */
#include "online/Moderation.h"

#include "foundation/JsonLayer.h"
#include "online/HttpRequest.h"
#include "online/PackApproval.h"
#include "online/Publishing.h"
#include "online/ServerAddress.h"

bool ModeratorPost(const CTString& serverAddress, const CTString& token, const WCHAR* method, const CTString& path,
                   const std::string& body, std::string& answer, uint64_t answerCap, uint32_t& status,
                   CTString& message) {
    answer.clear();
    status = 0;
    // The token goes into a header line: a line break would let it add headers of its own.
    for (WCHAR c : token.View()) {
        if (c == u'\r' || c == u'\n') {
            message = u"that is not a token";
            return false;
        }
    }
    CTString url;
    url.Format(u"%s%s", TrimTrailingSlashes(serverAddress).c_str(), path.c_str());
    const HttpHeaders headers{{"Authorization", "Bearer " + WideToUtf8(token)}};
    // With an empty body, both the data pointer and the content type are null, so no JSON is
    // announced.
    const bool hasBody = !body.empty();
    return HttpRequest(method, url, hasBody ? body.data() : nullptr, body.size(),
                       hasBody ? u"application/json" : nullptr, &headers, &answer, nullptr, answerCap, 20000, nullptr,
                       nullptr, &status, true, message);
}

std::string ApproveBody(const ByteVector& publicPoint, const uint8_t signature[kSignatureBytes]) {
    JsonDocument body = JsonDocument::object();
    body["key"] = EncodeBase64Url(publicPoint.data(), publicPoint.size());
    body["signature"] = EncodeBase64Url(signature, kSignatureBytes);
    return body.dump();
}

std::string RefuseBody(const CTString& reason) {
    JsonDocument body = JsonDocument::object();
    body["reason"] = WideToUtf8(reason);
    // The replace handler puts U+FFFD in place of invalid UTF-8, where the default one would
    // throw. A reason typed with a broken character can still be sent.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool ApproveSubmission(const CTString& serverAddress, const CTString& token, const std::string& revision,
                       const IdentityKey& moderatorKey, const std::string& packId, const std::string& editionText,
                       uint32_t& status, std::string& answer, CTString& message) {
    status = 0;
    uint8_t digest[kDigestBytes];
    // The decoded digest bytes go into the signed message, while the request path keeps the hex
    // text. Both come from the same revision, so the signature covers the submission named in the
    // address.
    if (!DecodeRevision(revision, digest)) {
        message = u"that is not a revision";
        return false;
    }
    uint8_t signature[kSignatureBytes];
    if (!SignMessage(moderatorKey, BuildApprovalMessage(packId, digest, editionText), signature)) {
        message = u"the moderator's key would not sign";
        return false;
    }
    CTString path;
    path.Format(u"/api/v1/admin/submissions/%S/approve", revision.c_str());
    // The public key travels with the signature made by its private half; passing another key's
    // point would make the signature fail to verify.
    return ModeratorPost(serverAddress, token, u"POST", path, ApproveBody(moderatorKey.PublicPoint(), signature),
                         answer, 0x100000, status, message);
}

bool RefuseSubmission(const CTString& serverAddress, const CTString& token, const std::string& submissionId,
                      const CTString& reason, uint32_t& status, std::string& answer, CTString& message) {
    status = 0;
    answer.clear();
    // IsSubmissionId writes the message itself when it refuses the id.
    if (!IsSubmissionId(submissionId, message)) return false;
    CTString path;
    path.Format(u"/api/v1/admin/submissions/%S/refuse", submissionId.c_str());
    return ModeratorPost(serverAddress, token, u"POST", path, RefuseBody(reason), answer, 0x10000, status, message);
}
