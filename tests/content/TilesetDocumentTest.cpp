// The tileset document and its object entries: every check with its message, the defaults,
// and a writer that gives back the same bytes in the document's order.
#include <gtest/gtest.h>

#include <string>

#include "ContentTestSupport.h"
#include "content/TileObjects.h"
#include "content/TilesetDocument.h"

using content_test::Narrow;
using content_test::Wide;

namespace {

// The check is EXPECT_TRUE and not ASSERT_TRUE because an ASSERT can only return from a void
// function. Text that does not parse is therefore recorded as a failure, with the text itself, and
// the test goes on with whatever the document then holds.
JsonDocument Json(const std::string& text) {
    JsonDocument document;
    std::string message;
    EXPECT_TRUE(ParseJsonText(text, document, message)) << message << "\n" << text;
    return document;
}

// "ok" or the reader's message.
std::string Read(const std::string& text, Tileset* out = nullptr) {
    // Each call reads into a fresh tileset, so a test that passes the same out twice sees nothing
    // of its earlier read.
    Tileset tileset;
    CTString message;
    const bool ok = ReadTileset(tileset, Json(text), message);
    // The copy is made on failure too. ObjectValuesAndDefaults relies on that to look at what a
    // refused document left behind.
    if (out) *out = tileset;
    return ok ? "ok" : Narrow(message);
}

// A document with the given members after "format", and one plain tile unless tiles are given.
std::string Doc(const std::string& members, bool withTile = true) {
    // Members go in as raw JSON text, so a caller can give wrong types, nulls and odd nesting.
    // They come with no leading or trailing comma, because the commas are added here.
    std::string text = R"({"format": "fyq-tileset")";
    if (!members.empty()) text += ", " + members;
    // A caller whose members already hold "tiles" passes false, otherwise the document would carry
    // that key twice. Passing false without such members gives a document with no tiles at all.
    if (withTile) text += R"(, "tiles": [{"id": 0}])";
    return text + "}";
}

// The object text lands between the list's brackets as it is, so it may be several objects
// separated by commas. Members in more, such as "images" or "sounds", are placed ahead of
// "objects", and the plain tile is still added so that the lack of tiles is not what fails.
std::string WithObject(const std::string& object, const std::string& more = "") {
    return Doc((more.empty() ? "" : more + ", ") + R"("objects": [)" + object + "]");
}

// The images are named i0, i1 and so on and stand 10 pixels apart, so the 65th is at 640,0. They
// have different names and small positions and give no size, which leaves their number as the one
// thing to refuse.
std::string Images(int count) {
    std::string text = R"("images": [)";
    for (int i = 0; i < count; ++i) {
        if (i) text += ", ";
        text += R"({"name": "i)" + std::to_string(i) + R"(", "at": [)" + std::to_string(i * 10) + ", 0]}";
    }
    return text + "]";
}

// count tiles (ids 0, 1, ... over again) or count objects, as a member list.
std::string Many(const char* list, int count) {
    // The list name is both the key and the choice of entry: "tiles" gives tiles, and another name
    // gives objects that all use tile 1.
    std::string text = "\"" + std::string(list) + "\": [";
    for (int i = 0; i < count; ++i) {
        if (i) text += ", ";
        // The remainder keeps ids within 0 to 199, because these documents give no version and an
        // id above 255 would be refused before the count mattered. Tile 200 has id 0 again, so the
        // case at the limit also shows that a repeated id is accepted.
        text += std::string(list) == "tiles" ? R"({"id": )" + std::to_string(i % 200) + "}"
                                             : R"({"name": "o)" + std::to_string(i) + R"(", "tile": 1})";
    }
    return text + "]";
}

// Tests compare this text instead of the models, so a difference in member order, spacing or
// number format shows as well as one in value.
std::string Dump(const Tileset& tileset) {
    JsonDocument document;
    WriteTileset(tileset, document);
    return DumpJsonText(document);
}

}  // namespace

TEST(TilesetDocument, FormatAndVersionFailuresLeaveTheTilesetAlone) {
    // The four texts are a missing format, another document's format, a null format and a document
    // that is not an object. They must end in the same message, and the last shows that the reader
    // has to cope with a list at the top.
    for (const std::string& text : {std::string(R"({"tiles": [{"id": 0}]})"),
                                    std::string(R"({"format": "fyq-level", "tiles": [{"id": 0}]})"),
                                    std::string(R"({"format": null})"), std::string("[]")}) {
        Tileset tileset;
        // The tileset starts filled and renamed, since an empty one could not show whether the
        // refused read had cleared it. The name "mine" differs from the default "classic", so a
        // reset to defaults would show too.
        BuildClassicTileset(tileset);
        tileset.name = u"mine";
        CTString message;
        EXPECT_FALSE(ReadTileset(tileset, Json(text), message)) << text;
        EXPECT_EQ(Narrow(message), "not a FYQ tileset - the format field says otherwise");
        EXPECT_EQ(Narrow(tileset.name), "mine");
        EXPECT_EQ(tileset.tiles.size(), 40u);
    }
    Tileset tileset;
    BuildClassicTileset(tileset);
    CTString message;
    // The document has the right format and a good tile, so the version is the only ground for
    // refusing it. Version 3 is the first above the 2 this reader understands.
    EXPECT_FALSE(ReadTileset(tileset, Json(Doc(R"("version": 3)")), message));
    EXPECT_EQ(Narrow(message), "was written by a newer build (format version 3, this one understands 2)");
    EXPECT_EQ(tileset.tiles.size(), 40u);
}

TEST(TilesetDocument, TopLevelChecks) {
    // Six rows below use an id of 256, one past what version 1 holds. Only a version of 2 lets it
    // through: 1, 0, -1, a missing version and the string "2" are all held to the version 1 limit.
    const std::string wideIdV1 =
        "has a tile with an id of 256, and a tileset of format version 1 holds ids to 255 - a wider one is version 2";
    struct Case {
        std::string text;
        std::string result;
    };
    // A rectangle may touch the plane's edge but not cross it: 3999 + 97 = 4096 passes and 4000 +
    // 97 = 4097 fails. The row with 2147483647 twice needs a sum wider than 32 bits, or it would
    // wrap and seem to fit. Area is a separate limit: images a and b each fit, but together they
    // need 4096 x 4097 = 16781312 pixels, over 16777216. A null or mistyped "images" or "objects"
    // is passed over, while "sounds" must be a list if it is there. Entries of "tiles" that are
    // not objects are skipped, so a list of only those defines no tiles.
    const Case cases[] = {
        {Doc(R"("version": 2, "tiles": [{"id": 256}])", false), "ok"},
        {Doc(R"("version": 1, "tiles": [{"id": 256}])", false), wideIdV1},
        {Doc(R"("version": 0, "tiles": [{"id": 256}])", false), wideIdV1},
        {Doc(R"("version": -1, "tiles": [{"id": 256}])", false), wideIdV1},
        {Doc(R"("tiles": [{"id": 256}])", false), wideIdV1},
        {Doc(R"("version": "2", "tiles": [{"id": 256}])", false), wideIdV1},
        {Doc(R"("tileSize": 0)"), "has an impossible tile size of 0"},
        {Doc(R"("tileSize": 1025)"), "has an impossible tile size of 1025"},
        {Doc(R"("tileSize": 1)"), "ok"},
        {Doc(R"("tileSize": 1024)"), "ok"},
        {Doc(R"("tileSize": "big")"), "ok"},
        {Doc(Images(64)), "ok"},
        {Doc(Images(65)), "names more than 64 images"},
        {Doc(R"("images": [{"file": "a.png"}])"), "has an image with no name, and a name is what a tile refers to"},
        {Doc(R"("images": [{"name": "a"}, {"name": "a"}])"), "names two images \"a\", so a reference to it is ambiguous"},
        {Doc(R"("images": [{"name": "a", "at": [-1, 0]}])"), "puts image \"a\" at -1,0, which is off the plane"},
        {Doc(R"("images": [{"name": "a", "at": [4000, 0], "size": [97, 10]}])"),
         "puts image \"a\" at 4000,0 97x10, which reaches past the largest plane there can be (4096 x 15552)"},
        {Doc(R"("images": [{"name": "a", "at": [3999, 0], "size": [97, 10]}])"), "ok"},
        {Doc(R"("images": [{"name": "a", "at": [0, 0], "size": [-1, 10]}])"),
         "puts image \"a\" at 0,0 -1x10, which reaches past the largest plane there can be (4096 x 15552)"},
        {Doc(R"("images": [{"name": "a", "at": [2147483647, 0], "size": [2147483647, 10]}])"),
         "puts image \"a\" at 2147483647,0 2147483647x10, which reaches past the largest plane there can be (4096 x "
         "15552)"},
        {Doc(R"("images": [{"name": "a", "size": [4096, 1]}, {"name": "b", "at": [0, 4096], "size": [1, 1]}])"),
         "describes a plane of 4096 x 4097, and the largest is 16777216 pixels in all"},
        {Doc(R"("images": null, "objects": null)"), "ok"},
        {Doc(R"("images": 5, "objects": "x")"), "ok"},
        {Doc(R"("sounds": {})"), "has \"sounds\" that is not a list"},
        {Doc(R"("sounds": null)"), "has \"sounds\" that is not a list"},
        {Doc(R"("sounds": [])"), "ok"},
        {Doc(R"("sounds": [1])"), "has a sound that is not an object"},
        {Doc(R"("sounds": [{"name": "s", "knock": "a.wav"}])"), "ok"},
        {Doc(R"("sounds": [{"name": "s", "knock": 5}])"), "gives the sound \"s\" a knock that is not a file's name"},
        {Doc(R"("sounds": [{"name": "s", "knock": ["a.wav", 1]}])"),
         "gives the sound \"s\" a knock that is not a file's name"},
        {Doc(R"("sounds": [{"name": "s", "knock": "a.wav", "break": null}])"),
         "gives the sound \"s\" a break that is not a file's name"},
        {Doc(R"("sounds": [{"name": "s"}])"), "gives the sound \"s\" neither a knock nor a break"},
        {Doc(R"("sounds": [{"name": "metal", "knock": "a.wav"}])"),
         "names a sound \"metal\", which is one the game has already"},
        {Doc("", false), "defines no tiles"},
        {Doc(R"("tiles": [])", false), "defines no tiles"},
        {Doc(R"("tiles": [1, "x"])", false), "defines no tiles"},
        {Doc(R"("tiles": {})", false), "has no tiles array"},
        {Doc(R"("tiles": null)", false), "has no tiles array"},
        {Doc(Many("tiles", kMaxTilesetTiles), false), "ok"},
        {Doc(Many("tiles", kMaxTilesetTiles + 1), false), "defines more than 4096 tiles"},
        {Doc(Many("objects", kMaxTilesetObjects)), "ok"},
        {Doc(Many("objects", kMaxTilesetObjects + 1)), "defines more than 1024 objects"},
    };
    // The whole message is compared, so a change to a message's wording has to be made in these
    // tables as well. The document's text is printed on failure, because the rows have no names.
    for (const Case& c : cases) {
        EXPECT_EQ(Read(c.text), c.result) << c.text;
    }
}

TEST(TilesetDocument, TileChecks) {
    // The one image is four 64 pixel cells wide and starts at 128,0, not at the plane's origin.
    // That offset makes it visible in a message whether a position is counted from the image or
    // from the plane.
    const std::string image = R"("images": [{"name": "a", "at": [128, 0], "size": [256, 64]}], )";
    struct Case {
        std::string tiles;
        std::string result;
    };
    // The presence of "image" counts, not its value: without "src" even null is refused, and with
    // "src" null is looked up as an empty name. Inside an image the right edge may be touched, so
    // 192 + 64 = 256 passes and 200 + 64 = 264 does not. Frames run to the right: tile 0 with 64
    // frames ends at 4096 exactly, while tile 1 starts at 64 and would end at 4160. The image
    // check reports the position as written, the plane check reports it with the image's own
    // offset added, so src 0,0 becomes 128,0.
    const Case cases[] = {
        {R"([{"name": "x"}])", "has a tile with an id of -1, which cannot appear in a grid"},
        {R"([{"id": 65536}])", "has a tile with an id of 65536, which cannot appear in a grid"},
        {R"([{"id": "3"}])", "has a tile with an id of -1, which cannot appear in a grid"},
        {R"([{"id": 1, "image": "a"}])",
         "gives tile (unnamed) an image as well as a tile, and a tile is a cell of the first image's grid"},
        {R"([{"id": 1, "name": "t", "image": null}])",
         "gives tile t an image as well as a tile, and a tile is a cell of the first image's grid"},
        {R"([{"id": 1, "src": [0, 0], "image": "zz"}])",
         "points tile (unnamed) at an image called \"zz\", which it does not define"},
        {R"([{"id": 1, "src": [0, 0], "image": null}])",
         "points tile (unnamed) at an image called \"\", which it does not define"},
        {R"([{"id": 1, "name": "t", "src": [200, 0]}])",
         "gives tile t artwork at 200,0 64x64, which is not inside image \"a\" (256x64)"},
        {R"([{"id": 1, "name": "t", "src": [-1, 0]}])",
         "gives tile t artwork at -1,0 64x64, which is not inside image \"a\" (256x64)"},
        {R"([{"id": 1, "src": [192, 0]}])", "ok"},
        {R"([{"id": 1, "anim": {"frames": 65}}])", "gives tile 1 65 frames, and a tile has at most 64"},
        {R"([{"id": 0, "anim": {"frames": 64}}])", "ok"},  // a cell has no image bound, only the plane's
        {R"([{"id": 1, "anim": {"frames": 64}}])",
         "gives tile 1 artwork at 64,0 64x64 (64 frames), which is not inside the largest plane there can be"},
        {R"([{"id": 1, "src": [0, 0, 0, 64]}])",
         "gives tile 1 artwork at 128,0 0x64 (1 frame), which is not inside the largest plane there can be"},
    };
    for (const Case& c : cases) {
        // Doc is told to add no tile, because each row brings its own list. The rows share the
        // image, so a row without "src" still falls on its grid cell in the plane.
        EXPECT_EQ(Read(Doc(image + R"("tiles": )" + c.tiles, false)), c.result) << c.tiles;
    }
    // Without images the rectangle is in plane coordinates.
    EXPECT_EQ(Read(Doc(R"("tiles": [{"id": 0, "src": [3905, 0], "anim": {"frames": 3}}])", false)),
              "gives tile 0 artwork at 3905,0 64x64 (3 frames), which is not inside the largest plane there can be");
    // Three frames of 64 pixels from 3904 end at 4096, the last column allowed. The case above
    // starts one pixel further right and fails.
    EXPECT_EQ(Read(Doc(R"("tiles": [{"id": 0, "src": [3904, 0], "anim": {"frames": 3}}])", false)), "ok");
    // The top edge is already below the plane's 15552 rows, so this fails on height where the
    // cases above fail on width.
    EXPECT_EQ(Read(Doc(R"("tiles": [{"id": 0, "src": [0, 15553]}])", false)),
              "gives tile 0 artwork at 0,15553 64x64 (1 frame), which is not inside the largest plane there can be");
    // Adding the width to the largest 32-bit int would overflow, so the reader must compare
    // without letting the sum wrap to a negative number that looks as if it fits.
    EXPECT_EQ(Read(Doc(R"("tiles": [{"id": 0, "src": [2147483647, 0]}])", false)),
              "gives tile 0 artwork at 2147483647,0 64x64 (1 frame), which is not inside the largest plane there can be");
}

TEST(TilesetDocument, TileRectanglesAndDefaults) {
    Tileset tileset;
    // The tiles keep the document's order and not that of their ids, so id 12 is at index 1 and
    // the checks below go by index.
    ASSERT_EQ(Read(Doc(R"("images": [{"name": "a", "at": [128, 0], "size": [256, 64]}, {"name": "b", "at": [0, 64]}],
                          "tiles": [{"id": 1, "src": [64, 0]},
                                    {"id": 12},
                                    {"id": 2, "src": [5, 0, 7]},
                                    {"id": 3, "src": [1, 2, 30, 40], "image": "b"},
                                    {"id": 4, "src": [9]},
                                    {"id": 5, "surface": "floor", "role": "finish", "rotatable": true,
                                     "anim": {"frames": 0, "ms": -5, "mode": "bounce"}},
                                    {"id": 6, "surface": "Floor", "role": 3, "rotatable": 1,
                                     "anim": {"frames": 4, "ms": 100, "mode": "pingpong"}}])",
                       false),
                   &tileset),
              "ok");
    ASSERT_EQ(tileset.tiles.size(), 7u);
    const TilesetTile& relative = tileset.tiles[0];
    // The image's origin is added to the tile's own position: 128 + 64 = 192.
    EXPECT_EQ(relative.x, 192);
    EXPECT_EQ(relative.y, 0);
    EXPECT_EQ(relative.image, 0);
    const TilesetTile& cell = tileset.tiles[1];  // its own cell in plane coordinates, even with images
    // The grid is ten cells wide, so id 12 is column 2 of row 1: x = 2 * 64 and y = 1 * 64. The
    // offset of image "a" is not added.
    EXPECT_EQ(cell.x, 128);
    EXPECT_EQ(cell.y, 64);
    EXPECT_EQ(tileset.tiles[2].x, 133);  // three elements: the third is ignored
    EXPECT_EQ(tileset.tiles[2].w, 64);
    // Image "b" gives no size, so there is no edge to hold the rectangle to, but its origin 0,64
    // still counts: y = 64 + 2 = 66. Four elements set the width and height too.
    const TilesetTile& inB = tileset.tiles[3];
    EXPECT_EQ(inB.image, 1);
    EXPECT_EQ(inB.x, 1);
    EXPECT_EQ(inB.y, 66);
    EXPECT_EQ(inB.w, 30);
    EXPECT_EQ(inB.h, 40);
    EXPECT_EQ(tileset.tiles[4].x, 128);  // one element: 0, 0 in the first image
    const TilesetTile& plain = tileset.tiles[5];
    EXPECT_EQ(plain.surface, kSurfaceFloor);
    EXPECT_EQ(plain.role, kRoleFinish);
    EXPECT_TRUE(plain.rotatable);
    // Animation values out of range at the low end are raised and not refused: 0 frames becomes 1
    // and -5 ms becomes 0. An unknown mode falls back to the loop. Too many frames, by contrast,
    // is an error in TileChecks.
    EXPECT_EQ(plain.frames, 1);
    EXPECT_EQ(plain.ms, 0);
    EXPECT_EQ(plain.mode, kAnimLoop);
    // Names are matched with their case, so "Floor" is not the floor and reads as auto. A number
    // for "role" or "rotatable" is the wrong type and leaves the default, and 1 does not count as
    // true.
    const TilesetTile& unknown = tileset.tiles[6];
    EXPECT_EQ(unknown.surface, kSurfaceAuto);
    EXPECT_EQ(unknown.role, kRoleNone);
    EXPECT_FALSE(unknown.rotatable);
    EXPECT_EQ(unknown.frames, 4);
    EXPECT_EQ(unknown.mode, kAnimPingpong);

    // Members of the wrong type keep their defaults without a message. An edition given as text
    // stays unset even though it looks like a number.
    EXPECT_EQ(Read(Doc(R"("name": 5, "bitmap": null, "edition": "1.05", "tileSize": 16)"), &tileset), "ok");
    EXPECT_EQ(Narrow(tileset.name), "classic");
    EXPECT_EQ(Narrow(tileset.bitmap), "braxo.bmp");
    EXPECT_FALSE(tileset.edition.IsSet());
    EXPECT_EQ(tileset.tiles[0].w, 16);
}

TEST(TilesetDocument, ObjectChecks) {
    // The text stops after a comma, so each row supplies the remaining members and the closing
    // brace. The first two rows write the object in full because the name is what they test.
    const std::string base = R"({"name": "o", )";
    struct Case {
        std::string object;
        std::string result;
        // Further top-level members for the rows that need them, such as another tile size. Most
        // rows leave it out and get the empty default.
        std::string more = "";
    };
    // Limits are tested on both sides where that matters: a warning of 600 and a blast of 900 fit
    // a cycle of 1500 but not 1499. Tile 65535 is column 5 of row 6553, which fits at a tile size
    // of 1 and lies at 320,419392 at 64. An object may leave out both "tile" and "src", but an
    // explicit tile of -1 is refused. Only a real motion has its period checked, while a disc's
    // unused length still is. For "sound" and "mass" the wrong type gives the default and a bad
    // value is an error; "exhaust" is strict about both.
    const Case cases[] = {
        {R"({"tile": 2})", "has an object with no name"},
        {R"({"name": "", "tile": 2})", "has an object with no name"},
        {base + R"("tile": -1})", "gives o artwork 0 x 0, which is not a picture"},
        {base + R"("tile": 65536})", "gives o the tile 65536, which is no cell of any plane"},
        {base + R"("tile": -2})", "gives o the tile -2, which is no cell of any plane"},
        {base + R"("tile": 65535})", "ok", R"("tileSize": 1)"},
        {base + R"("tile": 65535})", "gives o artwork at 320,419392 64x64, which is not inside the largest plane there can be"},
        {base + R"("src": [0, 0, 0, 5]})", "gives o artwork 0 x 5, which is not a picture"},
        {base + R"("tile": 9})", "gives o artwork at 4608,0 512x512, which is not inside the largest plane there can be",
         R"("tileSize": 512)"},
        {base + R"("src": [4090, 0]})", "gives object o artwork at 4090,0 64x64, which is not inside image \"a\" (128x64)"},
        {base + R"("tile": 3, "image": "a"})",
         "gives object o an image as well as a tile, and a tile is a cell of the first image's grid"},
        {base + R"("src": [0, 0], "image": "b"})", "points object o at an image called \"b\", which it does not define"},
        {base + R"("src": [100, 0]})", "gives object o artwork at 100,0 64x64, which is not inside image \"a\" (128x64)"},
        {base + R"("pivot": [-5, -5]})", "ok"},
        {base + R"("pivot": [64, 0]})", "puts o's pivot at 64,0, which is outside its artwork"},
        {base + R"("pivot": [0, 64]})", "puts o's pivot at 0,64, which is outside its artwork"},
        {base + R"("motion": {"kind": "none", "period": 0}})", "ok"},
        {base + R"("motion": {"kind": "Spin"}})", "gives o a motion of \"Spin\", which is not spin, swing or slide"},
        {base + R"("motion": {"kind": "spin", "period": 0}})", "gives o a period of 0 ms, which is not a period"},
        {base + R"("motion": {"kind": "slide", "period": -2.5}})", "gives o a period of -2.5 ms, which is not a period"},
        {base + R"("layer": "under", "motion": {"kind": "spin"}})",
         "has o moving, but it is scenery, which nothing can hit; a thing that moves is a body"},
        {base + R"("layer": "under", "vent": {"every": 1500, "warn": 600, "blow": 900}})", "ok"},
        {base + R"("layer": "under", "vent": {"every": 1499, "warn": 600, "blow": 900}})",
         "gives o a vent whose warning (600 ms) and blast (900 ms) do not fit in its cycle of 1499 ms"},
        {base + R"("layer": "under", "vent": {"rest": -1}})",
         "gives o a vent whose warning (600 ms) and blast (900 ms) do not fit in its cycle of 4000 ms"},
        {base + R"("layer": "under", "vent": {"idle": 1}})", "ok"},
        {base + R"("layer": "under", "vent": {"idle": 1.01}})",
         "gives o a vent with a reach, a spread, a push or an idle rate it cannot have"},
        {base + R"("layer": "under", "vent": {"reach": 0}})",
         "gives o a vent with a reach, a spread, a push or an idle rate it cannot have"},
        {base + R"("layer": "under", "vent": {"push": -0.1}})",
         "gives o a vent with a reach, a spread, a push or an idle rate it cannot have"},
        {base + R"("vent": {}})", "has o venting, but it is a loose body; a vent is scenery or a moving part"},
        {base + R"("motion": {"kind": "spin"}, "vent": {}})", "ok"},
        {base + R"("layer": "over", "vent": {}})", "ok"},
        {base + R"("flow": {}})", "has o as a current, but it is a body; a current is scenery"},
        {base + R"("motion": {"kind": "spin"}, "flow": {}})", "has o as a current, but it is a body; a current is scenery"},
        {base + R"("layer": "under", "flow": {"speed": 0.8, "grip": 8, "core": 1, "pull": -1}})", "ok"},
        {base + R"("layer": "under", "flow": {"speed": 0.81}})",
         "gives o a current of 0.81 px/ms and a grip of 1; a current goes at 0 to 0.8 and grips 0 to 8 times as hard "
         "as dry ground"},
        {base + R"("layer": "under", "flow": {"grip": -1}})",
         "gives o a current of 0.15 px/ms and a grip of -1; a current goes at 0 to 0.8 and grips 0 to 8 times as hard "
         "as dry ground"},
        {base + R"("layer": "under", "flow": {"shape": "square"}})",
         "gives o a current of shape \"square\", which is not strip or disc"},
        {base + R"("layer": "under", "flow": {"shape": 1}})", "gives o a current of shape \"\", which is not strip or disc"},
        {base + R"("layer": "under", "flow": {"core": 0}})",
         "gives o a current with a length, a width, a radius, a core or a bank it cannot have"},
        {base + R"("layer": "under", "flow": {"shape": "disc", "length": 16385}})",
         "gives o a current with a length, a width, a radius, a core or a bank it cannot have"},
        {base + R"("layer": "under", "flow": {"bank": -1}})",
         "gives o a current with a length, a width, a radius, a core or a bank it cannot have"},
        {base + R"("layer": "under", "flow": {"pull": -1.1}})",
         "gives o a current with a pull, a surge or a surge period it cannot have; a pull and a surge are fractions of "
         "the speed, -1 to 1 and 0 to 1"},
        {base + R"("layer": "under", "flow": {"surgePeriod": -1}})",
         "gives o a current with a pull, a surge or a surge period it cannot have; a pull and a surge are fractions of "
         "the speed, -1 to 1 and 0 to 1"},
        {base + R"("rod": 24})", "ok"},
        {base + R"("rod": 160})", "ok"},
        {base + R"("rod": 23.9})", "gives o a rod of 23.9 pixels; a rod is 24 to 160"},
        {base + R"("rod": 160.5})", "gives o a rod of 160.5 pixels; a rod is 24 to 160"},
        {base + R"("mass": 0})", "gives o a mass of 0, which is not a mass"},
        {base + R"("mass": "heavy"})", "ok"},
        {base + R"("exhaust": ["#111111", "#222222", "#333333", "#444444"]})",
         "gives o an exhaust that is not five colours, hottest first, each \"#RRGGBB\""},
        {base + R"("exhaust": ["#111111", "#222222", "#333333", "#444444", "#fff"]})",
         "gives o an exhaust that is not five colours, hottest first, each \"#RRGGBB\""},
        {base + R"("exhaust": null})", "gives o an exhaust that is not five colours, hottest first, each \"#RRGGBB\""},
        {base + R"("exhaust": ["111111", "#222222", "#333333", "#444444", "#abcdef"]})", "ok"},
        {base + R"("sound": "wobble"})",
         "gives o a sound of \"wobble\", which is not hard, snow, metal, stone or one of the tileset's own sounds"},
        {base + R"("sound": "Metal"})",
         "gives o a sound of \"Metal\", which is not hard, snow, metal, stone or one of the tileset's own sounds"},
        {base + R"("sound": 5})", "ok"},
        {base + R"("sound": null})", "ok"},
    };
    // The image is two cells wide. Artwork from 100 would reach 164 and is refused against the
    // image, and so is artwork from 4090, although that would leave the plane as well: the image's
    // check comes first.
    const std::string image = R"("images": [{"name": "a", "size": [128, 64]}])";
    for (const Case& c : cases) {
        // The image is given in every row, so that a row naming an image "a" or "b" has one known
        // and one unknown name to use.
        const std::string more = c.more.empty() ? image : image + ", " + c.more;
        EXPECT_EQ(Read(WithObject(c.object, more)), c.result) << c.object;
    }
}

// A picture whose size the document does not give checks nothing of an object's art against
// itself: the art is still held to the largest picture a plane may hold, 16,777,216 px.
TEST(TilesetDocument, ObjectArtInAnImageOfNoSizeIsNoLargerThanThePlaneMayHold) {
    // This image does give its size. It stands in the plane next to the one without, to show that
    // the size of a neighbour is not used for image "b".
    const std::string sized = R"({"name": "tiles", "size": [640, 256]})";
    struct Case {
        std::string images;
        std::string src;
        std::string result;
    };
    // The shared end of the three refusals. The part before it differs by the artwork's size.
    const std::string tooMuch = "which gives no size, and that is more than the 16777216 px a tileset's pictures may hold";
    // The limit is a count of pixels and not of sides. 4096 x 4096 is 16777216 exactly and passes,
    // and one more row fails. 4096 x 15552 keeps to the plane's longest sides but is 63700992
    // pixels. In the last row a size with one side 0 counts as no size, so the message is the
    // same.
    const Case cases[] = {
        {sized + R"(, {"name": "b", "at": [640, 0]})", "[0, 0, 640, 256]", "ok"},
        {R"({"name": "b"})", "[0, 0, 4096, 4096]", "ok"},
        {R"({"name": "b"})", "[0, 0, 4096, 4097]", "gives object o artwork 4096x4097 in image \"b\", " + tooMuch},
        {sized + R"(, {"name": "b"})", "[0, 0, 4096, 15552]",
         "gives object o artwork 4096x15552 in image \"b\", " + tooMuch},
        {R"({"name": "b", "size": [0, 64]})", "[0, 0, 4097, 4096]",
         "gives object o artwork 4097x4096 in image \"b\", " + tooMuch},
    };
    for (const Case& c : cases) {
        // The comparison below prints no text of its own, so the trace tells which row failed.
        SCOPED_TRACE(c.images + " " + c.src);
        const std::string images = R"("images": [)" + c.images + "]";
        EXPECT_EQ(Read(WithObject(R"({"name": "o", "image": "b", "src": )" + c.src + "}", images)), c.result);
    }
}

TEST(TilesetDocument, ObjectValuesAndDefaults) {
    Tileset tileset;
    ASSERT_EQ(Read(WithObject(R"({"name": "a", "tile": 12, "mass": "x", "burst": {"fire": {}, "smoke": {"on": false},
                                  "sparks": {"on": 3, "layer": "body", "from": "zzz", "to": "00ff00"}}},
                                 {"name": "b", "src": [10, 20, 30, 40], "sound": "glass", "surface": {"spin": 0.9},
                                  "against": {"friction": 0.2}},
                                 {"name": "c", "src": [1, 2, 3], "sound": "stone", "pairs": 1, "fragile": true,
                                  "exhaust": ["#010203", "#040506", "#070809", "#0a0b0c", "#0D0E0F"]})",
                              R"("sounds": [{"name": "bell", "knock": "b.wav"}, {"name": "glass", "knock": "g.wav"}])"),
                   &tileset),
              "ok");
    ASSERT_EQ(tileset.objects.size(), 3u);
    const TileObject& a = tileset.objects[0];
    // Tile 12 is column 2 of row 1 in a grid ten cells wide, as for a tile without "src".
    EXPECT_EQ(a.x, 128);
    EXPECT_EQ(a.y, 64);
    EXPECT_EQ(a.w, 64);
    EXPECT_EQ(a.tile, 12);
    // The mass was given as text, which leaves the default of 1. The rod and the pivot were not
    // given at all.
    EXPECT_EQ(a.mass, 1.0);
    EXPECT_EQ(a.rod, 50.0);
    EXPECT_EQ(a.pivotX, -1);
    // An emitter given as an object is on, with its defaults, unless "on" is false.
    EXPECT_TRUE(a.burst.fire.on);
    EXPECT_EQ(a.burst.fire.count, 12);
    EXPECT_FALSE(a.burst.smoke.on);
    // "on" was the number 3. Only a false turns an emitter off, so this one stays on.
    EXPECT_TRUE(a.burst.sparks.on);
    EXPECT_EQ(a.burst.sparks.layer, 2);
    // "zzz" cannot be read as a colour and leaves the default, without failing the object. The
    // colour after it has no # and is in lower case, and is accepted.
    EXPECT_EQ(a.burst.sparks.from, 0xFFFFD0u);
    EXPECT_EQ(a.burst.sparks.to, 0x00FF00u);
    // Without an "against" the object has one contact material for both, whatever its surface is.
    EXPECT_EQ(a.against, a.surface);
    EXPECT_EQ(a.sound, kImpactHard);
    EXPECT_FALSE(a.hasExhaust);

    const TileObject& b = tileset.objects[1];
    EXPECT_EQ(b.tile, -1);
    EXPECT_EQ(b.x, 10);
    EXPECT_EQ(b.h, 40);
    // The tileset's own sounds are numbered from kImpactOwnFirst in the order of "sounds". "glass"
    // is the second, hence the 1, and the names must be known before the objects are read.
    EXPECT_EQ(b.sound, kImpactOwnFirst + 1);
    EXPECT_EQ(b.surface.spin, 0.9);
    // Only "spin" was given for the surface, so restitution keeps its default beside it.
    EXPECT_EQ(b.surface.restitution, 0.5);
    EXPECT_EQ(b.against.spin, 0.9);  // "against" starts as a copy of "surface"
    EXPECT_EQ(b.against.friction, 0.2);

    const TileObject& c = tileset.objects[2];
    EXPECT_EQ(c.w, 64);  // three elements: w and h stay the tile size
    EXPECT_EQ(c.sound, kImpactStone);
    // The number 1 is not taken as true here, while the real boolean for "fragile" is.
    EXPECT_FALSE(c.pairs);
    EXPECT_TRUE(c.fragile);
    EXPECT_TRUE(c.hasExhaust);
    // The colours keep the order of the list, hottest first. Their hex digits may be in either
    // case.
    EXPECT_EQ(c.exhaust[0], 0x010203u);
    EXPECT_EQ(c.exhaust[4], 0x0D0E0Fu);

    // A failing object adds nothing.
    Tileset failed;
    // The second object fails on its mass after the first was already added. Unlike a wrong format
    // or version, this failure leaves the tileset partly filled, so a caller must not use the
    // result of a refused read.
    EXPECT_NE(Read(WithObject(R"({"name": "ok", "tile": 1}, {"name": "bad", "mass": -1})"), &failed), "ok");
    ASSERT_EQ(failed.objects.size(), 1u);
    EXPECT_EQ(Narrow(failed.objects[0].name), "ok");
}

TEST(TilesetDocument, WriterGivesBackTheDocumentByteForByte) {
    // The fixture is found from the source folder compiled into the test, so the folder the test
    // is run from does not matter. Its text must be just what the writer produces, spacing and
    // order included, so a change to the writer's layout means a change to the fixture.
    const std::string original = content_test::ReadFile(std::filesystem::path(FYQ_SOURCE_DIR) /
                                                         "tests/fixtures/content/rich.tiles.json");
    // A missing fixture is caught here, before it could be mistaken for a failure of the reader.
    ASSERT_FALSE(original.empty());
    Tileset tileset;
    CTString message;
    ASSERT_TRUE(TilesetFromText(tileset, original, u"rich.tiles.json", message)) << Narrow(message);
    EXPECT_EQ(Dump(tileset), original);

    // And the model read back from the written text is the same model.
    Tileset again;
    // The second name is only a label for messages. The text comes from memory and no file of that
    // name is needed.
    ASSERT_TRUE(TilesetFromText(again, Dump(tileset), u"again", message)) << Narrow(message);
    EXPECT_EQ(Dump(again), original);
    ASSERT_EQ(again.objects.size(), tileset.objects.size());
    // Equal text proves only what the writer puts into it, so a few values are checked on the
    // model itself, among them a sound that had to be found by name again.
    EXPECT_EQ(again.objects[1].x, 324);
    EXPECT_EQ(again.objects[1].sound, kImpactOwnFirst);
    EXPECT_TRUE(again.objects[3].current.present);
    EXPECT_EQ(again.objects[3].current.pull, -0.5);
}

TEST(TilesetDocument, WriterLeavesDefaultsOut) {
    Tileset tileset;
    // The document spells out values that are defaults, and values that have no effect where they
    // stand: an amplitude for a spin, a length and width for a disc, a radius and core for a
    // strip, and an animation time for a single frame.
    ASSERT_EQ(Read(Doc(R"("objects": [{"name": "o", "tile": 1, "rod": 50, "inset": 0, "breakSpeed": 1, "toughness": 1,
                                  "against": {"restitution": 0.5}, "pivot": [-1, -1], "layer": "body",
                                  "motion": {"kind": "spin", "period": 100, "amplitude": 7, "inWall": false}},
                                 {"name": "d", "tile": 2, "layer": "under",
                                  "flow": {"shape": "disc", "length": 10, "width": 10, "pull": 0, "surge": 0.5}},
                                 {"name": "s", "tile": 3, "layer": "under", "flow": {"radius": 10, "core": 0.9}},
                                 {"name": "v", "tile": 4, "layer": "under", "vent": {"idle": 0,
                                  "emit": {"fire": {"on": false}}}}],
                          "tiles": [{"id": 0, "surface": "auto", "role": "none", "rotatable": false,
                                     "anim": {"frames": 1, "ms": 50}}])",
                       false),
                   &tileset),
              "ok");
    // Mass, anchor, rotFriction and surface are written even at their defaults, and so are the
    // main numbers of a flow or a vent. The rest appears only where it differs: an "against" equal
    // to the surface is gone, and so are a vent's emitters when all are off. A flow gets just the
    // measures of its shape. The disc's surge of 0.5 is dropped as well, since no surge period
    // goes with it. Values without effect are therefore lost when such a document is read and
    // written again.
    EXPECT_EQ(Dump(tileset), R"({
  "format": "fyq-tileset",
  "version": 1,
  "name": "classic",
  "bitmap": "braxo.bmp",
  "tileSize": 64,
  "tiles": [
    {
      "id": 0,
      "src": [0, 0]
    }
  ],
  "objects": [
    {
      "name": "o",
      "tile": 1,
      "mass": 1,
      "anchor": [0, 0],
      "rotFriction": 0.0005,
      "surface": {
        "restitution": 0.5,
        "friction": 0.35,
        "spin": 0.5
      },
      "motion": {
        "kind": "spin",
        "period": 100
      }
    },
    {
      "name": "d",
      "tile": 2,
      "layer": "under",
      "mass": 1,
      "anchor": [0, 0],
      "rotFriction": 0.0005,
      "surface": {
        "restitution": 0.5,
        "friction": 0.35,
        "spin": 0.5
      },
      "flow": {
        "shape": "disc",
        "speed": 0.15,
        "grip": 1,
        "radius": 160,
        "core": 0.35,
        "bank": 32
      }
    },
    {
      "name": "s",
      "tile": 3,
      "layer": "under",
      "mass": 1,
      "anchor": [0, 0],
      "rotFriction": 0.0005,
      "surface": {
        "restitution": 0.5,
        "friction": 0.35,
        "spin": 0.5
      },
      "flow": {
        "shape": "strip",
        "speed": 0.15,
        "grip": 1,
        "length": 256,
        "width": 128,
        "bank": 32
      }
    },
    {
      "name": "v",
      "tile": 4,
      "layer": "under",
      "mass": 1,
      "anchor": [0, 0],
      "rotFriction": 0.0005,
      "surface": {
        "restitution": 0.5,
        "friction": 0.35,
        "spin": 0.5
      },
      "vent": {
        "every": 4000,
        "rest": 1250,
        "warn": 600,
        "blow": 900,
        "reach": 224,
        "spread": 20,
        "push": 0.0015,
        "mouth": [0, 0]
      }
    }
  ]
}
)");
}

TEST(TilesetDocument, WriterRulesForVersionImagesAndCells) {
    Tileset tileset;
    // An id of 300 is more than version 1 can hold, so the document has to say version 2 to be
    // read at all.
    ASSERT_EQ(Read(Doc(R"("version": 2, "images": [{"name": "a", "at": [64, 0], "size": [0, 32]}],
                          "tiles": [{"id": 300, "src": [0, 0, 64, 32]}])", false),
                   &tileset),
              "ok");
    EXPECT_EQ(tileset.FormatVersion(), 2);
    JsonDocument written;
    WriteTileset(tileset, written);
    EXPECT_EQ(written["version"], 2);
    EXPECT_FALSE(written["images"][0].contains("size"));  // one side 0: no size
    // The tile is 64 x 32 and the tile size is 64, so its width and height must be written too.
    // With only two numbers it would be read back as 64 x 64. The comparison is with parsed JSON,
    // so spacing does not count.
    EXPECT_EQ(written["tiles"][0]["src"], Json("[0, 0, 64, 32]"));

    // A tile read without "src" is written with one relative to the first image.
    ASSERT_EQ(Read(Doc(R"("images": [{"name": "a", "at": [64, 0]}], "tiles": [{"id": 3}])", false), &tileset), "ok");
    // The same document is written into again and must hold only the new tileset afterwards, with
    // nothing left of the tile of 64 x 32.
    WriteTileset(tileset, written);
    // Tile 3 is at x = 3 * 64 = 192 in the plane, and the image starts at 64, which leaves 128.
    // The position has to be relative because the reader adds the image's origin to a "src".
    EXPECT_EQ(written["tiles"][0]["src"], Json("[128, 0]"));
    EXPECT_EQ(written["version"], 1);
}

TEST(TilesetDocument, WrappersNameTheFile) {
    Tileset tileset;
    CTString message;
    EXPECT_FALSE(TilesetFromText(tileset, "{", u"classic.tiles.json", message));
    // A search with rfind from position 0 matches only at the very start, so this tests a prefix.
    // What follows is the parser's own wording and is left open. A parse error is joined to the
    // name with a colon, while a reader's message follows it as one sentence.
    EXPECT_EQ(Narrow(message).rfind("classic.tiles.json: parse error at line 1, column 2", 0), 0u) << Narrow(message);
    EXPECT_FALSE(TilesetFromText(tileset, Doc("", false), u"classic.tiles.json", message));
    EXPECT_EQ(Narrow(message), "classic.tiles.json defines no tiles");

    content_test::ScratchFolder folder;
    // The tileset is filled anew, since the two refused reads above say nothing about what it now
    // holds.
    BuildClassicTileset(tileset);
    const std::u16string path = Wide(folder / "classic.tiles.json");
    ASSERT_TRUE(SaveTileset(tileset, path.c_str(), message)) << Narrow(message);
    Tileset back;
    ASSERT_TRUE(TilesetFromText(back, content_test::ReadFile(folder / "classic.tiles.json"), u"x", message))
        << Narrow(message);
    // The saved file is read back and compared as text, which covers everything the writer writes.
    // The two checks after it look at the model directly.
    EXPECT_EQ(Dump(back), Dump(tileset));
    EXPECT_EQ(back.objects.size(), 3u);
    EXPECT_EQ(back.objects[2].against.restitution, 0.88);

    // The folder "none" was not created, so the file cannot be either: saving does not make
    // missing folders. The message starts with the whole path it was given.
    const std::string nowhere = (folder / "none" / "t.json").string();
    EXPECT_FALSE(SaveTileset(tileset, Wide(nowhere).c_str(), message));
    EXPECT_EQ(Narrow(message), nowhere + " could not be created");
}

TEST(TilesetDocument, ContactAndEmitterHelpersRoundTrip) {
    // The vent's fire is used as a filled-in example. Being on is the state the writer leaves out,
    // and layer 1 is the one written as "under".
    ParticleSpec spec = ParticleSet::VentDefaults().fire;
    spec.on = true;
    spec.layer = 1;
    JsonDocument written;
    WriteParticleSpec(spec, written);
    // An emitter given as an object is on unless it says otherwise, so "on" would add nothing
    // here.
    EXPECT_FALSE(written.contains("on"));
    EXPECT_EQ(written["layer"], "under");
    EXPECT_EQ(written["from"], "#FFD890");
    JsonDocument parent = JsonDocument::object();
    // The reader looks a member up by its key in a parent, while the writer fills in only the
    // member's value, so the written value is wrapped again before it is read.
    parent["fire"] = written;
    // Reading starts from the plain set's fire and not the vent's. A value that the writer wrongly
    // dropped would then keep the plain default and show wherever the two sets differ.
    ParticleSpec back = ParticleSet().fire;
    ReadParticleSpec(parent, "fire", back);
    EXPECT_TRUE(back.Equals(spec));

    ContactMaterial material{0.1, 0.2, 0.3};
    // The document still holds the particle's members. The text expected below has just three
    // members, so the writer must replace what was there and not add to it.
    WriteContactMaterial(material, written);
    EXPECT_EQ(DumpJsonText(written), "{\n  \"restitution\": 0.1,\n  \"friction\": 0.2,\n  \"spin\": 0.3\n}\n");
    parent = JsonDocument::object();
    parent["surface"] = written;
    ContactMaterial read;
    ReadContactMaterial(parent, "surface", read);
    EXPECT_EQ(read, material);
    // Colours are written in capitals and filled up to six digits, so the leading zero is kept.
    EXPECT_EQ(ColourText(0x0a0b0c), "#0A0B0C");
}

// As a level's: a tileset document is read only up to the 64 MiB a document may be.
TEST(TilesetDocument, TextLongerThanADocumentIsRefusedUnread) {
    const std::string text = Doc("");
    // Spaces after the closing brace are legal JSON, so the text can be brought to exactly the
    // largest size while it still describes the same good tileset.
    std::string longest = text + std::string(kMaxDocumentBytes - text.size(), ' ');
    Tileset tileset;
    CTString message;
    EXPECT_TRUE(TilesetFromText(tileset, longest, u"t.tiles.json", message)) << Narrow(message);
    // One more space breaks no rule of JSON, so the length is the only thing left to refuse.
    longest += ' ';
    EXPECT_FALSE(TilesetFromText(tileset, longest, u"t.tiles.json", message));
    EXPECT_EQ(Narrow(message), "t.tiles.json is larger than 64 MiB, the most a document may be");
}
