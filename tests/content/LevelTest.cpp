// The level model: ids from names, blank levels, entity accessors and placement.
#include <gtest/gtest.h>

#include <string>

#include "ContentTestSupport.h"
#include "content/Level.h"

using content_test::Narrow;

namespace {

// Fills only the kind, the type and the parsed fields, so position and direction keep the defaults
// of LevelEntity until a test sets them. A kind other than kEntityDrum is given the type "ship". A
// parse failure is recorded without stopping the test, and the entity is still returned.
LevelEntity EntityWith(const std::string& fieldsJson, int32_t kind = kEntityDrum) {
    LevelEntity entity;
    entity.kind = kind;
    entity.type = kind == kEntityDrum ? u"drum" : u"ship";
    std::string message;
    EXPECT_TRUE(ParseJsonText(fieldsJson, entity.fields, message)) << message;
    return entity;
}

}  // namespace

TEST(Level, IdsFromNames) {
    struct Case {
        const char16_t* name;
        const char* id;
    };
    const Case cases[] = {{u"  Rock & Roll 2  ", "rock-roll-2"},
                          {u"", "level"},
                          {u"&&!!", "level"},
                          {u"\u00dcber Cave", "ber-cave"},
                          {u"Cave--2", "cave-2"},
                          {u"-a-", "a"},
                          {u"ABC", "abc"},
                          {u"x\u00e9y", "x-y"}};
    for (const Case& c : cases) {
        EXPECT_EQ(Narrow(LevelIdFromName(CTString(c.name))), c.id) << Narrow(CTString(c.name));
    }
    Level level;
    level.SetName(u"Deep Dive");
    EXPECT_EQ(Narrow(level.header.id), "deep-dive");
    level.SetName(u"Other");
    EXPECT_EQ(Narrow(level.header.id), "deep-dive");  // an id once set stays
    EXPECT_EQ(Narrow(level.header.name), "Other");
}

TEST(Level, NewLevelDefaults) {
    const Level level;
    EXPECT_FALSE(level.valid);
    EXPECT_FALSE(level.modified);
    EXPECT_EQ(level.tileSize, 64);
    EXPECT_TRUE(level.grid.empty());
    EXPECT_TRUE(level.document.is_null());
    EXPECT_EQ(Narrow(level.header.tileset), "classic");
    // Compared exactly, so the limit has to be held as a double: 999.9 kept as a float would not
    // equal this literal.
    EXPECT_EQ(level.header.timeLimit, 999.9);
    EXPECT_FALSE(level.header.edition.IsSet());
}

TEST(Level, MakeBlankWallsInAFloorWithAShipAndADrum) {
    Tileset tileset;
    BuildClassicTileset(tileset);
    Level level;
    // The document and the name are filled beforehand so that the checks below show MakeBlank
    // clearing what the level held.
    level.document = JsonDocument::object();
    level.header.name = u"old";
    level.MakeBlank(30, 20, tileset);
    EXPECT_TRUE(level.valid);
    EXPECT_TRUE(level.modified);
    EXPECT_EQ(level.width, 30);
    EXPECT_EQ(level.height, 20);
    // An ASSERT, because the lines below index the grid. Cells are stored row by row, at y * width
    // + x: 19 * 30 + 5 is column 5 of the bottom row.
    ASSERT_EQ(level.grid.size(), 600u);
    EXPECT_EQ(level.grid[0], 0);            // border: the classic set has no wall tile
    EXPECT_EQ(level.grid[29], 0);
    EXPECT_EQ(level.grid[19 * 30 + 5], 0);
    EXPECT_EQ(level.grid[5 * 30 + 29], 0);
    EXPECT_EQ(level.grid[1 * 30 + 1], 4);   // fill: the floor fallback
    EXPECT_EQ(level.orient, std::vector<uint8_t>(600, 0));
    ASSERT_EQ(level.entities.size(), 2u);
    EXPECT_EQ(Narrow(level.entities[0].type), "ship");
    // Entities stand at the centre of a cell: 10 * 64 + 32 = 672 for the ship's column and row,
    // and 20 * 64 + 32 = 1312 for the drum's column.
    EXPECT_EQ(level.entities[0].x, 672);
    EXPECT_EQ(level.entities[0].y, 672);
    EXPECT_EQ(Narrow(level.entities[1].type), "drum");
    EXPECT_EQ(level.entities[1].x, 1312);
    EXPECT_EQ(level.entities[1].y, 672);
    EXPECT_TRUE(level.document.is_null());
    EXPECT_TRUE(level.header.name.IsEmpty());
    EXPECT_EQ(Narrow(level.header.tileset), "classic");
    // The date changes from day to day, so only its shape is checked: ten characters, with hyphens
    // after the fourth and the seventh.
    const std::string created = Narrow(level.header.created);
    ASSERT_EQ(created.size(), 10u);
    EXPECT_EQ(created[4], '-');
    EXPECT_EQ(created[7], '-');
    EXPECT_EQ(Narrow(level.header.modified), created);

    // A width past the limit is cut to 512 rather than refused, and the grid follows the cut
    // width: 512 * 10 = 5120 cells.
    level.MakeBlank(600, 10, tileset);
    EXPECT_EQ(level.width, 512);
    EXPECT_EQ(level.grid.size(), 5120u);

    // A tileset's own floor and wall tiles, and its tile size.
    Tileset own;
    own.tileSize = 32;
    TilesetTile wall;
    wall.id = 7;
    wall.surface = kSurfaceWall;
    TilesetTile floor;
    floor.id = 9;
    floor.surface = kSurfaceFloor;
    own.tiles = {wall, floor};
    level.MakeBlank(3, 3, own);
    // A 3 x 3 level has one cell inside its border, so eight walls surround a single floor tile.
    EXPECT_EQ(level.grid, (std::vector<uint16_t>{7, 7, 7, 7, 9, 7, 7, 7, 7}));
    EXPECT_EQ(level.tileSize, 32);
    EXPECT_EQ(level.entities[0].x, 16 + 32 * 1);
}

TEST(Level, CellsAndRoleCells) {
    Tileset tileset;
    BuildClassicTileset(tileset);
    Level level;
    level.MakeBlank(5, 4, tileset);
    // Each write is one step past an edge and must be dropped. Without a column check, (5, 0)
    // would give index 5, which is cell (0, 1), and the search below would find it.
    level.SetCell(-1, 0, 30);
    level.SetCell(5, 0, 30);
    level.SetCell(0, 4, 30);
    int32_t x = -1, y = -1;
    EXPECT_FALSE(level.FindRoleCell(tileset, kRoleDrumStart, x, y));
    // The search goes row by row, whatever the order of writing: (4, 1) was written last and lies
    // furthest right, but row 1 comes before row 2.
    level.SetCell(3, 2, 30);
    level.SetCell(1, 2, 30);
    level.SetCell(4, 1, 30);
    ASSERT_TRUE(level.FindRoleCell(tileset, kRoleDrumStart, x, y));
    EXPECT_EQ(x, 4);
    EXPECT_EQ(y, 1);
    EXPECT_FALSE(level.FindRoleCell(tileset, kRoleShipStart, x, y));
}

TEST(Level, PlaceEntityMovesOnlyTheFirstOfAKind) {
    Level level;
    level.PlaceEntity(kEntityRock, 1, 2, 3);
    level.PlaceEntity(kEntityRock, 4, 5, 6);
    // The second PlaceEntity moved the first rock to (4, 5), so a second rock takes AppendEntity.
    // Its argument is an element of the very vector that grows, so the copy must survive a
    // reallocation.
    level.AppendEntity(level.entities[0]);
    ASSERT_EQ(level.entities.size(), 2u);
    level.PlaceEntity(kEntityRock, 7, 8, 9);
    EXPECT_EQ(level.entities[0].x, 7);
    EXPECT_EQ(level.entities[1].x, 4);
    // A kind without a type name is still added, as "unknown" and with null fields.
    level.PlaceEntity(42, 0, 0, 0);
    EXPECT_EQ(Narrow(level.entities.back().type), "unknown");
    EXPECT_TRUE(level.entities.back().fields.is_null());
}

TEST(Level, EntityAccessors) {
    // Fractions are cut off, while a negative number, a string or missing fields all give player
    // 0.
    EXPECT_EQ(EntityWith(R"({"player": 2})").Player(), 2);
    EXPECT_EQ(EntityWith(R"({"player": -3})").Player(), 0);
    EXPECT_EQ(EntityWith(R"({"player": 2.7})").Player(), 2);
    EXPECT_EQ(EntityWith(R"({"player": "2"})").Player(), 0);
    EXPECT_EQ(LevelEntity().Player(), 0);

    EXPECT_EQ(Narrow(EntityWith(R"({"object": "barrel"})").ObjectName()), "barrel");
    EXPECT_EQ(Narrow(EntityWith(R"({"object": ""})").ObjectName()), "drum");
    EXPECT_EQ(Narrow(EntityWith(R"({"object": 3})").ObjectName()), "drum");

    // A phase wraps into the range from 0 up to but not including 1, so -0.25 becomes 0.75 and 3
    // becomes 0.
    EXPECT_EQ(EntityWith(R"({"phase": -0.25})").Phase(), 0.75);
    EXPECT_EQ(EntityWith(R"({"phase": 2.5})").Phase(), 0.5);
    EXPECT_EQ(EntityWith(R"({"phase": 3})").Phase(), 0.0);
    EXPECT_EQ(EntityWith(R"({"phase": "0.5"})").Phase(), 0.0);

    // A seed must fit a signed 32-bit integer once its fraction is cut, and its bits are then read
    // as unsigned: -1.9 becomes -1, then 0xFFFFFFFF. A number outside that range gives 0, not a
    // seed from the position.
    EXPECT_EQ(EntityWith(R"({"seed": 4294967295})").Seed(), 0u);
    EXPECT_EQ(EntityWith(R"({"seed": 2147483647})").Seed(), 2147483647u);
    EXPECT_EQ(EntityWith(R"({"seed": -1})").Seed(), 0xFFFFFFFFu);
    EXPECT_EQ(EntityWith(R"({"seed": -2147483648})").Seed(), 0x80000000u);
    EXPECT_EQ(EntityWith(R"({"seed": -2147483649})").Seed(), 0u);
    EXPECT_EQ(EntityWith(R"({"seed": -1.9})").Seed(), 0xFFFFFFFFu);
    EXPECT_EQ(EntityWith(R"({"seed": 2147483648.0})").Seed(), 0u);
    // Without a numeric seed the position gives one.
    LevelEntity placed = EntityWith(R"({"seed": "7"})");
    placed.x = 0;
    placed.y = 0;
    // The mixing is written out here so that a change to it fails the test. At (0, 0) the expected
    // value is the constant mixed alone.
    uint32_t v = 0x5EED1E57u;
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    v ^= v >> 16;
    EXPECT_EQ(placed.Seed(), v);
    placed.x = 3;
    EXPECT_NE(placed.Seed(), v);
    // An entity with no fields takes the same path as one whose seed is a string.
    LevelEntity bare;
    bare.x = 3;
    EXPECT_EQ(bare.Seed(), placed.Seed());
}

TEST(Level, CurrentPlacement) {
    CurrentSpec defaults;
    defaults.length = 300;
    defaults.speed = 0.3;
    EXPECT_FALSE(EntityWith(R"({"player": 1})").HasCurrentFields());
    // The key alone counts, even when its value is null.
    EXPECT_TRUE(EntityWith(R"({"surgeAt": null})").HasCurrentFields());
    EXPECT_FALSE(LevelEntity().HasCurrentFields());

    // A length, radius or speed out of range gives way to the default and is not clamped: 0
    // becomes 300, 16385 becomes 160 and 0.9 becomes 0.3. The number 1 does not pass for true, and
    // surgeAt wraps as a phase does.
    LevelEntity entity = EntityWith(R"({"length": 0, "width": 50, "radius": 16385, "speed": 0.9,
                                        "anticlockwise": 1, "surgeAt": -0.25})");
    entity.x = 10;
    entity.y = 20;
    entity.dir = 64;
    CurrentPlacement placement = entity.ReadCurrent(defaults);
    EXPECT_EQ(placement.x, 10.0);
    EXPECT_EQ(placement.dir, 64.0);
    EXPECT_EQ(placement.length, 300.0);
    EXPECT_EQ(placement.width, 50.0);
    EXPECT_EQ(placement.radius, 160.0);
    EXPECT_EQ(placement.speed, 0.3);
    EXPECT_FALSE(placement.anticlockwise);
    EXPECT_EQ(placement.surgeAt, 0.75);

    // The largest length, 16384, is itself accepted, as is a speed of 0.8.
    placement = EntityWith(R"({"speed": 0.8, "anticlockwise": true, "length": 16384})").ReadCurrent(defaults);
    EXPECT_EQ(placement.speed, 0.8);
    EXPECT_TRUE(placement.anticlockwise);
    EXPECT_EQ(placement.length, 16384.0);
}

TEST(Level, DrumsAndExtraEntities) {
    Level level;
    level.entities.push_back(EntityWith(R"({"player": 1})", kEntityShip));
    level.entities.push_back(EntityWith(R"({})", kEntityShip));
    level.entities.push_back(EntityWith(R"({"object": "barrel"})"));
    level.entities.push_back(EntityWith(R"({"player": 1, "object": "crate"})"));
    level.entities.push_back(EntityWith(R"({"player": 0})"));
    EXPECT_EQ(level.CountDrums(), 3);
    EXPECT_EQ(level.DrumAt(1), &level.entities[3]);
    EXPECT_EQ(level.DrumAt(3), nullptr);
    // The first ship belongs to player 1, so the search for player 0 passes over it. A ship
    // without a "player" field counts as player 0's.
    EXPECT_EQ(level.FindEntity(kEntityShip, 0), &level.entities[1]);
    EXPECT_EQ(level.FindEntity(kEntityDrum, 1), &level.entities[3]);
    // Only the first entity of its kind for player 0 is not extra. The first ship is extra because
    // it is player 1's, and the last drum because player 0 already has one.
    EXPECT_TRUE(level.IsExtraEntity(level.entities[0]));
    EXPECT_FALSE(level.IsExtraEntity(level.entities[1]));
    EXPECT_FALSE(level.IsExtraEntity(level.entities[2]));
    EXPECT_TRUE(level.IsExtraEntity(level.entities[3]));
    EXPECT_TRUE(level.IsExtraEntity(level.entities[4]));
    EXPECT_EQ(Narrow(level.DrumObject()), "barrel");
    EXPECT_EQ(Narrow(level.DrumObjectFor(1)), "crate");
    // With no drum for 5, the object falls back to the level's own, "barrel"; a level without
    // drums gives "drum".
    EXPECT_EQ(Narrow(level.DrumObjectFor(5)), "barrel");
    EXPECT_EQ(Narrow(Level().DrumObject()), "drum");
}

// The limit a run's clock is held to, in whole tenths: a limit no clock can reach stays the
// largest one rather than wrapping round to a negative one.
TEST(Level, TheTimeLimitInTenthsIsTruncatedAndHeldInsideThirtyTwoBits) {
    struct Case {
        double seconds;
        int32_t tenths;
    };
    // 2.05 s is 20.5 tenths, cut to 20. 1e12 s is 1e13 tenths, far past INT32_MAX, and converting
    // such a double to int32_t is undefined in C++, so the value must be bounded before the cast.
    for (const Case c : {Case{999.9, 9999}, Case{100.0, 1000}, Case{2.05, 20}, Case{1e12, INT32_MAX},
                         Case{-1e12, INT32_MIN}}) {
        LevelHeader header;
        header.timeLimit = c.seconds;
        EXPECT_EQ(header.LimitTenths(), c.tenths) << c.seconds;
    }
}
