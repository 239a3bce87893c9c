/*
 * Checks the wide string, its printf-style formatting and its narrow UTF-8 twin. Much depends on
 * the difference between a string without a buffer and an empty text that has one: both count as
 * empty and compare equal, but they are reached by different calls. Capacity is checked as closely
 * as text, since it includes the terminator and decides when a buffer is replaced. Several tests
 * feed a string its own buffer, which works only if the old text outlives the operation.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "FoundationTestSupport.h"
#include "foundation/TString.h"

using foundation_test::Str;

namespace {

// Find returns an unsigned index, so its largest value stands for no match.
constexpr uint32_t kNotFound = 0xFFFFFFFFu;

// A string whose buffer is larger than its text.
CTString Roomy(const char16_t* text) {
    // Reserving comes before the assignment, which keeps a buffer that is already large enough.
    CTString s;
    s.Reserve(64);
    s = text;
    return s;
}

// ---------------------------------------------------------------------------------------------
// Construction, assignment and growth

TEST(CTString, ConstructionAllocatesExactlyTheText) {
    CTString none;
    EXPECT_EQ(none.GetBuffer(), nullptr);
    EXPECT_EQ(none.GetCapacity(), 0u);
    EXPECT_TRUE(none.IsEmpty());

    CTString fromNull(static_cast<const WCHAR*>(nullptr));
    EXPECT_EQ(fromNull.GetBuffer(), nullptr);

    CTString abc(u"abc");
    // Capacity counts the terminator: three characters and one zero.
    EXPECT_EQ(abc.GetCapacity(), 4u);
    EXPECT_EQ(abc.GetLength(), 3u);
    EXPECT_EQ(Str(abc), u"abc");

    CTString emptyText(u"");
    EXPECT_NE(emptyText.GetBuffer(), nullptr);
    EXPECT_TRUE(emptyText.IsEmpty());

    CTString copyOfNone(none);
    EXPECT_EQ(copyOfNone.GetBuffer(), nullptr);

    CTString roomy = Roomy(u"abc");
    ASSERT_GE(roomy.GetCapacity(), 64u);
    // A copy is sized for the text and not for the source's buffer, so 64 or more shrinks to 4.
    CTString copy(roomy);
    EXPECT_EQ(copy.GetCapacity(), 4u);
    EXPECT_EQ(Str(copy), u"abc");
}

TEST(CTString, AppendingOneCharacterAtATimeGrowsInTheFixedSequence) {
    CTString s;
    std::vector<uint32_t> capacities;
    for (int i = 0; i < 100; ++i) {
        s.Append(u"x");
        // Notes a capacity when it differs from the last one, which leaves one entry per
        // reallocation.
        if (capacities.empty() || capacities.back() != s.GetCapacity()) capacities.push_back(s.GetCapacity());
    }
    // The first buffer is exact: one character and the terminator. After that each step adds half
    // the capacity, rounded down, but at least 16: 2 + 16 = 18, 18 + 16 = 34, 34 + 17 = 51, 51 +
    // 25 = 76, 76 + 38 = 114. The last one holds the 101 units that 100 characters need.
    EXPECT_EQ(capacities, (std::vector<uint32_t>{2, 18, 34, 51, 76, 114}));
    EXPECT_EQ(s.GetLength(), 100u);
    EXPECT_EQ(Str(s), std::u16string(100, u'x'));
}

TEST(CTString, ReserveKeepsTextAndLargerBuffers) {
    CTString s(u"abc");
    WCHAR* before = s.GetBuffer();
    EXPECT_EQ(s.Reserve(2), before);  // already large enough
    EXPECT_EQ(s.GetCapacity(), 4u);

    // One growth step from 4 would give 20, so the larger request is taken as it is.
    s.Reserve(100);  // more than one growth step asks for
    EXPECT_EQ(s.GetCapacity(), 100u);
    EXPECT_EQ(Str(s), u"abc");
    // Everything from the terminator at index 3 to the end of the new buffer must be zero.
    for (uint32_t i = 3; i < 100; ++i) EXPECT_EQ(s.GetBuffer()[i], 0) << i;

    // Asking for nothing frees the buffer and the text with it, the same state as after Empty.
    EXPECT_EQ(s.Reserve(0), nullptr);
    EXPECT_EQ(s.GetBuffer(), nullptr);
    EXPECT_EQ(s.GetCapacity(), 0u);
    EXPECT_EQ(s.GetLength(), 0u);

    s.Reserve(7);
    EXPECT_EQ(s.GetCapacity(), 7u);
    EXPECT_EQ(s.GetLength(), 0u);
}

TEST(CTString, AssignmentForms) {
    CTString s(u"old text");
    s = u'z';
    EXPECT_EQ(Str(s), u"z");
    EXPECT_GE(s.GetCapacity(), 2u);

    // Assigning a null pointer, or below a string without a buffer, releases the buffer instead of
    // leaving an empty text in it.
    s = static_cast<const WCHAR*>(nullptr);
    EXPECT_EQ(s.GetBuffer(), nullptr);

    s = u"abc";
    CTString none;
    s = none;
    EXPECT_EQ(s.GetBuffer(), nullptr);

    s = u"abc";
    // The alias refers to the same object, so this is a self-assignment; freeing the target first
    // would destroy the source.
    CTString& alias = s;
    s = alias;
    EXPECT_EQ(Str(s), u"abc");

    CTString big(u"abcdefghij");
    s = big;
    EXPECT_EQ(Str(s), u"abcdefghij");
    EXPECT_EQ(s.GetLength(), 10u);
}

TEST(CTString, AssignmentFromItsOwnText) {
    CTString s(u"abcdef");
    // The source points into the string's own buffer, two characters in, so source and target
    // overlap.
    s = s.GetBuffer() + 2;
    EXPECT_EQ(Str(s), u"cdef");
    EXPECT_EQ(s.GetLength(), 4u);
}

TEST(CTString, AppendForms) {
    CTString s(u"ab");
    s.Append(CTString(u"cd"));
    s.Append(u"ef");
    s += CTString(u"g");
    EXPECT_EQ(Str(s), u"abcdefg");

    // A null pointer and a string without a buffer add nothing.
    s.Append(static_cast<const WCHAR*>(nullptr));
    s.Append(CTString());
    EXPECT_EQ(Str(s), u"abcdefg");

    s.Append(s);  // appending a string to itself does nothing
    EXPECT_EQ(Str(s), u"abcdefg");

    CTString none;
    // Appending an empty literal changes no text but does give the string a buffer, unlike
    // appending null.
    none.Append(u"");
    EXPECT_NE(none.GetBuffer(), nullptr);
    EXPECT_TRUE(none.IsEmpty());
}

TEST(CTString, AppendOfItsOwnTextSurvivesGrowth) {
    CTString s(u"abcd");
    // The buffer is full with four characters and the terminator. Adding "bcd" needs eight units,
    // so the append below has to reallocate while its source still lies in the old buffer.
    ASSERT_EQ(s.GetCapacity(), 5u);
    s.Append(s.GetBuffer() + 1);  // must grow, which frees the old buffer
    EXPECT_EQ(Str(s), u"abcdbcd");
}

TEST(CTString, EmptyReleasesTheBuffer) {
    CTString s(u"abc");
    s.Empty();
    EXPECT_EQ(s.GetBuffer(), nullptr);
    EXPECT_EQ(s.GetLength(), 0u);
    EXPECT_EQ(s.GetCapacity(), 0u);
}

// ---------------------------------------------------------------------------------------------
// Comparison

TEST(CTString, EqualityComparesLengthThenText) {
    CTString none1, none2;
    EXPECT_TRUE(none1 == none2);
    EXPECT_TRUE(none1 == u"");
    EXPECT_TRUE(none1 == CTString(u""));

    CTString a(u"a");
    CTString roomyA = Roomy(u"a");
    // Makes sure the two capacities really differ, so the comparison below shows that buffer size
    // plays no part in equality.
    ASSERT_NE(a.GetCapacity(), roomyA.GetCapacity());
    EXPECT_TRUE(a == roomyA);
    EXPECT_FALSE(a != roomyA);

    EXPECT_FALSE(a == CTString(u"A"));
    EXPECT_FALSE(a == CTString(u"ab"));
    EXPECT_TRUE(a != u"b");
    EXPECT_TRUE(CTString(u"abc") == u"abc");
}

// ---------------------------------------------------------------------------------------------
// Searching and slicing

TEST(CTString, Find) {
    struct Case {
        const char16_t* text;  // null: a string without buffer
        const char16_t* what;
        uint32_t expected;
    };
    // An empty search text is not found, rather than matching at 0. In "aab" the search for "ab"
    // matches one character at index 0, fails on the next and must start again at index 1.
    const Case cases[] = {
        {u"abc", u"c", 2},         {u"abcabc", u"ca", 2},     {u"abc", u"abc", 0},
        {u"abc", u"", kNotFound},  {u"", u"a", kNotFound},    {nullptr, u"a", kNotFound},
        {u"abc", u"abcd", kNotFound}, {u"abc", u"x", kNotFound}, {u"aab", u"ab", 1},
    };
    int i = 0;
    for (const Case& c : cases) {
        CTString text(c.text);
        EXPECT_EQ(text.Find(CTString(c.what)), c.expected) << "case " << i++;
    }
    EXPECT_EQ(CTString(u"abc").Find(CTString()), kNotFound);
}

TEST(CTString, MidClampsToTheText) {
    struct Case {
        uint32_t start, count;
        const char16_t* expected;
    };
    // With start 1 and count 0xFFFFFFFF the 32-bit sum would wrap to 0, so the count has to be
    // held against the two characters that remain. A start at or past the end gives an empty text.
    const Case cases[] = {
        {0, 2, u"ab"}, {1, 10, u"bc"}, {3, 1, u""}, {5, 3, u""}, {1, 0xFFFFFFFFu, u"bc"}, {0, 0, u""},
    };
    CTString abc(u"abc");
    for (const Case& c : cases) {
        CTString part = abc.Mid(c.start, c.count);
        // Even an empty part of a text that is not empty owns a buffer; this also guards the reads
        // below.
        ASSERT_NE(part.GetBuffer(), nullptr) << c.start << "," << c.count;
        EXPECT_EQ(Str(part), c.expected) << c.start << "," << c.count;
        EXPECT_EQ(part.GetCapacity(), part.GetLength() + 1);
    }
    EXPECT_EQ(Str(abc), u"abc");
    // If the source itself is empty, with or without a buffer, the result has no buffer.
    EXPECT_EQ(CTString().Mid(0, 1).GetBuffer(), nullptr);
    EXPECT_EQ(CTString(u"").Mid(0, 1).GetBuffer(), nullptr);
}

TEST(CTString, Left) {
    CTString abc(u"abc");
    EXPECT_EQ(Str(abc.Left(2)), u"ab");
    EXPECT_EQ(Str(abc.Left(10)), u"abc");
    EXPECT_EQ(CTString().Left(1).GetBuffer(), nullptr);
}

TEST(CTString, TrimAndTrimRight) {
    struct Case {
        const char16_t* text;
        char16_t ch;
        const char16_t* trimmed;
        const char16_t* trimmedRight;
    };
    const Case cases[] = {
        {u"xxx", u'x', u"", u""},
        {u"  a b  ", u' ', u"a b", u"  a b"},
        {u"xax", u'x', u"a", u"xa"},
        {u"abc", u'x', u"abc", u"abc"},
        {u"\"q\"", u'"', u"q", u"\"q"},
    };
    for (const Case& c : cases) {
        // Trimming works in place, so each form gets its own copy of the text.
        CTString both(c.text);
        both.Trim(c.ch);
        EXPECT_EQ(Str(both), c.trimmed);
        // The terminator must follow the text to its new end. Trimming "xax" leaves length 1, so
        // the zero is at index 1.
        EXPECT_EQ(both.GetBuffer()[both.GetLength()], 0);
        CTString right(c.text);
        right.TrimRight(c.ch);
        EXPECT_EQ(Str(right), c.trimmedRight);
    }
    CTString none;
    // Trimming a string without a buffer must not allocate one.
    none.Trim(u' ');
    none.TrimRight(u' ');
    EXPECT_EQ(none.GetBuffer(), nullptr);
}

// ---------------------------------------------------------------------------------------------
// Formatting

TEST(CTStringFormat, ReservesTheMeasuredUpperBound) {
    CTString s;
    EXPECT_EQ(s.Format(u"%s=%d", u"abc", 7), 5u);
    EXPECT_EQ(Str(s), u"abc=7");
    EXPECT_EQ(s.GetLength(), 5u);
    // The bound is 3 for "abc", 1 for the equals sign, 32 set aside for the number and 1 for the
    // terminator: 37 units for a result of five characters.
    EXPECT_GE(s.GetCapacity(), 3u + 1 + 32 + 1);
}

// The lengths the built-in string-format self-test checks.
TEST(CTStringFormat, WideAndNarrowStringLengths) {
    const std::string narrow60(60, 'n');
    const std::u16string wide24(24, u'w');
    CTString s;
    EXPECT_EQ(s.Format(u"%S", narrow60.c_str()), 60u);
    EXPECT_EQ(Str(s), std::u16string(60, u'n'));

    // 24 wide characters, a space and 60 narrow ones make 85. Here %s takes wide text and %S
    // narrow text.
    EXPECT_EQ(s.Format(u"%s %S", wide24.c_str(), narrow60.c_str()), 85u);
    EXPECT_EQ(Str(s), wide24 + u" " + std::u16string(60, u'n'));

    EXPECT_EQ(s.Format(u"%s", u"a wide string"), 13u);
    // A null text argument prints as "(null)", which is six characters, instead of being read.
    EXPECT_EQ(s.Format(u"%S", static_cast<const char*>(nullptr)), 6u);
    EXPECT_EQ(Str(s), u"(null)");
}

// Formats the checked calls refuse to compile (a conversion the engine does not know, one cut
// off at the end), given to the engine as a program reading formats at run time would.
uint32_t FormatAtRunTime(CTString& s, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    // The callers pass no further arguments, so the engine must copy an unknown or unfinished
    // conversion as plain text without fetching one.
    const uint32_t n = s.FormatV(format, args);
    va_end(args);
    return n;
}

TEST(CTStringFormat, MeasureIsAnUpperBoundOfEveryConversion) {
    struct Case {
        const char* name;
        std::function<uint32_t(CTString&)> format;
        const char16_t* expected;
    };
    const std::string longNarrow(300, 'q');
    // An entry without expected text checks length and capacity alone. A negative star width means
    // left-aligned: -4 with 7 gives the digit and three spaces. %5.2f pads the four characters of
    // 3.14 to five.
    const Case cases[] = {
        {"fixed", [](CTString& s) { return s.Format(u"%5.2f|", 3.14159); }, u" 3.14|"},
        {"fixed huge", [](CTString& s) { return s.Format(u"%.0f", 1e300); }, nullptr},
        {"exponent", [](CTString& s) { return s.Format(u"%e", 12345.678); }, u"1.234568e+04"},
        {"exponent long", [](CTString& s) { return s.Format(u"%.200e", -1e300); }, nullptr},
        {"general", [](CTString& s) { return s.Format(u"%g", 0.5); }, u"0.5"},
        {"star width", [](CTString& s) { return s.Format(u"%*d|", 40, 7); }, nullptr},
        {"negative star width", [](CTString& s) { return s.Format(u"%*d|", -4, 7); }, u"7   |"},
        {"precision digits", [](CTString& s) { return s.Format(u"%.40d", -5); }, nullptr},
        {"string precision", [](CTString& s) { return s.Format(u"%.3s|", u"abcdef"); }, u"abc|"},
        {"string width", [](CTString& s) { return s.Format(u"%-6s|", u"ab"); }, u"ab    |"},
        {"long narrow", [&](CTString& s) { return s.Format(u"%hs", longNarrow.c_str()); }, nullptr},
        {"wide char", [](CTString& s) { return s.Format(u"%c%C", u'W', 'n'); }, u"Wn"},
        {"64-bit", [](CTString& s) { return s.Format(u"%I64u", uint64_t{18446744073709551615u}); },
         u"18446744073709551615"},
        {"32-bit l", [](CTString& s) { return s.Format(u"%lu", uint32_t{4000000000u}); }, u"4000000000"},
        {"hex alternate", [](CTString& s) { return s.Format(u"%#x", 255u); }, u"0xff"},
        {"percent", [](CTString& s) { return s.Format(u"100%%"); }, u"100%"},
        {"unknown", [](CTString& s) { return FormatAtRunTime(s, u"a%yb"); }, u"a%yb"},
        {"unfinished", [](CTString& s) { return FormatAtRunTime(s, u"ab%-5"); }, u"ab%-5"},
        {"empty", [](CTString& s) { return s.Format(u""); }, u""},
        {"star precision", [](CTString& s) { return s.Format(u"%.*s", 2, u"xyz"); }, u"xy"},
    };
    for (const Case& c : cases) {
        CTString s;
        uint32_t n = c.format(s);
        EXPECT_EQ(n, s.GetLength()) << c.name;
        // Strictly greater, because the terminator needs a place after the text. A measure that
        // came out too small would show up here or as a cut text.
        EXPECT_GT(s.GetCapacity(), s.GetLength()) << c.name;
        if (c.expected != nullptr) {
            EXPECT_EQ(Str(s), c.expected) << c.name;
        }
    }
}

TEST(CTStringFormat, LongConversionsAreNotCut) {
    CTString s;
    s.Format(u"%.200e", -1e300);
    EXPECT_EQ(s.GetLength(), 1u + 1 + 1 + 200 + 5);  // "-1." 200 digits "e+300"
    s.Format(u"%.40d", -5);
    // A minus sign and 40 digits; the precision fills up with leading zeros.
    EXPECT_EQ(s.GetLength(), 41u);
    s.Format(u"%.0f", 1e300);
    // 1e300 written out has 301 digits before the point, far more than a small fixed buffer for
    // numbers would hold.
    EXPECT_EQ(s.GetLength(), 301u);
}

TEST(CTStringFormat, ReplacesTheTextAndKeepsALargerBuffer) {
    CTString s = Roomy(u"a long text that was here before");
    uint32_t capacity = s.GetCapacity();
    s.Format(u"%d", 42);
    EXPECT_EQ(Str(s), u"42");
    // The buffer from Roomy is larger than the two digits need, so it is reused.
    EXPECT_EQ(s.GetCapacity(), capacity);
}

TEST(CTStringFormat, MayFormatItsOwnText) {
    CTString s(u"abc");
    // Both arguments point into the buffer that is about to be replaced. The result needs eight
    // units and the buffer has four, so the old text must stay alive until the new one is
    // complete.
    s.Format(u"%s-%s", s.GetBuffer(), s.GetBuffer());
    EXPECT_EQ(Str(s), u"abc-abc");
}

// ---------------------------------------------------------------------------------------------
// The narrow twin and conversions

TEST(CTStringA, HoldsNoDataForEmptyText) {
    // Unlike the wide string, the narrow one keeps no data even for an empty literal. c_str still
    // gives a readable empty text where GetData gives null.
    EXPECT_EQ(CTStringA(static_cast<const char*>(nullptr)).GetData(), nullptr);
    EXPECT_EQ(CTStringA("").GetData(), nullptr);
    EXPECT_EQ(CTStringA(CTString()).GetData(), nullptr);
    EXPECT_EQ(CTStringA(CTString(u"")).GetData(), nullptr);
    EXPECT_STREQ(CTStringA(CTString()).c_str(), "");
}

TEST(CTStringA, ConvertsBothWaysAsUtf8) {
    const char* utf8 = "h\xC3\xA9llo \xE2\x82\xAC \xF0\x9F\x99\x82";  // é, €, an emoji (a surrogate pair)
    const char16_t* utf16 = u"h\u00E9llo \u20AC \U0001F642";

    // The braces matter: with parentheses this line would declare a function taking a CTString
    // named utf16.
    CTStringA narrow{CTString(utf16)};
    EXPECT_STREQ(narrow.GetData(), utf8);

    CTString wide{CTStringA(utf8)};
    EXPECT_EQ(Str(wide), utf16);
    EXPECT_GT(wide.GetCapacity(), wide.GetLength());

    CTString assigned(u"previous");
    assigned = CTStringA(utf8);
    EXPECT_EQ(Str(assigned), utf16);
}

TEST(CTStringA, EmptyNarrowTextGivesAnEmptyWideString) {
    CTString fromEmpty{CTStringA("")};
    // An empty narrow text converts to a wide string without a buffer, unlike one built from an
    // empty wide literal.
    EXPECT_EQ(fromEmpty.GetBuffer(), nullptr);

    CTString s(u"previous");
    s = CTStringA("");
    EXPECT_TRUE(s.IsEmpty());
}

TEST(CTStringA, CopiesAreDeep) {
    CTStringA a("text");
    CTStringA b(a);
    CTStringA c;
    c = a;
    // Each copy has its own data; sharing it would have two destructors free the same block.
    EXPECT_NE(a.GetData(), b.GetData());
    EXPECT_NE(a.GetData(), c.GetData());
    EXPECT_STREQ(b.GetData(), "text");
    EXPECT_STREQ(c.GetData(), "text");
    c = CTStringA();
    EXPECT_EQ(c.GetData(), nullptr);
}

TEST(CTString, ListsOfStrings) {
    CLinkedList list;
    list.AddTail(new CTString(u"one"));
    list.AddTail(new CTString(u"two"));
    // Strings can be list elements themselves, and the list deletes them at the end of the test.
    auto* second = dynamic_cast<CTString*>(list.GetAt(1));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Str(*second), u"two");
    CTString copy(*second);
    EXPECT_EQ(copy.next, nullptr);  // a copy is in no list
    // The original has "one" before it, so its own prev is set; copying the links would make the
    // copy look like a member of the list.
    EXPECT_EQ(copy.prev, nullptr);
}

}  // namespace
