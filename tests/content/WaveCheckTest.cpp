// The WAVE check against the sound limits, and the raw file helpers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ContentTestSupport.h"
#include "content/RawFiles.h"
#include "content/WaveCheck.h"

using content_test::Narrow;
using content_test::Wide;

namespace {

// Least significant byte first, as RIFF stores its numbers: 1000 becomes E8 03. The chunk builders
// below append through these helpers, so the images don't depend on the byte order of the machine
// running the test.
void Put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutId(std::vector<uint8_t>& b, const char* id) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(id[i]));
}

// The defaults describe a valid sound, so a test sets just the field it is about. A frame is then
// 2 bytes and a second 44100 bytes.
struct Fmt {
    uint16_t tag = 1;
    uint16_t channels = 1;
    uint32_t rate = 22050;
    uint16_t bits = 16;
    // Signed and wider than the 16-bit field it fills, so -1 can mean "derive it" while 0 and up
    // are written as given.
    int32_t block = -1;  // -1: channels x bits / 8
};

// Builds a whole format chunk, header included. The length must be at least 16, because the
// subtraction in the resize is unsigned and would wrap below that; the too-short chunk is
// therefore assembled by hand in its own test.
std::vector<uint8_t> FmtChunk(const Fmt& f, uint32_t length = 16) {
    std::vector<uint8_t> b;
    PutId(b, "fmt ");
    Put32(b, length);
    Put16(b, f.tag);
    Put16(b, f.channels);
    Put32(b, f.rate);
    const uint16_t block = f.block >= 0 ? static_cast<uint16_t>(f.block) : static_cast<uint16_t>(f.channels * f.bits / 8);
    Put32(b, f.rate * block);
    Put16(b, block);
    Put16(b, f.bits);
    // Lengths above 16 get zeroed extra bytes, two of them for 18.
    b.resize(b.size() + (length - 16), 0);
    return b;
}

// The length field holds the size without the pad byte: DataChunk(1) is 10 bytes long but states
// 1.
std::vector<uint8_t> DataChunk(uint32_t size) {
    std::vector<uint8_t> b;
    PutId(b, "data");
    Put32(b, size);
    b.resize(b.size() + size, 0x11);
    if (size & 1) b.push_back(0);
    return b;
}

// The size field counts "WAVE" and the chunks but not the 8 bytes before them, so an image is
// always 8 bytes longer than it states. Chunks are joined as given and must already carry their
// pad bytes.
std::vector<uint8_t> Riff(const std::vector<std::vector<uint8_t>>& chunks) {
    std::vector<uint8_t> body;
    PutId(body, "WAVE");
    for (const auto& chunk : chunks) body.insert(body.end(), chunk.begin(), chunk.end());
    std::vector<uint8_t> b;
    PutId(b, "RIFF");
    Put32(b, static_cast<uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

// Folds the verdict and the message into one string, so a failed comparison shows why the image
// was refused. The format is copied out on refusal too, so callers assert "ok" before reading it.
std::string Check(const std::vector<uint8_t>& image, WaveFormat* out = nullptr) {
    WaveFormat format;
    CTString message;
    const bool ok = ParseWaveHeader(image.data(), image.size(), format, message);
    if (out) *out = format;
    return ok ? "ok" : Narrow(message);
}

}  // namespace

TEST(WaveCheck, AcceptsAPlainSoundAndReadsItsFormat) {
    WaveFormat format;
    ASSERT_EQ(Check(Riff({FmtChunk({}), DataChunk(44100)}), &format), "ok");
    EXPECT_EQ(format.sampleRate, 22050);
    EXPECT_EQ(format.channels, 1);
    EXPECT_EQ(format.bitsPerSample, 16);
    EXPECT_EQ(format.frames, 22050u);
    // 12 bytes of RIFF header, 24 of format chunk and 8 of data chunk header.
    EXPECT_EQ(format.dataOffset, 44u);
    EXPECT_EQ(format.dataSize, 44100u);
    EXPECT_DOUBLE_EQ(SoundSeconds(format), 1.0);
    // A default format must give zero, not a division by a zero rate.
    EXPECT_EQ(SoundSeconds(WaveFormat()), 0.0);
}

TEST(WaveCheck, LengthLimitIsTwoSeconds) {
    // 88200 bytes are 44100 frames, exactly 2 seconds at 22050 Hz, so the limit itself is allowed.
    EXPECT_EQ(Check(Riff({FmtChunk({}), DataChunk(88200)})), "ok");
    // One frame more, 44101, is refused although the message still rounds to 2.00: the comparison
    // is made on the unrounded length.
    EXPECT_EQ(Check(Riff({FmtChunk({}), DataChunk(88202)})), "is 2.00 seconds long, and a sound is at most 2.0");
}

TEST(WaveCheck, WalksChunksWithTheirPadBytes) {
    std::vector<uint8_t> odd;
    PutId(odd, "LIST");
    Put32(odd, 3);
    odd.insert(odd.end(), {1, 2, 3, 0});  // three bytes and a pad byte
    WaveFormat format;
    ASSERT_EQ(Check(Riff({FmtChunk({}), odd, DataChunk(100)}), &format), "ok");
    // The third term is the odd chunk: 8 bytes of header, 3 of content and the pad. Without
    // skipping the pad, the walk would look for the next chunk one byte early.
    EXPECT_EQ(format.dataOffset, 12u + 24u + 12u + 8u);

    // A longer format chunk is fine, and a later one replaces an earlier one.
    Fmt stereo;
    stereo.channels = 2;
    // 400 bytes at 4 bytes a stereo frame make 100 frames; had the first, mono format been kept,
    // there would be 200.
    ASSERT_EQ(Check(Riff({FmtChunk({}, 18), FmtChunk(stereo), DataChunk(400)}), &format), "ok");
    EXPECT_EQ(format.channels, 2);
    EXPECT_EQ(format.frames, 100u);

    // Bytes after the RIFF end are ignored.
    std::vector<uint8_t> trailing = Riff({FmtChunk({}), DataChunk(100)});
    trailing.insert(trailing.end(), 50, 0xEE);
    EXPECT_EQ(Check(trailing), "ok");
}

TEST(WaveCheck, RefusesEachBrokenFileWithItsMessage) {
    // The block size is derived after the change, so three channels or 24 bits still agree with it
    // and only the changed field can be refused.
    auto with = [](auto change) {
        Fmt f;
        change(f);
        return Riff({FmtChunk(f), DataChunk(1000)});
    };
    std::vector<uint8_t> big = Riff({FmtChunk({}), DataChunk(100)});
    big.resize(524289, 0);
    std::vector<uint8_t> lying = Riff({FmtChunk({}), DataChunk(100)});
    // Low byte of the RIFF size: 136 becomes 236 without a carry, so the header promises 244 bytes
    // of a 144-byte file.
    lying[4] += 100;
    std::vector<uint8_t> runsPast = Riff({FmtChunk({}), DataChunk(100)});
    // The RIFF size stays true here, so only the chunk walk can notice the overrun.
    runsPast[40] = 200;  // the data chunk's length
    // Only 4 bytes follow "WAVE", too few for an 8-byte chunk header.
    std::vector<uint8_t> tinyRiff = {'R', 'I', 'F', 'F', 8, 0, 0, 0, 'W', 'A', 'V', 'E', 0, 0, 0, 0};
    std::vector<uint8_t> stereo8 = with([](Fmt& f) {
        f.channels = 2;
        f.bits = 8;
        f.block = 1;
    });

    std::vector<uint8_t> shortFmt = {'f', 'm', 't', ' ', 14, 0, 0, 0};
    shortFmt.resize(8 + 14, 1);

    struct Case {
        const char* what;
        std::vector<uint8_t> image;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"empty", {}, "is not a RIFF WAVE file"},
        {"eleven bytes", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V'}, "is not a RIFF WAVE file"},
        {"not RIFF", {'R', 'I', 'F', 'X', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}, "is not a RIFF WAVE file"},
        {"not WAVE", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '}, "is not a RIFF WAVE file"},
        {"too large", big, "is 524289 bytes, and a sound is at most 524288"},
        {"RIFF size too large", lying, "ends before its RIFF header says it does"},
        {"RIFF end below 20", tinyRiff, "has no format chunk or no samples"},
        {"chunk past the end", runsPast, "has a chunk that runs past the end of the file"},
        {"short format chunk", Riff({shortFmt, DataChunk(10)}), "has a format chunk too short to be one"},
        {"samples first", Riff({DataChunk(100), FmtChunk({})}), "has its samples before it says what they are"},
        {"no data", Riff({FmtChunk({})}), "has no format chunk or no samples"},
        {"no format", Riff({DataChunk(0)}), "has its samples before it says what they are"},
        {"compressed", with([](Fmt& f) { f.tag = 2; }), "is not plain PCM (its format is 2)"},
        {"three channels", with([](Fmt& f) { f.channels = 3; }), "has 3 channels, and a sound has one or two"},
        {"24-bit", with([](Fmt& f) { f.bits = 24; }), "is 24-bit, and a sound is 8 or 16"},
        {"7999 Hz", with([](Fmt& f) { f.rate = 7999; }), "is at 7999 Hz, and a sound is at 8000 to 48000"},
        {"48001 Hz", with([](Fmt& f) { f.rate = 48001; }), "is at 48001 Hz, and a sound is at 8000 to 48000"},
        {"stereo 8-bit with block 1", stereo8, "has a block size that does not match its channels and bits"},
        {"no samples", Riff({FmtChunk({}), DataChunk(1)}), "holds no samples"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Check(c.image), c.message) << c.what;
    }
    WaveFormat format;
    CTString message;
    EXPECT_FALSE(ParseWaveHeader(nullptr, 100, format, message));
    EXPECT_EQ(Narrow(message), "is not a RIFF WAVE file");
}

TEST(WaveCheck, NoTruncationReadsPastTheImage) {
    const std::vector<uint8_t> good = Riff({FmtChunk({}), DataChunk(300)});
    for (size_t length = 0; length < good.size(); ++length) {
        // Copied to its exact length, so a read past the cut would leave the buffer instead of
        // finding the good bytes. The RIFF size still states the full length, so every cut must be
        // refused.
        const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_NE(Check(cut), "ok") << length;
    }
}

TEST(RawFiles, ReadAndWriteWholeFiles) {
    content_test::ScratchFolder folder;
    const std::u16string path = Wide(folder / "blob.bin");
    CTString message;
    ASSERT_TRUE(WriteFileBytes(path.c_str(), "abc", 3, message)) << Narrow(message);
    // Shorter than what it replaces: a leftover tail would read back as "xyc".
    ASSERT_TRUE(WriteFileBytes(path.c_str(), "xy", 2, message));  // replaces, in place
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadFileBytes(path.c_str(), bytes, message));
    EXPECT_EQ(bytes, content_test::Bytes("xy"));
    EXPECT_FALSE(std::filesystem::exists(folder / "blob.bin.tmp"));

    ASSERT_TRUE(WriteFileBytes(path.c_str(), nullptr, 0, message));
    // The vector still holds "xy", so reading an empty file has to clear it.
    ASSERT_TRUE(ReadFileBytes(path.c_str(), bytes, message));
    EXPECT_TRUE(bytes.empty());

    const std::string shown = (folder / "missing.bin").string();
    EXPECT_FALSE(ReadFileBytes(Wide(shown).c_str(), bytes, message));
    EXPECT_EQ(Narrow(message), shown + " could not be opened");
    EXPECT_FALSE(ReadFileBytes(Wide(folder.Path()).c_str(), bytes, message));
    EXPECT_EQ(Narrow(message), folder.Path().string() + " could not be opened");

    const std::filesystem::path big = folder / "big.bin";
    content_test::WriteFile(big, "");
    // One byte over the limit: the file opens, and its size is what gets refused.
    std::filesystem::resize_file(big, kMaxRawFileBytes + 1);  // sparse
    EXPECT_FALSE(ReadFileBytes(Wide(big).c_str(), bytes, message));
    EXPECT_EQ(Narrow(message), big.string() + " is not a readable size");

    const std::string nowhere = (folder / "none" / "x.bin").string();
    EXPECT_FALSE(WriteFileBytes(Wide(nowhere).c_str(), "a", 1, message));
    EXPECT_EQ(Narrow(message), nowhere + " could not be created");
}

TEST(RawFiles, WideToUtf8Bytes) {
    EXPECT_EQ(WideToUtf8Bytes(CTString()), "");
    // The last character is a surrogate pair in UTF-16 and must come out as one four-byte
    // sequence, not two of three bytes.
    EXPECT_EQ(WideToUtf8Bytes(CTString(u"a\u00e9\U0001F600")), "a\xC3\xA9\xF0\x9F\x98\x80");
}
