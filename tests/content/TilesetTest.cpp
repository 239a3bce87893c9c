// The tileset model: sound rules, look-ups, animation frames, orientation, the artwork check,
// colours and the built-in classic set.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ContentTestSupport.h"
#include "content/Tileset.h"

using content_test::Narrow;

namespace {

// Builds a record from plain literals so that a test can state a sound on one line. Nothing is
// checked here, so an empty list or a bad name reaches the tileset as it stands. Leaving out the
// breaks gives a sound with knocks alone.
SoundRecord Sound(const char16_t* name, std::vector<const char16_t*> knock, std::vector<const char16_t*> breaks = {}) {
    SoundRecord record;
    record.name = name;
    for (const char16_t* file : knock) record.knock.emplace_back(file);
    for (const char16_t* file : breaks) record.breaks.emplace_back(file);
    return record;
}

// Folds the outcome into one string, "ok" or the refusal's message, so that one comparison covers
// both. The count is taken before the call because the helper also expects a refused record to
// leave the list's length alone and an accepted one to add exactly one entry.
std::string AddSound(Tileset& tileset, const SoundRecord& record) {
    CTString message;
    const size_t before = tileset.sounds.size();
    const bool added = tileset.AddSound(record, message);
    EXPECT_EQ(tileset.sounds.size(), before + (added ? 1 : 0));
    return added ? "ok" : Narrow(message);
}

// The tail shared by the name refusals. It starts right after the closing quote of the offending
// name, so each case supplies the text up to and including that quote.
const std::string kNameRule =
    ", and a sound's name is lower-case letters, digits and single hyphens, at most 24";

}  // namespace

TEST(Tileset, SoundNamesFollowTheRule) {
    struct Case {
        const char16_t* name;
        std::string result;
    };
    // The two long names sit on either side of the limit: a to x is 24 letters and passes, a to y
    // is 25 and fails. Hyphens are accepted between other characters, but not first, last or
    // doubled. The names the game has already are well formed, so they get a message of their own.
    const Case cases[] = {
        {u"a-b", "ok"},
        {u"thud2", "ok"},
        {u"abcdefghijklmnopqrstuvwx", "ok"},
        {u"abcdefghijklmnopqrstuvwxy", "names a sound \"abcdefghijklmnopqrstuvwxy\"" + kNameRule},
        {u"-ab", "names a sound \"-ab\"" + kNameRule},
        {u"ab-", "names a sound \"ab-\"" + kNameRule},
        {u"a--b", "names a sound \"a--b\"" + kNameRule},
        {u"Ab", "names a sound \"Ab\"" + kNameRule},
        {u"a b", "names a sound \"a b\"" + kNameRule},
        {u"", "names a sound \"\"" + kNameRule},
        {u"stone", "names a sound \"stone\", which is one the game has already"},
        {u"hard", "names a sound \"hard\", which is one the game has already"},
    };
    for (const Case& c : cases) {
        // A fresh tileset for each case keeps the duplicate check and the limit on the number of
        // sounds from deciding the result.
        Tileset tileset;
        EXPECT_EQ(AddSound(tileset, Sound(c.name, {u"x.wav"})), c.result) << Narrow(CTString(c.name));
    }
}

TEST(Tileset, SoundFilesFollowTheRule) {
    // Starts with the quote that closes the file's name, which is why the expected texts below
    // leave that quote open.
    const std::string fileRule = "\", and a sound's file is a name in the pack ending .wav, lower-case letters, digits and . _ -";
    struct Case {
        const char16_t* file;
        std::string result;
    };
    // A name needs something before .wav and may not start with an underscore, though one is fine
    // further in. Extra dots are accepted, as in knock-1.v2.wav, but a slash is not, so a file
    // can't be given by a path.
    const Case cases[] = {
        {u"x.wav", "ok"},
        {u"a_b.wav", "ok"},
        {u"knock-1.v2.wav", "ok"},
        {u".wav", "gives the sound \"s\" a file \".wav" + fileRule},
        {u"X.WAV", "gives the sound \"s\" a file \"X.WAV" + fileRule},
        {u"_a.wav", "gives the sound \"s\" a file \"_a.wav" + fileRule},
        {u"a.wave", "gives the sound \"s\" a file \"a.wave" + fileRule},
        {u"a b.wav", "gives the sound \"s\" a file \"a b.wav" + fileRule},
        {u"dir/a.wav", "gives the sound \"s\" a file \"dir/a.wav" + fileRule},
    };
    for (const Case& c : cases) {
        Tileset tileset;
        // The file goes in as a break with no knock, so the accepted cases also show that a break
        // alone is enough for a sound.
        EXPECT_EQ(AddSound(tileset, Sound(u"s", {}, {c.file})), c.result) << Narrow(CTString(c.file));
    }
    Tileset tileset;
    // 60 letters and the 4 characters of .wav make 64, the longest name accepted here; one more
    // letter makes 65 and is refused.
    const std::u16string longest = std::u16string(60, u'a') + u".wav";
    EXPECT_EQ(AddSound(tileset, Sound(u"s", {longest.c_str()})), "ok");
    const std::u16string tooLong = std::u16string(61, u'a') + u".wav";
    // The name differs from the one just added, since a second "s" would be refused as a duplicate
    // whatever its file was.
    EXPECT_NE(AddSound(tileset, Sound(u"t", {tooLong.c_str()})), "ok");
}

TEST(Tileset, SoundRecordsAreCheckedAgainstTheWholeTileset) {
    Tileset tileset;
    // This refusal and the next leave the tileset empty, so they have no bearing on the duplicate
    // check that follows.
    EXPECT_EQ(AddSound(tileset, Sound(u"none", {})), "gives the sound \"none\" neither a knock nor a break");
    EXPECT_EQ(AddSound(tileset, Sound(u"many", {u"a.wav", u"b.wav", u"c.wav", u"d.wav", u"e.wav"})),
              "gives the sound \"many\" more than 4 files for one thing");
    ASSERT_EQ(AddSound(tileset, Sound(u"glass", {u"g1.wav"}, {u"g2.wav"})), "ok");
    // The name alone makes it a duplicate: this record has no break, unlike the first one, and is
    // still refused.
    EXPECT_EQ(AddSound(tileset, Sound(u"glass", {u"g1.wav"})), "names the sound \"glass\" twice");

    // 8 sounds of 4 + 4 files; shared files count once towards the 32.
    Tileset full;
    for (int i = 0; i < 8; ++i) {
        CTString name;
        name.Format(u"s%d", i);
        std::vector<CTString> files;
        for (int k = 0; k < 8; ++k) {
            CTString file;
            // Sound 0 takes files 0 to 7, sound 1 takes 4 to 11, and sound 7 takes 28 to 31 and
            // then wraps to 0 to 3. That is 64 mentions of 32 different files, so the loop passes
            // only if repeats are not counted again.
            file.Format(u"f%d.wav", (i * 4 + k) % 32);  // each sound shares half its files with the next
            files.push_back(file);
        }
        SoundRecord record;
        record.name = name;
        // Four files in each list is the most one list may hold, so the limit of 4 applies to
        // knocks and breaks separately.
        record.knock.assign(files.begin(), files.begin() + 4);
        record.breaks.assign(files.begin() + 4, files.end());
        ASSERT_EQ(AddSound(full, record), "ok") << i;
    }
    // f0.wav is in use already, so the file total stays at 32 and the number of sounds is what
    // refuses this one.
    EXPECT_EQ(AddSound(full, Sound(u"ninth", {u"f0.wav"})), "names more than 8 sounds of its own");

    // Reaches the other limit by itself: 4 sounds with 8 files each, none shared, make 32 files
    // while the sound count is well below 8.
    Tileset files;
    for (int i = 0; i < 4; ++i) {
        SoundRecord record;
        record.name.Format(u"s%d", i);
        for (int k = 0; k < 8; ++k) {
            CTString file;
            file.Format(u"s%d-%d.wav", i, k);
            (k < 4 ? record.knock : record.breaks).push_back(file);
        }
        ASSERT_EQ(AddSound(files, record), "ok");
    }
    EXPECT_EQ(AddSound(files, Sound(u"more", {u"s0-0.wav"})), "ok");  // already counted
    // The sixth sound is within the limit of 8, but its file would be the 33rd different one.
    EXPECT_EQ(AddSound(files, Sound(u"new", {u"fresh.wav"})), "names more than 32 sound files");
}

TEST(Tileset, SoundNamesByValue) {
    Tileset tileset;
    ASSERT_EQ(AddSound(tileset, Sound(u"glass", {u"g.wav"})), "ok");
    ASSERT_EQ(AddSound(tileset, Sound(u"bell", {u"b.wav"})), "ok");
    // Sound values have two ranges: the game's own sounds start at 0 and the tileset's at 16, in
    // the order they were added. Values between or outside them give an empty name.
    EXPECT_EQ(Narrow(tileset.SoundName(0)), "hard");
    EXPECT_EQ(Narrow(tileset.SoundName(3)), "stone");
    EXPECT_EQ(Narrow(tileset.SoundName(4)), "");
    EXPECT_EQ(Narrow(tileset.SoundName(16)), "glass");
    EXPECT_EQ(Narrow(tileset.SoundName(17)), "bell");
    EXPECT_EQ(Narrow(tileset.SoundName(18)), "");
    EXPECT_EQ(Narrow(tileset.SoundName(-1)), "");
    // The result is an index into the tileset's own sounds, not a sound value: bell is 1 here,
    // while its value above is 16 + 1 = 17. Case matters, and -1 means no match.
    EXPECT_EQ(tileset.FindSound(u"bell"), 1);
    EXPECT_EQ(tileset.FindSound(u"Bell"), -1);
}

TEST(Tileset, AnimationFrames) {
    TilesetTile tile;
    tile.frames = 4;
    tile.ms = 100;
    std::vector<int32_t> pingpong, loop;
    // Eight samples, one per frame time, go past the end of both cycles. Four frames played back
    // and forth repeat after 2 * (4 - 1) = 6 steps, so 600 ms is frame 0 again; the loop repeats
    // after 4.
    for (uint32_t t = 0; t < 800; t += 100) {
        tile.mode = kAnimPingpong;
        pingpong.push_back(tile.FrameAt(t));
        tile.mode = kAnimLoop;
        loop.push_back(tile.FrameAt(t));
    }
    EXPECT_EQ(pingpong, (std::vector<int32_t>{0, 1, 2, 3, 2, 1, 0, 1}));
    EXPECT_EQ(loop, (std::vector<int32_t>{0, 1, 2, 3, 0, 1, 2, 3}));
    // With two frames the back and forth cycle is 2 steps long, so it gives the same frames as a
    // loop.
    tile.frames = 2;
    tile.mode = kAnimPingpong;
    EXPECT_EQ(tile.FrameAt(100), 1);
    EXPECT_EQ(tile.FrameAt(200), 0);
    // The largest time must still be handled as unsigned: 4294967295 / 100 is 42949672, which is
    // even, so frame 0 is due.
    EXPECT_EQ(tile.FrameAt(0xFFFFFFFFu), static_cast<int32_t>((0xFFFFFFFFu / 100) % 2));
    // A frame time of zero has to give the first frame, as dividing by it would be undefined.
    tile.ms = 0;
    EXPECT_EQ(tile.FrameAt(500), 0);
    // The frame time is put back so that the single frame is what decides the next result. A back
    // and forth cycle of 2 * (1 - 1) steps would have length zero.
    tile.ms = 100;
    tile.frames = 1;
    EXPECT_EQ(tile.FrameAt(500), 0);
}

TEST(Tileset, Orientation) {
    // 254 and 255 come through unchanged under any orientation tried here, while the other values
    // turn as angles on a circle of 256 steps, 64 to a quarter turn.
    EXPECT_EQ(OrientDirection(3, 254), 254);
    EXPECT_EQ(OrientDirection(5, 255), 255);
    EXPECT_EQ(OrientDirection(1, 0), 64);
    // Orientation 4 mirrors: 10 becomes 256 - 10 = 246. Orientation 7 below fits a mirror followed
    // by three quarter turns: 0 stays 0 and then becomes 192. The opposite order would give 64.
    EXPECT_EQ(OrientDirection(4, 10), 246);
    EXPECT_EQ(OrientDirection(3, 200), (200 + 192) % 256);
    EXPECT_EQ(OrientDirection(7, 0), 192);

    struct Case {
        int32_t orientation, x, y, ox, oy;
    };
    // Cells are 64 pixels wide, so a flipped coordinate is 63 minus itself. The last case fixes
    // the order for pixels: turning 0,0 as orientation 1 does gives 0,63, and mirroring that gives
    // 63,63. Mirroring first would end at 0,0.
    const Case cases[] = {{0, 1, 2, 1, 2},   {1, 1, 2, 2, 62},  {2, 1, 2, 62, 61},
                          {3, 1, 2, 61, 1},  {4, 1, 2, 62, 2},  {5, 0, 0, 63, 63}};
    for (const Case& c : cases) {
        int32_t x = -1, y = -1;
        OrientCellPixel(c.orientation, c.x, c.y, &x, &y);
        EXPECT_EQ(x, c.ox) << c.orientation;
        EXPECT_EQ(y, c.oy) << c.orientation;
    }
    int32_t x = -1;
    // A caller that wants one coordinate may pass null for the other.
    OrientCellPixel(1, 1, 2, &x, nullptr);
    EXPECT_EQ(x, 2);
}

TEST(Tileset, HexColours) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t colour;
    };
    // Accepted text is exactly six hex digits in either case, with at most one # in front. Leading
    // blanks are not skipped.
    const Case cases[] = {{"#A0b0C0", true, 0xA0B0C0}, {"ffffff", true, 0xFFFFFF}, {"#000000", true, 0},
                          {"", false, 0},               {"#", false, 0},            {"#fff", false, 0},
                          {"#1234567", false, 0},       {"##12345", false, 0},     {"#12345g", false, 0},
                          {" 123456", false, 0}};
    for (const Case& c : cases) {
        // The marker value shows that a failed parse leaves the caller's colour untouched, so a
        // default set beforehand survives.
        uint32_t colour = 0xDEAD;
        EXPECT_EQ(ParseHexColour(c.text, colour), c.ok) << c.text;
        EXPECT_EQ(colour, c.ok ? c.colour : 0xDEADu) << c.text;
    }
}

TEST(Tileset, ClassicSet) {
    Tileset tileset;
    // Fields are filled in beforehand to tell what the build replaces from what it keeps: the
    // images are dropped, while the edition and the atlas stay.
    tileset.edition.Set(3, 1);
    tileset.atlas = u"keep.png";
    tileset.images.push_back(TilesetImage());
    BuildClassicTileset(tileset);
    EXPECT_EQ(Narrow(tileset.name), "classic");
    EXPECT_EQ(Narrow(tileset.bitmap), "braxo.bmp");
    EXPECT_EQ(Narrow(tileset.atlas), "keep.png");  // left as it was
    EXPECT_EQ(tileset.edition.major, 3);
    EXPECT_TRUE(tileset.images.empty());
    EXPECT_TRUE(tileset.sounds.empty());
    ASSERT_EQ(tileset.tiles.size(), 40u);
    EXPECT_EQ(Narrow(tileset.tiles[0].name), "tile00");
    EXPECT_EQ(Narrow(tileset.tiles[4].name), "floor");
    EXPECT_EQ(tileset.tiles[4].surface, kSurfaceAuto);
    EXPECT_EQ(Narrow(tileset.tiles[39].name), "tile39");
    // The tiles lie ten to a row at 64 pixels: 39 is row 3, column 9, which gives x = 9 * 64 = 576
    // and y = 3 * 64 = 192.
    EXPECT_EQ(tileset.tiles[39].x, 576);
    EXPECT_EQ(tileset.tiles[39].y, 192);
    const TilesetTile* marker = tileset.FindTile(30);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(Narrow(marker->name), "drum-marker");
    EXPECT_EQ(marker->frames, 3);
    EXPECT_EQ(marker->mode, kAnimPingpong);
    EXPECT_EQ(Narrow(tileset.FindTile(36)->name), "finish-f3");
    EXPECT_EQ(tileset.FindTile(33)->ms, 200);

    EXPECT_EQ(tileset.TileIdOfRole(kRoleDrumStart), 30);
    EXPECT_EQ(tileset.TileIdOfRole(kRoleFinish), 33);
    // No tile of the classic set starts a ship, so the look-up gives -1. Asking for the none role
    // gives -1 too, not some tile without a role.
    EXPECT_EQ(tileset.TileIdOfRole(kRoleShipStart), -1);
    EXPECT_EQ(tileset.TileIdOfRole(kRoleNone), -1);
    EXPECT_EQ(tileset.FirstFloorTile(), 4);
    EXPECT_EQ(tileset.FirstWallTile(), 0);
    EXPECT_EQ(tileset.FormatVersion(), 1);

    ASSERT_EQ(tileset.objects.size(), 3u);
    const TileObject* ship = tileset.FindObject(u"ship");
    ASSERT_NE(ship, nullptr);
    EXPECT_EQ(ship->x, 512);
    EXPECT_EQ(ship->y, 256);
    EXPECT_EQ(ship->w, 64);
    EXPECT_EQ(ship->inset, 1);
    EXPECT_EQ(ship->against, ship->surface);
    EXPECT_EQ(ship->surface.spin, 0.4);
    const TileObject* drum = tileset.FindObject(u"drum");
    ASSERT_NE(drum, nullptr);
    EXPECT_EQ(drum->x, 256);
    EXPECT_TRUE(drum->fragile);
    EXPECT_EQ(drum->minFragment, 12);
    EXPECT_TRUE(drum->burst.smoke.on && drum->burst.fire.on && drum->burst.sparks.on);
    EXPECT_EQ(drum->burst.fire.count, 12);
    const TileObject* rock = tileset.FindObject(u"rock");
    ASSERT_NE(rock, nullptr);
    EXPECT_EQ(rock->against.restitution, 0.88);
    EXPECT_EQ(rock->burst.smoke.count, 8);
    EXPECT_EQ(rock->burst.smoke.layer, 2);
    EXPECT_EQ(rock->burst.smoke.drag, 0.002);  // not changed from the default
    EXPECT_FALSE(rock->burst.fire.on);
    EXPECT_EQ(rock->burst.sparks.to, 0x808080u);
    EXPECT_EQ(tileset.FindObject(u"Ship"), nullptr);
}

TEST(Tileset, LooksUpImagesAndThePlane) {
    Tileset tileset;
    EXPECT_EQ(tileset.PlaneWidth(), 0);
    EXPECT_EQ(tileset.PlaneHeight(), 0);
    TilesetImage a;
    a.name = u"a";
    a.x = 128;
    a.w = 256;
    a.h = 64;
    TilesetImage b;
    b.name = u"b";
    b.y = 64;
    b.w = 100;
    b.h = 300;
    tileset.images = {a, b};
    // The plane reaches to the furthest edge of any image, each axis by itself: the width is 128 +
    // 256 = 384 from a, the height 64 + 300 = 364 from b. Without images both are 0.
    EXPECT_EQ(tileset.PlaneWidth(), 384);
    EXPECT_EQ(tileset.PlaneHeight(), 364);
    EXPECT_EQ(tileset.FindImage(u"b"), 1);
    EXPECT_EQ(tileset.FindImage(u"B"), -1);
    EXPECT_EQ(tileset.FindImage(u""), -1);
    int32_t x = -1, y = -1;
    tileset.ImageOrigin(0, x, y);
    EXPECT_EQ(x, 128);
    // An index with no image writes 0,0 to the outputs, replacing the 128 left by the call before.
    tileset.ImageOrigin(5, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);

    TileObject object;
    object.tile = 23;
    // The tile size must be set before the object is added, because its place is worked out then.
    // Tile 23 is row 2, column 3, so at 32 pixels it lands on 96,64. With tile -1 the object keeps
    // its own position, as the second one shows.
    tileset.tileSize = 32;
    tileset.AddObject(object);
    EXPECT_EQ(tileset.objects[0].x, 96);
    EXPECT_EQ(tileset.objects[0].y, 64);
    EXPECT_EQ(tileset.objects[0].w, 32);
    object.tile = -1;
    object.x = 5;
    tileset.AddObject(object);
    EXPECT_EQ(tileset.objects[1].x, 5);

    TilesetTile wide;
    // 256 is the first id that does not fit in one byte, and it raises the format version to 2;
    // the classic set, with 40 tiles, stays at 1.
    wide.id = 256;
    tileset.tiles.push_back(wide);
    EXPECT_EQ(tileset.FormatVersion(), 2);
    tileset.Clear();
    EXPECT_TRUE(tileset.tiles.empty() && tileset.images.empty() && tileset.objects.empty());
    EXPECT_EQ(tileset.tileSize, 32);
}

// A walk over a level's cells looks each up at once, and finds what the tileset's own look-up
// finds: the first tile of the id, none for an id no tile has or none can.
TEST(Tileset, TileLookupFindsTheFirstTileOfEachId) {
    Tileset tileset;
    // The ids include both ends of the 16-bit range, and two of them appear twice.
    for (const int32_t id : {7, 3, 65535, 7, 0, 3}) {
        TilesetTile tile;
        tile.id = id;
        tile.x = static_cast<int32_t>(tileset.tiles.size());  // tells the twins apart
        tileset.tiles.push_back(tile);
    }
    // Built after the last tile is added: the look-up returns pointers to the tileset's own tiles,
    // and growing the vector could move them.
    const TileLookup lookup(tileset);
    // -1 and 65536 would turn into 65535 and 0 if cut to 16 bits, and tiles with those ids exist,
    // so a missing range check would show up here.
    for (const int32_t id : {0, 3, 7, 65535, 1, 255, 65534, -1, 65536, 70000}) {
        EXPECT_EQ(lookup.Find(id), tileset.FindTile(id)) << id;
    }
    ASSERT_NE(lookup.Find(7), nullptr);
    EXPECT_EQ(lookup.Find(7)->x, 0);
    EXPECT_EQ(lookup.Find(3)->x, 1);
}

// A frame fills the same lookup from each tileset it draws with: what an earlier one held is not
// found in a later one that lacks it, first or last.
TEST(Tileset, TileLookupFilledAgainFindsOnlyTheNewTilesetsTiles) {
    auto tiles = [](std::initializer_list<int32_t> ids) {
        Tileset tileset;
        for (const int32_t id : ids) {
            TilesetTile tile;
            tile.id = id;
            tile.x = static_cast<int32_t>(tileset.tiles.size());
            tileset.tiles.push_back(tile);
        }
        return tileset;
    };
    // Both tilesets are named locals because the look-up hands out pointers into them, so they
    // have to outlive its use. Id 4 is in both, which shows that a refill moves it to the new
    // tileset's tile.
    const Tileset before = tiles({2, 9, 2, 4});
    const Tileset after = tiles({4, 7, 4});
    TileLookup lookup(before);
    ASSERT_NE(lookup.FindLast(2), nullptr);
    EXPECT_EQ(lookup.FindLast(2)->x, 2);
    lookup.Fill(&after);
    for (const int32_t id : {2, 9}) {
        EXPECT_EQ(lookup.Find(id), nullptr) << id;
        EXPECT_EQ(lookup.FindLast(id), nullptr) << id;
    }
    ASSERT_NE(lookup.FindLast(4), nullptr);
    EXPECT_EQ(lookup.Find(4), &after.tiles[0]);
    EXPECT_EQ(lookup.FindLast(4), &after.tiles[2]);
    // Filling from null is allowed and leaves the look-up finding nothing.
    lookup.Fill(nullptr);
    EXPECT_EQ(lookup.Find(4), nullptr);
    EXPECT_EQ(lookup.FindLast(4), nullptr);
}

TEST(Tileset, ArtworkCheck) {
    Tileset tileset;
    BuildClassicTileset(tileset);
    CTString message;
    // An exact fit passes: tile 39 ends at 576 + 64 = 640 and the ship at 256 + 64 = 320.
    EXPECT_TRUE(CheckTilesetArtwork(tileset, 640, 320, message)) << Narrow(message);
    // The message shows the whole strip of an animated tile's frames.
    EXPECT_FALSE(CheckTilesetArtwork(tileset, 640, 255, message));
    // Tile 30 starts at 192 and needs 64 rows, so it ends at 256, one past the artwork. Its width
    // is 3 frames * 64 = 192.
    EXPECT_EQ(Narrow(message), "tile 30 draws from 0,192 192x64, outside the artwork (640 x 255)");
    EXPECT_FALSE(CheckTilesetArtwork(tileset, 639, 320, message));
    EXPECT_EQ(Narrow(message), "tile 9 draws from 576,0 64x64, outside the artwork (639 x 320)");

    Tileset objects;
    TilesetTile tile;
    // The tile fits, so the check goes on to the objects, which it reports by name instead of by
    // id. The crate fails on its negative y, even though its lower edge, -1 + 4 = 3, is inside.
    tile.w = tile.h = 8;
    objects.tiles.push_back(tile);
    TileObject thing;
    thing.name = u"crate";
    thing.tile = -1;
    thing.x = 10;
    thing.y = -1;
    thing.w = thing.h = 4;
    objects.objects.push_back(thing);
    EXPECT_FALSE(CheckTilesetArtwork(objects, 100, 100, message));
    EXPECT_EQ(Narrow(message), "crate draws from 10,-1 4x4, outside the artwork (100 x 100)");
}

TEST(Tileset, EffectDefaultsAndEquality) {
    const ParticleSet burst;
    EXPECT_FALSE(burst.AnyOn());
    EXPECT_EQ(burst.sparks.count, 28);
    EXPECT_EQ(burst.smoke.layer, 1);
    const VentSpec vent;
    EXPECT_EQ(vent.emit.smoke.count, 70);
    EXPECT_EQ(vent.emit.fire.endSize, 0.8);
    EXPECT_EQ(vent.emit.sparks.to, 0xFF9020u);
    const CurrentSpec current;
    EXPECT_EQ(current.emit.fire.count, 0);
    EXPECT_EQ(current.emit.smoke.layer, 1);
    // Vents and plain bursts share the same type but start from different defaults, so two
    // untouched sets need not be equal.
    EXPECT_FALSE(burst.Equals(vent.emit));
    ParticleSet changed = burst;
    changed.fire.drag = 0.0031;
    EXPECT_FALSE(burst.Equals(changed));
    // Equality goes by the values of the numbers, not their bytes, so a spec holding a NaN is not
    // even equal to itself.
    ParticleSpec nan = burst.smoke;
    nan.size = std::nan("");
    EXPECT_FALSE(nan.Equals(nan));
}

TEST(Tileset, EnumerationTables) {
    EXPECT_STREQ(NameOfValue(kTileRoleNames, kRoleShipStart), "shipStart");
    // A value missing from the table falls back to "none" instead of a null pointer.
    EXPECT_STREQ(NameOfValue(kTileRoleNames, 99), "none");
    int32_t value = -1;
    EXPECT_TRUE(ValueOfName(kMotionKindNames, "slide", value));
    EXPECT_EQ(value, kMotionSlide);
    // Names match by exact case, and a failed look-up leaves the earlier value in place.
    EXPECT_FALSE(ValueOfName(kMotionKindNames, "Slide", value));
    EXPECT_EQ(value, kMotionSlide);
    EXPECT_TRUE(ValueOfName(kAnimModeNames, "pingpong", value));
    EXPECT_EQ(value, kAnimPingpong);
}
