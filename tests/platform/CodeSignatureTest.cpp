// The appended signature block admits exactly one form: any changed bit of it, bytes slipped in
// behind it, or the same content written another way is refused, so the bytes installed are
// the bytes the maker published.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/CodeSignature.h"
#include "platform/Files.h"
#include "platform/Scratch.h"
#include "platform/Text.h"

namespace {

using plat::trust::SignatureVerdict;

// Gives each test a freshly signed release and the root that vouches for its signer. The tests
// build altered copies of the release bytes and never change the member itself, so it can be
// checked again at the end of a test.
class CodeSignatureTest : public ::testing::Test {
protected:
    // The order matters: the root must exist before it can sign the maker's certificate, and the
    // program must be on disk before AppendSignature adds to it. The signed file is then read back
    // and its trailer taken apart to find the block.
    void SetUp() override {
        plat::trust::CertificateRequest rootRequest;
        rootRequest.commonName = "Throw-away Release Root";
        rootRequest.authority = true;
        std::string error;
        ASSERT_TRUE(plat::trust::MakeCertificate(rootRequest, nullptr, root, error)) << error;
        plat::trust::CertificateRequest makerRequest;
        makerRequest.commonName = "Tarvo Interactive Limited";
        makerRequest.serialNumber = "15273904";
        makerRequest.codeSigning = true;
        ASSERT_TRUE(plat::trust::MakeCertificate(makerRequest, &root, maker, error)) << error;
        // The literal is split because E is a hex digit: written as one piece, the escape would
        // run on into it.
        std::string program = "\x7F" "ELF";
        // 37 is odd, so the low bytes of i * 37 + 11 run through 256 different values before they
        // repeat, and 300 steps put each byte value into the program at least once.
        for (int i = 0; i < 300; ++i) program.push_back(static_cast<char>(i * 37 + 11));
        ASSERT_TRUE(plat::fs::WriteFileReplacing(Path(), program, error)) << error;
        ASSERT_TRUE(plat::trust::AppendSignature(Path(), maker, error)) << error;
        ASSERT_TRUE(plat::fs::ReadFile(Path(), 1 << 20, release, error)) << error;
        blockLength = 0;
        // The length is stored lowest byte first in the 8 bytes that begin 16 from the end.
        // Reading from the top byte down rebuilds it: bytes 2C 01 and six zeros give 0x012C, which
        // is 300.
        for (int i = 7; i >= 0; --i) {
            blockLength = (blockLength << 8) | static_cast<uint8_t>(release[release.size() - 16 + i]);
        }
        // Checked before the subtraction below, which is unsigned and would wrap round to a huge
        // offset.
        ASSERT_LT(blockLength + 16, release.size());
        blockStart = release.size() - 16 - blockLength;
        // The block begins right where the program's 304 bytes end, so signing added nothing in
        // between.
        ASSERT_EQ(blockStart, program.size());
    }

    // Verdict writes its bytes to this same path, so after SetUp the file holds whatever was
    // checked last; the signed original lives on in release.
    std::u16string Path() const { return scratch.Join16("release"); }

    // The verdict on the bytes as a file, and (the same, faster) as bytes in memory.
    SignatureVerdict Verdict(const std::string& bytes) {
        std::string error;
        EXPECT_TRUE(plat::fs::WriteFileReplacing(Path(), bytes, error)) << error;
        plat::trust::SignerName signer;
        const SignatureVerdict verdict =
            plat::trust::CheckAppendedSignature(Path(), root.certificatePem, signer, error);
        // The file check and the memory check must agree, which is what lets the bit-by-bit test
        // use the faster one alone.
        EXPECT_EQ(verdict, VerdictInMemory(bytes));
        return verdict;
    }
    SignatureVerdict VerdictInMemory(const std::string& bytes) {
        std::string error;
        plat::trust::SignerName signer;
        return plat::trust::CheckSignedBytes(bytes, root.certificatePem, signer, error);
    }

    // The release with extra bytes between the block and its trailer, the length counting them.
    std::string WithBytesBehindTheBlock(const std::string& extra) const {
        // Drops the old 16-byte trailer, then writes a new one whose length covers the extra bytes
        // too. The trailer is therefore consistent, and a refusal has to come from the block's own
        // contents.
        std::string bytes = release.substr(0, release.size() - 16) + extra;
        const uint64_t length = blockLength + extra.size();
        for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
        return bytes + plat::trust::kSignatureMagic;
    }

    fyqtest::Scratch scratch;
    plat::trust::CertificateAndKey root;
    plat::trust::CertificateAndKey maker;
    std::string release;
    uint64_t blockLength = 0;
    std::size_t blockStart = 0;
};

TEST_F(CodeSignatureTest, EveryChangedBitOfTheBlockOrItsLengthIsRefused) {
    // The unchanged release must pass first; otherwise the refusals below would prove nothing.
    ASSERT_EQ(Verdict(release), SignatureVerdict::Trusted);
    std::vector<std::string> accepted;
    // Stops 8 bytes before the end, so the walk covers the block and its length field but not the
    // magic behind them.
    for (std::size_t at = blockStart; at < release.size() - 8; ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            std::string changed = release;
            changed[at] = static_cast<char>(changed[at] ^ (1 << bit));
            // Accepted changes are gathered instead of failing on the spot, so one failure lists
            // each offset and bit that got through.
            if (VerdictInMemory(changed) == SignatureVerdict::Trusted) {
                accepted.push_back(plat::FormatA("byte %zu of the block, bit %d", at - blockStart, bit));
            }
        }
    }
    std::string list;
    for (const std::string& change : accepted) list += "\n  " + change;
    EXPECT_TRUE(accepted.empty()) << accepted.size() << " changes accepted:" << list;
}

TEST_F(CodeSignatureTest, BytesSlippedInBehindTheBlockAreRefused) {
    // The two-byte extra is an empty DER sequence, well formed in itself. Its size is given
    // because the literal holds a zero byte, where a plain C string would end.
    for (const std::string& extra : {std::string(1, '\0'), std::string("\x30\x00", 2), std::string(64, 'z')}) {
        EXPECT_EQ(Verdict(WithBytesBehindTheBlock(extra)), SignatureVerdict::NotTrusted) << extra.size();
    }
}

TEST_F(CodeSignatureTest, TheSameBlockWrittenAnotherWayIsRefused) {
    // The outer length in a longer form than it needs: the same structure to a lenient reader.
    const std::string block = release.substr(blockStart, blockLength);
    ASSERT_EQ(static_cast<uint8_t>(block[0]), 0x30);
    // 0x82 says that two length bytes follow. The rewrite below relies on that form.
    ASSERT_EQ(static_cast<uint8_t>(block[1]), 0x82);
    // Three length bytes with a leading zero state the same length: 30 82 05 DC becomes 30 83 00
    // 05 DC. The block grows by one byte, and the trailer counts it.
    const std::string longer = block.substr(0, 1) + std::string("\x83\x00", 2) + block.substr(2);
    std::string bytes = release.substr(0, blockStart) + longer;
    const uint64_t length = longer.size();
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
    bytes += plat::trust::kSignatureMagic;
    EXPECT_EQ(Verdict(bytes), SignatureVerdict::NotTrusted);
    // And the untouched release still passes.
    EXPECT_EQ(Verdict(release), SignatureVerdict::Trusted);
}

}  // namespace
