// The JSON layer: parse messages (checked against the library this build uses), the printer's
// exact bytes, the typed getters, SetEditionMember, and the whole-file helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "FoundationTestSupport.h"
#include "foundation/JsonLayer.h"
#include "platform/Text.h"

#include "support/TestText.h"
namespace {

// A failed parse is reported here but does not stop the test: the caller goes on with the null
// document that ParseJsonText leaves behind.
JsonDocument Parsed(const std::string& text) {
    JsonDocument document;
    std::string message;
    EXPECT_TRUE(ParseJsonText(text, document, message)) << message;
    return document;
}


}  // namespace

TEST(JsonLayer, ParseSkipsByteOrderMark) {
    JsonDocument document;
    std::string message;
    // ASSERT ends the test on a failed parse, because the next line indexes the document. The byte
    // order mark can sit right before the brace in the literal, since '{' is not a hex digit and
    // so ends the \xBF escape.
    ASSERT_TRUE(ParseJsonText("\xEF\xBB\xBF{\"a\": 1}", document, message));
    EXPECT_EQ(document["a"], 1);
    EXPECT_TRUE(message.empty());
}

// The messages are the library's own from "parse error" on; these are the texts of the
// library version the build uses.
TEST(JsonLayer, ParseFailuresGiveTheLibrarysParseError) {
    struct Case {
        std::string text;
        std::string message;
    };
    // Columns count from one. "[1, 2" has five characters, so its missing bracket is reported at
    // column 6, and the stray brace in {"a": } is the seventh character. The text that is just a
    // byte order mark reports column 1 like the empty text, so the skipped mark does not move the
    // column.
    const Case cases[] = {
        {"", "parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; expected "
             "'[', '{', or a literal"},
        {"\xEF\xBB\xBF", "parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; "
                         "expected '[', '{', or a literal"},
        {"[1, 2", "parse error at line 1, column 6: syntax error while parsing array - unexpected end of input; "
                  "expected ']'"},
        {"{\"a\": }", "parse error at line 1, column 7: syntax error while parsing value - unexpected '}'; expected "
                      "'[', '{', or a literal"},
        {"// no comments\n{}", "parse error at line 1, column 1: syntax error while parsing value - invalid literal; "
                               "last read: '/'"},
        {"{\n  \"a\": 1,\n}", "parse error at line 3, column 1: syntax error while parsing object key - unexpected "
                              "'}'; expected string literal"},
        // Not a parse error of the library: the plain message stays.
        {"1e999", "not valid JSON"},
    };
    for (const Case& c : cases) {
        // The document starts as an object so that the null check below shows that a failed parse
        // resets it instead of leaving the caller's old content.
        JsonDocument document = JsonDocument::object();
        std::string message;
        EXPECT_FALSE(ParseJsonText(c.text, document, message)) << c.text;
        EXPECT_EQ(message, c.message) << c.text;
        EXPECT_TRUE(document.is_null());
    }
}

TEST(JsonLayer, ParseRefusesHostileNestingWithoutCrashing) {
    // The brackets are balanced, so the syntax is correct and the depth alone is the reason for
    // the refusal. A parser that recursed once per bracket would risk running out of stack here.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    JsonDocument document;
    std::string message;
    EXPECT_FALSE(ParseJsonText(deep, document, message));
    // Searching backwards from position 0 can match at the very start alone, so this is a prefix
    // test; the wording after the prefix is left open.
    EXPECT_EQ(message.rfind("parse error", 0), 0u) << message;

    // Brackets inside strings do not count, and the limit itself is accepted.
    const std::string atLimit = std::string(kJsonMaxDepth, '[') + "\"[[[[\"" + std::string(kJsonMaxDepth, ']');
    // The text is kJsonMaxDepth arrays around one string. Counting the four brackets inside the
    // string would make the depth kJsonMaxDepth + 4 and refuse it.
    EXPECT_TRUE(ParseJsonText(atLimit, document, message)) << message;
}

TEST(JsonLayer, DumpPrintsTheSampleDocumentExactly) {
    // Members print in the order they were added: format, size, entities. Sorted names would put
    // entities first and break the exact comparison.
    JsonDocument document = JsonDocument::object();
    document["format"] = "fyq-level";
    document["size"] = JsonDocument::array({3, 4});
    JsonDocument ship = JsonDocument::object();
    ship["type"] = "ship";
    document["entities"] = JsonDocument::array({ship});
    // An array of plain values stays on one line, while an array holding a non-empty object puts
    // each element on its own line, two spaces deeper per level. The text ends with a line break.
    EXPECT_EQ(DumpJsonText(document),
              "{\n"
              "  \"format\": \"fyq-level\",\n"
              "  \"size\": [3, 4],\n"
              "  \"entities\": [\n"
              "    {\n"
              "      \"type\": \"ship\"\n"
              "    }\n"
              "  ]\n"
              "}\n");
}

TEST(JsonLayer, DumpLaysOutEmptyAndNestedContainers) {
    JsonDocument document = JsonDocument::object();
    document["o"] = JsonDocument::object();
    document["a"] = JsonDocument::array();
    // The outer array holds containers and is spread over lines, while [1] and [2] hold plain
    // values and stay whole. The next member shows that null and true count as plain values too.
    document["nested"] = JsonDocument::array({JsonDocument::array({1}), JsonDocument::array({2})});
    document["mixed"] = JsonDocument::array({"s", nullptr, true});
    EXPECT_EQ(DumpJsonText(document),
              "{\n"
              "  \"o\": {},\n"
              "  \"a\": [],\n"
              "  \"nested\": [\n"
              "    [1],\n"
              "    [2]\n"
              "  ],\n"
              "  \"mixed\": [\"s\", null, true]\n"
              "}\n");
    // A default document is null and still gets the closing line break.
    EXPECT_EQ(DumpJsonText(JsonDocument()), "null\n");
}

TEST(JsonLayer, WritesNumbersInTheirShortestExactForm) {
    struct Case {
        JsonDocument value;
        std::string text;
    };
    // Whole doubles lose their fraction, so 3.0 prints as 3, but negative zero keeps its sign. NaN
    // and the infinities have no JSON form and become null. The smallest int64 is written as a
    // subtraction because 9223372036854775808 does not fit a signed 64-bit literal. The two 64-bit
    // limits must print digit for digit, which a detour through double would spoil.
    const Case cases[] = {
        {1.0, "1"},
        {3.0, "3"},
        {0.1, "0.1"},
        {2.5, "2.5"},
        {1e21, "1e+21"},
        {-0.0, "-0"},
        {0.30000000000000004, "0.30000000000000004"},
        {999.9, "999.9"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
        {int64_t{-9223372036854775807LL - 1}, "-9223372036854775808"},
        {uint64_t{18446744073709551615ULL}, "18446744073709551615"},
        {true, "true"},
        {false, "false"},
    };
    for (const Case& c : cases) {
        std::string text;
        // The string is new for each case, so it holds this one value. Unlike DumpJsonText, no
        // line break is added at the end.
        WriteJsonValue(text, c.value, 0);
        EXPECT_EQ(text, c.text);
    }
    // A NaN member is written as null and so reads back as absent.
    JsonDocument document = JsonDocument::object();
    document["x"] = std::nan("");
    JsonDocument back = Parsed(DumpJsonText(document));
    EXPECT_EQ(FindMember(back, "x"), nullptr);
}

TEST(JsonLayer, EscapesOnlyWhatJsonNeeds) {
    std::string text;
    WriteJsonString(text, std::string("a\"b\\c/d\x1F\x08\x09\x0A\x0C\x0D\x7F\xC3\xA9", 16));
    EXPECT_EQ(text, "\"a\\\"b\\\\c/d\\u001f\\b\\t\\n\\f\\r\x7F\xC3\xA9\"");
    text.clear();
    // The explicit length keeps the leading zero byte; built from the bare literal, the string
    // would end there and be empty.
    WriteJsonString(text, std::string("\0x", 2));
    EXPECT_EQ(text, "\"\\u0000x\"");
}

TEST(JsonLayer, PrintedDocumentsReadBackTheSame) {
    // The text must already be in the printer's own layout for the first comparison to hold.
    // Member b stands before a, so a parser or printer that sorted names would fail, and the array
    // of two empty containers is still spread over lines.
    const std::string original =
        "{\n  \"b\": [1, -2, 3.25, \"t\\n\", null, false],\n  \"a\": {\n    \"deep\": [\n      {},\n      []\n    ]\n  }\n}\n";
    const JsonDocument document = Parsed(original);
    EXPECT_EQ(DumpJsonText(document), original);
    EXPECT_EQ(Parsed(DumpJsonText(document)), document);
}

TEST(JsonLayer, FindMemberTreatsNullAsAbsent) {
    // The empty name is a real member name and can be found, whereas a null name finds nothing.
    // HasMember is what tells a member holding null from one that is not there.
    const JsonDocument document = Parsed(R"({"a": null, "b": 5, "": 7})");
    EXPECT_EQ(FindMember(document, "a"), nullptr);
    EXPECT_TRUE(HasMember(document, "a"));
    // ASSERT guards the dereference on the next line.
    ASSERT_NE(FindMember(document, "b"), nullptr);
    EXPECT_EQ(*FindMember(document, "b"), 5);
    ASSERT_NE(FindMember(document, ""), nullptr);
    EXPECT_EQ(FindMember(document, nullptr), nullptr);
    EXPECT_EQ(FindMember(document, "missing"), nullptr);
    // Looking up a name in something other than an object gives null rather than an error.
    EXPECT_EQ(FindMember(Parsed("[1]"), "a"), nullptr);
    EXPECT_EQ(GetMemberIntOr(document, "a", 42), 42);
}

TEST(JsonLayer, GetIntOrTakesOnlyNumbersThatFit) {
    struct Case {
        const char* text;
        int32_t expected;
    };
    // Fractions are dropped toward zero before the range counts: -2147483648.9 becomes the
    // smallest int32 and fits, while 2147483648.0 is one too large and gives the default of -1.
    // Strings, booleans, null and containers are not converted. The smallest value is written as a
    // subtraction because 2147483648 does not fit an int.
    const Case cases[] = {
        {"2147483647", 2147483647}, {"2147483648", -1},  {"-2147483648", -2147483647 - 1}, {"-2147483649", -1},
        {"2.9", 2},                 {"-2.9", -2},        {"-2147483648.9", -2147483647 - 1},
        {"2147483648.0", -1},       {"\"7\"", -1},       {"true", -1},
        {"null", -1},               {"[1]", -1},         {"{}", -1},
        {"18446744073709551615", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetIntOr(Parsed(c.text), -1), c.expected) << c.text;
    }
}

TEST(JsonLayer, StringGettersGiveTheDefaultForOtherKinds) {
    const JsonDocument document = Parsed(R"({"s": "h\u00e9", "n": 7, "z": null})");
    EXPECT_EQ(GetUtf8StringOr(document, "s", "d"), "h\xC3\xA9");
    EXPECT_EQ(GetUtf8StringOr(document, "n", "d"), "d");
    // A null default is allowed and stands for the empty text; the wide getter below treats it the
    // same way.
    EXPECT_EQ(GetUtf8StringOr(document, "z", nullptr), "");
    EXPECT_EQ(GetStringOr(document, "s", u"d").View(), u"h\u00e9");
    EXPECT_EQ(GetStringOr(document, "n", u"d").View(), u"d");
    EXPECT_EQ(GetStringOr(document, "missing", nullptr).View(), u"");
}

TEST(JsonLayer, SetEditionMemberPlacesTheMember) {
    // Joins the member names in document order, each followed by a space, so one string comparison
    // checks both presence and position.
    auto keys = [](const JsonDocument& object) {
        std::string order;
        for (auto it = object.begin(); it != object.end(); ++it) order += it.key() + " ";
        return order;
    };
    // The object is parsed anew for each step, because an edition left by the step before would be
    // overwritten where it stands instead of being placed.
    JsonDocument object = Parsed(R"({"id": "x", "name": "y"})");
    SetEditionMember(object, "1.2", "id");
    EXPECT_EQ(keys(object), "id edition name ");
    EXPECT_EQ(object["edition"], "1.2");

    object = Parsed(R"({"id": "x", "name": "y"})");
    SetEditionMember(object, "1.2", nullptr);
    EXPECT_EQ(keys(object), "id name edition ");

    object = Parsed(R"({"id": "x", "name": "y"})");
    SetEditionMember(object, "1.2", "missing");
    EXPECT_EQ(keys(object), "id name edition ");

    // An edition that is already there gets the new value but keeps its place: it stays first
    // although the anchor asks for a position after name.
    object = Parsed(R"({"edition": "1.0", "id": "x", "name": "y"})");
    SetEditionMember(object, "3.4", "name");
    EXPECT_EQ(keys(object), "edition id name ");
    EXPECT_EQ(object["edition"], "3.4");

    // Anything that is not an object is left as it was.
    JsonDocument array = JsonDocument::array();
    SetEditionMember(array, "1.0", nullptr);
    EXPECT_TRUE(array.empty());
}

TEST(JsonLayer, ConvertsBetweenUtf8AndWide) {
    EXPECT_EQ(Utf8ToWide("").GetLength(), 0u);
    EXPECT_GE(Utf8ToWide("").GetCapacity(), 1u);  // empty, but with a buffer
    EXPECT_EQ(Utf8ToWide("a\xC3\xA9").View(), u"a\u00e9");
    EXPECT_EQ(Utf8ToWide(std::string("ab\0cd", 5)).View(), u"ab");  // a zero byte ends the text
    // The byte FF cannot occur in valid UTF-8; it becomes one replacement character and the text
    // before it is kept.
    EXPECT_EQ(Utf8ToWide("a\xFF").View(), u"a\uFFFD");
    EXPECT_EQ(WideToUtf8(CTString(u"a\u00e9")), "a\xC3\xA9");
    EXPECT_EQ(WideToUtf8(CTString()), "");
}

TEST(JsonLayer, ReadWholeFileBoundsAndMessages) {
    const std::filesystem::path folder = foundation_test::ScratchRoot() / "json-read";
    std::filesystem::create_directories(folder);
    // Both outputs start with junk so that the checks on the empty file show that a successful
    // read clears them.
    std::string bytes = "junk";
    std::string message = "junk";

    std::ofstream(folder / "empty.json").close();
    EXPECT_TRUE(ReadWholeFile(Wide(folder / "empty.json").c_str(), bytes, message));
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(message.empty());

    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read back.
    std::ofstream(folder / "doc.json") << "{}";
    EXPECT_TRUE(ReadWholeFile(Wide(folder / "doc.json").c_str(), bytes, message));
    EXPECT_EQ(bytes, "{}");

    EXPECT_FALSE(ReadWholeFile(Wide(folder / "missing.json").c_str(), bytes, message));
    EXPECT_EQ(message, "could not be opened");

    const std::filesystem::path big = folder / "big.json";
    std::ofstream(big).close();
    // One byte past the limit is the smallest size that must be refused.
    std::filesystem::resize_file(big, kMaxDocumentBytes + 1);  // sparse, so cheap
    EXPECT_FALSE(ReadWholeFile(Wide(big).c_str(), bytes, message));
    EXPECT_EQ(message, "is not a readable size");
    // A refused file leaves no bytes from an earlier read behind.
    EXPECT_TRUE(bytes.empty());
    std::filesystem::remove(big);
}

TEST(JsonLayer, WriteFileReplacingReplacesOrLeavesTheTargetAlone) {
    const std::filesystem::path folder = foundation_test::ScratchRoot() / "json-write";
    std::filesystem::create_directories(folder);
    const std::filesystem::path target = folder / "doc.json";
    std::ofstream(target) << "old";
    std::string message;
    ASSERT_TRUE(WriteFileReplacing(Wide(target).c_str(), "new", message)) << message;
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(Wide(target).c_str(), bytes, message));
    EXPECT_EQ(bytes, "new");
    // After a successful replacement no file with the .tmp ending may remain beside the target.
    EXPECT_FALSE(std::filesystem::exists(folder / "doc.json.tmp"));

    // The parent folder is missing as well. The write fails instead of creating it, and nothing
    // appears at the target path.
    const std::filesystem::path nowhere = folder / "no-such-folder" / "doc.json";
    EXPECT_FALSE(WriteFileReplacing(Wide(nowhere).c_str(), "x", message));
    EXPECT_EQ(message, "could not be created");
    EXPECT_FALSE(std::filesystem::exists(nowhere));
}
