/*
 * Hashes bytes and files with SHA-256, converts between bytes and URL-safe base64 text, and signs
 * and verifies messages with a P-256 key pair. Signing and verifying both go through the message's
 * digest, and both refuse an empty message, which is how BuildSignedMessage reports a part that is
 * too long. CheckIdentityKey ties these together: it loads a key and keeps it marked present only
 * if a trial signature verifies.
 */
#include "online/Hashing.h"

#include <cstring>

#include "platform/Crypto.h"
#include "platform/Files.h"

namespace {

constexpr char kBase64UrlAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::size_t kFilePiece = 262144;

// Takes both the URL-safe and the standard characters for 62 and 63, although the encoder writes
// only the URL-safe ones.
int Base64Index(char ch) {
    if (ch >= 'A' && ch <= 'Z') return ch - 'A';
    if (ch >= 'a' && ch <= 'z') return ch - 'a' + 26;
    if (ch >= '0' && ch <= '9') return ch - '0' + 52;
    if (ch == '-' || ch == '+') return 62;
    if (ch == '_' || ch == '/') return 63;
    return -1;
}

}  // namespace

// A plain memset just before the object dies could be optimised away, leaving the private scalar
// in memory.
IdentityKey::~IdentityKey() { plat::crypto::Cleanse(privateScalar, sizeof privateScalar); }

ByteVector IdentityKey::PublicPoint() const {
    ByteVector point(publicX, publicX + 32);
    point.insert(point.end(), publicY, publicY + 32);
    return point;
}

void IdentityKey::SetPublicPoint(const uint8_t point[kPublicPointBytes]) {
    std::memcpy(publicX, point, 32);
    std::memcpy(publicY, point + 32, 32);
}

void IdentityKey::Clear() {
    std::memset(publicX, 0, sizeof publicX);
    std::memset(publicY, 0, sizeof publicY);
    plat::crypto::Cleanse(privateScalar, sizeof privateScalar);
    std::memset(privateScalar, 0, sizeof privateScalar);
    present = false;
}

// Needs only the public half and does not look at present. The order of the tests matters: the
// digest is filled before it is checked.
bool IdentityKey::VerifySignature(const ByteVector& message, const uint8_t signature[kSignatureBytes]) const {
    uint8_t digest[kDigestBytes];
    return !message.empty() && Sha256Bytes(message, digest) &&
           plat::crypto::P256VerifyDigest(publicX, publicY, digest, signature);
}

bool Sha256Digest(const void* bytes, uint64_t length, uint8_t digest[kDigestBytes]) {
    // An empty vector may give a null data pointer, so empty input gets a real address and hashes
    // as zero bytes.
    if (bytes == nullptr && length == 0) bytes = "";
    return plat::crypto::Sha256(bytes, length, digest);
}

bool Sha256Bytes(const ByteVector& bytes, uint8_t digest[kDigestBytes]) {
    return Sha256Digest(bytes.data(), bytes.size(), digest);
}

std::string ToHexLower(const uint8_t digest[kDigestBytes]) { return plat::crypto::HexLower(digest, kDigestBytes); }

std::string Sha256Hex(const void* bytes, uint64_t length) {
    uint8_t digest[kDigestBytes];
    return Sha256Digest(bytes, length, digest) ? ToHexLower(digest) : std::string();
}

// Upper-case digits are refused, so accepted text has the same form as ToHexLower output and can
// be compared as plain text.
bool IsDigestHex(std::string_view text) {
    if (text.size() != 2 * kDigestBytes) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

bool Sha256FileHex(const CTString& path, std::string& hex, CTString& error) {
    plat::fs::File file = plat::fs::OpenRead(path.View());
    if (!file.IsOpen()) {
        error.Format(u"%s could not be read: error %lu", path.c_str(), plat::fs::LastError());
        return false;
    }
    return Sha256FileHex(file, path, hex, error);
}

bool Sha256FileHex(plat::fs::File& file, const CTString& name, std::string& hex, CTString& error) {
    plat::crypto::Sha256Stream stream;
    std::vector<uint8_t> piece(kFilePiece);
    bool ok = true;
    for (uint64_t at = 0;;) {
        // Each read names its own offset, so hashing starts at byte 0 wherever the file was left.
        // A read of 0 bytes is the end; an empty file gets the digest of no bytes.
        const int64_t n = file.ReadAt(piece.data(), piece.size(), at);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        at += static_cast<uint64_t>(n);
        if (!stream.Update(piece.data(), static_cast<uint64_t>(n))) ok = false;
    }
    uint8_t digest[kDigestBytes];
    if (!ok || !stream.Finish(digest)) {
        error.Format(u"%s could not be hashed", name.c_str());
        return false;
    }
    hex = ToHexLower(digest);
    return true;
}

std::string EncodeBase64Url(const void* bytes, std::size_t length) {
    const auto* in = static_cast<const uint8_t*>(bytes);
    std::string text;
    text.reserve((length * 4 + 2) / 3);
    for (std::size_t i = 0; i < length; i += 3) {
        const std::size_t left = length - i;
        uint32_t group = static_cast<uint32_t>(in[i]) << 16;
        if (left > 1) group |= static_cast<uint32_t>(in[i + 1]) << 8;
        if (left > 2) group |= in[i + 2];
        // No padding is written: 1 left-over byte gives 2 characters and 2 give 3. The single byte
        // 0xFF becomes the indexes 63 and 48, "_w".
        const std::size_t chars = left >= 3 ? 4 : left + 1;
        for (std::size_t c = 0; c < chars; ++c) text.push_back(kBase64UrlAlphabet[(group >> (18 - 6 * c)) & 63]);
    }
    return text;
}

// Collects 6 bits per character and emits a byte once 8 are waiting: "_w" gives 12 bits, so 0xFF
// comes out and the last 4 bits are dropped. On a bad character it returns false with the bytes
// decoded so far still in out.
bool DecodeBase64Url(std::string_view text, ByteVector& out) {
    out.clear();
    uint32_t bits = 0;
    int waiting = 0;
    for (const char ch : text) {
        if (ch == '=') break;
        const int index = Base64Index(ch);
        if (index < 0) return false;
        bits = (bits << 6) | static_cast<uint32_t>(index);
        waiting += 6;
        if (waiting >= 8) {
            waiting -= 8;
            out.push_back(static_cast<uint8_t>((bits >> waiting) & 0xFF));
        }
    }
    return true;
}

ByteVector BytesOf(std::string_view text) { return ByteVector(text.begin(), text.end()); }

// The zero bytes end the tag and the purpose, and each part follows its length, low byte first, so
// 300 is written as 0x2C 0x01. The lengths keep the parts "ab", "c" distinct from "a", "bc". Two
// bytes hold at most 65535, so kMostSignedPartBytes must not exceed that.
ByteVector BuildSignedMessage(std::string_view purpose, const std::vector<ByteVector>& parts) {
    ByteVector message = BytesOf("FYQ-ID-1");
    message.push_back(0);
    message.insert(message.end(), purpose.begin(), purpose.end());
    message.push_back(0);
    for (const ByteVector& part : parts) {
        if (part.size() > kMostSignedPartBytes) return ByteVector();
        message.push_back(static_cast<uint8_t>(part.size() & 0xFF));
        message.push_back(static_cast<uint8_t>((part.size() >> 8) & 0xFF));
        message.insert(message.end(), part.begin(), part.end());
    }
    return message;
}

bool SignMessage(const IdentityKey& key, const ByteVector& message, uint8_t signature[kSignatureBytes]) {
    if (!key.present || message.empty()) return false;
    uint8_t digest[kDigestBytes];
    if (!Sha256Bytes(message, digest)) return false;
    return plat::crypto::P256SignDigest(key.publicX, key.publicY, key.privateScalar, digest, signature);
}

bool CheckIdentityKey(IdentityKey& key, const uint8_t publicPoint[kPublicPointBytes],
                      const uint8_t privateScalar[kPrivateScalarBytes]) {
    key.SetPublicPoint(publicPoint);
    std::memcpy(key.privateScalar, privateScalar, kPrivateScalarBytes);
    // SignMessage refuses a key that is not present, so the flag is raised for the trial and then
    // set to its result. After a failure the key bytes stay in place with present false.
    key.present = true;
    const ByteVector message = BuildSignedMessage("check", {});
    uint8_t signature[kSignatureBytes];
    key.present = SignMessage(key, message, signature) && key.VerifySignature(message, signature);
    return key.present;
}
