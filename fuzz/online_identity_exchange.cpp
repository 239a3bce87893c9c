// The identity server's answers: the challenge, and the replies to a registration, a session
// ticket and a rename. The first byte picks the exchange, the next two the status, the rest is
// the body.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "online/IdentityExchange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const int32_t kind = data[0] % 3;
    const uint32_t status = static_cast<uint32_t>(data[1]) * 4u + (data[2] & 3u) + 100u;
    const std::string text(reinterpret_cast<const char*>(data + 3), size - 3);

    ByteVector challenge;
    if (ReadChallenge(status, text, challenge) && (status != 200 || challenge.size() != 32))
        fuzz::Broken("a challenge is 32 bytes from a 200 answer");
    ReadChallenge(200, text, challenge);

    IdentityAnswer answer;
    ParseIdentityAnswer(kind, status, text, answer);
    if (answer.status != status) fuzz::Broken("the answer keeps its status");
    if (answer.ok) {
        if (status != 200 && status != 201) fuzz::Broken("only a 200 or 201 answer is taken");
        if (answer.player.size() != 16 || !answer.error.IsEmpty()) fuzz::Broken("a taken answer names its player");
        if (kind == kIdentitySession && (answer.ticket.empty() || answer.ticket.size() > 32))
            fuzz::Broken("a session's ticket is 1 to 32 bytes");
    } else if (answer.error.IsEmpty()) {
        fuzz::Broken("an answer not taken says why");
    }
    if (kind != kIdentitySession && !answer.ticket.empty()) fuzz::Broken("only a session has a ticket");
    return 0;
}
