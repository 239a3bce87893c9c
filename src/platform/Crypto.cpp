/*
 * Wraps OpenSSL for hashing, random bytes, P-256 signatures and hex text, and reports failure as
 * false. Keys, digests and signatures cross its functions as fixed-size byte arrays, so callers
 * handle no library objects. One-shot hashing runs through the stream class, whose flag remembers
 * an earlier failure. Signing and verifying both rebuild a library key from raw coordinates with
 * MakeP256Key, then convert between the library's DER signature and the 64-byte r and s form.
 */
#include "platform/Crypto.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>

#include <climits>
#include <cstring>
#include <memory>

namespace plat::crypto {

namespace {

// 2^28, small enough that the cast to size_t in Update loses nothing even where size_t has 32
// bits.
constexpr uint64_t kMaxPiece = 268435456;

// The library's state is kept to the end of the process instead of freed by an exit handler: a
// request still on its worker thread while the game quits (the first one of a run loads the
// transfer library, which starts the library afresh) would otherwise use freed locks and crash.
[[maybe_unused]] const bool g_keptToTheEnd = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

}  // namespace

// When the context cannot be made or started, ok_ stays false, so Update and Finish refuse without
// touching the library.
Sha256Stream::Sha256Stream() {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context == nullptr) return;
    context_ = context;
    ok_ = EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1;
}

Sha256Stream::~Sha256Stream() {
    if (context_ != nullptr) EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_));
}

// Splits the input by kMaxPiece: 600 MiB goes in as 256, 256 and 88. An empty update succeeds even
// with a null pointer; null with a nonzero size fails and, like a library error, spoils the stream
// for good.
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
    // Cleared before the digest is taken, so a second Finish or a later Update returns false
    // instead of using a finished context.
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


namespace plat::crypto {

namespace {

struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct PkeyCtxFree {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
// Wipes the number before releasing it, because these pointers hold private scalars.
struct BnFree {
    void operator()(BIGNUM* number) const { BN_clear_free(number); }
};
struct SigFree {
    void operator()(ECDSA_SIG* sig) const { ECDSA_SIG_free(sig); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree>;
using BnPtr = std::unique_ptr<BIGNUM, BnFree>;
using SigPtr = std::unique_ptr<ECDSA_SIG, SigFree>;

// A P-256 key from its point and, when d is given, its scalar.
PkeyPtr MakeP256Key(const uint8_t* x, const uint8_t* y, const uint8_t* d) {
    uint8_t point[1 + 2 * kP256Coordinate];
    // 0x04 marks an uncompressed point: one byte, then x and y in full, 65 bytes in all.
    point[0] = 0x04;
    std::memcpy(point + 1, x, kP256Coordinate);
    std::memcpy(point + 1 + kP256Coordinate, y, kP256Coordinate);
    OSSL_PARAM_BLD* build = OSSL_PARAM_BLD_new();
    if (build == nullptr) return nullptr;
    // The builder keeps only a pointer to this number until OSSL_PARAM_BLD_to_param copies it, so
    // the scalar must outlive that call.
    BnPtr scalar(d != nullptr ? BN_bin2bn(d, kP256Coordinate, nullptr) : nullptr);
    // "prime256v1" is OpenSSL's name for the curve that P256Generate asks for as "P-256".
    bool ok = OSSL_PARAM_BLD_push_utf8_string(build, OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) == 1 &&
              OSSL_PARAM_BLD_push_octet_string(build, OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point) == 1;
    if (ok && d != nullptr) ok = scalar && OSSL_PARAM_BLD_push_BN(build, OSSL_PKEY_PARAM_PRIV_KEY, scalar.get()) == 1;
    OSSL_PARAM* params = ok ? OSSL_PARAM_BLD_to_param(build) : nullptr;
    OSSL_PARAM_BLD_free(build);
    if (params == nullptr) return nullptr;
    // Stays null when the context cannot be made or initialised, so callers must test the returned
    // pointer.
    EVP_PKEY* key = nullptr;
    PkeyCtxPtr context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    if (context && EVP_PKEY_fromdata_init(context.get()) == 1) {
        EVP_PKEY_fromdata(context.get(), &key, d != nullptr ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params);
    }
    OSSL_PARAM_free(params);
    return PkeyPtr(key);
}

}  // namespace

bool RandomBytes(void* out, std::size_t size) {
    // RAND_bytes takes its count as an int; a larger size would be cut by the cast, so it is
    // refused.
    if (size > static_cast<std::size_t>(INT_MAX)) return false;
    return RAND_bytes(static_cast<unsigned char*>(out), static_cast<int>(size)) == 1;
}

void Cleanse(void* data, std::size_t size) { OPENSSL_cleanse(data, size); }

bool P256Generate(uint8_t x[kP256Coordinate], uint8_t y[kP256Coordinate], uint8_t d[kP256Coordinate]) {
    PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key) return false;
    uint8_t point[1 + 2 * kP256Coordinate];
    std::size_t length = 0;
    // The split into x and y below relies on the 65-byte uncompressed form, so another length or
    // leading byte is refused.
    if (EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &length) != 1 ||
        length != sizeof point || point[0] != 0x04) {
        return false;
    }
    // Starting from null makes the library allocate the number; it then belongs to this function
    // and is handed to scalar.
    BIGNUM* raw = nullptr;
    if (EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_PRIV_KEY, &raw) != 1) return false;
    BnPtr scalar(raw);
    // Pads with leading zeros to the full width: a scalar that needs only 31 bytes is written as
    // 00 and then those 31.
    if (BN_bn2binpad(scalar.get(), d, kP256Coordinate) != static_cast<int>(kP256Coordinate)) return false;
    std::memcpy(x, point + 1, kP256Coordinate);
    std::memcpy(y, point + 1 + kP256Coordinate, kP256Coordinate);
    return true;
}

bool P256SignDigest(const uint8_t x[kP256Coordinate], const uint8_t y[kP256Coordinate],
                    const uint8_t d[kP256Coordinate], const uint8_t digest[kSha256Bytes],
                    uint8_t signature[kP256Signature]) {
    PkeyPtr key = MakeP256Key(x, y, d);
    if (!key) return false;
    PkeyCtxPtr context(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!context || EVP_PKEY_sign_init(context.get()) != 1) return false;
    // Ample for P-256: r and s take at most 33 bytes each plus 2 of header, and the sequence
    // header adds 2, so 72 at most.
    unsigned char der[128];
    std::size_t derLength = sizeof der;
    if (EVP_PKEY_sign(context.get(), der, &derLength, digest, kSha256Bytes) != 1) return false;
    const unsigned char* cursor = der;
    SigPtr sig(d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(derLength)));
    if (!sig) return false;
    // Borrowed from sig, which must stay alive until both are written out; they are not freed
    // here.
    const BIGNUM* r = nullptr;
    const BIGNUM* s = nullptr;
    ECDSA_SIG_get0(sig.get(), &r, &s);
    // DER drops leading zeros, so each half is padded back to 32 bytes to keep s at offset 32.
    return BN_bn2binpad(r, signature, kP256Coordinate) == static_cast<int>(kP256Coordinate) &&
           BN_bn2binpad(s, signature + kP256Coordinate, kP256Coordinate) == static_cast<int>(kP256Coordinate);
}

bool P256VerifyDigest(const uint8_t x[kP256Coordinate], const uint8_t y[kP256Coordinate],
                      const uint8_t digest[kSha256Bytes], const uint8_t signature[kP256Signature]) {
    PkeyPtr key = MakeP256Key(x, y, nullptr);
    if (!key) return false;
    SigPtr sig(ECDSA_SIG_new());
    if (!sig) return false;
    BIGNUM* r = BN_bin2bn(signature, kP256Coordinate, nullptr);
    BIGNUM* s = BN_bin2bn(signature + kP256Coordinate, kP256Coordinate, nullptr);
    // On success sig owns r and s and frees them; only when the call fails or was not reached must
    // they be freed here, where BN_free accepts null.
    if (r == nullptr || s == nullptr || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        return false;
    }
    // A null pointer makes i2d_ECDSA_SIG allocate the buffer, which is why it is released with
    // OPENSSL_free after the check.
    unsigned char* der = nullptr;
    const int derLength = i2d_ECDSA_SIG(sig.get(), &der);
    if (derLength <= 0) return false;
    PkeyCtxPtr context(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    // EVP_PKEY_verify gives 0 for a mismatch and a negative value for an error; comparing with 1
    // turns both into false.
    const bool valid = context && EVP_PKEY_verify_init(context.get()) == 1 &&
                       EVP_PKEY_verify(context.get(), der, static_cast<std::size_t>(derLength), digest,
                                       kSha256Bytes) == 1;
    OPENSSL_free(der);
    return valid;
}

}  // namespace plat::crypto

namespace plat::crypto {

std::string HexLower(const uint8_t* bytes, std::size_t count) {
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        // The byte 0xAF gives index 10, then 15, hence "af".
        text.push_back(kDigits[bytes[i] >> 4]);
        text.push_back(kDigits[bytes[i] & 15]);
    }
    return text;
}

}  // namespace plat::crypto
