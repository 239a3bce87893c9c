// The published-pack rules over the minimal test pack and one-change variants of it: every
// problem found, each naming its file, in the rules' order.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "content/OpenPacks.h"
#include "online/PublishedPack.h"
#include "platform/Text.h"

#include "support/MinimalPack.h"
#include "support/TestText.h"
namespace {

using fyqtest::MinimalPackEntries;

// Gives a copy of the entry's bytes as text, or an empty string when the pack has no entry of that
// name. The empty string does not stop a test by itself: ReplaceFirst then fails to find its text
// in it and reports that.
std::string TextOf(const std::vector<PackEntry>& entries, const char16_t* name) {
    const PackEntry* entry = FindPackEntry(entries, name);
    return entry ? std::string(entry->bytes.begin(), entry->bytes.end()) : std::string();
}

// Serves both to add a file and to give one already in the pack new contents, so the cases that
// edit pack.json or tiny.fyq.json count on AddPackEntry taking a name that is there already. A
// failed ASSERT_TRUE leaves only this function: the calling test goes on with the pack as it is.
void Put(std::vector<PackEntry>& entries, const std::string& name, const std::string& text) {
    ASSERT_TRUE(AddPackEntry(entries, Wide(name).c_str(), text.data(), text.size())) << name;
}

// Changes the first match only, so a pattern must be long enough to meet the right place first.
// The patterns carry the spaces and line breaks of the minimal pack's files. One that no longer
// matches fails the test here and gives the text back unchanged.
std::string ReplaceFirst(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

std::vector<std::string> Problems(const std::vector<PackEntry>& entries) {
    // The list starts with an entry already in it. The tests that compare the whole list pass only
    // if CheckPublishedPack drops what was there and does not append to it.
    std::vector<CTString> problems{CTString(u"left over")};
    CheckPublishedPack(entries, problems);
    std::vector<std::string> out;
    for (const CTString& p : problems) out.push_back(Narrow(p));
    return out;
}

TEST(PublishedPack, TheMinimalPackPasses) {
    // Both tables of cases below start from this pack, so a problem they find comes from their own
    // change and not from the pack itself.
    EXPECT_EQ(Problems(MinimalPackEntries()), std::vector<std::string>{});
}

TEST(PublishedPack, EmptyPackNamesTheThreeMissingPieces) {
    // Compares the whole list, so the order counts too: manifest, tileset, then levels. It also
    // shows that a missing manifest does not end the check.
    EXPECT_EQ(Problems({}), (std::vector<std::string>{
                                "there is no pack.json: a published pack says what it is called and what its id is",
                                "there is no classic.tiles.json: a published pack carries its own tileset",
                                "the pack has no levels"}));
}

TEST(PublishedPack, EachBrokenRuleIsNamed) {
    const std::string nameRule =
        ": a published pack's file names are lower-case letters, digits and . _ - only, and end .json, .png or .wav";
    const std::string level = TextOf(MinimalPackEntries(), u"tiny.fyq.json");
    // Makes a change that adds a second level, equal to the minimal one but for its id. One such
    // change can break several rules: the id a-b-c is well formed, yet it differs from the file's
    // name and is missing from pack.json, and two cases each look for one of those problems.
    auto withLevel = [&](const std::string& id) {
        // Copies id and level into the change. The change runs later, in the loop, when the
        // temporary string passed as id is gone, so a captured reference to it would dangle.
        return [=](std::vector<PackEntry>& e) {
            Put(e, "other.fyq.json", ReplaceFirst(level, "\"id\": \"tiny\"", "\"id\": \"" + id + "\""));
        };
    };
    struct Case {
        const char* what;
        std::function<void(std::vector<PackEntry>&)> change;
        std::string problem;
    };
    // Only lower-case letters and an allowed ending, so its length is the one way this name breaks
    // the name rule. The message expected is the same as for a wrong character.
    const std::string longName = std::string(60, 'a') + ".json";  // 65 characters
    // Each problem is the full text expected, so a message reworded in CheckPublishedPack must be
    // reworded here as well. The big level is 1024 * 1024 + 1 spaces: its size must be reported
    // although the contents are not JSON.
    const Case cases[] = {
        {"a folder",
         [](auto& e) {
             // The entry goes straight into the vector and not through Put, so the slash in its
             // name reaches CheckPublishedPack whatever AddPackEntry does with such a name.
             e.emplace_back();
             e.back().name = u"tiles/a.png";
             e.back().bytes = {1};
         },
         "tiles/a.png" + nameRule},
        {"capitals", [](auto& e) { Put(e, "Notes.png", "x"); }, "Notes.png" + nameRule},
        {"leading dot", [](auto& e) { Put(e, ".hidden.png", "x"); }, ".hidden.png" + nameRule},
        {"leading underscore", [](auto& e) { Put(e, "_a.png", "x"); }, "_a.png" + nameRule},
        {".bmp", [](auto& e) { Put(e, "tiles.bmp", "x"); }, "tiles.bmp" + nameRule},
        {"65 characters", [&](auto& e) { Put(e, longName, "{}"); }, longName + nameRule},
        {"other json", [](auto& e) { Put(e, "notes.json", "{}"); },
         "notes.json is not a file a pack holds: pack.json, classic.tiles.json, levels, pictures and sounds"},
        {"a level of 1 MiB + 1", [](auto& e) { Put(e, "big.fyq.json", std::string(1048577, ' ')); },
         "big.fyq.json is 1048577 bytes, and a file of JSON is at most 1048576"},
        {"id a--b", withLevel("a--b"),
         "other.fyq.json has the id \"a--b\", and an id is lower-case letters and digits with single dashes between"},
        {"id -a", withLevel("-a"),
         "other.fyq.json has the id \"-a\", and an id is lower-case letters and digits with single dashes between"},
        {"id a-", withLevel("a-"),
         "other.fyq.json has the id \"a-\", and an id is lower-case letters and digits with single dashes between"},
        {"a duplicate level", [&](auto& e) { Put(e, "copy.fyq.json", level); },
         "copy.fyq.json has the id tiny, which another level in the pack has"},
        {"a level named for another id", withLevel("a-b-c"),
         "other.fyq.json holds the level a-b-c, and a published level's file is named for its id"},
        {"an unlisted level", withLevel("a-b-c"), "the level a-b-c is not listed in pack.json"},
        {"capital pack id",
         [](auto& e) {
             // The A is a hexadecimal digit, so only its case is wrong. An id in this form is
             // reported as if the pack had none.
             Put(e, "pack.json", ReplaceFirst(TextOf(e, u"pack.json"), "000000000001", "00000000000A"));
         },
         "pack.json has no id of its own: give it one with `fyqtool packid`"},
        {"a stray picture", [](auto& e) { Put(e, "stray.png", "x"); }, "stray.png is named by nothing in the tileset"},
        {"a level not written as the editor writes it",
         [&](auto& e) { Put(e, "tiny.fyq.json", ReplaceFirst(level, "  \"id\"", " \"id\"")); },
         "tiny.fyq.json is not written as the editor writes it: open it and save it, or run `fyqtool normalise`"},
        {"no drum start",
         [&](auto& e) {
             // The comma before the drum goes with it. Left behind, it would make the file invalid
             // JSON, and the case would meet a parse problem in place of the drum rule.
             Put(e, "tiny.fyq.json",
                 ReplaceFirst(level, ",\n    {\n      \"type\": \"drum\",\n      \"pos\": [160, 160]\n    }", ""));
         },
         "tiny.fyq.json has no drum start"},
    };
    for (const Case& c : cases) {
        // A new pack for each case, since a change edits the entries in place and would otherwise
        // carry over into the next case.
        std::vector<PackEntry> entries = MinimalPackEntries();
        c.change(entries);
        std::vector<std::string> problems = Problems(entries);
        bool found = false;
        // One match is enough. Other problems may stand beside it, since one change can break more
        // than one rule.
        for (const std::string& p : problems) found = found || p == c.problem;
        EXPECT_TRUE(found) << c.what << ": wanted \"" << c.problem << "\", got " << ::testing::PrintToString(problems);
    }
}

// The header of a PNG of w x h: all the size rule reads.
std::string PngHeader(uint32_t w, uint32_t h) {
    // The length is given because the text holds zero bytes, and a string built from the bare
    // literal would end at the first of them. The 16 bytes are the 8-byte PNG signature, the chunk
    // length 13 and the chunk type IHDR.
    std::string bytes("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    // PNG stores numbers with the highest byte first, so the shifts run from 24 down to 0: a width
    // of 192 becomes 0, 0, 0, 192.
    for (uint32_t v : {w, h})
        for (int shift : {24, 16, 8, 0}) bytes.push_back(static_cast<char>((v >> shift) & 0xFF));
    // Five bytes end the chunk's 13: bit depth 8, colour type 6, and zeros for compression, filter
    // and interlace. The last four stand where the checksum goes and are plain zeros, so these
    // headers serve only a reader that does not verify it. The whole is 16 + 8 + 9 = 33 bytes.
    return bytes + std::string("\x08\x06\0\0\0\0\0\0\0", 9);
}

// Takes out the first entry of that name. A name that is not there fails the test, so a case
// cannot pass through with its pack unchanged and unnoticed.
void Remove(std::vector<PackEntry>& entries, const char16_t* name) {
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->name == name) {
            // Erasing invalidates the iterator, so the loop must not go on after it.
            entries.erase(it);
            return;
        }
    }
    ADD_FAILURE() << "no " << Narrow(CTString(name));
}

// The manifest's, the tileset's and the levels' rules, one change each, each named in its own words.
TEST(PublishedPack, EachManifestTilesetAndLevelRuleIsNamed) {
    using Change = std::function<void(std::vector<PackEntry>&)>;
    // Builds a change to one file and does not run it yet. The text is read from the pack when the
    // change runs, not when it is built, so a change keeps earlier edits to the same file. The
    // captures are copies because the parameters are gone by then.
    auto edit = [](const char* file, std::string from, std::string to) -> Change {
        return [=](std::vector<PackEntry>& e) {
            Put(e, file, ReplaceFirst(TextOf(e, Wide(file).c_str()), from, to));
        };
    };
    auto manifest = [&](std::string from, std::string to) { return edit("pack.json", from, to); };
    auto tileset = [&](std::string from, std::string to) { return edit("classic.tiles.json", from, to); };
    auto level = [&](std::string from, std::string to) { return edit("tiny.fyq.json", from, to); };
    // The drum exactly as tiny.fyq.json writes it, indentation included. It is the anchor for
    // adding things: a case replaces it with itself plus what follows, which keeps the level's own
    // drum in place.
    const std::string drumThing = "{\n      \"type\": \"drum\",\n      \"pos\": [160, 160]\n    }";
    // Adds a second drum that carries the extra members, at another position than the first. The
    // extra text continues an object already begun, so it must start with a comma.
    auto thing = [&](const std::string& extra) {
        return level(drumThing, drumThing + ",\n    {\n      \"type\": \"drum\",\n      \"pos\": [200, 160]" + extra +
                                    "\n    }");
    };
    // The end of the tileset's image entry. The closing brace is part of the anchor, so that new
    // entries can be put after the whole object and not inside it.
    const std::string image = "\"size\": [192, 64]\n    }";
    auto moreImages = [&](int n) {
        std::string more;
        // With n = 16 this adds more0 to more15. Together with the image already there that makes
        // 17, one above the limit. They all reuse tiles.png, so no further file is needed.
        for (int i = 0; i < n; ++i)
            more += ",\n    {\"name\": \"more" + std::to_string(i) + "\", \"file\": \"tiles.png\", \"at\": [0, 0], "
                    "\"size\": [192, 64]}";
        return tileset(image, image + more);
    };
    // Ends with the same opening of the tiles array that it replaces, so the sounds land just
    // before it and the tiles stay as they were.
    const std::string sounds = "\"sounds\": [{\"name\": \"knock\", \"knock\": \"knock.wav\"}],\n  \"tiles\": [";
    std::string manyThings;
    // The 2000 drums come on top of the two things the minimal level already places, which gives
    // the 2002 in the expected problem.
    for (int i = 0; i < 2000; ++i) manyThings += ",\n    {\"type\": \"drum\", \"pos\": [160, 160]}";

    struct Case {
        const char* what;
        Change change;
        std::string problem;
    };
    // The numbers in the problems follow from tiles of 64. Tile 2 starts at 128,0 and its two
    // frames are 128 wide, so they end at 256, past the artwork's 192. Tile 23 belongs at 192,128,
    // column 3 of row 2, which fits a plane ten tiles wide: 2 * 10 + 3. The level is 6 tiles
    // across, so its right edge is 384, and a thing exactly there is already outside.
    const Case cases[] = {
        // pack.json
        {"a manifest that is not an object", [](auto& e) { Put(e, "pack.json", "[]"); }, "pack.json is not JSON"},
        {"a manifest of another format", manifest("\"fyq-pack\"", "\"fyq-level\""),
         "pack.json does not say it is a pack of format 1"},
        {"a manifest of version 2", manifest("\"version\": 1", "\"version\": 2"),
         "pack.json does not say it is a pack of format 1"},
        {"an empty title", manifest("\"Minimal\"", "\"\""), "pack.json's title is empty or longer than 48 characters"},
        {"a title of 49 characters", manifest("\"Minimal\"", "\"" + std::string(49, 't') + "\""),
         "pack.json's title is empty or longer than 48 characters"},
        {"an edition without its minor", manifest("\"1.0\"", "\"1\""), "pack.json states no edition, as \"M.m\""},
        // classic.tiles.json
        {"a tileset edition below 1", tileset("\"edition\": \"1.0\"", "\"edition\": \"0.4\""),
         "classic.tiles.json states no edition, as \"M.m\""},
        {"seventeen images", moreImages(16), "the tileset names 17 images, and a published one names 1 to 16"},
        {"an image of no size", tileset("\"size\": [192, 64]", "\"size\": [0, 64]"),
         "the tileset states no size for image \"tiles\""},
        {"an image over 4096 a side", tileset("\"size\": [192, 64]", "\"size\": [192, 4097]"),
         "image \"tiles\" is 192x4097, and a picture is at most 4096 a side"},
        {"an image's file missing", [](auto& e) { Remove(e, u"tiles.png"); },
         "tiles.png, the tileset's image \"tiles\", is not in the pack"},
        {"an image's file not a PNG", [](auto& e) { Put(e, "tiles.png", "GIF89a"); }, "tiles.png is not a PNG"},
        {"an image's PNG of another size", [](auto& e) { Put(e, "tiles.png", PngHeader(64, 64)); },
         "tiles.png is 64x64, and the tileset says 192x64"},
        {"a mask of another size", [](auto& e) { Put(e, "tiles.mask.png", PngHeader(192, 32)); },
         "tiles.mask.png is not a PNG the size of tiles.png"},
        {"an atlas that is missing", tileset("\"tileSize\": 64", "\"atlas\": \"atlas.png\",\n  \"tileSize\": 64"),
         "the tileset names atlas.png as its atlas, and it is not in the pack"},
        {"an atlas of another size",
         [&](auto& e) {
             // The first call builds the change and the second pair of brackets runs it on this
             // pack at once. The atlas must be both named and present, or the rule about a missing
             // atlas would answer instead.
             tileset("\"tileSize\": 64", "\"atlas\": \"atlas.png\",\n  \"tileSize\": 64")(e);
             Put(e, "atlas.png", PngHeader(192, 128));
         },
         "atlas.png is not a PNG the size of the whole plane, 192x64 - run `fyqtool atlas --pack`"},
        {"a tile whose frames run off the artwork",
         tileset("\"role\": \"finish\"", "\"role\": \"finish\",\n      \"anim\": {\"frames\": 2, \"ms\": 100}"),
         "the tileset's tile 2 draws from 128,0 128x64, outside the artwork (192 x 64)"},
        {"a tile drawn from another cell", tileset("\"src\": [64, 0]", "\"src\": [128, 0]"),
         "the tileset draws tile 1 from 128,0, and a tile collides as its own cell of the plane, 64,0"},
        {"tile 23 drawn from the corner",
         tileset("\"tiles\": [", "\"tiles\": [\n    {\"id\": 23, \"name\": \"far\", \"src\": [0, 0]},"),
         "the tileset draws tile 23 from 0,0, and a tile collides as its own cell of the plane, 192,128"},
        {"thirty-three sounds",
         [](auto& e) {
             // The files s0.wav to s32.wav are 33, one above the limit. Their contents are no
             // sound at all, which does not matter here: the case looks only for the problem about
             // the count.
             for (int i = 0; i < 33; ++i) Put(e, "s" + std::to_string(i) + ".wav", "x");
         },
         "the pack holds 33 sounds, and a published pack at most 32"},
        {"a sound that is not a WAVE",
         [&](auto& e) {
             // The tileset has to name the sound first, so that knock.wav is a file the tileset
             // uses and its contents are the thing in question.
             tileset("\"tiles\": [", sounds)(e);
             // Agrees with RIFF in three letters and differs in the fourth.
             Put(e, "knock.wav", "RIFX");
         },
         "knock.wav is not a RIFF WAVE file"},
        {"a sound that is missing", tileset("\"tiles\": [", sounds),
         "knock.wav, the tileset's sound \"knock\", is not in the pack"},
        // the level
        {"tiles of 32", level("\"size\": [6, 4]", "\"size\": [6, 4],\n  \"tileSize\": 32"),
         "tiny.fyq.json is laid out in tiles of 32, and its tileset's are 64"},
        {"a level edition below 1", level("\"edition\": \"1.0\"", "\"edition\": \"0.3\""),
         "tiny.fyq.json states no edition, as \"M.m\""},
        {"an empty name", level("\"name\": \"Tiny\"", "\"name\": \"\""),
         "tiny.fyq.json has a name, an author or a description that is empty or too long"},
        {"a name of 49 characters", level("\"name\": \"Tiny\"", "\"name\": \"" + std::string(49, 'n') + "\""),
         "tiny.fyq.json has a name, an author or a description that is empty or too long"},
        {"an author of 49 characters", level("\"Quorvane\"", "\"" + std::string(49, 'a') + "\""),
         "tiny.fyq.json has a name, an author or a description that is empty or too long"},
        {"a description of 1001 characters",
         level("\"A corridor, a drum and a pad: the smallest pack there is.\"", "\"" + std::string(1001, 'd') + "\""),
         "tiny.fyq.json has a name, an author or a description that is empty or too long"},
        {"2002 things", level(drumThing, drumThing + manyThings),
         "tiny.fyq.json places 2002 things, and a level at most 2000"},
        {"no finish", level("[1, 0, 0, 0, 2, 1]", "[1, 0, 0, 0, 0, 1]"), "tiny.fyq.json has no finish"},
        {"a tile the tileset does not define", level("[1, 0, 0, 0, 0, 1]", "[1, 0, 7, 0, 0, 1]"),
         "tiny.fyq.json uses tile 7, which the tileset does not define"},
        {"a thing the tileset does not define",
         level(drumThing, drumThing + ",\n    {\"type\": \"crate\", \"pos\": [100, 100]}"),
         "tiny.fyq.json places a \"crate\", which the tileset does not define"},
        {"a thing past the right edge", level("\"pos\": [160, 160]", "\"pos\": [384, 160]"),
         "tiny.fyq.json places a \"drum\" at 384,160, outside the level"},
        {"a phase on a thing that does not move", thing(",\n      \"phase\": 0.5"),
         "tiny.fyq.json gives a \"drum\" a phase or a reverse, and it does not move"},
        {"a reverse on a thing that does not move", thing(",\n      \"reverse\": true"),
         "tiny.fyq.json gives a \"drum\" a phase or a reverse, and it does not move"},
        {"a seed on a thing that does not vent", thing(",\n      \"seed\": 3"),
         "tiny.fyq.json gives a \"drum\" a seed, and it does not vent"},
        {"a current's speed on a thing that is not one", thing(",\n      \"speed\": 0.2"),
         "tiny.fyq.json gives a \"drum\" a current's size or speed, and it is not a current"},
        {"a drum of an object the tileset does not define",
         level("\"pos\": [160, 160]", "\"pos\": [160, 160],\n      \"object\": \"barrel\""),
         "tiny.fyq.json's drum is \"barrel\", which the tileset does not define"},
    };
    for (const Case& c : cases) {
        std::vector<PackEntry> entries = MinimalPackEntries();
        c.change(entries);
        const std::vector<std::string> problems = Problems(entries);
        bool found = false;
        // The whole text must match, numbers included, so the same rule firing for another tile,
        // size or position does not count.
        for (const std::string& p : problems) found = found || p == c.problem;
        EXPECT_TRUE(found) << c.what << ": wanted \"" << c.problem << "\", got " << ::testing::PrintToString(problems);
    }
}

TEST(PublishedPack, SmallRules) {
    struct IdCase {
        const char16_t* id;
        bool ok;
    };
    // Each refused id breaks the form in its own way: a capital digit, braces around the id, a
    // digit too many, and a dash in the wrong place. The last still has the right length of 36
    // characters, so a check of length and characters alone would let it through.
    for (const IdCase& c : {IdCase{u"00000000-0000-4000-8000-000000000001", true},
                            IdCase{u"00000000-0000-4000-8000-00000000000A", false},
                            IdCase{u"{0000000-0000-4000-8000-000000000001}", false},
                            IdCase{u"00000000-0000-4000-8000-0000000000011", false},
                            IdCase{u"000000000-000-4000-8000-000000000001", false}})
        EXPECT_EQ(IsPackId(CTString(c.id)), c.ok) << Narrow(CTString(c.id));
    // The mask's ending takes the place of .png and is not added after it.
    EXPECT_EQ(Narrow(MaskPictureName(CTString(u"tiles.png"))), "tiles.mask.png");
    // With nothing before the ending, the ending is kept as the name and the mask's is added to
    // it.
    EXPECT_EQ(Narrow(MaskPictureName(CTString(u".png"))), ".png.mask.png");
    // The same 33-byte layout as PngHeader, written out by hand so that ReadPngSize is checked
    // against bytes this file did not compute. The width is in bytes 16 to 19 and the height in
    // bytes 20 to 23.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                0,    0,   0,   192, 0,   0,   0,   64,   8, 6, 0, 0,  0,   0,   0,   0,   0};
    int32_t w = -1, h = -1;
    EXPECT_TRUE(ReadPngSize(png, w, h));
    EXPECT_EQ(w, 192);
    EXPECT_EQ(h, 64);
    // Sets the top bit of the width, which makes it 0x800000C0 or 2147483840. That is more than an
    // int32_t holds, so it must be refused and not come out negative.
    png[16] = 0x80;
    w = -1;
    EXPECT_FALSE(ReadPngSize(png, w, h));
    // A refused header leaves the caller's width as it was, which the -1 set just before makes
    // visible.
    EXPECT_EQ(w, -1);
    png.resize(32);
    EXPECT_FALSE(ReadPngSize(png, w, h));
}

}  // namespace
