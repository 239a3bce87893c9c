// The listing's reader of a level's header members: what it keeps agrees with a full parse of
// real level files, and what is not one JSON object is refused even where it hides in the grid.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "content/LevelHeaderText.h"

namespace {

constexpr std::string_view kHeader[] = {"format", "name", "id", "author", "tileset", "par",
                                                             "description", "mode", "entities", "edition", "size",
                                                             "menu"};

std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(LevelHeaderText, EveryBuiltInLevelGivesTheMembersAFullParseHas) {
    const std::filesystem::path folder = std::filesystem::path(FYQ_SOURCE_DIR) / "assets" / "packs";
    int levels = 0;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = item.path().filename().string();
        if (name.size() < 9 || name.substr(name.size() - 9) != ".fyq.json") continue;
        const std::string text = ReadText(item.path());
        JsonDocument full, header;
        std::string message;
        ASSERT_TRUE(ParseJsonText(text, full, message)) << name;
        ASSERT_TRUE(ParseJsonMembers(text, kHeader, header, message)) << name << ": " << message;
        JsonDocument expected = JsonDocument::object();
        for (auto it = full.begin(); it != full.end(); ++it) {
            for (std::string_view wanted : kHeader)
                if (it.key() == wanted) expected[it.key()] = it.value();
        }
        EXPECT_EQ(header, expected) << name;
        EXPECT_EQ(FindMember(header, "grid"), nullptr) << name;
        ++levels;
    }
    EXPECT_GE(levels, 37);
}

struct Case {
    const char* text;
    bool valid;
    const char* members;  // the kept object, dumped, when valid
};

TEST(LevelHeaderText, KeepsTheWantedMembersAndRefusesWhatIsNotOneObject) {
    const Case cases[] = {
        {R"({"id": "a", "grid": [[1, 2], [3, 4]], "name": "b"})", true, R"({"id":"a","name":"b"})"},
        {"\xEF\xBB\xBF{\"id\": \"a\"}", true, R"({"id":"a"})"},
        {R"( { } )", true, "{}"},
        // Brackets and quotes inside strings of a skipped value are only text.
        {R"({"notes": ["]}\"{", "[["], "id": "x"})", true, R"({"id":"x"})"},
        {R"({"grid": {"deep": [true, false, null, -1.5e3]}, "size": [2, 1]})", true, R"({"size":[2,1]})"},
        // A name spelt with escapes says the same name.
        {R"({"n\u0061me": "escaped", "grid": []})", true, R"({"name":"escaped"})"},
        // The last of two equal members holds, as in a full parse.
        {R"({"id": "first", "id": "second"})", true, R"({"id":"second"})"},
        {R"({"id": "a", "grid": [[1, 2], [3, 4])", false, ""},
        {R"({"id": "a", "grid": [[1, 2}, [3, 4]]})", false, ""},
        {R"({"id": "a", "grid": [[1, 2], [3, 4]]} trailing)", false, ""},
        {R"({"id": "a", "grid": [[1, "open], [3, 4]]})", false, ""},
        {R"({"id": "a", "grid": [[1, 2], [3, #]]})", false, ""},
        {R"({"id": "a" "name": "b"})", false, ""},
        {R"({"id": "a", })", false, ""},
        {R"({"id" "a"})", false, ""},
        {R"({"id": "a", "par": })", false, ""},
        {R"(["id", "a"])", false, ""},
        {"", false, ""},
        // A wanted member that is not JSON is refused by the parser.
        {R"({"par": 1.2.3})", false, ""},
    };
    for (const Case& c : cases) {
        JsonDocument document;
        std::string message;
        const bool ok = ParseJsonMembers(c.text, kHeader, document, message);
        EXPECT_EQ(ok, c.valid) << c.text;
        if (ok && c.valid) {
            EXPECT_EQ(document.dump(), c.members) << c.text;
        } else if (!ok) {
            EXPECT_TRUE(document.is_null()) << c.text;
            EXPECT_FALSE(message.empty()) << c.text;
        }
    }
}

// Every text here differs from a good level only in a skipped value; the walk must say what the
// full parser says of it.
TEST(LevelHeaderText, RefusesWhatTheFullParserRefusesInASkippedValue) {
    const char* const grids[] = {
        "[[1 2]]", "[[1,,2]]", "[[1,2,]]", "[[01]]", "[[1, 01]]", "[[1, 2.]]", "[[1, 2e5, 3]]", "[[1, 2 3]]",
        "[[1, 0, -0]]", "[[,1]]", "[1 [2]]", "[[1],]", "[[-]]", "[[1.]]", "[[.5]]",
        "[[1e]]", "[[1e+]]", "[[+1]]", "[[1e400]]", "[[-1e400]]", "[[0x10]]", "[[tru]]", "[[nulls]]", "[[True]]",
        "{\"a\" 1}", "{\"a\":}", "{1: 2}", "{\"a\": 1,}", "{\"a\": 1 \"b\": 2}", "[\"tab\there\"]", "[\"\\x\"]",
        "[\"\\u12G4\"]", "[\"\\uD800\"]", "[\"\\uDC00\"]", "[\"\\uD800\\u0041\"]", "[\"\\uD800\\uDC00\"]",
        "[\"\xC3\xA9\"]", "[\"\xC3\"]", "[\"\xC0\xAF\"]", "[\"\xED\xA0\x80\"]", "[\"\xF4\x90\x80\x80\"]",
        "[\"\xF0\x9F\x98\x80\"]", "[\"\xE0\x80\xAF\"]", "[\"\xFF\"]", "[1, 2.5, -0, 0.0e-0, 1E+2, true, false, null]",
        "[1e308, 1e-400]", "[99999999999999999999999]", "{\"a\": {\"b\": []}, \"c\": {}}", "[[1] , [ 2 ] ]",
    };
    for (const char* grid : grids) {
        const std::string text = std::string(R"({"format": "fyq-level", "id": "a", "grid": )") + grid + "}";
        JsonDocument full, header;
        std::string fullMessage, message;
        const bool parses = ParseJsonText(text, full, fullMessage);
        EXPECT_EQ(ParseJsonMembers(text, kHeader, header, message), parses) << grid << ": " << fullMessage;
        // A name the walk passes over is held to the same rules.
        const std::string_view value(grid);
        if (value.size() > 2 && value[0] == '[' && value[1] == '"' && value.find(',') == std::string_view::npos) {
            const std::string member =
                std::string(R"({"format": "fyq-level", )") + std::string(value.substr(1, value.size() - 2)) + ": 1}";
            EXPECT_EQ(ParseJsonMembers(member, kHeader, header, message), ParseJsonText(member, full, fullMessage))
                << member;
        }
    }
}

TEST(LevelHeaderText, NestingDeeperThanTheParserAllowsIsRefused) {
    const std::string deep = "{\"grid\": " + std::string(kJsonMaxDepth + 1, '[') + std::string(kJsonMaxDepth + 1, ']') + "}";
    const std::string fits = "{\"grid\": " + std::string(kJsonMaxDepth - 1, '[') + std::string(kJsonMaxDepth - 1, ']') + "}";
    JsonDocument document;
    std::string message;
    EXPECT_FALSE(ParseJsonMembers(deep, kHeader, document, message));
    EXPECT_TRUE(ParseJsonMembers(fits, kHeader, document, message)) << message;
    // The object around the grid is one level: a grid as deep as the limit passes it.
    const std::string over = "{\"grid\": " + std::string(kJsonMaxDepth, '[') + std::string(kJsonMaxDepth, ']') + "}";
    EXPECT_FALSE(ParseJsonText(over, document, message));
    EXPECT_FALSE(ParseJsonMembers(over, kHeader, document, message));
}

}  // namespace

// A member asked for whose text is longer than the most given is parsed only as far as tells its
// reader what the whole would: a string cut between characters (an escape, a surrogate pair or a
// UTF-8 character whole) to at most that many bytes of its text, an array as its first two
// elements, each the same way, an object as empty, a number whole. What is cut is what the whole
// begins with.
TEST(LevelHeaderText, AMemberLongerThanTheMostGivenIsParsedNoFurtherThanTellsItsReader) {
    constexpr size_t kMost = 64;
    const auto repeat = [](const std::string& unit, size_t times) {
        std::string text;
        for (size_t i = 0; i < times; ++i) text += unit;
        return text;
    };
    const struct {
        std::string value;
        const char* kept;  // dumped
    } cases[] = {
        {"\"" + repeat("a", 200) + "\"", nullptr},
        {"\"" + repeat("\\u00e9", 40) + "\"", nullptr},
        {"\"" + repeat("\\ud83d\\ude00", 20) + "\"", nullptr},
        {"\"aaaa" + repeat("\\ud83d\\ude00", 20) + "\"", nullptr},
        {"\"" + repeat("\xE2\x82\xAC", 40) + "\"", nullptr},
        {"\"a" + repeat("\xE2\x82\xAC", 40) + "\"", nullptr},
        {"\"a" + repeat("\\n", 100) + "\"", nullptr},
        {"[1, 2, " + repeat("3, ", 100) + "4]", "[1,2]"},
        {"[" + repeat("\"b\", ", 2) + "\"" + repeat("c", 100) + "\"]", R"(["b","b"])"},
        {"[\"" + repeat("d", 100) + "\", [" + repeat("5, ", 50) + "6], 7]", nullptr},
        {"[[[" + repeat("8, ", 50) + "9]]]", "[[[8,8]]]"},
        {"{\"w\": " + repeat("1", 80) + "}", "{}"},
        {repeat("1", 80), nullptr},
        {"[" + repeat(" ", 100) + "]", "[]"},
        {"\"short\"", "\"short\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.substr(0, 80));
        const std::string text = "{\"size\": " + c.value + ", \"id\": \"x\"}";
        JsonDocument full, cut;
        std::string message;
        ASSERT_TRUE(ParseJsonText(text, full, message)) << message;
        ASSERT_TRUE(ParseJsonMembers(text, kHeader, cut, message, nullptr, kMost)) << message;
        EXPECT_EQ(cut["id"], "x");
        const JsonDocument& whole = full["size"];
        const JsonDocument& kept = cut["size"];
        if (c.kept != nullptr) {
            EXPECT_EQ(kept.dump(), c.kept);
        } else if (whole.is_string()) {
            const std::string& a = whole.get_ref<const std::string&>();
            const std::string& b = kept.get_ref<const std::string&>();
            EXPECT_EQ(a.substr(0, b.size()), b);
            EXPECT_LT(b.size(), a.size());
            EXPECT_GE(b.size(), (kMost - 12) / 6);
        } else if (whole.is_array()) {
            ASSERT_EQ(kept.size(), 2u);
            EXPECT_EQ(kept[1], whole[1].size() > 2 ? JsonDocument::parse("[5,5]") : whole[1]);
            EXPECT_EQ(whole[0].get_ref<const std::string&>().substr(0, kept[0].get_ref<const std::string&>().size()),
                      kept[0].get_ref<const std::string&>());
        } else {
            EXPECT_EQ(kept, whole);
        }
        // Without a most, the whole.
        ASSERT_TRUE(ParseJsonMembers(text, kHeader, cut, message));
        EXPECT_EQ(cut["size"], whole);
    }
}

// The middles of long strings a parse may pass over: the text without them parses, each long
// string read as what it begins with, cut between characters; a string the parser would refuse is
// left whole, as is a short one, and quotes escaped inside a string do not end it.
TEST(LevelHeaderText, TheMiddlesOfLongStringsLeaveATextThatParsesToWhatTheyBeginWith) {
    constexpr size_t kKeep = 64;
    const std::string a(100, 'a');
    std::string pairs, euros;
    for (int i = 0; i < 20; ++i) pairs += "\\ud83d\\ude00";
    for (int i = 0; i < 40; ++i) euros += "\xE2\x82\xAC";
    const struct {
        std::string text;
        size_t middles;
    } cases[] = {
        {"{\"k\": \"" + a + "\", \"short\": \"s\"}", 1},
        {"[\"aaaa" + pairs + "\"]", 1},  // cut where a pair would be split
        {"[\"a" + euros + "\"]", 1},     // cut where a character would be split
        {"[\"" + a + "\\\"" + a + "\", \"" + a + "\\\\\"]", 2},
        {"[\"" + a + "\x01" + a + "\"]", 0},
        {"[\"" + a + "\\x" + a + "\"]", 0},
        {"{\"" + a + "\": \"" + a + "\"}", 2},
        {"[\"" + std::string(kKeep - 2, 'e') + "\"]", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        const auto middles = LongStringMiddles(c.text, kKeep);
        EXPECT_EQ(middles.size(), c.middles);
        std::string cut;
        size_t at = 0;
        for (const auto& [from, to] : middles) {
            EXPECT_LE(from, to);
            cut.append(c.text, at, from - at);
            at = to;
        }
        cut.append(c.text, at);
        JsonDocument whole, read;
        std::string message;
        const bool parses = ParseJsonText(c.text, whole, message);
        ASSERT_EQ(ParseJsonText(cut, read, message), parses) << cut.substr(0, 200) << ": " << message;
        if (!parses) continue;
        // Each string reads as what the whole one begins with.
        std::vector<std::pair<const JsonDocument*, const JsonDocument*>> pairs = {{&whole, &read}};
        while (!pairs.empty()) {
            auto [w, r] = pairs.back();
            pairs.pop_back();
            ASSERT_EQ(w->type(), r->type());
            if (w->is_string()) {
                const std::string& ws = w->get_ref<const std::string&>();
                const std::string& rs = r->get_ref<const std::string&>();
                EXPECT_EQ(ws.substr(0, rs.size()), rs);
                if (rs.size() < ws.size()) {
                    EXPECT_GE(rs.size(), (kKeep - 12) / 6);
                }
            } else if (w->is_array()) {
                for (size_t i = 0; i < w->size(); ++i) pairs.emplace_back(&(*w)[i], &(*r)[i]);
            } else if (w->is_object()) {
                ASSERT_EQ(w->size(), r->size());
                for (auto wi = w->begin(), ri = r->begin(); wi != w->end(); ++wi, ++ri) {
                    EXPECT_EQ(wi.key().substr(0, ri.key().size()), ri.key());
                    pairs.emplace_back(&wi.value(), &ri.value());
                }
            }
        }
    }
}
