/*
 * Checks that a moderator signed the id, revision digest and edition a server lists for a pack.
 * VerifyApproval drives the rest: it decodes the revision, checks the sizes of key and signature,
 * asks whether the key counts for that server, then rebuilds the signed bytes and verifies the
 * signature over them. The key is judged before the signature, so a good signature by an unknown
 * key is still refused. Nothing is remembered between calls.
 */
#include "online/PackApproval.h"

#include <cstring>

#include "foundation/JsonLayer.h"
#include "online/HttpRequest.h"
#include "online/RepositoryPack.h"

namespace {

// The production moderator keys, trusted against every server; empty entries are skipped.
const char* const kProductionModeratorKeys[] = {
    "Hu4Oo5Pf6Lk0aG6thJfBM0L190w596d-Msg7ceNUyci6ngQJXzLXezBXIRcxnau7ifib2MReh-f39KVzF1h90Q",
};

// The test moderator pair: the self-tests approve with it; trusted only against this machine.
const char kTestModeratorPublic[] =
    "POsZbkp08yCzqMWg78LgkUiuVat2oqkjUxjDiPpFBWYLt8nvoHt84cr015uI4_rH-dosYk54yEdVSes7uVRgdw";
const char kTestModeratorPrivate[] = "RjD3Sc8DaaMsXlMX3ytc-D4sHk0djtydK7lT9iGpgRQ";

// Writes two bytes, low byte first: a length of 32 becomes 0x20 0x00.
void AppendLength(ByteVector& out, std::size_t length) {
    out.push_back(static_cast<uint8_t>(length & 0xFF));
    out.push_back(static_cast<uint8_t>((length >> 8) & 0xFF));
}

void AppendText(ByteVector& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

ByteVector BuildApprovalMessage(std::string_view packIdUtf8, const uint8_t revisionDigest[kDigestBytes],
                                std::string_view editionText) {
    ByteVector out;
    // The 56 fixed bytes are 18 for the two tags and their zeros, 6 for the three lengths and 32
    // for the digest.
    out.reserve(56 + packIdUtf8.size() + editionText.size());
    AppendText(out, "FYQ-MOD-1");
    out.push_back(0);
    AppendText(out, "approve");
    out.push_back(0);
    AppendLength(out, packIdUtf8.size());
    AppendText(out, packIdUtf8);
    AppendLength(out, kDigestBytes);
    out.insert(out.end(), revisionDigest, revisionDigest + kDigestBytes);
    AppendLength(out, editionText.size());
    AppendText(out, editionText);
    return out;
}

bool UrlHost(const CTString& url, CTString& host) {
    std::u16string_view text = url.View();
    std::size_t scheme = text.find(u"://");
    if (scheme == std::u16string_view::npos || scheme == 0) return false;
    std::u16string_view rest = text.substr(scheme + 3);
    // The authority is cut off before the @ and the colon are looked for, so neither character in
    // a path or query can change the host. From u@h:80/x this leaves u@h:80, then h:80, then h.
    std::size_t end = rest.find_first_of(u"/?#");
    std::u16string_view authority = rest.substr(0, end);
    std::size_t at = authority.rfind(u'@');
    if (at != std::u16string_view::npos) authority = authority.substr(at + 1);
    std::u16string_view name;
    // An IPv6 host has colons of its own, so it is taken up to its closing bracket and not to the
    // first colon.
    if (!authority.empty() && authority[0] == u'[') {
        std::size_t close = authority.find(u']');
        if (close == std::u16string_view::npos) return false;
        name = authority.substr(0, close + 1);
    } else {
        name = authority.substr(0, authority.find(u':'));
    }
    if (name.empty() || name.size() > 256) return false;
    host = CTString(name);
    return true;
}

// Each byte comes from two digits: 1f gives 1 * 16 + 15 = 31. A bad digit stops the loop with the
// earlier bytes already written, so digest is of use only after true.
bool DecodeRevision(std::string_view revision, uint8_t digest[kDigestBytes]) {
    if (revision.size() != kDigestBytes * 2) return false;
    for (std::size_t i = 0; i < kDigestBytes; ++i) {
        int high = HexValue(revision[2 * i]);
        int low = HexValue(revision[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        digest[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return true;
}

// The comparison is made on the encoded text, so key must point to kPublicPointBytes readable
// bytes. A null address, or one without a host, rules out the test key but not a production key.
bool IsTrustedApprovalKey(const uint8_t* key, const CTString* serverAddress) {
    if (key == nullptr) return false;
    std::string encoded = EncodeBase64Url(key, kPublicPointBytes);
    for (const char* entry : kProductionModeratorKeys) {
        if (entry[0] != 0 && encoded == entry) return true;
    }
    if (encoded != kTestModeratorPublic) return false;
    CTString host;
    if (serverAddress == nullptr || !UrlHost(*serverAddress, host)) return false;
    return IsLoopbackHost(host);
}

void DecodeTestModeratorKey(uint8_t* publicPoint, uint8_t* privateScalar) {
    ByteVector bytes;
    if (publicPoint != nullptr && DecodeBase64Url(kTestModeratorPublic, bytes) && bytes.size() == kPublicPointBytes)
        std::memcpy(publicPoint, bytes.data(), kPublicPointBytes);
    if (privateScalar != nullptr && DecodeBase64Url(kTestModeratorPrivate, bytes) &&
        bytes.size() == kPrivateScalarBytes)
        std::memcpy(privateScalar, bytes.data(), kPrivateScalarBytes);
    std::fill(bytes.begin(), bytes.end(), 0);
}

bool VerifyApproval(const RepositoryPack& pack, const CTString& serverAddress, CTString& message) {
    uint8_t digest[kDigestBytes];
    if (!DecodeRevision(pack.revision, digest)) {
        message = u"it names no revision";
        return false;
    }
    // The sizes are checked before the raw pointers go on, since the calls below get no length
    // with them.
    if (pack.approvalKey.size() != kPublicPointBytes || pack.approvalSignature.size() != kSignatureBytes) {
        message = u"it carries no moderator's approval";
        return false;
    }
    if (!IsTrustedApprovalKey(pack.approvalKey.data(), &serverAddress)) {
        message = u"it was approved with a key this game does not trust";
        return false;
    }
    // The message is rebuilt from the listed fields, so an id, revision or edition other than the
    // signed one fails the check.
    ByteVector approval = BuildApprovalMessage(WideToUtf8(pack.id), digest, pack.edition.ToText());
    IdentityKey key;
    key.SetPublicPoint(pack.approvalKey.data());
    if (!key.VerifySignature(approval, pack.approvalSignature.data())) {
        message = u"its approval does not match it";
        return false;
    }
    return true;
}
