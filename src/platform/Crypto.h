// Cryptography the game needs from the system: SHA-256 so far.
#pragma once

#include <cstddef>
#include <cstdint>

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
