// SHA-256 helpers, base64url, the signed byte string and P-256 signatures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "diagnostics/OutsideSignature.h"
#include "online/Hashing.h"
#include "online/Identity.h"
#include "platform/Crypto.h"
#include "platform/Files.h"
#include "platform/Scratch.h"

namespace {

// Checks the hashing and signing helpers against fixed bytes and against one another: base64url
// text, message layout, file and memory digests, and P-256 keys. What BuildSignedMessage produces
// is what SignMessage signs and VerifySignature accepts, so the layout and signature tests guard
// the same bytes from two sides. The last test starts from hex constants, which FromHex reads two
// digits at a time; an odd last digit is dropped, so "0aF" gives the single byte 0x0A.
ByteVector FromHex(const std::string& hex) {
    ByteVector bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

TEST(Hashing, Base64UrlWritesWithoutPadding) {
    struct Case {
        std::string bytes;
        const char* text;
    };
    // FB FF splits into the six-bit groups 62, 63 and 60, written -, _ and 8, which covers the two
    // characters peculiar to this alphabet. Thirty-two FF bytes are 256 bits: 42 full groups and
    // four bits over, so 43 characters.
    const Case cases[] = {
        {"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"foo\xFB\xFF", "Zm9v-_8"},
        {std::string(32, '\xFF'), "__________________________________________8"},
    };
    for (const Case& c : cases) EXPECT_EQ(EncodeBase64Url(c.bytes.data(), c.bytes.size()), c.text) << c.text;
}

TEST(Hashing, Base64UrlReadsEitherAlphabetPaddedOrNot) {
    struct Case {
        const char* text;
        bool ok;
        std::string bytes;
    };
    const Case cases[] = {
        {"Zm9v-_8", true, "foo\xFB\xFF"}, {"+/8=", true, "\xFB\xFF"}, {"+/8", true, "\xFB\xFF"},
        {"", true, ""}, {"Zg==trailing ignored", true, "f"}, {"Zm9v!", false, ""}, {"Zm 9v", false, ""},
    };
    for (const Case& c : cases) {
        // Starts with a stale byte, so the empty text passes only if decoding clears what was
        // there. After a refusal the contents are left unchecked.
        ByteVector out{9};
        EXPECT_EQ(DecodeBase64Url(c.text, out), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes) << c.text;
        }
    }
}

TEST(Hashing, SignedStringsHaveTheirExactLayout) {
    EXPECT_EQ(BuildSignedMessage("check", {}).size(), 15u);
    const ByteVector session = BuildSignedMessage("session", {ByteVector(32, 7), BytesOf("0123456789abcdef")});
    // The prefix and the name, each with its zero, take 9 + 8 = 17 bytes. Each part then adds a
    // two-byte length, low byte first, and its own bytes: 17 + 2 + 32 + 2 + 16 = 69, which puts
    // the second length at 51.
    ASSERT_EQ(session.size(), 69u);
    EXPECT_EQ(std::string(session.begin(), session.begin() + 17), std::string("FYQ-ID-1\0session\0", 17));
    EXPECT_EQ(session[17], 32);
    EXPECT_EQ(session[18], 0);
    EXPECT_EQ(session[51], 16);
    const ByteVector wide = BuildSignedMessage("x", {ByteVector(300, 1)});
    // 300 is 0x012C, stored as 2C 01; a part longer than 255 bytes is needed to see the second
    // length byte at work.
    EXPECT_EQ(wide[11], 300 & 0xFF);
    EXPECT_EQ(wide[12], 300 >> 8);
}

TEST(Hashing, FileDigestMatchesMemoryDigestAndNamesAMissingFile) {
    fyqtest::Scratch scratch;
    std::string bytes(600000, '\0');
    // The shifted term moves the pattern on by one every 512 bytes, so neighbouring blocks differ
    // and a file digest that took them in the wrong order would not match.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + (i >> 9));
    std::string message;
    const CTString path(scratch.Join16("blob"));
    ASSERT_TRUE(plat::fs::WriteFileReplacing(path.View(), bytes, message));
    std::string hex;
    CTString error;
    ASSERT_TRUE(Sha256FileHex(path, hex, error));
    EXPECT_EQ(hex, Sha256Hex(bytes.data(), bytes.size()));

    const CTString missing(scratch.Join16("missing"));
    EXPECT_FALSE(Sha256FileHex(missing, hex, error));
    CTString expected = missing;
    expected.Append(u" could not be read: error 2");
    EXPECT_TRUE(error == expected);
}

TEST(Hashing, KeysSignAndVerifyOnlyTheirOwnMessages) {
    IdentityKey absent;
    uint8_t signature[kSignatureBytes];
    EXPECT_FALSE(SignMessage(absent, BytesOf("m"), signature));

    uint8_t point[64];
    uint8_t scalar[32];
    ASSERT_TRUE(plat::crypto::P256Generate(point, point + 32, scalar));
    IdentityKey key;
    ASSERT_TRUE(CheckIdentityKey(key, point, scalar));
    const ByteVector message = BytesOf("a message");
    ASSERT_TRUE(SignMessage(key, message, signature));
    EXPECT_TRUE(key.VerifySignature(message, signature));
    EXPECT_FALSE(key.VerifySignature(BytesOf("another"), signature));

    uint8_t otherPoint[64];
    uint8_t otherScalar[32];
    ASSERT_TRUE(plat::crypto::P256Generate(otherPoint, otherPoint + 32, otherScalar));
    IdentityKey mixed;
    EXPECT_FALSE(CheckIdentityKey(mixed, point, otherScalar));
    EXPECT_FALSE(mixed.present);
    // A first coordinate with a zero second one: P-256 has an odd number of points, so none has a
    // zero y, and the key must be refused before its scalar matters.
    uint8_t offCurve[64] = {1};
    EXPECT_FALSE(CheckIdentityKey(mixed, offCurve, scalar));
}

TEST(Hashing, APartTooLongForItsLengthIsNeitherSignedNorVerified) {
    IdentityKey key;
    CTString failure;
    ASSERT_TRUE(GenerateIdentityKey(key, failure));
    // One part made of two parts with the second's length between them: were its length cut to
    // 16 bits, it would read as the first's, and the two messages would be the same bytes.
    const ByteVector first = BytesOf("a challenge");
    const ByteVector second(65534, 'x');
    ByteVector joined = first;
    joined.push_back(0xFE);
    joined.push_back(0xFF);
    joined.insert(joined.end(), second.begin(), second.end());
    // 11 + 2 + 65534 = 65547, which cut to 16 bits is 11, the length of the first part alone. The
    // bytes FE FF pushed in between are 65534, low byte first, just as the honest message writes
    // its second length.
    ASSERT_EQ(joined.size(), 65536 + first.size());
    const ByteVector honest = BuildSignedMessage("publish", {first, second});
    const ByteVector forged = BuildSignedMessage("publish", {joined});
    uint8_t signature[kSignatureBytes];
    ASSERT_TRUE(SignMessage(key, honest, signature));
    EXPECT_FALSE(key.VerifySignature(forged, signature));
    uint8_t refused[kSignatureBytes];
    EXPECT_FALSE(SignMessage(key, forged, refused));

    // The longest part that fits is signed and verified.
    const ByteVector longest = BuildSignedMessage("publish", {first, ByteVector(65535, 'y')});
    ASSERT_EQ(longest.size(), 17 + 2 + first.size() + 2 + 65535);
    EXPECT_EQ(longest[longest.size() - 65535 - 2], 0xFF);
    EXPECT_EQ(longest[longest.size() - 65535 - 1], 0xFF);
    ASSERT_TRUE(SignMessage(key, longest, signature));
    EXPECT_TRUE(key.VerifySignature(longest, signature));
}

TEST(Hashing, ASignatureMadeByGoVerifies) {
    IdentityKey outside;
    const ByteVector point = FromHex(kOutsidePublicPointHex);
    ByteVector signature = FromHex(kOutsideSignatureHex);
    // SetPublicPoint and VerifySignature take bare pointers with no length, so the sizes must be
    // settled before either reads the vectors.
    ASSERT_EQ(point.size(), 64u);
    ASSERT_EQ(signature.size(), 64u);
    outside.SetPublicPoint(point.data());
    const ByteVector message = BuildSignedMessage("session", {BytesOf(kOutsideChallenge), BytesOf(kOutsidePlayer)});
    EXPECT_TRUE(outside.VerifySignature(message, signature.data()));
    signature[63] ^= 1;
    EXPECT_FALSE(outside.VerifySignature(message, signature.data()));
}

}  // namespace
