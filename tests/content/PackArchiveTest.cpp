// The pack archive: the exact layout the writer makes, the entry-name rule, canonical order,
// and the reader refusing every broken or lying field of an untrusted file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ContentTestSupport.h"
#include "content/PackArchive.h"

using content_test::Narrow;
using content_test::Wide;

namespace {

// Reads four bytes as a little-endian word, so 18 00 00 00 in hex gives 24. Each byte is widened
// to uint32_t before its shift, because a plain byte would be promoted to int and a high byte of
// 0x80 or more would be shifted into the sign bit. Nothing checks the range: the caller must know
// that at + 4 does not pass the end.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// The inverse of Get32: the low byte goes first and exactly four bytes are overwritten. The vector
// never grows or moves, so offsets taken from the archive earlier stay right after a field has
// been changed.
void Set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

// Bytes with no pattern for a compressor to use, which is how a test gets an entry the writer
// stores as it is. The generator's sequence is fixed by the C++ standard, so one seed gives the
// same bytes on each run and a failure can be repeated.
std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

// Repeats a 35-character phrase until n bytes are filled, so the content compresses well. The last
// copy is usually cut short: 4000 bytes are 114 whole phrases and 10 characters more.
std::vector<uint8_t> Repetitive(size_t n) {
    std::vector<uint8_t> bytes(n);
    const char* text = "{\"type\": \"rock\", \"pos\": [64, 96]}, ";
    const size_t length = std::strlen(text);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(text[i % length]);
    return bytes;
}

// Builds an entry directly, without the name check, size check and replacement that AddPackEntry
// makes. Tests need this to hand the writer bad names and repeated names.
PackEntry Entry(const char16_t* name, std::vector<uint8_t> bytes) {
    PackEntry entry;
    entry.name = name;
    // The size has to be taken before the next line moves the vector away, or it would be read
    // from a moved-from vector.
    entry.storedSize = bytes.size();
    entry.bytes = std::move(bytes);
    return entry;
}

// Where the fields of one index record lie in an archive.
struct Record {
    size_t at;      // the name length word
    // Counted from here, the words are the offset at +0, the stored size at +4, the uncompressed
    // size at +8, the method at +12 and the checksum at +16.
    size_t fields;  // the offset word, after the name
};

// Walks the index by the archive's own count and lengths and checks none of them, so it may be
// given only archives the writer has just made, before a test damages them.
std::vector<Record> IndexRecords(const std::vector<uint8_t>& archive) {
    std::vector<Record> records;
    size_t p = Get32(archive, 16);
    for (uint32_t i = 0; i < Get32(archive, 12); ++i) {
        const size_t n = Get32(archive, p);
        records.push_back({p, p + 4 + n});
        // A record is six 4-byte words plus the name. With the index at 26 and a 5-byte name, the
        // fields start at 26 + 4 + 5 = 35 and the next record at 26 + 29 = 55.
        p += 24 + n;
    }
    return records;
}

// Passes the vector to ReadPack with its exact size and turns the message into a narrow string for
// comparing. The message is replaced on success as well, so a caller that reuses the string never
// sees words from an earlier read.
bool Read(const std::vector<uint8_t>& archive, std::vector<PackEntry>& list, std::string& message) {
    CTString text;
    const bool ok = ReadPack(list, archive.data(), archive.size(), text);
    message = Narrow(text);
    return ok;
}

// A small archive with one entry of each kind: compressed, stored, empty.
class CorruptArchive : public ::testing::Test {
protected:
    // Runs before each test of the fixture. The checks at the end guard what the tests assume
    // about each record: if the first entry were not compressed or the second not stored, the
    // cases aimed at those methods would test something else. A fatal failure here keeps the test
    // body from running.
    void SetUp() override {
        list_.push_back(Entry(u"pack.json", Repetitive(4000)));
        list_.push_back(Entry(u"noise.bin", Noise(300, 7)));
        list_.push_back(Entry(u"empty.txt", {}));
        WritePack(list_, good_, false);
        records_ = IndexRecords(good_);
        ASSERT_EQ(records_.size(), 3u);
        ASSERT_EQ(Get32(good_, records_[0].fields + 12), 1u) << "the JSON entry should be compressed";
        ASSERT_EQ(Get32(good_, records_[1].fields + 12), 0u) << "the noise entry should be stored";
    }

    // The expected content of the entries, in archive order. Tests compare what they read against
    // it by position.
    std::vector<PackEntry> list_;
    // The intact archive. Tests damage copies of it, so the offsets in records_ stay valid for
    // each new copy.
    std::vector<uint8_t> good_;
    std::vector<Record> records_;
};

}  // namespace

TEST(PackArchive, EmptyListIsTheBareHeader) {
    std::vector<uint8_t> bytes;
    WritePack({}, bytes, false);
    // After the magic and its zero byte come version 1, count 0, index offset 24 and the reserved
    // word. With no blobs the index would start right behind the 24-byte header, and the file ends
    // there too.
    const std::vector<uint8_t> expected = {'F', 'Y', 'Q', 'P', 'A', 'C', 'K', 0, 1, 0, 0, 0, 0, 0, 0, 0,
                                           24,  0,   0,   0,   0,   0,   0,   0};
    EXPECT_EQ(bytes, expected);
    // The list starts with an entry in it to show that a successful read replaces the old content
    // and does not append to it.
    std::vector<PackEntry> list = {Entry(u"junk", {1})};
    std::string message;
    EXPECT_TRUE(Read(bytes, list, message)) << message;
    EXPECT_TRUE(list.empty());
}

TEST(PackArchive, WritesTheDocumentedLayout) {
    const std::vector<PackEntry> list = {Entry(u"a.txt", {'h', 'i'}), Entry(u"\u00e9", {})};
    std::vector<uint8_t> bytes;
    WritePack(list, bytes, false);
    // Header, the blob "hi", then two index records.
    ASSERT_EQ(bytes.size(), 24u + 2u + (24u + 5u) + (24u + 2u));
    EXPECT_EQ(Get32(bytes, 12), 2u);
    EXPECT_EQ(Get32(bytes, 16), 26u);
    EXPECT_EQ(Get32(bytes, 20), 0u);
    EXPECT_EQ(bytes[24], 'h');
    // The index starts behind the 24-byte header and the 2-byte blob. The offsets below are
    // counted from the start of a record: for a 5-byte name the fields begin at p + 4 + 5 = p + 9.
    size_t p = 26;
    EXPECT_EQ(Get32(bytes, p), 5u);
    EXPECT_EQ(std::string(bytes.begin() + 30, bytes.begin() + 35), "a.txt");
    EXPECT_EQ(Get32(bytes, p + 9), 24u);      // offset
    EXPECT_EQ(Get32(bytes, p + 13), 2u);      // stored size
    EXPECT_EQ(Get32(bytes, p + 17), 2u);      // uncompressed size
    EXPECT_EQ(Get32(bytes, p + 21), 0u);      // method: too small to shrink
    EXPECT_EQ(Get32(bytes, p + 25), Adler32("hi", 2));
    p += 24 + 5;
    // The length counts UTF-8 bytes, not characters: this one-character name takes two. The fields
    // of this record therefore begin at p + 6.
    EXPECT_EQ(Get32(bytes, p), 2u);  // the name in UTF-8
    EXPECT_EQ(bytes[p + 4], 0xC3);
    EXPECT_EQ(bytes[p + 5], 0xA9);
    // An empty entry still gets an offset, the place where its blob would have started: 24 for the
    // header plus 2 for the blob before it.
    EXPECT_EQ(Get32(bytes, p + 6), 26u);
    EXPECT_EQ(Get32(bytes, p + 10), 0u);
    EXPECT_EQ(Get32(bytes, p + 22), 1u);  // Adler-32 of nothing
}

TEST(PackArchive, CompressesOnlyWhatShrinks) {
    const std::vector<PackEntry> list = {Entry(u"text.json", Repetitive(20000)), Entry(u"noise.bin", Noise(20000, 1)),
                                         Entry(u"empty", {})};
    // The same list is written both ways. With storeOnly set, even the text that would shrink must
    // get method 0, while the noise and the empty entry get method 0 in both passes.
    for (const bool storeOnly : {false, true}) {
        std::vector<uint8_t> bytes;
        WritePack(list, bytes, storeOnly);
        const std::vector<Record> records = IndexRecords(bytes);
        EXPECT_EQ(Get32(bytes, records[0].fields + 12), storeOnly ? 0u : 1u);
        if (!storeOnly) {
            EXPECT_LT(Get32(bytes, records[0].fields + 4), 20000u);
        }
        EXPECT_EQ(Get32(bytes, records[1].fields + 12), 0u);
        EXPECT_EQ(Get32(bytes, records[2].fields + 12), 0u);

        std::vector<PackEntry> back;
        std::string message;
        ASSERT_TRUE(Read(bytes, back, message)) << message;
        ASSERT_EQ(back.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            // Reading undoes the compression, so names and bytes must match the source list
            // whichever method was used.
            EXPECT_EQ(back[i].name, list[i].name);
            EXPECT_EQ(back[i].bytes, list[i].bytes);
        }
        EXPECT_EQ(back[0].compressed, !storeOnly);
        // After a read, storedSize is the size the blob takes in the archive, which for a
        // compressed entry is smaller than the size of its bytes.
        EXPECT_EQ(back[0].storedSize, Get32(bytes, records[0].fields + 4));
        EXPECT_FALSE(back[1].compressed);
        EXPECT_EQ(back[2].storedSize, 0u);
    }
}

TEST(PackArchive, AdlerMatchesTheStandardValues) {
    // The sums start at a = 1 and b = 0, so no input gives 1. A null pointer is accepted as long
    // as the length is zero.
    EXPECT_EQ(Adler32(nullptr, 0), 1u);
    EXPECT_EQ(Adler32("", 0), 1u);
    // Worked through: a = 1 + 97 = 98 and b = 0 + 98 = 98, both 0x62. For "abc", a runs 98, 196,
    // 295 (0x127) and b runs 98, 294, 589 (0x24d), with b in the high half.
    EXPECT_EQ(Adler32("a", 1), 0x00620062u);
    EXPECT_EQ(Adler32("abc", 3), 0x024d0127u);
    EXPECT_EQ(Adler32("Wikipedia", 9), 0x11E60398u);
    // Against the definition, byte by byte, at lengths around the block and run sizes, with
    // runs of 0xFF (the largest sums) and with noise.
    auto reference = [](const std::vector<uint8_t>& bytes, size_t n) {
        // Taking the remainder after each byte keeps both sums below 65521, so this slow version
        // cannot overflow and can serve as the measure for the fast one.
        uint32_t a = 1, b = 0;
        for (size_t i = 0; i < n; ++i) {
            a = (a + bytes[i]) % 65521;
            b = (b + a) % 65521;
        }
        return (b << 16) | a;
    };
    const std::vector<uint8_t> ones(200000, 0xFF);
    // Three bytes longer than the largest length tested, so the run that starts at +3 still ends
    // inside the buffer.
    const std::vector<uint8_t> noise = Noise(200003, 11);
    // 5552 is the well-known longest run of bytes that Adler-32 can sum in 32 bits before it must
    // take the remainder. The lengths one below and one above it, and those around 16 and 32,
    // catch mistakes where a block ends and a tail begins.
    for (size_t n : {size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{31}, size_t{33}, size_t{5551}, size_t{5552},
                     size_t{5553}, size_t{5552 * 2 + 7}, size_t{100003}, size_t{200000}}) {
        EXPECT_EQ(Adler32(ones.data(), n), reference(ones, n)) << n;
        EXPECT_EQ(Adler32(noise.data(), n), reference(noise, n)) << n;
        // The reference indexes from the start of a vector, so it gets a copy without the first
        // three bytes, while Adler32 reads the same bytes in place.
        const std::vector<uint8_t> shifted(noise.begin() + 3, noise.end());  // not 16-byte aligned
        EXPECT_EQ(Adler32(noise.data() + 3, n), reference(shifted, n)) << n;
    }
}

TEST(PackArchive, EntryNameRule) {
    struct Case {
        const char16_t* name;
        bool allowed;
    };
    // Both slashes, the colon, the empty name and the two names that mean a folder are refused.
    // Other names made of dots, leading dots, spaces and accented letters are allowed.
    const Case cases[] = {{u"", false},     {u"a/b", false}, {u"a\\b", false}, {u"c:d", false},
                          {u".", false},    {u"..", false},  {u"...", true},   {u".hidden", true},
                          {u"a b.json", true}, {u"\u00e9t\u00e9.png", true}};
    for (const Case& c : cases) {
        EXPECT_EQ(IsPackEntryName(c.name), c.allowed) << Narrow(CTString(c.name));
        std::vector<PackEntry> list;
        // AddPackEntry must answer as IsPackEntryName does. The list is new for each case, so no
        // earlier entry can affect the result.
        EXPECT_EQ(AddPackEntry(list, c.name, "x", 1), c.allowed);
    }
    EXPECT_FALSE(IsPackEntryName(nullptr));
}

TEST(PackArchive, AddReplacesWithoutRegardToCaseAndKeepsTheSpelling) {
    std::vector<PackEntry> list;
    ASSERT_TRUE(AddPackEntry(list, u"Level.fyq.json", "one", 3));
    ASSERT_TRUE(AddPackEntry(list, u"other", "x", 1));
    ASSERT_TRUE(AddPackEntry(list, u"LEVEL.FYQ.JSON", "three", 5));
    // The third call replaces the first entry where it stands: its position and first spelling
    // stay, while its bytes and stored size become those of "three".
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(Narrow(list[0].name), "Level.fyq.json");
    EXPECT_EQ(list[0].bytes, content_test::Bytes("three"));
    EXPECT_EQ(list[0].storedSize, 5u);

    // Bytes taken from an entry of the same list, also when the list has to grow for the copy.
    list.shrink_to_fit();
    ASSERT_TRUE(AddPackEntry(list, u"copy", list[0].bytes.data(), list[0].bytes.size()));
    // Here the source lies inside the very bytes being replaced. Starting at the second letter of
    // "three" and taking two gives "hr", which would go wrong if the old bytes were cleared or
    // overwritten before they were copied.
    ASSERT_TRUE(AddPackEntry(list, u"copy", list[2].bytes.data() + 1, 2));
    EXPECT_EQ(list[2].bytes, content_test::Bytes("hr"));
    list.pop_back();

    // Null is refused when it comes with a size and accepted for an empty entry.
    EXPECT_FALSE(AddPackEntry(list, u"x", nullptr, 1));
    EXPECT_TRUE(AddPackEntry(list, u"empty", nullptr, 0));
    // The size claimed is far more than the literal holds, so the limit has to be checked before
    // any byte is copied.
    EXPECT_FALSE(AddPackEntry(list, u"huge", "x", kMaxPackEntryBytes + 1));

    ASSERT_NE(FindPackEntry(list, u"level.FYQ.json"), nullptr);
    // The result points into the list itself. As with any pointer to a vector's element, adding
    // entries later may make it invalid.
    EXPECT_EQ(FindPackEntry(list, u"level.FYQ.json"), &list[0]);
    EXPECT_EQ(FindPackEntry(list, u"missing"), nullptr);
    EXPECT_EQ(FindPackEntry(list, nullptr), nullptr);
}

TEST(PackArchive, CanonicalOrderLowersOnlyAsciiCapitals) {
    std::vector<PackEntry> list = {Entry(u"b", {}), Entry(u"A", {}), Entry(u"a", {}), Entry(u"B1", {})};
    // "A" and "a" compare as equal, so only a stable sort keeps them in the order they came. "b"
    // precedes "B1" because, once lowered, it is a prefix of it; comparing raw bytes would have
    // put "B1" before "a".
    std::stable_sort(list.begin(), list.end(), ComparePackNames);
    std::string order;
    for (const PackEntry& entry : list) order += Narrow(entry.name) + " ";
    EXPECT_EQ(order, "A a b B1 ");
    // Non-ASCII letters are not folded; their UTF-8 bytes sort after ASCII.
    EXPECT_TRUE(ComparePackNames(Entry(u"z", {}), Entry(u"\u00c9", {})));
    EXPECT_FALSE(ComparePackNames(Entry(u"\u00e9", {}), Entry(u"\u00c9", {})));
    EXPECT_TRUE(ComparePackNames(Entry(u"\u00c9", {}), Entry(u"\u00e9", {})));
}

namespace {

// The baseline for the tests of damage below: unless the intact archive reads, a refusal there
// would prove nothing about the field that was changed.
TEST_F(CorruptArchive, TheGoodArchiveReads) {
    std::vector<PackEntry> back;
    std::string message;
    ASSERT_TRUE(Read(good_, back, message)) << message;
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back[0].bytes, list_[0].bytes);
    // Bytes after the index and the reserved word are not looked at.
    std::vector<uint8_t> extended = good_;
    extended.push_back(0xAB);
    Set32(extended, 20, 0xDEADBEEF);
    EXPECT_TRUE(Read(extended, back, message)) << message;
}

TEST_F(CorruptArchive, EachBrokenFieldIsRefusedWithItsMessage) {
    // Where the blobs end and the index begins. A blob reaching even one byte past this point
    // counts as outside the file, though the file itself goes on.
    const size_t index = Get32(good_, 16);
    const Record r0 = records_[0];  // pack.json, compressed
    const Record r1 = records_[1];  // noise.bin, stored
    struct Case {
        // Also the key looked up in seenWhenRead below, so a label changed here must be changed
        // there in the same way.
        const char* what;
        // Changes a copy of the good archive in place or cuts it short. Those that capture use the
        // record offsets by reference, and these stay valid while the table is in use.
        std::function<void(std::vector<uint8_t>&)> breakIt;
        std::string message;
    };
    // Each case breaks one thing, and the expected text shows which check answers. For the bad
    // characters, r0.at + 8 skips the 4-byte length and the letters "pack" and lands on the dot,
    // so a slash there gives "pack/json". Count 4 passes the header check, since it is within the
    // limit, and fails only when no bytes are left for a fourth record.
    const std::vector<Case> cases = {
        {"no bytes", [](auto& b) { b.clear(); }, "too short to be a pack"},
        {"23 bytes", [](auto& b) { b.resize(23); }, "too short to be a pack"},
        {"magic", [](auto& b) { b[0] = 'f'; }, "not a pack: the file does not start with FYQPACK"},
        {"magic's zero byte", [](auto& b) { b[7] = ' '; }, "not a pack: the file does not start with FYQPACK"},
        {"version 2", [](auto& b) { Set32(b, 8, 2); }, "pack format 2, and this build reads format 1"},
        {"version 0", [](auto& b) { Set32(b, 8, 0); }, "pack format 0, and this build reads format 1"},
        {"count 100001", [](auto& b) { Set32(b, 12, 100001); }, "the pack's header does not describe the file it is in"},
        {"index offset 23", [](auto& b) { Set32(b, 16, 23); }, "the pack's header does not describe the file it is in"},
        {"index offset past the end", [](auto& b) { Set32(b, 16, static_cast<uint32_t>(b.size() + 1)); },
         "the pack's header does not describe the file it is in"},
        {"index offset 0xFFFFFFFF", [](auto& b) { Set32(b, 16, 0xFFFFFFFFu); },
         "the pack's header does not describe the file it is in"},
        {"index offset at the end", [](auto& b) { Set32(b, 16, static_cast<uint32_t>(b.size())); },
         "the index ends after entry 0 of 3"},
        {"count larger than the index", [](auto& b) { Set32(b, 12, 4); }, "the index ends after entry 3 of 4"},
        {"cut after the first record", [&](auto& b) { b.resize(r1.at); }, "the index ends after entry 1 of 3"},
        {"cut inside the second record", [&](auto& b) { b.resize(r1.at + 10); }, "the index ends inside entry 2 of 3"},
        {"cut inside the last record's checksum", [](auto& b) { b.pop_back(); }, "the index ends inside entry 3 of 3"},
        {"name length 1025", [&](auto& b) { Set32(b, r0.at, 1025); }, "the index ends inside entry 1 of 3"},
        {"name length 0xFFFFFFFF", [&](auto& b) { Set32(b, r0.at, 0xFFFFFFFFu); }, "the index ends inside entry 1 of 3"},
        {"name with a slash", [&](auto& b) { b[r0.at + 8] = '/'; }, "\"pack/json\" is not a name a pack entry may have"},
        {"name with a backslash", [&](auto& b) { b[r0.at + 8] = '\\'; },
         "\"pack\\json\" is not a name a pack entry may have"},
        {"name with a colon", [&](auto& b) { b[r0.at + 8] = ':'; }, "\"pack:json\" is not a name a pack entry may have"},
        {"name cut by a zero byte", [&](auto& b) { b[r0.at + 4] = 0; }, "\"\" is not a name a pack entry may have"},
        {"offset 20", [&](auto& b) { Set32(b, r0.fields, 20); }, "\"pack.json\" lies outside the file"},
        {"offset past the index", [&](auto& b) { Set32(b, r0.fields, static_cast<uint32_t>(index + 1)); },
         "\"pack.json\" lies outside the file"},
        {"stored size past the index",
         [&](auto& b) { Set32(b, r1.fields + 4, static_cast<uint32_t>(index - Get32(b, r1.fields) + 1)); },
         "\"noise.bin\" lies outside the file"},
        {"stored size 0xFFFFFFFF", [&](auto& b) { Set32(b, r1.fields + 4, 0xFFFFFFFFu); },
         "\"noise.bin\" lies outside the file"},
        {"uncompressed size over 256 MiB", [&](auto& b) { Set32(b, r0.fields + 8, 268435457u); },
         "\"pack.json\" lies outside the file"},
        {"stored entry with sizes that differ", [&](auto& b) { Set32(b, r1.fields + 8, 299); },
         "\"noise.bin\" is stored as is but its two sizes differ"},
        {"compressed entry claiming more", [&](auto& b) { Set32(b, r0.fields + 8, 4001); },
         "\"pack.json\" did not decompress to the size it claims"},
        {"compressed entry claiming less", [&](auto& b) { Set32(b, r0.fields + 8, 3999); },
         "\"pack.json\" did not decompress to the size it claims"},
        {"compressed entry claiming far more than it can hold", [&](auto& b) { Set32(b, r0.fields + 8, 268435456u); },
         "\"pack.json\" did not decompress to the size it claims"},
        {"compressed size that lies short",
         [&](auto& b) { Set32(b, r0.fields + 4, Get32(b, r0.fields + 4) - 1); },
         "\"pack.json\" did not decompress to the size it claims"},
        {"compressed size that lies long",
         [&](auto& b) { Set32(b, r0.fields + 4, Get32(b, r0.fields + 4) + 1); },
         "\"pack.json\" did not decompress to the size it claims"},
        {"compressed bytes that are not LZO",
         [&](auto& b) {
             // Fills exactly the blob's stored bytes. Its neighbours and its index record stay as
             // they were, so only the decompression can object.
             const size_t offset = Get32(b, r0.fields);
             std::fill(b.begin() + static_cast<std::ptrdiff_t>(offset),
                       b.begin() + static_cast<std::ptrdiff_t>(offset + Get32(b, r0.fields + 4)), 0xFF);
         },
         "\"pack.json\" did not decompress to the size it claims"},
        {"compressed entry of size 0 with a real checksum", [&](auto& b) { Set32(b, r0.fields + 8, 0); },
         "\"pack.json\" fails its checksum"},
        {"method 2", [&](auto& b) { Set32(b, r0.fields + 12, 2); },
         "\"pack.json\" is stored by a method 2 this build does not know"},
        {"method 0xFFFFFFFF", [&](auto& b) { Set32(b, r1.fields + 12, 0xFFFFFFFFu); },
         "\"noise.bin\" is stored by a method 4294967295 this build does not know"},
        {"checksum flipped", [&](auto& b) { b[r0.fields + 16] ^= 1; }, "\"pack.json\" fails its checksum"},
        {"stored byte changed", [&](auto& b) { b[Get32(b, r1.fields) + 5] ^= 0x40; }, "\"noise.bin\" fails its checksum"},
        {"empty entry's checksum not 1", [&](auto& b) { Set32(b, records_[2].fields + 16, 0); },
         "\"empty.txt\" fails its checksum"},
    };
    // What only an entry's bytes can tell, compressed or stored as they are: a file's index
    // reader takes the file, and reading that entry refuses it.
    const std::set<std::string> seenWhenRead = {
        "compressed entry claiming more", "compressed entry claiming less", "compressed size that lies short",
        "compressed size that lies long", "compressed bytes that are not LZO",
        "compressed entry of size 0 with a real checksum", "checksum flipped", "stored byte changed",
        "empty entry's checksum not 1"};
    content_test::ScratchFolder folder;
    const std::filesystem::path file = folder / "broken.fyqpack";
    for (const Case& c : cases) {
        // Each case starts from the intact archive again, so damage never adds up from one case to
        // the next.
        std::vector<uint8_t> broken = good_;
        c.breakIt(broken);
        std::vector<PackEntry> list;
        std::string message;
        EXPECT_FALSE(Read(broken, list, message)) << c.what;
        EXPECT_EQ(message, c.message) << c.what;

        // The same damaged bytes go to disk for the index reader. The string is built from a
        // range, so the zero bytes in the archive are kept.
        content_test::WriteFile(file, std::string(broken.begin(), broken.end()));
        PackFileIndex index;
        CTString text;
        const bool indexed = LoadPackFileIndex(index, Wide(file).c_str(), text);
        // The file functions put the path and a colon before the words the memory reader uses, and
        // the rest must be identical.
        const std::string told = file.string() + ": " + c.message;
        // Damage to the header or to an index record must already stop the index from loading.
        // There is then no entry to read, so the case ends here.
        if (!seenWhenRead.count(c.what)) {
            EXPECT_FALSE(indexed) << c.what;
            EXPECT_EQ(Narrow(text), told) << c.what;
            continue;
        }
        ASSERT_TRUE(indexed) << c.what << ": " << Narrow(text);
        // The one damaged entry is refused in the reader's words; the others read whole.
        int refused = 0;
        for (size_t i = 0; i < index.entries.size(); ++i) {
            std::vector<uint8_t> bytes;
            if (ReadPackFileEntry(index, i, bytes, text)) {
                EXPECT_EQ(bytes, list_[i].bytes) << c.what;
                continue;
            }
            ++refused;
            EXPECT_EQ(Narrow(text), told) << c.what;
            EXPECT_TRUE(bytes.empty()) << c.what;
        }
        // Damage to one entry must not spread. When the first blob's size is one too long, for
        // instance, it claims the first byte of the noise blob, and the noise entry must still
        // read whole.
        EXPECT_EQ(refused, 1) << c.what;
    }
}

// Read through its index, an archive file is taken exactly when the whole reader takes it, and
// gives the same bytes: whatever one byte changed, the index and the reads of every entry between
// them make every check the whole reader makes.
TEST_F(CorruptArchive, ItsIndexAndItsEntriesReadOnDemandTakeWhatTheWholeReaderTakes) {
    content_test::ScratchFolder folder;
    const std::filesystem::path file = folder / "changed.fyqpack";
    const std::u16string path = Wide(file);
    for (size_t at = 0; at < good_.size(); ++at) {
        // The masks flip the lowest bit, the highest bit and all bits. None is zero, so the byte
        // really changes each time.
        for (const uint8_t mask : {uint8_t{0x01}, uint8_t{0x80}, uint8_t{0xFF}}) {
            std::vector<uint8_t> broken = good_;
            broken[at] ^= mask;
            content_test::WriteFile(file, std::string(broken.begin(), broken.end()));
            std::vector<PackEntry> whole;
            CTString wholeSays;
            const bool wholeTakes = LoadPackFile(whole, path.c_str(), wholeSays);
            PackFileIndex index;
            CTString says;
            // The index is loaded anew for each changed file, since an index taken from the file
            // before its rewrite would no longer be accepted.
            bool takes = LoadPackFileIndex(index, path.c_str(), says);
            std::vector<std::vector<uint8_t>> read;
            std::vector<CTString> names;
            PackFileReader reader(index);
            // Stops at the first refusal, so that says keeps the words of the check that failed.
            // If the index itself was refused, the loop does not run at all.
            for (size_t i = 0; takes && i < index.entries.size(); ++i) {
                read.emplace_back();
                names.emplace_back();
                // The name is asked for only after the bytes were read. Both must succeed, because
                // the whole reader returns names and bytes together.
                takes = ReadPackFileEntry(index, i, read.back(), says) && reader.ReadName(i, names.back(), says);
            }
            // Equality tests both directions: reading on demand may neither accept a file the
            // whole reader refuses nor refuse one it accepts.
            ASSERT_EQ(takes, wholeTakes) << at << " ^ " << int(mask) << ": " << Narrow(says) << " / " << Narrow(wholeSays);
            if (!takes) {
                EXPECT_FALSE(says.IsEmpty()) << at;
                continue;
            }
            ASSERT_EQ(read.size(), whole.size()) << at;
            for (size_t i = 0; i < whole.size(); ++i) {
                EXPECT_EQ(Narrow(names[i]), Narrow(whole[i].name)) << at;
                EXPECT_EQ(read[i], whole[i].bytes) << at;
            }
        }
    }
}

TEST_F(CorruptArchive, EveryTruncationIsRefused) {
    const size_t index = Get32(good_, 16);
    for (size_t length = 0; length < good_.size(); ++length) {
        // A copy of exactly that length, so that a read past it is caught by the sanitizers.
        std::vector<uint8_t> cut(good_.begin(), good_.begin() + static_cast<std::ptrdiff_t>(length));
        std::vector<PackEntry> list;
        std::string message;
        ASSERT_FALSE(Read(cut, list, message)) << length;
        // The length decides which check fails. Below 24 there is no whole header; from 24 up to
        // the index offset the header points past the end; from the index offset on, the header
        // holds and the records run out. A cut exactly at the index offset belongs to the last
        // group, as it leaves an index with no records.
        if (length < 24) {
            EXPECT_EQ(message, "too short to be a pack") << length;
        } else if (length < index) {
            EXPECT_EQ(message, "the pack's header does not describe the file it is in") << length;
        } else {
            // rfind with position 0 can match only at the start, so this asks whether the message
            // begins with these words. Whether it goes on with "after" or "inside" depends on
            // where in a record the cut falls.
            EXPECT_EQ(message.rfind("the index ends ", 0), 0u) << length << ": " << message;
        }
    }
}

TEST_F(CorruptArchive, NoSingleByteChangeReadsOutOfBounds) {
    for (size_t at = 0; at < good_.size(); ++at) {
        for (const uint8_t mask : {uint8_t{0x01}, uint8_t{0x80}, uint8_t{0xFF}}) {
            std::vector<uint8_t> broken = good_;
            broken[at] ^= mask;
            std::vector<PackEntry> list;
            std::string message;
            const bool read = Read(broken, list, message);
            // Bytes 20 to 23 are the reserved word, the one place where a change must always leave
            // the archive readable.
            if (at >= 20 && at < 24) {
                EXPECT_TRUE(read) << "the reserved word is not checked: " << message;
            } else if (read) {
                // Whatever still reads must be what was written (a smaller count reads fewer).
                ASSERT_LE(list.size(), 3u) << at;
                // Only the bytes are compared, not the names: the checksum covers an entry's
                // bytes, and a changed letter may still make an allowed name. A count changed from
                // 3 to 2 gives a shorter list, whose entries must still match by position.
                for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].bytes, list_[i].bytes) << at;
            } else {
                EXPECT_FALSE(message.empty()) << at;
            }
        }
    }
}

}  // namespace

TEST(PackArchive, RefusesManyRecordsOfOneBlobPastTheTotalBound) {
    // Blobs may overlap: records naming the same compressed blob must not add up without end.
    std::vector<PackEntry> list = {Entry(u"a", Repetitive(100000)), Entry(u"b", Repetitive(100000)),
                                   Entry(u"c", Repetitive(100000))};
    std::vector<uint8_t> bytes;
    WritePack(list, bytes, false);
    const std::vector<Record> records = IndexRecords(bytes);
    // All three entries have the same content, so their blobs have the same size and checksum.
    // Pointing each offset at the first blob is therefore enough to make three valid records of
    // one blob.
    for (const Record& r : records) Set32(bytes, r.fields, Get32(bytes, records[0].fields));
    std::vector<PackEntry> back;
    CTString message;
    // The bound counts uncompressed bytes and may be met exactly: 3 x 100000 = 300000 passes. With
    // one byte less, "a" and "b" still fit and "c" is the entry named in the refusal.
    EXPECT_TRUE(ReadPackWithin(back, bytes.data(), bytes.size(), 300000, message)) << Narrow(message);
    EXPECT_FALSE(ReadPackWithin(back, bytes.data(), bytes.size(), 299999, message));
    EXPECT_EQ(Narrow(message), "\"c\" takes the pack's entries past 299999 bytes in all");
}

// The writer refuses what the reader would, in the same words; the reader still refuses it in
// an archive written by someone else (here: a good name overwritten in the bytes).
TEST(PackArchive, WriterAndReaderRefuseTheSameListsInTheSameWords) {
    struct Case {
        const char16_t* name;
        // An allowed name with the same number of bytes as the bad one, so the bad name can be
        // written over it without moving any field. Null marks the case of the name that is too
        // long.
        const char* placeholder;
        std::string says;
    };
    const Case cases[] = {
        {u".", "x", "\".\" is not a name a pack entry may have"},
        {u"..", "xx", "\"..\" is not a name a pack entry may have"},
        {u"a/b", "a_b", "\"a/b\" is not a name a pack entry may have"},
        {nullptr, nullptr, "the index ends inside entry 1 of 1"},
    };
    const std::u16string longName(1025, u'n');
    for (const Case& c : cases) {
        const std::u16string name = c.name ? std::u16string(c.name) : longName;
        // Cut to eight characters so that the 1025-character name does not fill the failure
        // message.
        SCOPED_TRACE(Narrow(CTString(name.c_str())).substr(0, 8));
        // Starts with a byte in it to show that a refused write leaves the output empty, not with
        // its old content.
        std::vector<uint8_t> bytes = {9};
        CTString why;
        EXPECT_FALSE(WritePack({Entry(name.c_str(), {1, 2})}, bytes, false, &why));
        EXPECT_TRUE(bytes.empty());
        EXPECT_EQ(Narrow(why), c.says);
        std::vector<PackEntry> list;
        std::string message;
        if (c.placeholder) {
            ASSERT_TRUE(WritePack({Entry(Wide(std::string(c.placeholder)).c_str(), {1, 2})}, bytes, false));
            const std::vector<Record> records = IndexRecords(bytes);
            std::string bad = Narrow(CTString(name.c_str()));
            // The name ends where the fields begin, so counting back by its length finds its first
            // byte: for "a/b" that is fields - 3, right behind the length word.
            std::copy(bad.begin(), bad.end(), bytes.begin() + static_cast<std::ptrdiff_t>(records[0].fields - bad.size()));
        } else {
            // 1024 is the longest name accepted. The writer takes it, and then only the length
            // word is raised to 1025, one past the limit, to bring the reader to its refusal.
            const std::u16string fits(1024, u'n');
            ASSERT_TRUE(WritePack({Entry(fits.c_str(), {1, 2})}, bytes, false));
            Set32(bytes, IndexRecords(bytes)[0].at, 1025);
        }
        EXPECT_FALSE(Read(bytes, list, message));
        EXPECT_EQ(message, c.says);
    }
    std::vector<uint8_t> bytes;
    // Three dots are an ordinary name, and both the writer and the reader must take it although
    // "." and ".." are refused.
    ASSERT_TRUE(WritePack({Entry(u"...", {1, 2})}, bytes, false));
    std::vector<PackEntry> list;
    std::string message;
    EXPECT_TRUE(Read(bytes, list, message)) << message;
}

// Five entries of 220 MiB once passed the 1 GiB total on writing and not on reading: the same
// bound, scaled down, holds both ways.
TEST(PackArchive, WriterRefusesListsPastTheTotalTheReaderAllows) {
    std::vector<PackEntry> list;
    // Five entries of 220 bytes make 1100. Four come to 880 and fit under 1000; the fifth passes
    // it, so "e" is the one named.
    for (const char16_t* name : {u"a", u"b", u"c", u"d", u"e"}) list.push_back(Entry(name, Repetitive(220)));
    std::vector<uint8_t> bytes;
    CTString why;
    EXPECT_FALSE(WritePackWithin(list, bytes, false, 1000, &why));
    EXPECT_EQ(Narrow(why), "\"e\" takes the pack's entries past 1000 bytes in all");
    // Exactly 1100 is allowed. Writing under the larger bound also provides the archive that the
    // reader then has to refuse under the smaller one.
    ASSERT_TRUE(WritePackWithin(list, bytes, false, 1100, &why));
    std::vector<PackEntry> back;
    CTString message;
    EXPECT_FALSE(ReadPackWithin(back, bytes.data(), bytes.size(), 1000, message));
    // why still holds the words of the refused write, as the comparison relies on the successful
    // write in between leaving the message alone.
    EXPECT_EQ(Narrow(message), Narrow(why));
    EXPECT_TRUE(ReadPackWithin(back, bytes.data(), bytes.size(), 1100, message));
    // Past the entry count the reader takes, neither goes on.
    std::vector<PackEntry> many(kMaxPackEntries + 1, Entry(u"n", {}));
    // The entries are empty, so neither their sizes nor their total can be the reason: only the
    // count is one too many. Repeated names are no obstacle to writing.
    EXPECT_FALSE(WritePack(many, bytes, true, &why));
    EXPECT_EQ(Narrow(why), "the pack's header does not describe the file it is in");
}

TEST(PackArchive, KeepsRepeatedNamesAndFindsTheFirst) {
    std::vector<uint8_t> bytes;
    // Built with Entry because AddPackEntry would replace the first with the second. The archive
    // itself keeps both, and a lookup that ignores case returns the earlier one.
    WritePack({Entry(u"same", {1}), Entry(u"SAME", {2})}, bytes, false);
    std::vector<PackEntry> list;
    std::string message;
    ASSERT_TRUE(Read(bytes, list, message)) << message;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(FindPackEntry(list, u"Same")->bytes[0], 1);
}

TEST(PackArchive, SavesAndLoadsAFileInPlace) {
    content_test::ScratchFolder folder;
    std::vector<PackEntry> list;
    // The length 11 counts the JSON text without the terminating zero of the literal.
    ASSERT_TRUE(AddPackEntry(list, u"pack.json", "{\"id\": \"x\"}", 11));
    const std::vector<uint8_t> noise = Noise(5000, 3);
    ASSERT_TRUE(AddPackEntry(list, u"art.png", noise.data(), noise.size()));
    const std::u16string path = Wide(folder / "My Pack.fyqpack");
    CTString message;
    ASSERT_TRUE(SavePackFile(list, path.c_str(), message)) << Narrow(message);
    // After a successful save no file with the added .tmp ending may remain beside the pack.
    EXPECT_FALSE(std::filesystem::exists(folder / "My Pack.fyqpack.tmp"));

    std::vector<PackEntry> back;
    ASSERT_TRUE(LoadPackFile(back, path.c_str(), message)) << Narrow(message);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].bytes, noise);

    // These seven characters are the start of the magic, but shorter than the 24-byte header, so
    // the length check answers before the magic is looked at.
    content_test::WriteFile(folder / "bad.fyqpack", "FYQPACK");
    const std::u16string bad = Wide(folder / "bad.fyqpack");
    EXPECT_FALSE(LoadPackFile(back, bad.c_str(), message));
    EXPECT_EQ(Narrow(message), (folder / "bad.fyqpack").string() + ": too short to be a pack");

    const std::u16string missing = Wide(folder / "missing.fyqpack");
    EXPECT_FALSE(LoadPackFile(back, missing.c_str(), message));
    EXPECT_EQ(Narrow(message), (folder / "missing.fyqpack").string() + " could not be opened");

    // The folder "none" does not exist. Saving must report this and not create the folder.
    const std::u16string nowhere = Wide(folder / "none" / "x.fyqpack");
    EXPECT_FALSE(SavePackFile(list, nowhere.c_str(), message));
    EXPECT_EQ(Narrow(message), (folder / "none" / "x.fyqpack").string() + " could not be created");
}

// An archive's entries are read from its file when asked for: a file written again since its
// index was read (in place, or another file moved to its name) is not read as if it were the same.
TEST(PackArchive, AnEntryOfAFileChangedSinceItsIndexWasReadIsRefusedInWords) {
    content_test::ScratchFolder folder;
    const std::filesystem::path file = folder / "pack.fyqpack";
    const std::u16string path = Wide(file);
    const std::vector<PackEntry> list = {Entry(u"level.fyq.json", Repetitive(5000)), Entry(u"art.png", Noise(700, 9))};
    std::vector<uint8_t> bytes;
    WritePack(list, bytes, false);
    const std::string text(bytes.begin(), bytes.end());
    const std::string changed = file.string() + " has changed since the game opened it";
    // Two ways a file can change under an index. The first leaves both entries' bytes where they
    // were and only adds to the end. The second has identical bytes and size, so comparing content
    // or size would not notice it.
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"written again in place, longer", [&] { content_test::WriteFile(file, text + "more"); }},
        {"another file moved to its name, the same bytes",
         [&] {
             content_test::WriteFile(folder / "new.fyqpack", text);
             std::filesystem::rename(folder / "new.fyqpack", file);
         }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        // Puts the original text back, since the previous change left another file there, and the
        // index is then loaded from this fresh state.
        content_test::WriteFile(file, text);
        PackFileIndex index;
        CTString message;
        ASSERT_TRUE(LoadPackFileIndex(index, path.c_str(), message)) << Narrow(message);
        std::vector<uint8_t> read;
        // Shows that the index works before the change, so the refusals below can come only from
        // the change.
        ASSERT_TRUE(ReadPackFileEntry(index, 0, read, message)) << Narrow(message);
        EXPECT_EQ(read, list[0].bytes);
        change();
        // Every entry is refused, though neither change touches any entry's bytes: once the file
        // differs, nothing in the index is relied on. The buffer still holds the earlier read when
        // the loop begins, so finding it empty shows that a refusal clears it.
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_FALSE(ReadPackFileEntry(index, i, read, message));
            EXPECT_EQ(Narrow(message), changed);
            EXPECT_TRUE(read.empty());
        }
    }
    std::filesystem::remove(file);
    PackFileIndex index;
    CTString message;
    content_test::WriteFile(file, text);
    ASSERT_TRUE(LoadPackFileIndex(index, path.c_str(), message)) << Narrow(message);
    // A deleted file gets the words for a file that cannot be opened, not those for a changed one.
    std::filesystem::remove(file);
    std::vector<uint8_t> read;
    EXPECT_FALSE(ReadPackFileEntry(index, 1, read, message));
    EXPECT_EQ(Narrow(message), file.string() + " could not be opened");
}

// The stored archive written a piece at a time, each entry read in its turn, is the writer's own,
// and is refused where the writer refuses, in the same words.
TEST(PackArchive, AStoredArchiveStreamedPieceByPieceIsWhatTheWriterWrites) {
    const std::vector<std::vector<PackEntry>> lists = {
        {},
        {Entry(u"a.txt", {'h', 'i'}), Entry(u"\u00e9", {})},
        {Entry(u"text.json", Repetitive(20000)), Entry(u"noise.bin", Noise(3000, 4)), Entry(u"B", {7})},
    };
    for (const std::vector<PackEntry>& list : lists) {
        SCOPED_TRACE(list.size());
        std::vector<StoredEntrySource> sources;
        // The stream is told names and sizes beforehand and gets the bytes later, one entry at a
        // time.
        for (const PackEntry& entry : list) sources.push_back({entry.name, entry.bytes.size()});
        std::vector<size_t> asked;
        std::vector<uint8_t> streamed;
        CTString message;
        const bool ok = StreamStoredPack(
            sources,
            [&](size_t i, std::vector<uint8_t>& bytes, CTString&) {
                asked.push_back(i);
                bytes = list[i].bytes;
                return true;
            },
            [&](const uint8_t* data, size_t size) { streamed.insert(streamed.end(), data, data + size); }, message);
        ASSERT_TRUE(ok) << Narrow(message);
        std::vector<uint8_t> written;
        // Written with storeOnly set, since the streamed archive never compresses. Without it the
        // repetitive text would be compressed and the two archives would differ.
        ASSERT_TRUE(WritePack(list, written, true));
        EXPECT_EQ(streamed, written);
        // The expected calls are 0, 1, 2 and so on, one for each entry. For the empty list nothing
        // may be asked for.
        std::vector<size_t> inOrder(list.size());
        for (size_t i = 0; i < inOrder.size(); ++i) inOrder[i] = i;
        EXPECT_EQ(asked, inOrder) << "each entry is read once, in its turn";
    }

    // Runs a stream that must fail and returns its message. The output is thrown away, as only the
    // refusal matters here.
    const auto stream = [](const std::vector<StoredEntrySource>& sources, const EntryBytesReader& read) {
        CTString message;
        EXPECT_FALSE(StreamStoredPack(sources, read, [](const uint8_t*, size_t) {}, message));
        return Narrow(message);
    };
    // Gives two bytes whatever entry is asked for, so a source listed with another size does not
    // match what is read.
    const EntryBytesReader twoBytes = [](size_t, std::vector<uint8_t>& bytes, CTString&) {
        bytes = {1, 2};
        return true;
    };
    EXPECT_EQ(stream({{u"a/b", 2}}, twoBytes), "\"a/b\" is not a name a pack entry may have");
    // The limit is reported in place of the size mismatch, although the reader would give only two
    // bytes: the listed size is judged before it is compared with what was read.
    EXPECT_EQ(stream({{u"big", kMaxPackEntryBytes + 1}}, twoBytes), "\"big\" lies outside the file");
    EXPECT_EQ(stream({{u"grown", 1}}, twoBytes), "\"grown\" is not the size it was listed at");
    // When the reader itself fails, its own words come out unchanged, with nothing added by the
    // stream.
    EXPECT_EQ(stream({{u"x", 2}},
                     [](size_t, std::vector<uint8_t>&, CTString& why) {
                         why = u"x could not be read";
                         return false;
                     }),
              "x could not be read");
}
