// SHA-256 against the published vectors, whole and fed in pieces.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/Crypto.h"

namespace {

// Reads exactly kSha256Bytes bytes, so the caller's buffer must hold that many.
std::string Hex(const uint8_t* bytes) {
    std::string text;
    // Two digits and the terminating zero that snprintf writes.
    char two[3];
    for (size_t i = 0; i < plat::crypto::kSha256Bytes; ++i) {
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        text += two;
    }
    return text;
}

TEST(Crypto, Sha256GivesThePublishedDigests) {
    struct Case {
        std::string input;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    // Each input is hashed twice, in one call and then a character at a time, and both must give
    // the same digest. For the empty input the stream is finished without a single Update.
    for (const Case& c : cases) {
        uint8_t digest[plat::crypto::kSha256Bytes];
        ASSERT_TRUE(plat::crypto::Sha256(c.input.data(), c.input.size(), digest));
        EXPECT_EQ(Hex(digest), c.digest) << c.input;

        plat::crypto::Sha256Stream stream;
        for (char ch : c.input) ASSERT_TRUE(stream.Update(&ch, 1));
        ASSERT_TRUE(stream.Finish(digest));
        EXPECT_EQ(Hex(digest), c.digest) << c.input;
        // A finished stream refuses more input, so a late Update can't pass unnoticed.
        EXPECT_FALSE(stream.Update("x", 1));  // finished
    }
}

}  // namespace
