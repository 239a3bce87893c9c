// Cryptography the game needs from the system: SHA-256, random bytes and ECDSA P-256.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat::crypto {

constexpr std::size_t kSha256Bytes = 32;

// A SHA-256 digest fed in pieces. A failure of the library at any step makes Finish false.
class Sha256Stream {
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream&) = delete;
    Sha256Stream& operator=(const Sha256Stream&) = delete;

    bool Update(const void* data, uint64_t size);
    // Writes the 32 bytes; the stream cannot be fed afterwards.
    bool Finish(uint8_t digest[kSha256Bytes]);

private:
    void* context_ = nullptr;
    bool ok_ = false;
};

// SHA-256 of the bytes, handed to the library in pieces of at most 256 MiB.
bool Sha256(const void* data, uint64_t size, uint8_t digest[kSha256Bytes]);

}  // namespace plat::crypto

namespace plat::crypto {

constexpr std::size_t kP256Coordinate = 32;
constexpr std::size_t kP256Signature = 64;

// Fills the buffer from the system's random source; false when it has none to give.
bool RandomBytes(void* out, std::size_t size);
// Overwrites memory in a way the compiler cannot drop.
void Cleanse(void* data, std::size_t size);

// A fresh ECDSA P-256 key pair: the public point's x and y and the private scalar d, big-endian.
bool P256Generate(uint8_t x[kP256Coordinate], uint8_t y[kP256Coordinate], uint8_t d[kP256Coordinate]);
// Signs a 32-byte digest as it stands (it is not hashed again) with the scalar d; the point
// (x, y) is taken as given, unchecked against d. The signature is r then s, 32 bytes each.
bool P256SignDigest(const uint8_t x[kP256Coordinate], const uint8_t y[kP256Coordinate],
                    const uint8_t d[kP256Coordinate], const uint8_t digest[kSha256Bytes],
                    uint8_t signature[kP256Signature]);
// True only when the signature (r then s) is valid for the digest under the point (x, y).
bool P256VerifyDigest(const uint8_t x[kP256Coordinate], const uint8_t y[kP256Coordinate],
                      const uint8_t digest[kSha256Bytes], const uint8_t signature[kP256Signature]);

}  // namespace plat::crypto

namespace plat::crypto {

// Lower-case hexadecimal of the bytes, high nibble first.
std::string HexLower(const uint8_t* bytes, std::size_t count);

}  // namespace plat::crypto
