// Canonical pack bytes and moderators' approvals: the order and storage of canonical packs, the
// approval message byte by byte, which keys are trusted against which server, and the check of
// a listed pack's approval in its order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/CanonicalPack.h"
#include "diagnostics/RepositoryTestPacks.h"
#include "online/Identity.h"
#include "online/PackApproval.h"
#include "online/RepositoryPack.h"
#include "platform/Text.h"

#include "support/TestText.h"
namespace {


// Builds packs, approval messages and listed packs in memory and compares the results byte by byte
// or by the exact refusal text. The canonical pack tests write entries, read them back and look at
// their order and storage. The approval tests then go from the signed message, through the keys
// that count for a given server, to the check of a whole listed pack, which depends on both.
// Signing uses the test moderator key or freshly generated keys; the production key appears only
// as a public point.
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper: the
// calling test goes on with the entry missing.
void Add(std::vector<PackEntry>& entries, const char16_t* name, const std::string& text) {
    ASSERT_TRUE(AddPackEntry(entries, name, text.data(), text.size()));
}

TEST(CanonicalPack, OrderIsCaseBlindAndStableAndNothingIsCompressed) {
    std::vector<PackEntry> entries;
    Add(entries, u"B.json", "b");
    // A run of 4000 equal bytes would shrink under compression, so finding it stored shows that
    // the canonical writer does not compress.
    Add(entries, u"a.json", std::string(4000, 'x'));
    std::vector<uint8_t> bytes;
    WriteCanonicalPack(entries, bytes);
    EXPECT_EQ(Narrow(entries[0].name), "B.json");  // the caller's list is untouched
    std::vector<PackEntry> read;
    CTString message;
    ASSERT_TRUE(ReadPack(read, bytes.data(), bytes.size(), message));
    ASSERT_EQ(read.size(), 2u);
    // By byte value B (0x42) would come before a (0x61); a.json first shows that case is ignored.
    EXPECT_EQ(Narrow(read[0].name), "a.json");
    EXPECT_FALSE(read[0].compressed);
    EXPECT_TRUE(IsCanonicalPack(bytes.data(), bytes.size()));

    // A.json and a.json compare equal: list order stays.
    std::vector<PackEntry> twins(2);
    twins[0].name = u"a.json";
    twins[0].bytes = Bytes("second-listed-first");
    twins[1].name = u"A.json";
    twins[1].bytes = Bytes("1");
    // The names move together with their bytes, so A.json is now listed first and must be read
    // back first.
    std::swap(twins[0], twins[1]);
    WriteCanonicalPack(twins, bytes);
    ASSERT_TRUE(ReadPack(read, bytes.data(), bytes.size(), message));
    EXPECT_EQ(Narrow(read[0].name), "A.json");
    EXPECT_EQ(Narrow(read[1].name), "a.json");
}

TEST(CanonicalPack, CompressedOrEmptyBytesAreNotCanonical) {
    std::vector<PackEntry> entries;
    Add(entries, u"a.json", std::string(4000, 'x'));
    std::vector<uint8_t> compressed;
    WritePack(entries, compressed, false);
    std::vector<PackEntry> read;
    CTString message;
    ASSERT_TRUE(ReadPack(read, compressed.data(), compressed.size(), message));
    // Makes sure the pack really holds compressed data, so that the refusal below is not for some
    // other reason. ReadPack itself accepts such a pack.
    ASSERT_TRUE(read[0].compressed);
    EXPECT_FALSE(IsCanonicalPack(compressed.data(), compressed.size()));
    EXPECT_FALSE(IsCanonicalPack(nullptr, 0));
    std::vector<uint8_t> canonical;
    // The entries still carry the compressed flag from reading, yet the canonical writer stores
    // them plain.
    WriteCanonicalPack(read, canonical);
    EXPECT_TRUE(IsCanonicalPack(canonical.data(), canonical.size()));
}

TEST(ApprovalMessage, IsLaidOutByteByByte) {
    uint8_t zero[32] = {};
    ByteVector message = BuildApprovalMessage("p", zero, "1.0");
    ByteVector want = BytesOf("FYQ-MOD-1");
    want.push_back(0);
    for (char c : std::string("approve")) want.push_back(static_cast<uint8_t>(c));
    // The first 0 ends "approve". Each field then follows its length in two bytes, low byte first:
    // 1, 0 for the id and 0x20, 0 for the 32 bytes of the digest. The total is 10 + 7 + 6 + 32 + 5
    // = 60.
    want.insert(want.end(), {0, 1, 0, 'p', 0x20, 0});
    want.insert(want.end(), 32, 0);
    want.insert(want.end(), {3, 0, '1', '.', '0'});
    EXPECT_EQ(message.size(), 60u);
    EXPECT_EQ(message, want);

    // An empty edition still writes its length, as two zero bytes at 55 and 56, so the message is
    // 55 + 2 = 57 bytes long.
    ByteVector unset = BuildApprovalMessage("p", zero, "");
    ASSERT_EQ(unset.size(), 57u);
    EXPECT_EQ(unset[55], 0);
    EXPECT_EQ(unset[56], 0);
}

TEST(ApprovalKeys, TestKeyOnlyAgainstThisMachineProductionEverywhere) {
    uint8_t testPoint[kPublicPointBytes] = {};
    uint8_t testScalar[kPrivateScalarBytes] = {};
    DecodeTestModeratorKey(testPoint, testScalar);
    IdentityKey test;
    ASSERT_TRUE(CheckIdentityKey(test, testPoint, testScalar)) << "the test public key is the scalar's point";

    ByteVector production;
    ASSERT_TRUE(DecodeBase64Url("Hu4Oo5Pf6Lk0aG6thJfBM0L190w596d-Msg7ceNUyci6ngQJXzLXezBXIRcxnau7ifib2MReh-f39KVzF1h90Q",
                                production));
    // The trust check receives a bare pointer without a length, so the size has to be settled
    // before the key is passed on.
    ASSERT_EQ(production.size(), 64u);

    struct Case {
        const char16_t* server;
        bool testTrusted;
    };
    const Case cases[] = {
        {u"http://localhost:8080", true},
        {u"https://LocalHost/x", true},
        {u"http://127.0.0.1:1/", true},
        {u"http://[::1]:5", true},
        {u"https://fyq.example.test", false},
        {u"http://127.0.0.2", false},
        {u"https://localhost.example.test", false},
        {u"localhost", false},
        {u"", false},
    };
    for (const Case& c : cases) {
        CTString server(c.server);
        EXPECT_EQ(IsTrustedApprovalKey(testPoint, &server), c.testTrusted) << Narrow(c.server);
        EXPECT_TRUE(IsTrustedApprovalKey(production.data(), &server));
    }
    // Without a server the test key is refused and the production key still accepted; a null key
    // is refused too.
    EXPECT_FALSE(IsTrustedApprovalKey(testPoint, nullptr));
    EXPECT_TRUE(IsTrustedApprovalKey(production.data(), nullptr));
    EXPECT_FALSE(IsTrustedApprovalKey(nullptr, nullptr));
    CTString error;
    IdentityKey fresh;
    ASSERT_TRUE(GenerateIdentityKey(fresh, error));
    CTString loopback(u"http://127.0.0.1:9");
    // A loopback server admits the test key, not just any key: a newly generated one is refused.
    EXPECT_FALSE(IsTrustedApprovalKey(fresh.PublicPoint().data(), &loopback));
}

TEST(VerifyApproval, ChecksInOrder) {
    std::vector<uint8_t> bytes = Bytes("pack bytes");
    RepositoryPack good;
    // With a null signer the pack is approved with the test key, which is why it passes on
    // loopback and fails in the remote case below.
    ASSERT_TRUE(MakeListedPack(good, "00000000-0000-4000-8000-000000000001", bytes, 1, 0, nullptr));
    const CTString loopback(u"http://127.0.0.1:4000");
    CTString message;
    EXPECT_TRUE(VerifyApproval(good, loopback, message)) << Narrow(message);

    IdentityKey stranger;
    CTString error;
    ASSERT_TRUE(GenerateIdentityKey(stranger, error));
    RepositoryPack unpinned;
    ASSERT_TRUE(MakeListedPack(unpinned, "00000000-0000-4000-8000-000000000001", bytes, 1, 0, &stranger));

    struct Case {
        const char* what;
        void (*change)(RepositoryPack&);
        bool remote;
        const char16_t* message;
    };
    // Each case spoils one thing, and the message tells which check stopped it. A bad revision is
    // reported as such although it would also spoil the signature, and a 65-byte key is refused
    // for its size before its trust is asked. Id and edition are part of the signed message, so
    // changing either breaks the match.
    const Case cases[] = {
        {"upper-case revision", [](RepositoryPack& p) { p.revision[0] = 'A'; p.revision[1] = 'B'; }, false,
         u"it names no revision"},
        {"63-character revision", [](RepositoryPack& p) { p.revision.pop_back(); }, false, u"it names no revision"},
        {"no approval", [](RepositoryPack& p) { p.approvalKey.clear(); p.approvalSignature.clear(); }, false,
         u"it carries no moderator's approval"},
        {"65-byte key", [](RepositoryPack& p) { p.approvalKey.push_back(0); }, false,
         u"it carries no moderator's approval"},
        {"63-byte signature", [](RepositoryPack& p) { p.approvalSignature.pop_back(); }, false,
         u"it carries no moderator's approval"},
        {"test key against a remote server", [](RepositoryPack&) {}, true,
         u"it was approved with a key this game does not trust"},
        {"another edition", [](RepositoryPack& p) { p.edition.Set(1, 1); }, false, u"its approval does not match it"},
        {"another id", [](RepositoryPack& p) { p.id = u"00000000-0000-4000-8000-000000000002"; }, false,
         u"its approval does not match it"},
        {"a flipped signature bit", [](RepositoryPack& p) { p.approvalSignature[10] ^= 1; }, false,
         u"its approval does not match it"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case keeps one change from reaching the next.
        RepositoryPack pack = good;
        c.change(pack);
        // Cleared so that the text of the case before cannot satisfy the comparison.
        message = u"";
        EXPECT_FALSE(VerifyApproval(pack, c.remote ? CTString(u"https://fyq.example.test") : loopback, message))
            << c.what;
        EXPECT_EQ(Narrow(message), Narrow(c.message)) << c.what;
    }
    // The stranger's key is refused even on loopback, where the test key passes.
    EXPECT_FALSE(VerifyApproval(unpinned, loopback, message));
    EXPECT_EQ(Narrow(message), "it was approved with a key this game does not trust");
}

}  // namespace
