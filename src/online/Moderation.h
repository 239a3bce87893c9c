// Moderators' requests: approving a submission by signing its approval message, refusing it
// with a reason. Both are bearer-token requests; the caller judges the status (200: done).
#pragma once

#include <cstdint>
#include <string>

#include "foundation/TString.h"
#include "online/Hashing.h"

// One request with "Authorization: Bearer <token>"; true when it completed, whatever its status.
// A token holding a line break is refused unsent ("that is not a token").
bool ModeratorPost(const CTString& serverAddress, const CTString& token, const WCHAR* method, const CTString& path,
                   const std::string& body, std::string& answer, uint64_t answerCap, uint32_t& status,
                   CTString& message);
// "that is not a revision" or "the moderator's key would not sign" with nothing sent.
bool ApproveSubmission(const CTString& serverAddress, const CTString& token, const std::string& revision,
                       const IdentityKey& moderatorKey, const std::string& packId, const std::string& editionText,
                       uint32_t& status, std::string& answer, CTString& message);
// An id that names no submission (IsSubmissionId) is refused unsent, with its words.
bool RefuseSubmission(const CTString& serverAddress, const CTString& token, const std::string& submissionId,
                      const CTString& reason, uint32_t& status, std::string& answer, CTString& message);

// The compact bodies sent.
std::string ApproveBody(const ByteVector& publicPoint, const uint8_t signature[kSignatureBytes]);
std::string RefuseBody(const CTString& reason);
