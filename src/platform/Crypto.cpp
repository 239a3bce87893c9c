#include "platform/Crypto.h"

#include <openssl/evp.h>

namespace plat::crypto {

namespace {

constexpr uint64_t kMaxPiece = 268435456;

}  // namespace

Sha256Stream::Sha256Stream() {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context == nullptr) return;
    context_ = context;
    ok_ = EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1;
}

Sha256Stream::~Sha256Stream() {
    if (context_ != nullptr) EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_));
}

bool Sha256Stream::Update(const void* data, uint64_t size) {
    if (!ok_) return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const uint64_t piece = size < kMaxPiece ? size : kMaxPiece;
        if (bytes == nullptr ||
            EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context_), bytes, static_cast<std::size_t>(piece)) != 1) {
            ok_ = false;
            return false;
        }
        bytes += piece;
        size -= piece;
    }
    return true;
}

bool Sha256Stream::Finish(uint8_t digest[kSha256Bytes]) {
    if (!ok_ || digest == nullptr) return false;
    ok_ = false;
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(context_), digest, &length) != 1) return false;
    return length == kSha256Bytes;
}

bool Sha256(const void* data, uint64_t size, uint8_t digest[kSha256Bytes]) {
    Sha256Stream stream;
    return stream.Update(data, size) && stream.Finish(digest);
}

}  // namespace plat::crypto
