// SHA-256 over memory and files, lower-case hex, base64url, the byte string an identity signs,
// and ECDSA P-256 signing and verifying with the player's key.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/TString.h"

namespace plat::fs {
class File;
}

using ByteVector = std::vector<uint8_t>;

constexpr std::size_t kDigestBytes = 32;
constexpr std::size_t kPublicPointBytes = 64;
constexpr std::size_t kPrivateScalarBytes = 32;
constexpr std::size_t kSignatureBytes = 64;

// One ECDSA P-256 key pair; a record may hold only a public point, to verify others' signatures.
struct IdentityKey {
    uint8_t publicX[32] = {};
    uint8_t publicY[32] = {};
    uint8_t privateScalar[32] = {};
    bool present = false;

    IdentityKey() = default;
    IdentityKey(const IdentityKey&) = default;
    IdentityKey& operator=(const IdentityKey&) = default;
    ~IdentityKey();

    // X then Y, 64 bytes.
    ByteVector PublicPoint() const;
    void SetPublicPoint(const uint8_t point[kPublicPointBytes]);
    // Zeroes all 96 bytes and clears the present flag.
    void Clear();
    // True only when the signature (r then s) is valid for the message under this public point.
    bool VerifySignature(const ByteVector& message, const uint8_t signature[kSignatureBytes]) const;
};

bool Sha256Digest(const void* bytes, uint64_t length, uint8_t digest[kDigestBytes]);
bool Sha256Bytes(const ByteVector& bytes, uint8_t digest[kDigestBytes]);
std::string ToHexLower(const uint8_t digest[kDigestBytes]);
// The 64-character text of the buffer's digest; empty when hashing fails.
std::string Sha256Hex(const void* bytes, uint64_t length);
// Exactly 64 characters of 0-9 and a-f: a digest's text, as a pack's revision and a run's id are.
bool IsDigestHex(std::string_view text);
// The file read in 256 KiB pieces. Failures: "%s could not be read: error %lu", "%s could not be hashed".
bool Sha256FileHex(const CTString& path, std::string& hex, CTString& error);
// The same of a file already open, read from its start whatever its position; name is the file's
// name for the messages.
bool Sha256FileHex(plat::fs::File& file, const CTString& name, std::string& hex, CTString& error);

std::string EncodeBase64Url(const void* bytes, std::size_t length);
// Reads base64url or standard base64, padded or not; "=" ends the text. False on any other character.
bool DecodeBase64Url(std::string_view text, ByteVector& out);

// The most bytes a part of a signed message holds: its length is 16 bits.
constexpr std::size_t kMostSignedPartBytes = 65535;

// "FYQ-ID-1", 0, the purpose, 0, then each part as a 16-bit little-endian length and its bytes.
// Empty when a part is longer than kMostSignedPartBytes: its length would wrap and the bytes
// could read as other parts. An empty message is never signed nor verified.
ByteVector BuildSignedMessage(std::string_view purpose, const std::vector<ByteVector>& parts);
ByteVector BytesOf(std::string_view text);

// Signs the message's SHA-256 with the key; false when the key is not present, the message is
// empty or signing fails.
bool SignMessage(const IdentityKey& key, const ByteVector& message, uint8_t signature[kSignatureBytes]);
// Installs a key pair and proves that it signs and verifies; the present flag is the outcome.
bool CheckIdentityKey(IdentityKey& key, const uint8_t publicPoint[kPublicPointBytes],
                      const uint8_t privateScalar[kPrivateScalarBytes]);
