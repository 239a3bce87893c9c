// Moderators' approvals of pack revisions: the message a moderator signs, the keys the game
// trusts (the production key everywhere, the built-in test key only against this machine) and
// the check of a listed pack's approval.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/TString.h"
#include "online/Hashing.h"

struct RepositoryPack;

// "FYQ-MOD-1", 0, "approve", 0, id (16-bit LE length), 32 and the digest, the edition text.
ByteVector BuildApprovalMessage(std::string_view packIdUtf8, const uint8_t revisionDigest[kDigestBytes],
                                std::string_view editionText);
// key may be null (no key). The test key counts only when the address's host is loopback.
bool IsTrustedApprovalKey(const uint8_t* key, const CTString* serverAddress);
// The built-in test pair; each output is written only when not null and its text decodes to
// exactly its size.
void DecodeTestModeratorKey(uint8_t* publicPoint, uint8_t* privateScalar);
// The approval a listed pack carries. Fragments: "it names no revision", "it carries no
// moderator's approval", "it was approved with a key this game does not trust", "its approval
// does not match it".
bool VerifyApproval(const RepositoryPack& pack, const CTString& serverAddress, CTString& message);

// The host of "scheme://host[:port][/path]" (a bracketed IPv6 host keeps its brackets); false
// when the text is not such an address or the host is empty or longer than 256 characters.
bool UrlHost(const CTString& url, CTString& host);
// 64 lower-case hex digits into 32 bytes; false on anything else.
bool DecodeRevision(std::string_view revision, uint8_t digest[kDigestBytes]);
