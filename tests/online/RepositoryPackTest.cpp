// The server's pack objects and lists (untrusted: every member is checked, a bad pack costs only
// itself) and the checks downloaded pack bytes pass in their order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/CanonicalPack.h"
#include "diagnostics/RepositoryTestPacks.h"
#include "online/Identity.h"
#include "online/RepositoryPack.h"
#include "platform/Text.h"

#include "support/TestText.h"
namespace {


// Sixty-four hex digits: passes as a revision and as a file's hash.
const std::string kWellFormedHash(64, 'a');

// The size goes in without quotes, so a case can pass a fraction, a negative number or a quoted
// string as it stands. Extra members must bring their own leading comma, and nothing is escaped.
std::string Pack(const std::string& id, const std::string& revision, const std::string& size,
                 const std::string& extra = "") {
    return "{\"id\": \"" + id + "\", \"revision\": \"" + revision + "\", \"size\": " + size + extra + "}";
}

TEST(ParsePackList, BadElementsCostOnlyThemselves) {
    // The second pack's revision is one digit short and the last element is a bare number. Both
    // are dropped, the call still succeeds, and the two sound packs keep their order.
    std::string list = "{\"packs\": [" + Pack("one", kWellFormedHash, "10") + ", " +
                       Pack("two", std::string(63, 'b'), "10") + ", " + Pack("three", std::string(64, 'c'), "10") +
                       ", 7]}";
    std::vector<RepositoryPack> records;
    CTString message;
    ASSERT_TRUE(ParsePackList(list, "packs", records, message));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(Narrow(records[0].id), "one");
    EXPECT_EQ(Narrow(records[1].id), "three");
}

TEST(ParsePackList, AnswersThatAreNoList) {
    struct Case {
        const char* answer;
        const char* member;
        bool ok;
    };
    // An empty array is a good answer with no packs, while an object in its place, a bare array or
    // a proxy's HTML page is none. The member is looked up by its exact name, so "Packs" does not
    // stand in for "packs".
    const Case cases[] = {
        {"{\"packs\": {}}", "packs", false},
        {"{\"packs\": []}", "packs", true},
        {"{\"revisions\": []}", "packs", false},
        {"{\"revisions\": []}", "revisions", true},
        {"[]", "packs", false},
        {"<html>502</html>", "packs", false},
        {"{\"Packs\": []}", "packs", false},
    };
    for (const Case& c : cases) {
        // Starts with one record in it, so the check for empty proves that the list is cleared
        // when the answer is refused as well as when it holds nothing.
        std::vector<RepositoryPack> records(1);
        CTString message;
        EXPECT_EQ(ParsePackList(c.answer, c.member, records, message), c.ok) << c.answer;
        EXPECT_TRUE(records.empty()) << c.answer;
        if (!c.ok) { EXPECT_EQ(Narrow(message), "the server's list of packs could not be read") << c.answer; }
    }
}

TEST(ParsePackObject, MembersAreCheckedOneByOne) {
    struct Case {
        std::string text;
        const char* message;  // null: read
    };
    // Sizes run from 1 to 8388608 bytes (8 MiB), both ends included. 1.5e6 is refused although it
    // equals the whole number 1500000, so the way the number is written counts too. A revision
    // must be exactly 64 hex digits in small letters: 64 capitals fail just as 65 small letters
    // do.
    const Case cases[] = {
        {Pack("p", kWellFormedHash, "1.5e6"), "a pack in the server's answer is an impossible size"},
        {Pack("p", kWellFormedHash, "\"1500000\""), "a pack in the server's answer is an impossible size"},
        {Pack("p", kWellFormedHash, "8388609"), "a pack in the server's answer is an impossible size"},
        {Pack("p", kWellFormedHash, "0"), "a pack in the server's answer is an impossible size"},
        {Pack("p", kWellFormedHash, "-5"), "a pack in the server's answer is an impossible size"},
        {"{\"id\": \"p\", \"revision\": \"" + kWellFormedHash + "\"}",
         "a pack in the server's answer is an impossible size"},
        {Pack("p", kWellFormedHash, "8388608"), nullptr},
        {Pack("p", kWellFormedHash, "1"), nullptr},
        {Pack("", kWellFormedHash, "1"), "a pack in the server's answer has no id or no revision"},
        {Pack("p", std::string(64, 'A'), "1"), "a pack in the server's answer has no id or no revision"},
        {Pack("p", std::string(65, 'a'), "1"), "a pack in the server's answer has no id or no revision"},
        {"[1]", "a pack in the server's answer is not an object"},
        {"\"p\"", "a pack in the server's answer is not an object"},
    };
    for (const Case& c : cases) {
        JsonDocument value;
        std::string parseMessage;
        // The text has to parse first, so that a refusal below comes from ParsePackObject and not
        // from broken JSON.
        ASSERT_TRUE(ParseJsonText(c.text, value, parseMessage)) << c.text;
        RepositoryPack record;
        CTString message;
        bool ok = ParsePackObject(value, record, message);
        EXPECT_EQ(ok, c.message == nullptr) << c.text;
        // A record that was read has no message to compare, and c.message is null then.
        if (c.message) { EXPECT_EQ(Narrow(message), c.message) << c.text; }
    }
}

TEST(ParsePackObject, ListsAreCappedAndTypesStrict) {
    std::string levels, files;
    // Forty levels and a hundred files overshoot the caps of 32 and 96 that are checked below. The
    // comma goes before every element but the first.
    for (int i = 0; i < 40; ++i) levels += std::string(i ? "," : "") + "{\"id\": \"l" + std::to_string(i) + "\", \"coop\": 1}";
    for (int i = 0; i < 100; ++i)
        files += std::string(i ? "," : "") + "{\"name\": \"f" + std::to_string(i) + ".png\", \"sha256\": \"" +
                 kWellFormedHash + "\", \"size\": 3}";
    // Several members have the wrong type on purpose: a number for tileset_edition, a number among
    // the levels and a number for the signature. None of them may refuse the pack; each is left
    // unset or dropped.
    std::string text = Pack("p", kWellFormedHash, "9",
                            ", \"edition\": \"1.2\", \"tileset_edition\": 3, \"levels\": [" + levels + ", 5], \"files\": [" +
                                files + "], \"approval\": {\"key\": \"AAEC\", \"signature\": 5}, \"notes\": \"n\"");
    JsonDocument value;
    std::string parseMessage;
    ASSERT_TRUE(ParseJsonText(text, value, parseMessage));
    RepositoryPack record;
    CTString message;
    ASSERT_TRUE(ParsePackObject(value, record, message));
    EXPECT_EQ(record.levels.size(), 32u);
    EXPECT_EQ(record.files.size(), 96u);
    // The cap keeps the first 32 in the order sent, so the last one held is l31 and l32 to l39 are
    // gone.
    EXPECT_EQ(Narrow(record.levels[31].id), "l31");
    EXPECT_FALSE(record.levels[0].coop);  // 1 is not a boolean
    EXPECT_EQ(record.edition.ToText(), "1.2");
    EXPECT_FALSE(record.tilesetEdition.IsSet());
    // The key is base64 text: the four characters "AAEC" carry 24 bits, which are the three bytes
    // 0, 1 and 2. The key is kept although the signature beside it could not be read.
    EXPECT_EQ(record.approvalKey, (ByteVector{0, 1, 2}));
    EXPECT_TRUE(record.approvalSignature.empty());
    EXPECT_EQ(record.files[95].size, 3u);

    // Names match by exact case, so "F7.png" is not found. A null record is allowed and gives
    // null, which spares callers a check of their own.
    const ListedFile* found = FindListedFile(&record, CTString(u"f7.png"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(Narrow(found->name), "f7.png");
    EXPECT_EQ(FindListedFile(&record, CTString(u"F7.png")), nullptr);
    EXPECT_EQ(FindListedFile(nullptr, CTString(u"f7.png")), nullptr);

    RepositoryPack moved = std::move(record);
    EXPECT_EQ(moved.levels.size(), 32u);
    // Reading record after the move is intended here: a vector that has been moved from by
    // construction is empty, so the old record must not go on listing levels or files.
    EXPECT_TRUE(record.levels.empty());
    EXPECT_TRUE(record.files.empty());
}

TEST(EntryDiffersFromListing, ComparesTheListedHash) {
    PackEntry entry;
    entry.name = u"tiles.png";
    entry.bytes = {1, 2, 3};
    RepositoryPack record;
    ListedFile file;
    file.name = u"tiles.png";
    // The listed hash is taken from the entry's own three bytes, so the first comparison must find
    // no difference. The byte added afterwards changes the entry while the listing stays as it
    // was.
    file.sha256 = Sha256Hex(entry.bytes.data(), entry.bytes.size());
    record.files.push_back(file);
    EXPECT_FALSE(EntryDiffersFromListing(entry, &record));
    entry.bytes.push_back(4);
    EXPECT_TRUE(EntryDiffersFromListing(entry, &record));
    // A name the listing lacks counts as different, and so does having no listing at all: without
    // a hash to compare, the answer is that the entry differs.
    entry.name = u"other.png";
    EXPECT_TRUE(EntryDiffersFromListing(entry, &record));
    EXPECT_TRUE(EntryDiffersFromListing(entry, nullptr));
}

TEST(CheckDownloadedPack, ChecksInOrder) {
    std::vector<PackEntry> entries;
    AddTestPackJson(entries, "00000000-0000-4000-8000-000000000001", "Minimal", "1.0");
    std::string big(5000, 'z');
    AddPackEntry(entries, u"notes.json", big.data(), big.size());
    std::vector<uint8_t> canonical;
    // The same entries are written twice, once in the canonical form the check accepts and once by
    // WritePack, whose bytes the last case below refuses even when they are listed truly.
    WriteCanonicalPack(entries, canonical);
    std::vector<uint8_t> compressed;
    WritePack(entries, compressed, false);
    const CTString loopback(u"http://127.0.0.1:80");

    RepositoryPack good;
    ASSERT_TRUE(MakeListedPack(good, "00000000-0000-4000-8000-000000000001", canonical, 1, 0, nullptr));
    CTString message;
    // The unchanged pack passes on a loopback server. The case "test key, remote server" offers
    // the very same record and bytes from another host and is refused, so the server's address
    // decides whether the test key counts.
    EXPECT_TRUE(CheckDownloadedPack(good, canonical.data(), canonical.size(), loopback, message)) << Narrow(message);

    std::vector<uint8_t> longer = canonical;
    longer.push_back(0);
    std::vector<uint8_t> changed = canonical;
    // Flips one bit and keeps the length, so the size check passes and the hash is what must catch
    // it.
    changed[canonical.size() / 3] ^= 0x10;
    RepositoryPack compressedListing;
    // Listed with its own size and hash, so the earlier checks pass and the refusal can come from
    // the form of the pack alone.
    ASSERT_TRUE(MakeListedPack(compressedListing, "00000000-0000-4000-8000-000000000001", compressed, 1, 0, nullptr));

    struct Case {
        const char* what;
        const RepositoryPack* record;
        // A plain function pointer, so the changes below must be lambdas that capture nothing. The
        // record and the bytes are pointers as well, and what they point to has to outlive the
        // table.
        void (*change)(RepositoryPack&);
        const std::vector<uint8_t>* bytes;
        const char16_t* server;
        std::string message;
    };
    auto none = [](RepositoryPack&) {};
    // The cases follow the order of the checks: size, revision, presence and length of the
    // approval, trust in its key, and last the form of the pack. A key of 65 bytes or a signature
    // of 63 is treated like no approval at all. Moving a check would change which message a pack
    // with two faults gets.
    const Case cases[] = {
        // the size is judged before anything is hashed: the revision is wrong too
        {"a byte longer", &good, [](RepositoryPack& p) { p.revision = std::string(64, '0'); }, &longer,
         u"http://127.0.0.1",
         "it is " + std::to_string(longer.size()) + " bytes, and the server said " + std::to_string(canonical.size())},
        {"a byte changed", &good, none, &changed, u"http://127.0.0.1", "it is not the revision the server named"},
        {"no approval", &good, [](RepositoryPack& p) { p.approvalKey.clear(); }, &canonical, u"http://127.0.0.1",
         "it carries no moderator's approval"},
        {"65-byte key", &good, [](RepositoryPack& p) { p.approvalKey.push_back(1); }, &canonical, u"http://127.0.0.1",
         "it carries no moderator's approval"},
        {"63-byte signature", &good, [](RepositoryPack& p) { p.approvalSignature.pop_back(); }, &canonical,
         u"http://127.0.0.1", "it carries no moderator's approval"},
        {"test key, remote server", &good, none, &canonical, u"https://fyq.example.test",
         "it was approved with a key this game does not trust"},
        {"compressed, truly listed", &compressedListing, none, &compressed, u"http://127.0.0.1",
         "it is not a pack as the repository keeps one"},
    };
    for (const Case& c : cases) {
        // A copy, so that one case's change does not reach the next case that uses the same
        // listing.
        RepositoryPack record = *c.record;
        c.change(record);
        // Emptied so that a call which fails without setting a message cannot pass on the text of
        // the case before.
        message = u"";
        EXPECT_FALSE(CheckDownloadedPack(record, c.bytes->data(), c.bytes->size(), CTString(c.server), message))
            << c.what;
        EXPECT_EQ(Narrow(message), c.message) << c.what;
    }
}

}  // namespace
