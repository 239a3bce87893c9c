// A level read to be flown: the model alone, from one pass over the text. It takes and refuses
// exactly what the whole reader takes and refuses, in the same words, and gives the same model as
// the game reads it (header, cells, things and what their accessors say), keeping nothing of what
// it does not read.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "ContentTestSupport.h"
#include "content/LevelDocument.h"
#include "content/LevelModelText.h"
#include "content/LevelReach.h"

using content_test::Narrow;

namespace level_model_test {

std::string ModelDoc(const std::string& members) { return R"({"format": "fyq-level", )" + members + "}"; }

const char* kTwoByTwo = R"("size": [2, 2], "grid": [[1, 2], [3, 4]])";

// What the game reads of a level, as text.
std::string ModelOf(const Level& level) {
    const LevelHeader& h = level.header;
    std::string out = Narrow(h.id) + "|" + Narrow(h.name) + "|" + Narrow(h.author) + "|" + Narrow(h.description) + "|" +
                      Narrow(h.created) + "|" + Narrow(h.modified) + "|" + Narrow(h.tileset) + "|" +
                      std::to_string(h.edition.major) + "." + std::to_string(h.edition.minor) + "|" +
                      std::to_string(h.par) + "|" + std::to_string(h.timeLimit) + "|" + std::to_string(h.coop) + "|" +
                      Narrow(h.menuBitmap) + "|" + std::to_string(h.menuX) + "," + std::to_string(h.menuY) + "," +
                      std::to_string(h.menuW) + "," + std::to_string(h.menuH) + "|" + std::to_string(level.tileSize) +
                      "|" + std::to_string(level.width) + "x" + std::to_string(level.height) + "|" + Narrow(level.path);
    out += "\ngrid";
    for (const uint16_t id : level.grid) out += " " + std::to_string(id);
    out += "\norient";
    for (const uint8_t code : level.orient) out += " " + std::to_string(code);
    CurrentSpec defaults;
    defaults.length = 100;
    defaults.width = 50;
    defaults.radius = 30;
    defaults.speed = 0.2;
    for (const LevelEntity& e : level.entities) {
        const CurrentPlacement current = e.ReadCurrent(defaults);
        const JsonDocument* reverse = FindMember(e.fields, "reverse");
        out += "\nthing " + std::to_string(e.kind) + " " + Narrow(e.type) + " " + std::to_string(e.x) + "," +
               std::to_string(e.y) + " " + std::to_string(e.dir) + " player " + std::to_string(e.Player()) +
               " object " + Narrow(e.ObjectName()) + " phase " + std::to_string(e.Phase()) + " seed " +
               std::to_string(e.Seed()) + " current " + std::to_string(e.HasCurrentFields()) + " " +
               std::to_string(current.length) + " " + std::to_string(current.width) + " " +
               std::to_string(current.radius) + " " + std::to_string(current.speed) + " " +
               std::to_string(current.anticlockwise) + " " + std::to_string(current.surgeAt) + " reverse " +
               (reverse && reverse->is_boolean() ? std::to_string(reverse->get<bool>()) : "-");
    }
    return out;
}

struct ReadResult {
    bool ok = false;
    std::string said;
    std::string model;
};

ReadResult ReadWhole(const std::string& text) {
    Level level;
    CTString message;
    ReadResult read;
    read.ok = LevelFromText(level, text, u"l.fyq.json", message);
    read.said = Narrow(message);
    if (read.ok) read.model = ModelOf(level);
    return read;
}

ReadResult ReadModel(const std::string& text, Level* out = nullptr) {
    Level level;
    CTString message;
    ReadResult read;
    read.ok = LevelModelFromText(level, text, u"l.fyq.json", message);
    EXPECT_EQ(level.valid, read.ok);
    read.said = Narrow(message);
    if (read.ok) read.model = ModelOf(level);
    if (out) *out = std::move(level);
    return read;
}


TEST(LevelModelText, TakesRefusesAndReadsWhatTheWholeReaderDoes) {
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    // Texts longer than the parser is let read of them (32 KiB), whole or not what it takes, cut
    // by an escape, and a text refused after one.
    const std::string longText(40000, 'n');
    const auto note = [&longText](const std::string& middle) {
        return R"("notes": ")" + longText + middle + longText + R"(", )";
    };
    const std::string cases[] = {
        ModelDoc(note("") + kTwoByTwo),
        ModelDoc(note("\x01") + kTwoByTwo),
        ModelDoc(note("\xFF") + kTwoByTwo),
        ModelDoc(note("\\x") + kTwoByTwo),
        ModelDoc(note("\\ud83d") + kTwoByTwo),
        ModelDoc(note("\\\\\\\"\\\\") + kTwoByTwo),
        ModelDoc(note("") + R"("size": [1, 1], "grid": [[1]],})"),
        ModelDoc(note("") + R"("size": [1, 1], "grid": [[1]], "name": ")" + longText + "\\q\"}"),
        ModelDoc(note("") + R"("size": [1, 1], "grid": [[1]], "name": ")" + longText),
        ModelDoc("\"" + longText + R"(": 1, "size": [1, 1], "grid": [[")" + longText + R"("]], "id": "after")"),
        ModelDoc(std::string(kTwoByTwo) + R"(, "notes": ")" + std::string(32770, 'a') + "\\u00e9\\ud83d\\ude00\""),
        ModelDoc(std::string(kTwoByTwo) + R"(, "notes": ")" + std::string(32771, 'a') + "\\ud83d\\ude00\\u00e9\""),
        ModelDoc(kTwoByTwo),
        ModelDoc(R"("version": 3)"),
        ModelDoc(R"("version": -1, )" + std::string(kTwoByTwo)),
        ModelDoc(R"("size": [2, 1], "grid": [[0, 256]])"),
        ModelDoc(R"("version": 2, "size": [2, 2], "grid": [[0, 1], [65536, 0]])"),
        ModelDoc(R"("size": [2, 1], "grid": [[0, 4294967296]])"),
        ModelDoc(R"("tileSize": 0, )" + std::string(kTwoByTwo)),
        ModelDoc(R"("tileSize": "big", )" + std::string(kTwoByTwo)),
        ModelDoc(R"("tileSize": [0], )" + std::string(kTwoByTwo)),
        ModelDoc(R"("size": [4], "grid": [])"),
        ModelDoc(R"("size": {"w": 4, "h": 4}, "grid": [])"),
        ModelDoc(R"("size": [513, 1], "grid": [])"),
        ModelDoc(R"("size": [129, 128], "grid": [])"),
        ModelDoc(R"("size": ["a", 1, [2]], "grid": [])"),
        ModelDoc(R"("size": [1, 1])"),
        ModelDoc(R"("size": [1, 1], "grid": {"0": [1]})"),
        ModelDoc(R"("size": [1, 1], "grid": null)"),
        R"({"size": [1, 1], "grid": []})",
        R"({"format": ["fyq-level"], "size": [1, 1], "grid": [[1]]})",
        R"(["format", "fyq-level"])",
        "5",
        "{",
        "",
        ModelDoc(R"("size": [1, 1], "grid": [[1]],)"),
        ModelDoc(R"("size": [1, 1], "grid": [[1e400]])"),
        ModelDoc(R"("size": [1, 1], "grid": [[1]], "x": )" + deep),
        ModelDoc(R"("size": [1, 1], "grid": [[1]]} [)"),
        "\xEF\xBB\xBF" + ModelDoc(kTwoByTwo),
        // Every header member, in a place and in the wrong type, and named twice.
        ModelDoc(R"("id": "Case-Kept", "name": "Big Cave", "author": "A", "description": "D", "created": "2024-01-02",
             "modified": "2024-02-03", "tileset": "rocks", "edition": "2.10", "par": 45, "timeLimit": 90.5,
             "mode": "coop", "tileSize": 32, "menu": {"bitmap": "m.png", "src": [1, 2, 3, 4, 5], "x": [1]},
             "legacy": {"old": true}, )" +
            std::string(kTwoByTwo)),
        ModelDoc(R"("name": {"a": 1}, "id": ["x"], "author": 3, "edition": [2, 1], "par": "9", "timeLimit": [1],
             "mode": {"coop": true}, "menu": [{"bitmap": "m.png"}], "tileset": null, )" +
            std::string(kTwoByTwo)),
        ModelDoc(R"("menu": {"src": [1, [2], {"3": 3}, 4], "bitmap": ["m"]}, "name": "First", "name": "Second", )" +
            std::string(kTwoByTwo)),
        ModelDoc(R"("size": [1, 1], "grid": [[1]], "size": [2, 1], "grid": [[5, 6]])"),
        ModelDoc(R"("n\u0061me": "Spelt", "\u0067rid": [[7, 8]], "size": [2, 1])"),
        // Cells: too many, not numbers, rows that are not rows.
        ModelDoc(R"("size": [3, 3], "grid": [[1, 2], "row", [3, "x", 5, 6], [7, 8, 9], [9, 9, 9]],
             "orient": [[9, -1, 2.7], [], [4294967295], {"a": 1}])"),
        ModelDoc(R"("size": [2, 2], "grid": [[1, [2], {"3": 4}, 5], [null, true, 300, 6]], "version": 2)"),
        // Things: those that are no objects, positions and headings of every kind, the fields the
        // accessors read in every type, and members nothing reads.
        ModelDoc(R"("size": [2, 2], "grid": [], "entities": [
             1, "ship", [{"type": "drum"}], null,
             {"type": "ship", "pos": [64, 96], "dir": 300, "player": 2, "junk": [[[{}]]]},
             {"type": "drum", "pos": [1], "dir": "x", "player": [1], "object": ["drum"], "phase": -0.25,
              "seed": 4294967295},
             {"type": "rock", "pos": [[5], 7, 9], "phase": {"a": 1}, "seed": "s", "object": "crate"},
             {"type": "river", "pos": [10.9, -3], "length": 640, "speed": 0.35, "anticlockwise": true,
              "surgeAt": 1.25, "width": [1], "radius": {}, "reverse": true},
             {"type": "river", "pos": [0, 0], "speed": 5, "width": -3, "anticlockwise": 1, "reverse": "yes",
              "type": "gear", "player": 1, "player": -4},
             {"pos": [3, 4]}, {}
           ], "entities2": [{"type": "ship"}])"),
        ModelDoc(R"("size": [1, 1], "grid": [[1]], "entities": [{"type": "ship"}, {"type": "drum"}], "entities": "none")"),
        ModelDoc(R"("size": [1, 1], "grid": [[1]], "entities": {"type": "ship"}, "entities": [{"type": "drum"}])"),
    };
    for (const std::string& text : cases) {
        const ReadResult whole = ReadWhole(text);
        const ReadResult model = ReadModel(text);
        EXPECT_EQ(model.ok, whole.ok) << text << "\n" << whole.said << "\n" << model.said;
        EXPECT_EQ(model.said, whole.said) << text;
        EXPECT_EQ(model.model, whole.model) << text;
    }
}

// What the model does not read is not kept: no document, no legacy, no fields of a thing beyond
// those read, and an array read in part holds only that part.
TEST(LevelModelText, KeepsNothingItDoesNotRead) {
    Level level;
    const std::string text = ModelDoc(R"("unknown": [{"a": [1, 2, 3]}, "text"], "legacy": {"old": true},
        "size": [2, 1, 7, 7, 7], "grid": [[1, 2, 3, 4], [5]],
        "entities": [{"type": "rock", "pos": [1, 2, 3], "junk": {"deep": [1]}, "seed": 9, "note": "kept nowhere"}])");
    ASSERT_TRUE(ReadModel(text, &level).ok);
    EXPECT_TRUE(level.document.is_null());
    EXPECT_TRUE(level.legacy.is_null());
    ASSERT_EQ(level.entities.size(), 1u);
    EXPECT_EQ(level.entities[0].fields, JsonDocument::parse(R"({"seed": 9})"));
    EXPECT_EQ(level.grid, (std::vector<uint16_t>{1, 2}));
}

// A level placing more than a level may is refused as it is read, with the words the loading
// says, counting every thing; the rest of the document is checked first, as the loading checks it.
TEST(LevelModelText, AndRefusesALevelOfTooManyThingsInTheLoadingsWords) {
    std::string things;
    for (int32_t i = 0; i <= kLevelMostThings; ++i) things += std::string(i ? "," : "") + R"({"type": "rock"}, 7)";
    const ReadResult refused = ReadModel(ModelDoc(std::string(kTwoByTwo) + R"(, "entities": [)" + things + "]"));
    EXPECT_FALSE(refused.ok);
    Level placed;
    placed.path = u"l.fyq.json";
    placed.entities.resize(static_cast<size_t>(kLevelMostThings) + 1);
    CTString loading;
    ASSERT_FALSE(CheckLevelReach(placed, loading));
    EXPECT_EQ(refused.said, Narrow(loading));
    EXPECT_EQ(refused.said, "l.fyq.json places 10001 things, and a level may place at most 10000");

    const ReadResult gridFirst = ReadModel(ModelDoc(R"("size": [1, 1], "grid": [[256]], "entities": [)" + things + "]"));
    EXPECT_EQ(gridFirst.said, "l.fyq.json has a tile of 256 at 0,0, which a level of format version 1 cannot hold");

    std::string most;
    for (int32_t i = 0; i < kLevelMostThings; ++i) most += std::string(i ? "," : "") + R"({"type": "rock"})";
    Level level;
    ASSERT_TRUE(ReadModel(ModelDoc(std::string(kTwoByTwo) + R"(, "entities": [{"type": "ship"}], "entities": [)" + most + "]"),
                          &level)
                    .ok);
    EXPECT_EQ(level.entities.size(), static_cast<size_t>(kLevelMostThings));
}

// A level giving a text longer than a level's may be (its description 4,096 bytes of UTF-8, any other
// text the game reads 256) is refused as it is read, in the words the loading says, the text kept
// no further than that; a text nothing reads may be as long as the document.
TEST(LevelModelText, ALevelGivingATextLongerThanItMayIsRefusedInTheLoadingsWords) {
    const auto text = [](const std::string& member, size_t bytes, const std::string& unit = "t") {
        std::string value;
        while (value.size() < bytes) value += unit;
        return "\"" + member + "\": \"" + value + "\", ";
    };
    const std::string big(size_t(1) << 16, 'x');
    const std::string thing = R"("entities": [{"type": "rock"}, {"type": "rock", )";
    const struct {
        std::string members;
        const char* told;  // empty when it is taken
    } cases[] = {
        {text("name", 256), ""},
        {text("name", 257), "l.fyq.json has a \"name\" longer than 256 bytes"},
        {text("name", 255, "\xE2\x82\xAC"), ""},  // 85 euro signs, 3 bytes each
        {text("name", 258, "\xE2\x82\xAC"), "l.fyq.json has a \"name\" longer than 256 bytes"},
        {text("name", 3000, "\\u00e9"), "l.fyq.json has a \"name\" longer than 256 bytes"},  // 1,000 bytes read
        {text("name", 768, "\\u00e9"), ""},  // 128 characters of 2 bytes, each in an escape
        {text("id", 257), "l.fyq.json has a \"id\" longer than 256 bytes"},
        {text("author", 257), "l.fyq.json has a \"author\" longer than 256 bytes"},
        {text("description", 4096), ""},
        {text("description", 4097), "l.fyq.json has a \"description\" longer than 4096 bytes"},
        {"\"description\": \"" + big + "\", ", "l.fyq.json has a \"description\" longer than 4096 bytes"},
        {text("created", 257), "l.fyq.json has a \"created\" longer than 256 bytes"},
        {text("modified", 257), "l.fyq.json has a \"modified\" longer than 256 bytes"},
        {text("tileset", 257), "l.fyq.json has a \"tileset\" longer than 256 bytes"},
        {"\"menu\": {\"bitmap\": \"" + std::string(257, 'm') + "\"}, ", "l.fyq.json has a \"bitmap\" longer than 256 bytes"},
        // The first text too long is told.
        {text("description", 5000) + text("name", 300), "l.fyq.json has a \"name\" longer than 256 bytes"},
        // What is compared with a word, or read as a number, reads the same cut.
        {"\"edition\": \"2.1" + big + "\", \"mode\": \"coop" + big + "\", \"par\": \"" + big + "\", ", ""},
        {"\"format\": \"fyq-level" + big + "\", ", "l.fyq.json is not a FYQ level - the format field says otherwise"},
        {"\"notes\": \"" + big + "\", ", ""},
        {thing + text("type", 256) + "\"object\": \"" + std::string(256, 'o') + "\"}], ", ""},
        {thing + text("type", 257) + "\"pos\": [0, 0]}], ", "l.fyq.json has a thing whose \"type\" is longer than 256 bytes"},
        {thing + text("object", 257) + "\"pos\": [0, 0]}], ", "l.fyq.json has a thing whose \"object\" is longer than 256 bytes"},
        // A thing's other members are read as numbers and flags: a text there is kept as none.
        {thing + text("speed", 300) + text("player", 300) + "\"pos\": [0, 0]}], ", ""},
        {thing + "\"note\": \"" + big + "\", \"pos\": [\"" + big + "\", 0]}], ", ""},
        {R"("size": [1, 1], "grid": [[")" + big + R"("]], )", ""},
    };
    for (const auto& c : cases) {
        const std::string doc = ModelDoc(c.members + kTwoByTwo);
        SCOPED_TRACE(c.members.substr(0, 120));
        Level whole;
        CTString loading;
        const bool loads = LevelFromText(whole, doc, u"l.fyq.json", loading) && CheckLevelReach(whole, loading);
        const ReadResult model = ReadModel(doc);
        EXPECT_EQ(model.ok, loads);
        EXPECT_EQ(model.said, Narrow(loading));
        EXPECT_EQ(model.said, c.told);
        if (model.ok) {
            EXPECT_EQ(model.model, ModelOf(whole));
        }
    }
    // A text too long is held, as it is read, no further than its bound (to a character's end):
    // a description of 64 KiB of euro signs is refused having held 1,366 of them, a thing's object
    // 257 bytes, and a text where a number is read none.
    std::string euros;
    while (euros.size() < big.size()) euros += "\xE2\x82\xAC";
    Level level;
    CTString said;
    EXPECT_FALSE(LevelModelFromText(level,
                                    ModelDoc("\"description\": \"" + euros + "\", " + thing + "\"object\": \"" + big +
                                             "\", \"speed\": \"" + big + "\"}], " + kTwoByTwo),
                                    u"l.fyq.json", said));
    EXPECT_EQ(Narrow(said), "l.fyq.json has a \"description\" longer than 4096 bytes");
    EXPECT_EQ(level.header.description.View().size(), 1366u);
    ASSERT_EQ(level.entities.size(), 2u);
    EXPECT_EQ(level.entities[1].ObjectName().View().size(), 257u);
    EXPECT_EQ(level.entities[1].fields["speed"], "");
}

TEST(LevelModelText, AStoppedReadingIsRefused) {
    std::atomic<bool> stop{true};
    Level level;
    CTString message;
    EXPECT_FALSE(LevelModelFromText(level, ModelDoc(kTwoByTwo), u"l.fyq.json", message, &stop));
    EXPECT_FALSE(level.valid);
    EXPECT_EQ(Narrow(message), "l.fyq.json was not read: the reading was stopped");
}

}  // namespace level_model_test
