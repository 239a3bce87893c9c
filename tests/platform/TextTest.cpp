// The UTF conversions, the printf engine (Windows meaning of every conversion), case and order.
#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Text.h"

using plat::FormatA;
using plat::FormatW;

namespace {

// The narrow text of test 21b: 60 characters.
const char kNarrow60[] = "could not be opened, which is a narrow string of some length";
// Each doubled backslash is one unit, so the path counts 3 + 5 + 5 + 11 = 24.
const char16_t kWidePath24[] = u"C:\\some\\path\\scores.json";

std::u16string Units(std::initializer_list<char16_t> units) { return std::u16string(units); }

// Turns its variable arguments into the va_list that this overload of FormatW takes. The result
// lands in out, and a copy of it is returned, so a test can look at either.
std::u16string CallFormatV(std::u16string& out, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    plat::FormatW(out, format, args);
    va_end(args);
    return out;
}

// The narrow twin of CallFormatV. It also carries formats that end in the middle of a conversion
// to the engine, for the test of unfinished conversions.
std::string CallFormatVA(std::string& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    plat::FormatA(out, format, args);
    va_end(args);
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// UTF-8 -> UTF-16

TEST(Utf8ToUtf16, ConvertsAsciiBmpAndSupplementaryCharacters) {
    EXPECT_EQ(plat::Utf8ToUtf16("plain"), u"plain");
    EXPECT_EQ(plat::Utf8ToUtf16("\xC3\xA9t\xC3\xA9"), u"\u00E9t\u00E9");
    EXPECT_EQ(plat::Utf8ToUtf16("\xE2\x82\xAC"), u"\u20AC");
    // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, are added to 0xD800 and its lower
    // ten, 0x200, to 0xDC00.
    EXPECT_EQ(plat::Utf8ToUtf16("\xF0\x9F\x98\x80"), Units({0xD83D, 0xDE00}));
    // The highest code point, U+10FFFF, fills both ten-bit halves with 0x3FF.
    EXPECT_EQ(plat::Utf8ToUtf16("\xF4\x8F\xBF\xBF"), Units({0xDBFF, 0xDFFF}));
}

// Goes through the edges where the encoded length changes: one byte ends at 7F, two bytes cover 80
// to 7FF, three cover 800 to FFFF, and four begin at 10000, the first value that needs a surrogate
// pair.
TEST(Utf8ToUtf16, ConvertsEncodingBoundaries) {
    EXPECT_EQ(plat::Utf8ToUtf16("\x7F"), Units({0x7F}));
    EXPECT_EQ(plat::Utf8ToUtf16("\xC2\x80"), Units({0x80}));
    EXPECT_EQ(plat::Utf8ToUtf16("\xDF\xBF"), Units({0x7FF}));
    EXPECT_EQ(plat::Utf8ToUtf16("\xE0\xA0\x80"), Units({0x800}));
    EXPECT_EQ(plat::Utf8ToUtf16("\xEF\xBF\xBF"), Units({0xFFFF}));
    EXPECT_EQ(plat::Utf8ToUtf16("\xF0\x90\x80\x80"), Units({0xD800, 0xDC00}));
}

TEST(Utf8ToUtf16, EmptyInputGivesEmptyText) {
    EXPECT_EQ(plat::Utf8ToUtf16(""), u"");
    // A default string_view has a null data pointer, unlike the empty literal above, so the length
    // must be looked at before the pointer is followed.
    EXPECT_EQ(plat::Utf8ToUtf16(std::string_view()), u"");
}

TEST(Utf8ToUtf16, ZeroByteEndsTheText) {
    // The lengths are given by hand because a view made from the bare literal would already stop
    // at the zero. Here the converter itself has to stop there and drop "cd".
    EXPECT_EQ(plat::Utf8ToUtf16(std::string_view("ab\0cd", 5)), u"ab");
    EXPECT_EQ(plat::Utf8ToUtf16(std::string_view("\0cd", 3)), u"");
}

// Bytes that form the start of a valid sequence are replaced together, and a byte that cannot
// continue it is looked at afresh. E2 82 before a letter thus gives one U+FFFD, while E0 80 80
// gives three, because 80 may not follow E0 and is then a stray continuation twice. In the last
// case F1 80 80, E1 80 and C2 give one each.
TEST(Utf8ToUtf16, IllFormedBytesBecomeOneReplacementPerMaximalSubpart) {
    struct Case {
        const char* name;
        std::string in;
        std::u16string want;
    };
    // Some literals are split in two, as in "\xBF" "b", because a hex escape swallows every hex
    // digit after it. The case with a zero passes its length, 4, and expects no 'Z', since the
    // zero ends the text after cutting the sequence short.
    const std::vector<Case> cases = {
        {"stray continuation", "\x80", Units({0xFFFD})},
        {"two stray continuations", "a\x80\xBF" "b", Units({'a', 0xFFFD, 0xFFFD, 'b'})},
        {"overlong C0", "\xC0\x80", Units({0xFFFD, 0xFFFD})},
        {"overlong C1", "\xC1\xBF", Units({0xFFFD, 0xFFFD})},
        {"overlong E0", "\xE0\x80\x80", Units({0xFFFD, 0xFFFD, 0xFFFD})},
        {"overlong F0", "\xF0\x80\x80\x80", Units({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD})},
        {"encoded surrogate", "\xED\xA0\x80", Units({0xFFFD, 0xFFFD, 0xFFFD})},
        {"above U+10FFFF", "\xF4\x90\x80\x80", Units({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD})},
        {"F5 lead", "\xF5\x80", Units({0xFFFD, 0xFFFD})},
        {"FF byte", "\xFF", Units({0xFFFD})},
        {"truncated three-byte then letter", "\xE2\x82" "A", Units({0xFFFD, 'A'})},
        {"truncated four-byte at end", "x\xF0\x9F\x98", Units({'x', 0xFFFD})},
        {"lead then lead", "\xC3\xC3\xA9", Units({0xFFFD, 0xE9})},
        {"truncated by a zero", std::string("\xE2\x82\0Z", 4), Units({0xFFFD})},
        // The example of the Unicode standard (3.9, table 3-8's neighbour).
        {"unicode example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         Units({0x61, 0xFFFD, 0xFFFD, 0xFFFD, 0x62, 0xFFFD, 0x63, 0xFFFD, 0xFFFD, 0x64})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plat::Utf8ToUtf16(c.in), c.want) << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// UTF-16 -> UTF-8

TEST(Utf16ToUtf8, ConvertsExactBytes) {
    EXPECT_EQ(plat::Utf16ToUtf8(u"plain"), "plain");
    EXPECT_EQ(plat::Utf16ToUtf8(u"\u00E9"), "\xC3\xA9");
    // U+07FF is the last two-byte character and U+0800 the first of three bytes.
    EXPECT_EQ(plat::Utf16ToUtf8(u"\u07FF\u0800"), "\xDF\xBF\xE0\xA0\x80");
    EXPECT_EQ(plat::Utf16ToUtf8(u"\uFFFF"), "\xEF\xBF\xBF");
    EXPECT_EQ(plat::Utf16ToUtf8(Units({0xD83D, 0xDE00})), "\xF0\x9F\x98\x80");
    EXPECT_EQ(plat::Utf16ToUtf8(Units({0xDBFF, 0xDFFF})), "\xF4\x8F\xBF\xBF");
    EXPECT_EQ(plat::Utf16ToUtf8(u""), "");
}

// The opposite of Utf8ToUtf16, which ends at a zero: in this direction the length of the view
// alone decides where the text ends.
TEST(Utf16ToUtf8, KeepsZeroUnitsInsideTheGivenLength) {
    EXPECT_EQ(plat::Utf16ToUtf8(std::u16string_view(u"a\0b", 3)), std::string("a\0b", 3));
}

TEST(Utf16ToUtf8, LoneSurrogatesBecomeEfBfBd) {
    EXPECT_EQ(plat::Utf16ToUtf8(Units({0xD800})), "\xEF\xBF\xBD");
    EXPECT_EQ(plat::Utf16ToUtf8(Units({0xDC00})), "\xEF\xBF\xBD");
    EXPECT_EQ(plat::Utf16ToUtf8(Units({'a', 0xD83D, 'b'})), "a\xEF\xBF\xBD" "b");
    // A pair in the wrong order is two lone halves, so it gives two replacements.
    EXPECT_EQ(plat::Utf16ToUtf8(Units({0xDE00, 0xD83D})), "\xEF\xBF\xBD\xEF\xBF\xBD");
    // The first high half has no partner, but the unit after it must not be consumed with it: that
    // one starts a valid pair with 0xDE00.
    EXPECT_EQ(plat::Utf16ToUtf8(Units({0xD83D, 0xD83D, 0xDE00})), "\xEF\xBF\xBD\xF0\x9F\x98\x80");
}

TEST(Utf16ToUtf8, RoundTripsWellFormedText) {
    std::u16string text = u"Quorvane \u00E9\u4E2D\u20AC ";
    text += Units({0xD83D, 0xDE00});
    EXPECT_EQ(plat::Utf8ToUtf16(plat::Utf16ToUtf8(text)), text);
    // The Acp pair must be lossless too, so the code page it stands for has to hold the accented
    // letter, the Chinese character, the euro sign and the surrogate pair at once.
    EXPECT_EQ(plat::AcpToUtf16(plat::Utf16ToAcp(text)), text);
}

TEST(StrLen16, CountsUnitsAndTakesNull) {
    // Null counts as an empty text and is not followed.
    EXPECT_EQ(plat::StrLen16(nullptr), 0u);
    EXPECT_EQ(plat::StrLen16(u""), 0u);
    EXPECT_EQ(plat::StrLen16(u"abc"), 3u);
}

// ---------------------------------------------------------------------------------------------
// The printf engine: test 21b's measured lengths.

TEST(FormatW, NarrowArgumentComesOutAtItsOwnLength) {
    // Pins the sample's own length first, so that a wrong 60 below can only be the engine's doing.
    ASSERT_EQ(std::strlen(kNarrow60), 60u);
    std::u16string s1 = FormatW(u"%S", kNarrow60);
    EXPECT_EQ(s1.size(), 60u);
    EXPECT_EQ(s1, plat::Utf8ToUtf16(kNarrow60));
}

TEST(FormatW, WidePathWithNarrowReasonAfterItIs85) {
    ASSERT_EQ(plat::StrLen16(kWidePath24), 24u);
    // 24 units of path, one space and 60 characters of narrow text make 85. The wide argument must
    // be read up to its own terminator and the narrow one after it by bytes.
    std::u16string s2 = FormatW(u"%s %S", kWidePath24, kNarrow60);
    EXPECT_EQ(s2.size(), 85u);
    EXPECT_EQ(s2.find(kWidePath24), 0u);
    std::size_t at = s2.find(u"which is a narrow string");
    ASSERT_NE(at, std::u16string::npos);
    EXPECT_GE(at, 1u);
}

TEST(FormatW, WideStringIsMeasuredAsWide) {
    // Read as bytes, the text would end after one character, since on a little-endian machine the
    // second byte of u'a' is zero. Thirteen shows that it was read in 16-bit units.
    EXPECT_EQ(FormatW(u"%s", u"a wide string").size(), 13u);
    EXPECT_EQ(FormatW(u"%s", u"a wide string"), u"a wide string");
}

// A null string argument prints a fixed text instead of being followed, whichever width the
// conversion reads.
TEST(FormatW, NullNarrowPointerPrintsSixCharacters) {
    const char* none = nullptr;
    EXPECT_EQ(FormatW(u"%S", none), u"(null)");
    const char16_t* noneW = nullptr;
    EXPECT_EQ(FormatW(u"%s", noneW), u"(null)");
    EXPECT_EQ(FormatA("%s", none), "(null)");
    EXPECT_EQ(FormatA("%S", noneW), "(null)");
    // The precision cuts the replacement text like any other string.
    EXPECT_EQ(FormatA("%.3s", none), "(nu");
}

// ---------------------------------------------------------------------------------------------
// Strings: which width each conversion reads, in both kinds of format.

TEST(FormatW, StringConversionsReadTheWindowsWidths) {
    // In a wide format a plain %s reads UTF-16 and %S reads bytes. An h prefix forces narrow and
    // an l or w prefix forces wide, whatever the case of the letter.
    EXPECT_EQ(FormatW(u"[%s]", u"wide"), u"[wide]");
    EXPECT_EQ(FormatW(u"[%S]", "narrow"), u"[narrow]");
    EXPECT_EQ(FormatW(u"[%ls]", u"wide"), u"[wide]");
    EXPECT_EQ(FormatW(u"[%lS]", u"wide"), u"[wide]");
    EXPECT_EQ(FormatW(u"[%ws]", u"wide"), u"[wide]");
    EXPECT_EQ(FormatW(u"[%hs]", "narrow"), u"[narrow]");
    EXPECT_EQ(FormatW(u"[%hS]", "narrow"), u"[narrow]");
    EXPECT_EQ(FormatW(u"%s: %S", u"meta.json", "not valid JSON"), u"meta.json: not valid JSON");
}

// In a narrow format the two plain letters change places: %s reads bytes and %S reads UTF-16. The
// prefixed forms mean the same as in a wide format.
TEST(FormatA, StringConversionsReadTheWindowsWidths) {
    EXPECT_EQ(FormatA("[%s]", "narrow"), "[narrow]");
    EXPECT_EQ(FormatA("[%S]", u"wide"), "[wide]");
    EXPECT_EQ(FormatA("[%ls]", u"wide"), "[wide]");
    EXPECT_EQ(FormatA("[%lS]", u"wide"), "[wide]");
    EXPECT_EQ(FormatA("[%ws]", u"wide"), "[wide]");
    EXPECT_EQ(FormatA("[%hs]", "narrow"), "[narrow]");
    EXPECT_EQ(FormatA("[%hS]", "narrow"), "[narrow]");
}

TEST(FormatW, NarrowArgumentsAreReadAsUtf8) {
    EXPECT_EQ(FormatW(u"%S", "caf\xC3\xA9"), u"caf\u00E9");
    EXPECT_EQ(FormatW(u"%S", "\xF0\x9F\x98\x80"), Units({0xD83D, 0xDE00}));
    // An invalid byte in an argument becomes U+FFFD, as in Utf8ToUtf16, and the text after it is
    // kept.
    EXPECT_EQ(FormatW(u"%S", "a\xFF" "b"), Units({'a', 0xFFFD, 'b'}));
}

TEST(FormatA, WideArgumentsComeOutAsUtf8) {
    EXPECT_EQ(FormatA("%S", u"caf\u00E9"), "caf\xC3\xA9");
    // Both halves have to be converted together into one four-byte character. Taken one at a time,
    // each would be a lone surrogate.
    EXPECT_EQ(FormatA("%ls", Units({0xD83D, 0xDE00, 0}).c_str()), "\xF0\x9F\x98\x80");
    EXPECT_EQ(FormatA("%S", Units({'a', 0xD800, 'b', 0}).c_str()), "a\xEF\xBF\xBD" "b");
}

TEST(FormatW, LiteralTextOfTheFormatIsKept) {
    // Characters outside ASCII in the format itself are copied through in both widths, not treated
    // as the start of anything.
    EXPECT_EQ(FormatW(u"\u00E9\u4E2D %d", 1), u"\u00E9\u4E2D 1");
    EXPECT_EQ(FormatA("caf\xC3\xA9 %d", 2), "caf\xC3\xA9 2");
    EXPECT_EQ(FormatW(u"no conversions"), u"no conversions");
    EXPECT_EQ(FormatA(""), "");
}

// Width and precision are measured in units of the output: UTF-16 units for FormatW and bytes for
// FormatA. The same accented letter is therefore padded with four spaces to a width of 5 in a wide
// result, but with three in a narrow one.
TEST(FormatW, StringWidthAndPrecisionCountOutputCharacters) {
    // One wide unit for an e with an acute accent, two bytes in UTF-8.
    EXPECT_EQ(FormatW(u"%5S|", "\xC3\xA9"), u"    \u00E9|");
    EXPECT_EQ(FormatA("%5S|", u"\u00E9"), "   \xC3\xA9|");
    EXPECT_EQ(FormatW(u"%-5s|", u"ab"), u"ab   |");
    EXPECT_EQ(FormatW(u"%.2s", u"abcdef"), u"ab");
    EXPECT_EQ(FormatW(u"%.2S", "abcdef"), u"ab");
    // A precision of 2 lets through two letters although they take four bytes of the source, so
    // the limit is applied after conversion.
    EXPECT_EQ(FormatW(u"%.2S", "\xC3\xA9\xC3\xA9\xC3\xA9"), u"\u00E9\u00E9");
    // One byte for the 'a' and two for the accented letter use up the precision of 3 exactly.
    EXPECT_EQ(FormatA("%.3S", u"a\u00E9b"), "a\xC3\xA9");
    EXPECT_EQ(FormatA("%.2S", u"a\u00E9b"), "a");  // the accented letter does not fit
    EXPECT_EQ(FormatA("%.3s", "abcdef"), "abc");
    EXPECT_EQ(FormatA("%6.2s|", "abcdef"), "    ab|");
    // The star takes the width from an int argument that comes before the string.
    EXPECT_EQ(FormatA("%*s|", 4, "x"), "   x|");
    EXPECT_EQ(FormatA("%-*s|", 4, "x"), "x   |");
    EXPECT_EQ(FormatA("%.*s|", 2, "xyz"), "xy|");
}

// The arrays have no terminator, so looking for one would run off their end. The engine must stop
// as soon as the precision is used up, without a glance at the next element.
TEST(FormatA, PrecisionNeverReadsPastTheCountedCharacters) {
    const char unterminated[3] = {'x', 'y', 'z'};
    EXPECT_EQ(FormatA("%.3s", unterminated), "xyz");
    const char16_t unterminatedW[2] = {u'p', u'q'};
    EXPECT_EQ(FormatW(u"%.2s", unterminatedW), u"pq");
    // The limit is counted in output bytes while the source is read in 16-bit units. Two ASCII
    // letters fill it, and the third unit must stay unread.
    EXPECT_EQ(FormatA("%.2S", unterminatedW), "pq");
}

TEST(FormatA, ReportColumnsPadToTheirWidth) {
    // The text has 43 characters, so %-46s adds three spaces. "60.0000" has seven, so %9.4f puts
    // two more in front of it, which makes the gap of five. "ok" is filled up to five.
    std::string line = FormatA("  %-46s%9.4f %-5s\n", "a narrow string comes out at its own length", 60.0, "ok");
    EXPECT_EQ(line, "  a narrow string comes out at its own length     60.0000 ok   \n");
    // 46 columns and the bar.
    EXPECT_EQ(FormatA("%-46s|", "x").size(), 47u);
    EXPECT_EQ(FormatA("%-46S|", u"x").size(), 47u);
}

// ---------------------------------------------------------------------------------------------
// Characters.

TEST(FormatW, CharacterConversionsReadTheWindowsWidths) {
    // Characters travel through variable arguments as int, so the conversion alone decides how the
    // value is read: %c as a UTF-16 unit in a wide format, %C as a narrow character.
    EXPECT_EQ(FormatW(u"%c", u'\u00E9'), u"\u00E9");
    EXPECT_EQ(FormatW(u"%c", u'\u4E2D'), u"\u4E2D");
    EXPECT_EQ(FormatW(u"%C", 'A'), u"A");
    EXPECT_EQ(FormatW(u"%lc", u'\u20AC'), u"\u20AC");
    EXPECT_EQ(FormatW(u"%hc", 'z'), u"z");
    EXPECT_EQ(FormatW(u"%3c|", u'x'), u"  x|");
    EXPECT_EQ(FormatW(u"%-3C|", 'x'), u"x  |");
}

// As with strings, the plain letters change places in a narrow format: %c is a byte and %C a
// UTF-16 unit, which may come out as several bytes.
TEST(FormatA, CharacterConversionsReadTheWindowsWidths) {
    EXPECT_EQ(FormatA("%c", 'x'), "x");
    EXPECT_EQ(FormatA("%C", u'\u00E9'), "\xC3\xA9");
    EXPECT_EQ(FormatA("%lc", u'\u20AC'), "\xE2\x82\xAC");
    EXPECT_EQ(FormatA("%hc", 'q'), "q");
    // A surrogate half cannot be encoded alone and is replaced, just as inside a string.
    EXPECT_EQ(FormatA("%C", 0xD800), "\xEF\xBF\xBD");
    EXPECT_EQ(FormatA("[%2c]", 'k'), "[ k]");
}

// ---------------------------------------------------------------------------------------------
// Numbers: the size prefixes with Windows (LLP64) meaning.

TEST(FormatA, LongIsThirtyTwoBits) {
    // Each value is passed as a 32-bit argument; the next argument must still be read right.
    EXPECT_EQ(FormatA("%lu|%d", static_cast<uint32_t>(4000000000u), 7), "4000000000|7");
    // On 64-bit Linux long has 64 bits, so the arguments are cast to 32-bit types. Handing %ld to
    // the system's printf unchanged would read eight bytes where four were passed.
    EXPECT_EQ(FormatA("%ld|%d", static_cast<int32_t>(-5), 8), "-5|8");
    EXPECT_EQ(FormatA("%lx|%d", static_cast<uint32_t>(0xDEADBEEFu), 9), "deadbeef|9");
    EXPECT_EQ(FormatA("%lX", static_cast<uint32_t>(0xABCDu)), "ABCD");
    EXPECT_EQ(FormatA("error %lu", static_cast<uint32_t>(2)), "error 2");
    EXPECT_EQ(FormatW(u"the server answered %lu", static_cast<uint32_t>(404)), u"the server answered 404");
    // Both arguments have all 32 bits set; only the conversion letter makes one of them -1 and the
    // other 4294967295.
    EXPECT_EQ(FormatA("%I32d|%I32u", static_cast<int32_t>(-1), static_cast<uint32_t>(0xFFFFFFFFu)), "-1|4294967295");
}

TEST(FormatA, SixtyFourBitPrefixes) {
    // The magnitude of INT64_MIN does not fit in int64_t, so an engine that negates the value
    // before printing its digits would overflow.
    EXPECT_EQ(FormatA("%I64d", static_cast<int64_t>(INT64_MIN)), "-9223372036854775808");
    EXPECT_EQ(FormatA("%I64u", static_cast<uint64_t>(UINT64_MAX)), "18446744073709551615");
    EXPECT_EQ(FormatA("%I64x|%I64X", static_cast<uint64_t>(0x123456789ABCDEFull), static_cast<uint64_t>(0xFEDCBA9876543210ull)),
              "123456789abcdef|FEDCBA9876543210");
    // -4294967296 is -2^32 and 1099511627776 is 2^40. The low 32 bits of both are zero, so a
    // conversion that read only those would print 0.
    EXPECT_EQ(FormatA("%lld|%llu", static_cast<int64_t>(-4294967296ll), static_cast<uint64_t>(1ull << 40)),
              "-4294967296|1099511627776");
    EXPECT_EQ(FormatW(u"downloading %s, %I64u bytes, from %s", u"1.1.113", static_cast<uint64_t>(5000000000ull), u"https://x"),
              u"downloading 1.1.113, 5000000000 bytes, from https://x");
    EXPECT_EQ(FormatA("%zu|%Iu", static_cast<std::size_t>(1) << 35, static_cast<std::size_t>(12)), "34359738368|12");
    EXPECT_EQ(FormatA("%zd", static_cast<std::ptrdiff_t>(-3)), "-3");
    EXPECT_EQ(FormatA("%jd", static_cast<intmax_t>(-7)), "-7");
}

// The arguments arrive as int, so the engine has to cut them down itself: 70000 - 65536 = 4464,
// 65537 - 65536 = 1, 300 - 256 = 44 and 257 - 256 = 1.
TEST(FormatA, ShortAndCharPrefixesTruncate) {
    EXPECT_EQ(FormatA("%hd", 70000), "4464");
    EXPECT_EQ(FormatA("%hu", 65537), "1");
    EXPECT_EQ(FormatA("%hhd", 300), "44");
    EXPECT_EQ(FormatA("%hhu", 257), "1");
}

TEST(FormatA, IntegerFlagsWidthAndPrecision) {
    EXPECT_EQ(FormatA("%d|%i|%u", -42, 17, 3000000000u), "-42|17|3000000000");
    EXPECT_EQ(FormatA("%04X", 0xAB), "00AB");
    // A width is a minimum: six digits are not cut to four.
    EXPECT_EQ(FormatA("%04x", 0xabcdef), "abcdef");
    // The sign counts towards the width and stands before the filling zeros, hence -0042 in five
    // columns.
    EXPECT_EQ(FormatA("%5d|%-5d|%05d", 42, 42, -42), "   42|42   |-0042");
    EXPECT_EQ(FormatA("%+d|% d|%+d", 42, 42, -42), "+42| 42|-42");
    // Precision first makes at least three digits, 042; the width then fills up with spaces.
    EXPECT_EQ(FormatA("%5.3d", 42), "  042");
    EXPECT_EQ(FormatA("%#x|%#o|%o", 42, 8, 8), "0x2a|010|10");
    EXPECT_EQ(FormatA("%*d|%-*d|", 5, 42, 5, 42), "   42|42   |");
    // A negative width from a star means left alignment in a field of 4.
    EXPECT_EQ(FormatA("%*d|", -4, 7), "7   |");
    EXPECT_EQ(FormatA("%.*d", 4, 7), "0007");
    // A negative precision counts as none given, so no zeros are added.
    EXPECT_EQ(FormatA("%.*d", -1, 7), "7");
    // One number can be far wider than its digits, so the output must not be limited by a small
    // working buffer.
    EXPECT_EQ(FormatA("%300d", 1).size(), 300u);
    EXPECT_EQ(FormatW(u"%02d:%02d", 3, 7), u"03:07");
}

TEST(FormatA, FloatingPointConversions) {
    EXPECT_EQ(FormatA("%9.4f", 3.14159265), "   3.1416");
    EXPECT_EQ(FormatA("%+.2f", 2.5), "+2.50");
    EXPECT_EQ(FormatA("%+.2f", -2.5), "-2.50");
    EXPECT_EQ(FormatA("%f", 1.0), "1.000000");
    EXPECT_EQ(FormatA("%e", 12345.678), "1.234568e+04");
    EXPECT_EQ(FormatA("%E", 0.000123), "1.230000E-04");
    // %g turns to an exponent when it is below -4 or at least the precision, 6 by default. 0.0001
    // has exponent -4 and just stays in plain form; 1e20 does not.
    EXPECT_EQ(FormatA("%g|%g|%g", 0.0001, 1e20, 100.0), "0.0001|1e+20|100");
    EXPECT_EQ(FormatA("%G", 1e-10), "1E-10");
    EXPECT_EQ(FormatA("%.3g", 3.14159), "3.14");
    EXPECT_EQ(FormatA("%10.3e|", 1.5), " 1.500e+00|");
    // 2.25 is exact in binary and lies halfway between 2.2 and 2.3, so the tie goes to the even
    // digit.
    EXPECT_EQ(FormatA("%-8.1f|", 2.25), "2.2     |");
    EXPECT_EQ(FormatA("%lf", 0.5), "0.500000");
    EXPECT_EQ(FormatA("%.*f", 2, 3.14159), "3.14");
    EXPECT_EQ(FormatW(u"%9.4f", 60.0), u"  60.0000");
    // 2.5 is an exact tie and goes to the even 2. 0.05 has no exact binary form; the nearest
    // double lies slightly above it, so it rounds up to 0.1.
    EXPECT_EQ(FormatA("%.0f|%.1f", 2.5, 0.05), "2|0.1");
}

TEST(FormatA, PercentAndPointer) {
    EXPECT_EQ(FormatA("100%%"), "100%");
    EXPECT_EQ(FormatW(u"%d%%", 50), u"50%");
    // Pointers are printed as 16 upper-case hex digits without 0x: the six digits here get ten
    // zeros in front.
    EXPECT_EQ(FormatA("%p", reinterpret_cast<void*>(0x12FF7C)), "000000000012FF7C");
    // Null is printed as digits like any other pointer, where glibc's own printf would write
    // (nil).
    EXPECT_EQ(FormatA("%p", static_cast<void*>(nullptr)), "0000000000000000");
    EXPECT_EQ(FormatW(u"%p", reinterpret_cast<void*>(0xABCDEF0123ull)), u"000000ABCDEF0123");
    // The 16 digits leave four spaces in a field of 20.
    EXPECT_EQ(FormatA("%20p|", reinterpret_cast<void*>(1)), "    0000000000000001|");
}

// Narrow and wide strings, 32-bit and 64-bit integers, a character and a double follow each other
// in one call. If a conversion took its argument at the wrong size or kind, the ones after it
// could come out wrong. 1 << 33 is 8589934592, which needs more than 32 bits.
TEST(FormatA, MixedArgumentsStayInStep) {
    std::string s = FormatA("%s=%d %S %I64u %lu %c %.2f %ls %hs", "a", -1, u"w", static_cast<uint64_t>(1) << 33,
                            static_cast<uint32_t>(5), 'q', 1.5, u"x", "y");
    EXPECT_EQ(s, "a=-1 w 8589934592 5 q 1.50 x y");
    std::u16string w = FormatW(u"%s=%d %S %I64u %lu %c %.2f %hs %ls", u"a", -1, "n", static_cast<uint64_t>(1) << 33,
                               static_cast<uint32_t>(5), u'q', 1.5, "y", u"x");
    EXPECT_EQ(w, u"a=-1 n 8589934592 5 q 1.50 y x");
}

// The va_list overloads write into a string the caller already owns. Its old content must be gone,
// not appended to.
TEST(FormatW, VaListFormReplacesTheOutput) {
    std::u16string out = u"old content";
    CallFormatV(out, u"%s-%d", u"new", 3);
    EXPECT_EQ(out, u"new-3");
    std::string outA = "old";
    CallFormatVA(outA, "%S!", u"x");
    EXPECT_EQ(outA, "x!");
}

// A format read at run time: the checked calls refuse these as they compile.
TEST(FormatA, UnfinishedConversionIsPrintedAsItStands) {
    std::string out;
    // No arguments are passed here, so an engine that tried to finish the conversion would read
    // one that does not exist.
    EXPECT_EQ(CallFormatVA(out, "50%"), "50%");
    EXPECT_EQ(CallFormatVA(out, "%5"), "%5");
}

TEST(Fprintf, WritesFormattedBytesToTheStream) {
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    int n = plat::Fprintf(f, "%-6s|%S|%lu\n", "ab", u"\u00E9", static_cast<uint32_t>(9));
    // The return value counts bytes, not characters: 6 for the padded "ab", 1 for the bar, 2 for
    // the accented letter, then 1 each for bar, 9 and newline.
    EXPECT_EQ(n, 12);
    // C requires a repositioning or flush between writing and reading on the same stream; this
    // also goes back to the first byte.
    std::rewind(f);
    char buffer[64] = {};
    std::size_t got = std::fread(buffer, 1, sizeof buffer, f);
    std::fclose(f);
    EXPECT_EQ(std::string(buffer, got), "ab    |\xC3\xA9|9\n");
    // A null stream gives -1, as an output error would.
    EXPECT_EQ(plat::Fprintf(nullptr, "x"), -1);
}

// ---------------------------------------------------------------------------------------------
// Case and classes.

TEST(Case, AsciiAndLatin1FollowTheFixedTable) {
    EXPECT_EQ(plat::ToLower16(u'A'), u'a');
    EXPECT_EQ(plat::ToLower16(u'z'), u'z');
    // '@' is 0x40, right before 'A', so a range that starts one too early would change it.
    EXPECT_EQ(plat::ToLower16(u'@'), u'@');
    EXPECT_EQ(plat::ToUpper16(u'q'), u'Q');
    // In Latin-1 the two cases lie 0x20 apart, here C4 and E4. The signs D7 and F7 are the same
    // distance apart within those ranges, so the table has to leave them out.
    EXPECT_EQ(plat::ToLower16(char16_t(0xC4)), char16_t(0xE4));
    EXPECT_EQ(plat::ToUpper16(char16_t(0xE9)), char16_t(0xC9));
    EXPECT_EQ(plat::ToLower16(char16_t(0xD7)), char16_t(0xD7));  // the multiplication sign
    EXPECT_EQ(plat::ToUpper16(char16_t(0xF7)), char16_t(0xF7));  // the division sign
    EXPECT_EQ(plat::ToUpper16(char16_t(0xDF)), char16_t(0xDF));  // sharp s has no one-letter capital
    // The capital of U+00FF lies outside Latin-1. Subtracting 0x20 would give 0xDF, the sharp s.
    EXPECT_EQ(plat::ToUpper16(char16_t(0xFF)), char16_t(0x178));
}

TEST(Case, OtherLettersUseTheUtf8Mapping) {
    EXPECT_EQ(plat::ToLower16(char16_t(0x3A3)), char16_t(0x3C3));  // Greek sigma
    EXPECT_EQ(plat::ToUpper16(char16_t(0x434)), char16_t(0x414));  // Cyrillic de
    EXPECT_EQ(plat::ToLower16(char16_t(0x4E2D)), char16_t(0x4E2D));
    // Half of a surrogate pair is not a letter on its own and comes back unchanged, as does the
    // Chinese character, which has no case.
    EXPECT_EQ(plat::ToLower16(char16_t(0xD83D)), char16_t(0xD83D));
    // The overload for whole strings maps each letter and leaves spaces and dots alone.
    EXPECT_EQ(plat::ToLower16(u"MiXeD \u00C9T\u00C9"), u"mixed \u00E9t\u00E9");
    EXPECT_EQ(plat::ToUpper16(u"d.fyqpack"), u"D.FYQPACK");
}

// ---------------------------------------------------------------------------------------------
// Comparisons.

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Results go through Sign, so these tests hold the comparisons to a direction and not to a
// particular magnitude.
TEST(Compare, OrdinalComparesCodeUnits) {
    // By code unit 'a', 0x61, comes after 'B', 0x42, the reverse of dictionary order.
    EXPECT_EQ(Sign(plat::CmpOrdinal16(u"a", u"B")), 1);
    EXPECT_EQ(Sign(plat::CmpOrdinal16(u"abc", u"abc")), 0);
    EXPECT_EQ(Sign(plat::CmpOrdinal16(u"ab", u"abc")), -1);
    // Null is compared as an empty text: equal to one and before anything longer.
    EXPECT_EQ(Sign(plat::CmpOrdinal16(nullptr, u"")), 0);
    EXPECT_EQ(Sign(plat::CmpOrdinal16(nullptr, u"a")), -1);
    // 0xFFFF is the highest unit and so sorts last, even after surrogates, which stand for code
    // points above it.
    EXPECT_EQ(Sign(plat::CmpOrdinal16(u"\uFFFF", Units({0xD83D}).c_str())), 1);
}

TEST(Compare, NoCaseAsciiFoldsOnlyAToZ) {
    EXPECT_EQ(Sign(plat::CmpNoCaseAscii16(u"HELLO", u"hello")), 0);
    EXPECT_EQ(Sign(plat::CmpNoCaseAscii16(u"a", u"B")), -1);
    EXPECT_EQ(Sign(plat::CmpNoCaseAscii16(u"_", u"A")), -1);  // folded to lower case, as _wcsicmp does
    // The accented letters differ only in case, but lie outside A to Z and so stay unequal here;
    // CmpLocaleNoCase16 below makes them equal.
    EXPECT_NE(Sign(plat::CmpNoCaseAscii16(u"\u00E9", u"\u00C9")), 0);
    EXPECT_EQ(Sign(plat::CmpNoCaseAscii16(nullptr, nullptr)), 0);
}

TEST(Compare, LocaleNoCaseFoldsEveryLetter) {
    EXPECT_EQ(Sign(plat::CmpLocaleNoCase16(u"\u00E9t\u00E9", u"\u00C9T\u00C9")), 0);
    EXPECT_EQ(Sign(plat::CmpLocaleNoCase16(u"Apple", u"banana")), -1);
    EXPECT_EQ(Sign(plat::CmpLocaleNoCase16(u"b", u"A")), 1);
}

// Works in two steps: the texts are first ordered without regard to case, and only if that ends in
// a tie does lower case go first. This is the reverse of code unit order, where 'A' precedes 'a'.
TEST(Compare, LocaleBreaksCaseTiesWithLowerCaseFirst) {
    EXPECT_EQ(Sign(plat::CmpLocale16(u"a", u"A")), -1);
    EXPECT_EQ(Sign(plat::CmpLocale16(u"A", u"a")), 1);
    EXPECT_EQ(Sign(plat::CmpLocale16(u"a", u"a")), 0);
    EXPECT_EQ(Sign(plat::CmpLocale16(u"A", u"b")), -1);  // folded order first
    EXPECT_EQ(Sign(plat::CmpLocale16(u"B", u"a")), 1);
    // Equal once folded, so the last letter decides, and the capital C goes second.
    EXPECT_EQ(Sign(plat::CmpLocale16(u"abC", u"abc")), 1);
    EXPECT_EQ(Sign(plat::CmpLocale16(nullptr, u"")), 0);
}

TEST(Compare, PackNamesSortWithoutRegardToCase) {
    std::vector<std::u16string> names = {u"d.FYQPACK", u"A", u"b.fyqpack"};
    // std::sort needs a strict order, so the test is "below zero": equal names must give false
    // both ways round.
    std::sort(names.begin(), names.end(), [](const auto& x, const auto& y) {
        return plat::CmpLocaleNoCase16(x.c_str(), y.c_str()) < 0;
    });
    EXPECT_EQ(names, (std::vector<std::u16string>{u"A", u"b.fyqpack", u"d.FYQPACK"}));
}

TEST(TextLocale, InitSetsUtf8CharacterTypeAndKeepsTheDecimalPoint) {
    plat::InitTextLocale();
    // With a null name setlocale only asks for the current setting. The answer is copied because a
    // later setlocale call may overwrite the storage it points to.
    std::string ctype = std::setlocale(LC_CTYPE, nullptr);
    // The name of the encoding is spelt in either way, depending on the locale.
    EXPECT_TRUE(ctype.find("UTF-8") != std::string::npos || ctype.find("utf8") != std::string::npos) << ctype;
    // The "C" numeric category keeps the dot as decimal point; in a locale with a comma, printf
    // would write 1,5. The setting belongs to the whole process and outlives this test.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_EQ(FormatA("%.1f", 1.5), "1.5");
}
