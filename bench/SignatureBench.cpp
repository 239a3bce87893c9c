// ECDSA P-256 signatures of an identity message: signs and verifies per second.
#include <benchmark/benchmark.h>

#include "online/Hashing.h"
#include "online/Identity.h"

namespace {

// Times signing and verifying one message, each in its own benchmark. Both first construct a
// Keyed, whose constructor must make the key, build the message and sign it in that order, so the
// loops hold only the signature calls. Verifying reads the stored signature, while signing writes
// to a separate local buffer.
struct Keyed {
    Keyed() {
        CTString error;
        GenerateIdentityKey(key, error);
        message = BuildSignedMessage("session", {ByteVector(32, 7), BytesOf("0123456789abcdef")});
        SignMessage(key, message, signature);
    }
    IdentityKey key;
    ByteVector message;
    uint8_t signature[kSignatureBytes] = {};
};

void BM_SignMessage(benchmark::State& state) {
    Keyed keyed;
    uint8_t signature[kSignatureBytes];
    for (auto _ : state) benchmark::DoNotOptimize(SignMessage(keyed.key, keyed.message, signature));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SignMessage);

void BM_VerifySignature(benchmark::State& state) {
    Keyed keyed;
    for (auto _ : state) benchmark::DoNotOptimize(keyed.key.VerifySignature(keyed.message, keyed.signature));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_VerifySignature);

}  // namespace
