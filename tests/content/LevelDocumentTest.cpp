// The level document: every check with its message, versions 1 and 2 of tile ids, entities and
// their fields, and a writer that keeps what it does not know in its place.
#include <gtest/gtest.h>

#include <string>

#include "ContentTestSupport.h"
#include "content/LevelDocument.h"

using content_test::Narrow;
using content_test::Wide;

namespace {

// Turns JSON text into a Level through LevelFromText and compares the outcome, "ok" or the whole
// message, then sends levels back through WriteLevel to check which members are written, where,
// and in which bytes. ReadLevel passes a fixed file name, which is why the messages begin with
// "l.fyq.json", and it hands the level out even when reading failed. The last tests go through
// real files with SaveLevel and try a text at the size limit. The tests share only these helpers
// and no state.
std::string ReadLevel(const std::string& text, Level* out = nullptr) {
    Level level;
    CTString message;
    const bool ok = LevelFromText(level, text, u"l.fyq.json", message);
    EXPECT_EQ(level.valid, ok);
    if (out) *out = level;
    return ok ? "ok" : Narrow(message);
}

// Puts "format" first and a comma after it, so members must hold at least one member: with an
// empty string the comma would be left dangling and the text would not parse.
std::string LevelDoc(const std::string& members) {
    return R"({"format": "fyq-level", )" + members + "}";
}

// The smallest set of members a level is accepted with. It has no comma at either end, so a test
// that adds members before or after it brings the comma itself.
const char* kGrid = R"("size": [2, 2], "grid": [[1, 2], [3, 4]])";

}  // namespace

TEST(LevelDocument, ChecksAndMessages) {
    struct Case {
        std::string text;
        std::string result;
    };
    // A document without a version is held to version 1, so 256 is refused there while version 2
    // takes ids up to 65535. Tile positions are column, then row: 65536 opens the second row and
    // is reported at 0,1. The cell limit is on the product, not on a side: 512 x 32 is exactly
    // 16384 and passes, 129 x 128 is 16512 and does not. An empty grid array is enough to pass,
    // while a missing one, an object or null is refused.
    const Case cases[] = {
        {R"({"size": [1, 1], "grid": []})", "l.fyq.json is not a FYQ level - the format field says otherwise"},
        {R"({"format": "fyq-tileset", "size": [1, 1], "grid": []})",
         "l.fyq.json is not a FYQ level - the format field says otherwise"},
        {R"({"format": ["fyq-level"]})", "l.fyq.json is not a FYQ level - the format field says otherwise"},
        {LevelDoc(R"("version": 3)"),
         "l.fyq.json was written by a newer build (format version 3, this one understands 2)"},
        {LevelDoc(R"("version": -1, )" + std::string(kGrid)), "ok"},
        {LevelDoc(R"("size": [2, 1], "grid": [[0, 256]])"),
         "l.fyq.json has a tile of 256 at 1,0, which a level of format version 1 cannot hold"},
        {LevelDoc(R"("version": 1, "size": [2, 1], "grid": [[0, 256]])"),
         "l.fyq.json has a tile of 256 at 1,0, which a level of format version 1 cannot hold"},
        {LevelDoc(R"("version": 2, "size": [2, 1], "grid": [[0, 65535]])"), "ok"},
        {LevelDoc(R"("version": 2, "size": [2, 2], "grid": [[0, 1], [65536, 0]])"),
         "l.fyq.json has a tile of 65536 at 0,1, which a level of format version 2 cannot hold"},
        {LevelDoc(R"("size": [2, 1], "grid": [[0, -1]])"),
         "l.fyq.json has a tile of -1 at 1,0, which a level of format version 1 cannot hold"},
        // A number the integer getter cannot hold reads as 0, which any version holds.
        {LevelDoc(R"("size": [2, 1], "grid": [[0, 4294967296]])"), "ok"},
        {LevelDoc(R"("tileSize": 0, )" + std::string(kGrid)), "l.fyq.json has an impossible tile size of 0"},
        {LevelDoc(R"("tileSize": 1025, )" + std::string(kGrid)), "l.fyq.json has an impossible tile size of 1025"},
        {LevelDoc(R"("tileSize": "big", )" + std::string(kGrid)), "ok"},
        {LevelDoc(R"("grid": [])"), "l.fyq.json has no size"},
        {LevelDoc(R"("size": [4], "grid": [])"), "l.fyq.json has no size"},
        {LevelDoc(R"("size": {"w": 4, "h": 4}, "grid": [])"), "l.fyq.json has no size"},
        {LevelDoc(R"("size": [513, 1], "grid": [])"), "l.fyq.json has an impossible size of 513 x 1 tiles"},
        {LevelDoc(R"("size": [1, 0], "grid": [])"), "l.fyq.json has an impossible size of 1 x 0 tiles"},
        {LevelDoc(R"("size": ["a", 1], "grid": [])"), "l.fyq.json has an impossible size of 0 x 1 tiles"},
        // The collision map's limit, in cells of 64 px whatever the tile size: 128 x 128 in a square.
        {LevelDoc(R"("size": [128, 128], "grid": [])"), "ok"},
        {LevelDoc(R"("size": [512, 32], "tileSize": 1024, "grid": [])"), "ok"},
        {LevelDoc(R"("size": [129, 128], "grid": [])"),
         "l.fyq.json is 129 x 128 cells, more than a level may have: its collision map holds at most 16384 cells, "
         "such as 128 x 128"},
        {LevelDoc(R"("size": [512, 512], "tileSize": 16, "grid": [])"),
         "l.fyq.json is 512 x 512 cells, more than a level may have: its collision map holds at most 16384 cells, "
         "such as 128 x 128"},
        {LevelDoc(R"("size": [1, 1])"), "l.fyq.json has no tile grid"},
        {LevelDoc(R"("size": [1, 1], "grid": {"0": [1]})"), "l.fyq.json has no tile grid"},
        {LevelDoc(R"("size": [1, 1], "grid": null)"), "l.fyq.json has no tile grid"},
        {"{", "l.fyq.json: parse error at line 1, column 2: syntax error while parsing object key - unexpected end of "
              "input; expected string literal"},
    };
    for (const Case& c : cases) {
        // The message is compared whole, so a change of wording in the reader has to be made in
        // the table too. The text is printed because nothing else tells which case failed.
        EXPECT_EQ(ReadLevel(c.text), c.result) << c.text;
    }
}

TEST(LevelDocument, ReadsTheHeaderWithItsDefaults) {
    Level level;
    ASSERT_EQ(ReadLevel(LevelDoc(std::string(kGrid)), &level), "ok");
    EXPECT_EQ(Narrow(level.header.name), "untitled");
    EXPECT_EQ(Narrow(level.header.id), "untitled");
    EXPECT_EQ(Narrow(level.header.tileset), "classic");
    EXPECT_EQ(level.header.timeLimit, 999.9);
    EXPECT_EQ(level.header.par, 0.0);
    EXPECT_FALSE(level.header.coop);
    EXPECT_EQ(level.tileSize, 64);
    EXPECT_TRUE(level.legacy.is_null());
    EXPECT_EQ(Narrow(level.path), "l.fyq.json");
    // The grid is one flat array, row after row: the cell at column x, row y is at y * width + x,
    // so the 3 that opens the second row is at index 2.
    EXPECT_EQ(level.grid, (std::vector<uint16_t>{1, 2, 3, 4}));

    // The values differ from the defaults checked above, so that a member the reader skipped would
    // show in the checks below.
    ASSERT_EQ(ReadLevel(LevelDoc(R"("id": "Case-Kept", "name": "Big Cave", "author": "A", "description": "D",
                          "created": "2024-01-02", "modified": "2024-02-03", "tileset": "rocks", "edition": "2.10",
                          "par": 45, "timeLimit": 90.5, "mode": "coop", "tileSize": 32,
                          "menu": {"bitmap": "m.png", "src": [1, 2, 3, 4, 5]}, "legacy": {"old": true}, )" +
                       std::string(kGrid)),
                   &level),
              "ok");
    EXPECT_EQ(Narrow(level.header.id), "Case-Kept");
    EXPECT_EQ(Narrow(level.header.name), "Big Cave");
    EXPECT_EQ(Narrow(level.header.description), "D");
    EXPECT_EQ(Narrow(level.header.modified), "2024-02-03");
    EXPECT_EQ(Narrow(level.header.tileset), "rocks");
    EXPECT_EQ(level.header.edition.major, 2);
    EXPECT_EQ(level.header.edition.minor, 10);
    EXPECT_EQ(level.header.par, 45.0);
    EXPECT_EQ(level.header.timeLimit, 90.5);
    EXPECT_TRUE(level.header.coop);
    EXPECT_EQ(level.tileSize, 32);
    EXPECT_EQ(Narrow(level.header.menuBitmap), "m.png");
    // "src" holds x, y, width and height in that order. The height is the fourth number, and the
    // fifth is ignored.
    EXPECT_EQ(level.header.menuH, 4);
    EXPECT_EQ(level.legacy, JsonDocument::parse(R"({"old": true})"));

    // Optional members of a wrong form do not make the level fail; they fall back to their
    // defaults. Here that is an edition with a leading zero, a mode in the wrong case, a par given
    // as text, a "src" of three numbers and a "legacy" that is not an object. ReadLevel assigns a
    // whole new Level, so nothing from the document before can remain.
    ASSERT_EQ(ReadLevel(LevelDoc(R"("name": "Rock & Roll", "edition": "01.0", "mode": "Coop", "par": "9",
                          "menu": {"src": [1, 2, 3]}, "legacy": [1], )" +
                       std::string(kGrid)),
                   &level),
              "ok");
    // With no "id" in the document, one is made from the name: lower case, with the run " & "
    // turned into a single hyphen. An id that is given, like "Case-Kept" above, is not changed.
    EXPECT_EQ(Narrow(level.header.id), "rock-roll");
    EXPECT_FALSE(level.header.edition.IsSet());
    EXPECT_FALSE(level.header.coop);
    EXPECT_EQ(level.header.par, 0.0);
    EXPECT_EQ(level.header.menuW, 0);
    EXPECT_TRUE(level.legacy.is_null());
}

TEST(LevelDocument, GridsAndOrientations) {
    Level level;
    ASSERT_EQ(ReadLevel(LevelDoc(R"("size": [3, 3], "grid": [[1, 2], "row", [3, "x", 5, 6], [7, 8, 9], [9, 9, 9]],
                          "orient": [[9, -1, 2.7], [], [4294967295]])"),
                   &level),
              "ok");
    // Rows are fitted to the width of 3. The short first row is filled with 0, the row that is
    // text becomes three zeros, "x" becomes 0 and the 6 past the width is dropped, as are the rows
    // after the third.
    EXPECT_EQ(level.grid, (std::vector<uint16_t>{1, 2, 0, 0, 0, 0, 3, 0, 5}));
    // An orientation keeps only its low three bits: 9 gives 1 and -1 gives 7, while 2.7 is cut to
    // 2. 4294967295 does not fit the integer getter and reads as 0, not as the 7 its low bits
    // would give.
    EXPECT_EQ(level.orient, (std::vector<uint8_t>{1, 7, 2, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(LevelFormatVersion(level), 1);

    // The version has to be stated here, since 300 is above the 255 that a document without one
    // may hold. The writer must give version 2 again, or the reader would refuse its output.
    ASSERT_EQ(ReadLevel(LevelDoc(R"("version": 2, "size": [1, 1], "grid": [[300]])"), &level), "ok");
    EXPECT_EQ(level.grid[0], 300);
    EXPECT_EQ(LevelFormatVersion(level), 2);
    EXPECT_EQ(WriteLevel(level)["version"], 2);
}

TEST(LevelDocument, Entities) {
    Level level;
    ASSERT_EQ(ReadLevel(LevelDoc(std::string(kGrid) + R"(, "entities": [
                          {"type": "ship", "pos": [10, 20], "dir": 300},
                          5,
                          {"type": "drum", "pos": [64, 96], "dir": 0, "player": 1, "object": "barrel"},
                          {"type": "barrel", "pos": [1], "dir": -1, "extra": null},
                          {"pos": [1, 2, 3]}])"),
                   &level),
              "ok");
    // The bare 5 is not an object and is skipped, so the entries after it move down by one: the
    // drum is third in the document but at index 1 here.
    ASSERT_EQ(level.entities.size(), 4u);
    EXPECT_EQ(level.entities[0].kind, kEntityShip);
    // The direction is kept as one byte and wraps around: 300 - 256 is 44, and the -1 further down
    // becomes 255.
    EXPECT_EQ(level.entities[0].dir, 44);
    // "type", "pos" and "dir" are taken out into members of their own; fields holds only what is
    // left, which for this ship is an empty object.
    EXPECT_EQ(level.entities[0].fields, JsonDocument::object());
    const LevelEntity& drum = level.entities[1];
    EXPECT_EQ(drum.kind, kEntityDrum);
    EXPECT_EQ(drum.x, 64);
    EXPECT_EQ(drum.Player(), 1);
    const LevelEntity& named = level.entities[2];
    // The kind comes from "type" alone. "barrel" is not a known type, though the drum above
    // carries it as its "object", so the entity is kept as unknown together with its type text.
    EXPECT_EQ(named.kind, kEntityUnknown);
    EXPECT_EQ(Narrow(named.type), "barrel");
    // A "pos" of one number is not used in part: x stays 0 instead of taking the 1.
    EXPECT_EQ(named.x, 0);
    EXPECT_EQ(named.dir, 255);
    EXPECT_TRUE(named.fields.contains("extra"));
    EXPECT_EQ(level.entities[3].kind, kEntityUnknown);
    EXPECT_TRUE(level.entities[3].type.IsEmpty());

    // Written back: type, pos, dir only when not 0, then the other members in their order.
    const JsonDocument written = WriteLevel(level);
    EXPECT_EQ(DumpJsonText(written["entities"][1]),
              "{\n  \"type\": \"drum\",\n  \"pos\": [64, 96],\n  \"player\": 1,\n  \"object\": \"barrel\"\n}\n");
    EXPECT_EQ(written["entities"][0]["dir"], 44);
    // Entities of unknown kind are written back as well; only the 5 that was skipped on reading is
    // gone.
    EXPECT_EQ(written["entities"].size(), 4u);
}

TEST(LevelDocument, WritesABlankLevelInTheDocumentsOrder) {
    Tileset tileset;
    BuildClassicTileset(tileset);
    Level level;
    level.MakeBlank(3, 3, tileset);
    // Only the name is set here; the "id" of "test" in the expected text follows from it.
    level.SetName(u"Test");
    level.header.edition.Set(1, 2);
    level.header.author = u"me";
    level.header.created = u"2024-01-02";
    level.header.modified = u"2024-01-03";
    level.header.coop = true;
    level.header.menuBitmap = u"m.png";
    level.header.menuX = 1;
    level.header.menuY = 2;
    level.header.menuW = 3;
    level.header.menuH = 4;
    // Index 4 is the middle cell of the 3 x 3 level, 1 * 3 + 1, so the 5 shows up in the second
    // row, second column.
    level.orient[4] = 5;
    // A blank level has tile 4 in its middle cell, the ship at that cell's centre, 1.5 * 64 = 96
    // on both axes, and the drum one tile to the right at 160. "par" and "tileSize" are absent
    // because they are at their defaults of 0 and 64.
    const std::string expected = R"({
  "format": "fyq-level",
  "version": 1,
  "id": "test",
  "name": "Test",
  "edition": "1.2",
  "author": "me",
  "created": "2024-01-02",
  "modified": "2024-01-03",
  "tileset": "classic",
  "size": [3, 3],
  "timeLimit": 999.9,
  "mode": "coop",
  "menu": {
    "bitmap": "m.png",
    "src": [1, 2, 3, 4]
  },
  "entities": [
    {
      "type": "ship",
      "pos": [96, 96]
    },
    {
      "type": "drum",
      "pos": [160, 96]
    }
  ],
  "grid": [
    [0, 0, 0],
    [0, 4, 0],
    [0, 0, 0]
  ],
  "orient": [
    [0, 0, 0],
    [0, 5, 0],
    [0, 0, 0]
  ]
}
)";
    EXPECT_EQ(DumpJsonText(WriteLevel(level)), expected);

    // Read back and written again: the same bytes.
    Level back;
    ASSERT_EQ(ReadLevel(expected, &back), "ok");
    EXPECT_EQ(DumpJsonText(WriteLevel(back)), expected);

    // Members at their defaults are removed from a document that had them.
    back.header.edition = Edition();
    back.header.author.Empty();
    back.header.coop = false;
    back.header.menuBitmap.Empty();
    // The array keeps its nine entries and only their values become 0, so the writer has to leave
    // "orient" out by what it holds, not by whether it is empty.
    back.orient.assign(back.orient.size(), 0);
    back.header.par = 12.5;
    back.tileSize = 48;
    const JsonDocument written = WriteLevel(back);
    for (const char* gone : {"edition", "author", "mode", "menu", "orient"}) {
        EXPECT_FALSE(written.contains(gone)) << gone;
    }
    EXPECT_EQ(written["par"], 12.5);
    EXPECT_EQ(written["tileSize"], 48);
    // New members are appended at the end, in the writer's order.
    EXPECT_EQ((--written.end()).key(), "par");
}

TEST(LevelDocument, KeepsMembersItDoesNotKnowInTheirPlace) {
    // The text must be laid out just as DumpJsonText lays it out, since it is compared byte by
    // byte. It also has known members in an unusual order and a time limit of 60, which must not
    // come back as 60.0.
    const std::string original = R"({
  "format": "fyq-level",
  "version": 1,
  "id": "k",
  "name": "K",
  "edition": "3.0",
  "custom": {
    "anything": [1, "two"]
  },
  "tileset": "classic",
  "legacy": {
    "from": "old"
  },
  "tileSize": 16,
  "size": [1, 1],
  "par": 1.5,
  "timeLimit": 60,
  "entities": [],
  "grid": [
    [7]
  ],
  "trailer": true
}
)";
    Level level;
    ASSERT_EQ(ReadLevel(original, &level), "ok");
    EXPECT_EQ(DumpJsonText(WriteLevel(level)), original);

    // A new edition goes right after "name"; an existing one keeps its place.
    Level noEdition;
    ASSERT_EQ(ReadLevel(LevelDoc(R"("name": "n", "author": "a", )" + std::string(kGrid)), &noEdition), "ok");
    noEdition.header.edition.Set(2, 0);
    JsonDocument written = WriteLevel(noEdition);
    std::string order;
    for (auto it = written.begin(); it != written.end(); ++it) order += it.key() + " ";
    // The members the document had stay in their order, with "edition" put in after "name". Those
    // it lacked follow at the end, except the ones at defaults that are left out, such as "par".
    // Each key adds a space, hence the one at the end.
    EXPECT_EQ(order, "format name edition author size grid version id tileset timeLimit entities ");
}

TEST(LevelDocument, SaveLevelReplacesTheFileSafely) {
    content_test::ScratchFolder folder;
    Tileset tileset;
    BuildClassicTileset(tileset);
    Level level;
    level.MakeBlank(4, 4, tileset);
    // With no creation date, the first save has to fill it in, and it must equal the modification
    // date written by the same save.
    level.header.created.Empty();
    const std::u16string path = Wide(folder / "new.fyq.json");
    CTString message;
    ASSERT_TRUE(SaveLevel(level, path.c_str(), message)) << Narrow(message);
    EXPECT_FALSE(level.modified);
    EXPECT_EQ(level.path.View(), path);
    EXPECT_EQ(level.header.created.View(), level.header.modified.View());
    // The temporary file next to the target must be gone once the save has succeeded.
    EXPECT_FALSE(std::filesystem::exists(folder / "new.fyq.json.tmp"));

    Level back;
    ASSERT_EQ(ReadLevel(content_test::ReadFile(folder / "new.fyq.json"), &back), "ok");
    EXPECT_EQ(back.grid, level.grid);

    // The flag is set again because the save above cleared it; otherwise the check that a failed
    // save leaves it alone would prove nothing.
    level.modified = true;
    // The folder "none" does not exist, so the file cannot be created there. The level must then
    // keep the path of its last good save.
    const std::string nowhere = (folder / "none" / "x.fyq.json").string();
    EXPECT_FALSE(SaveLevel(level, Wide(nowhere).c_str(), message));
    EXPECT_EQ(Narrow(message), nowhere + " could not be created");
    EXPECT_TRUE(level.modified);
    EXPECT_EQ(level.path.View(), path);
}

// A pack entry may be up to 256 MiB; a level document is read only up to the 64 MiB a document
// may be, whatever the entry holds, and one that long is read whole (padding and all).
TEST(LevelDocument, TextLongerThanADocumentIsRefusedUnread) {
    const std::string level = LevelDoc(kGrid);
    // Spaces after the closing brace are valid JSON, so this pads the level to exactly
    // kMaxDocumentBytes without changing what it says. One more space below takes it over the
    // limit, and length alone decides.
    std::string longest = level + std::string(kMaxDocumentBytes - level.size(), ' ');
    Level read;
    EXPECT_EQ(ReadLevel(longest, &read), "ok");
    EXPECT_EQ(read.width, 2);
    longest += ' ';
    EXPECT_EQ(ReadLevel(longest), "l.fyq.json is larger than 64 MiB, the most a document may be");
}
