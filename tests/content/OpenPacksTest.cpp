// Open packs: folders and archives behind one interface, level listings with the manifest,
// and the round trip folder -> archive -> folder of a real pack.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ContentTestSupport.h"
#include "support/DamagedArchive.h"
#include "support/RawArchive.h"
#include "content/LevelDocument.h"
#include "content/LocalPackEdition.h"
#include "content/OpenPacks.h"

using content_test::Narrow;
using content_test::Wide;
using content_test::WriteFile;

namespace {

std::string LevelText(const std::string& id, const std::string& extra = "") {
    std::string text = R"({"format": "fyq-level")";
    if (!id.empty()) text += R"(, "id": ")" + id + "\"";
    if (!extra.empty()) text += ", " + extra;
    return text + R"(, "size": [2, 1], "grid": [[0, 4]]})";
}

std::string Ids(const PackRecord& record) {
    std::string ids;
    for (const LevelSummary& summary : record.levels) ids += Narrow(summary.id) + " ";
    return ids;
}

// A small pack folder as an author would keep it.
void MakePackFolder(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder / "drafts");
    WriteFile(folder / "pack.json",
              R"({"format": "fyq-pack", "version": 1, "id": "caves-id", "title": "Caves", "edition": "1.4",
                  "levels": ["two", "one"]})");
    WriteFile(folder / "one.fyq.json",
              LevelText("one", R"("name": "First", "author": "Ann", "tileset": "rocks", "par": 30, "mode": "coop",
                                  "description": "d", "edition": "2.1", "menu": {"bitmap": "m.png"},
                                  "entities": [{"type": "ship"}, {"type": "drum"}, {"type": "drum"}, {"type": "Drum"}, 4])"));
    WriteFile(folder / "two.fyq.json", LevelText("two", R"("name": "Second")"));
    WriteFile(folder / "classic.tiles.json", R"({"format": "fyq-tileset", "tiles": [{"id": 0}]})");
    WriteFile(folder / "art.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(3000, '\x42'));
    WriteFile(folder / "notes.txt", "not packed");
    WriteFile(folder / "drafts" / "three.fyq.json", LevelText("three"));
}

// Long enough to be stored compressed.
// Letters in no order: text that does not shrink, so the writer stores it as it is.
std::string Scrawl(size_t length) {
    std::string text(length, 'a');
    uint32_t seed = 11;
    for (char& c : text) c = static_cast<char>('a' + ((seed = seed * 1103515245u + 12345u) >> 16) % 26);
    return text;
}

std::string Padded(const std::string& json) { return json.substr(0, json.size() - 1) + std::string(4000, ' ') + "}"; }

}  // namespace

TEST(OpenPacks, OpenRefusesWhatIsNeitherFolderNorArchive) {
    content_test::ScratchFolder folder;
    PackContext context;
    CTString message;
    EXPECT_FALSE(OpenPackPath(context, nullptr, message));
    EXPECT_EQ(Narrow(message), "no path was given");
    EXPECT_FALSE(OpenPackPath(context, u"", message));
    EXPECT_EQ(Narrow(message), "no path was given");
    WriteFile(folder / "file.txt", "x");
    const std::string file = (folder / "file.txt").string();
    EXPECT_FALSE(OpenPackPath(context, Wide(file).c_str(), message));
    EXPECT_EQ(Narrow(message), file + " is neither a folder nor a .fyqpack");
    EXPECT_FALSE(context.open);
    const std::string missing = (folder / "gone.fyqpack").string();
    EXPECT_FALSE(OpenPackPath(context, Wide(missing).c_str(), message));
    EXPECT_EQ(Narrow(message), missing + " could not be opened");
    WriteFile(folder / "bad.fyqpack", "FYQPACK");
    EXPECT_FALSE(OpenPackPath(context, Wide(folder / "bad.fyqpack").c_str(), message));
    EXPECT_EQ(Narrow(message), (folder / "bad.fyqpack").string() + ": too short to be a pack");

    std::vector<uint8_t> bytes;
    EXPECT_FALSE(ReadPackEntry(context, u"x", bytes, message));
    EXPECT_EQ(Narrow(message), "no pack is open");
    EXPECT_FALSE(context.HasEntry(u"x"));
}

TEST(OpenPacks, FolderPacksListTheirFilesOnly) {
    content_test::ScratchFolder folder;
    const std::filesystem::path pack = folder / "mine";
    std::filesystem::create_directories(pack / "sub");
    WriteFile(pack / "a.fyq.json", LevelText("a"));
    WriteFile(pack / "B.FYQ.JSON", LevelText("b"));
    WriteFile(pack / "notes.txt", "x");
    WriteFile(pack / "sub" / "c.fyq.json", LevelText("c"));
    WriteFile(folder / "outside.json", "{}");

    PackContext context;
    CTString message;
    ASSERT_TRUE(OpenPackPath(context, Wide(pack.string() + "//").c_str(), message)) << Narrow(message);
    EXPECT_TRUE(context.open);
    EXPECT_FALSE(context.isFile);
    EXPECT_EQ(Narrow(context.path), pack.string());
    EXPECT_EQ(Narrow(context.folder), pack.string());
    ASSERT_EQ(context.names.size(), 3u);
    EXPECT_TRUE(context.HasEntry(u"b.fyq.json"));
    EXPECT_TRUE(context.HasEntry(u"NOTES.TXT"));
    EXPECT_FALSE(context.HasEntry(u"sub"));
    EXPECT_FALSE(context.HasEntry(nullptr));

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadPackEntry(context, u"notes.txt", bytes, message)) << Narrow(message);
    EXPECT_EQ(bytes, content_test::Bytes("x"));
    EXPECT_FALSE(ReadPackEntry(context, u"missing.png", bytes, message));
    EXPECT_EQ(Narrow(message), (pack / "missing.png").string() + " could not be opened");
    // A document cannot reach out of its folder pack.
    EXPECT_FALSE(ReadPackEntry(context, u"../outside.json", bytes, message));
    EXPECT_EQ(Narrow(message), "../outside.json is not in " + pack.string());
    EXPECT_FALSE(ReadPackEntry(context, u"sub/c.fyq.json", bytes, message));

    context.Close();
    EXPECT_FALSE(context.open);
    EXPECT_TRUE(context.names.empty());
    EXPECT_TRUE(context.path.IsEmpty());
}

TEST(OpenPacks, ListsLevelsOfAFolderWithTheManifest) {
    content_test::ScratchFolder folder;
    const std::filesystem::path pack = folder / "caves";
    MakePackFolder(pack);
    WriteFile(pack / "broken.fyq.json", "{ not json");
    WriteFile(pack / "tiles.fyq.json", R"({"format": "fyq-tileset"})");

    PackRecord record;
    ASSERT_TRUE(ListPackLevels(record, Wide(pack).c_str()));
    EXPECT_EQ(Ids(record), "two one ");
    EXPECT_EQ(Narrow(record.title), "Caves");
    EXPECT_EQ(Narrow(record.id), "caves-id");
    EXPECT_EQ(record.edition.ToText(), "1.4");
    EXPECT_EQ(Narrow(record.folder), pack.string());

    const LevelSummary* one = record.FindLevel(u"one");
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(Narrow(one->path), (pack / "one.fyq.json").string());
    EXPECT_EQ(Narrow(one->file), "one.fyq.json");
    EXPECT_EQ(Narrow(one->name), "First");
    EXPECT_EQ(Narrow(one->tileset), "rocks");
    EXPECT_EQ(Narrow(one->description), "d");
    EXPECT_EQ(one->edition.ToText(), "2.1");
    EXPECT_TRUE(one->coop);
    EXPECT_EQ(one->ships, 1);
    EXPECT_EQ(one->drums, 2);
    EXPECT_EQ(one->width, 2);
    EXPECT_EQ(one->height, 1);
    EXPECT_EQ(record.FindLevel(u"ONE"), nullptr);

    const LevelSummary* two = record.FindLevel(u"two");
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(Narrow(two->tileset), "classic");
    EXPECT_FALSE(two->coop);

    Level level;
    CTString message;
    ASSERT_TRUE(ReadPackLevel(record, *one, level, message)) << Narrow(message);
    EXPECT_EQ(Narrow(level.header.name), "First");
    EXPECT_EQ(Narrow(level.path), (pack / "one.fyq.json").string());
    // What the listing leaves unread is the opened level's.
    EXPECT_EQ(Narrow(level.header.author), "Ann");
    EXPECT_EQ(level.header.par, 30.0);
    EXPECT_EQ(Narrow(level.header.menuBitmap), "m.png");

    // A level that lists but does not read names its path.
    WriteFile(pack / "one.fyq.json", LevelText("one", R"("tileSize": 0)"));
    EXPECT_FALSE(ReadPackLevel(record, *one, level, message));
    EXPECT_EQ(Narrow(message), (pack / "one.fyq.json").string() + " has an impossible tile size of 0");
}

// The level select counts what the listing lists: a level whose grid is not JSON would be
// offered and then could not be loaded.
TEST(OpenPacks, ALevelWhoseGridIsNotJsonIsNotListed) {
    content_test::ScratchFolder folder;
    const std::filesystem::path pack = folder / "grids";
    std::filesystem::create_directories(pack);
    const struct {
        const char* file;
        const char* grid;
    } files[] = {{"good", "[[0, 4]]"}, {"spaced", "[[1 2]]"},  {"doubled", "[[1,,2]]"},
                 {"trailing", "[[1,2,]]"}, {"leading-zero", "[[01]]"}, {"huge", "[[1e999]]"}};
    for (const auto& f : files) {
        WriteFile(pack / (std::string(f.file) + ".fyq.json"),
                  std::string(R"({"format": "fyq-level", "id": ")") + f.file + R"(", "size": [2, 1], "grid": )" + f.grid +
                      "}");
    }
    PackRecord record;
    ASSERT_TRUE(ListPackLevels(record, Wide(pack).c_str()));
    EXPECT_EQ(Ids(record), "good ");
    Level level;
    CTString message;
    EXPECT_TRUE(ReadPackLevel(record, record.levels[0], level, message)) << Narrow(message);
}

TEST(OpenPacks, ManifestOrderAndIdFallbacks) {
    content_test::ScratchFolder folder;
    const std::filesystem::path pack = folder / "Deep.Pack";
    std::filesystem::create_directories(pack);
    WriteFile(pack / "1.fyq.json", LevelText("one"));
    WriteFile(pack / "2.fyq.json", LevelText("two"));
    WriteFile(pack / "3.fyq.json", LevelText("three"));
    WriteFile(pack / "4.fyq.json", LevelText("", R"("name": "One")"));  // its id comes from the name: "one"
    WriteFile(pack / "pack.json", R"({"levels": ["two", "one", "nine", "one", 5], "title": "Deep Caves"})");

    PackRecord record;
    ASSERT_TRUE(ListPackLevels(record, Wide(pack).c_str()));
    EXPECT_EQ(Ids(record), "two one one three ");
    EXPECT_EQ(Narrow(record.levels[1].file), "1.fyq.json");
    EXPECT_EQ(Narrow(record.levels[2].file), "4.fyq.json");
    EXPECT_EQ(record.FindLevel(u"one"), &record.levels[1]);
    EXPECT_EQ(Narrow(record.id), "deep-caves");

    WriteFile(pack / "pack.json", R"({"title": 5, "levels": "two"})");
    ASSERT_TRUE(ListPackLevels(record, Wide(pack).c_str()));
    EXPECT_EQ(Ids(record), "one two three one ");
    EXPECT_EQ(Narrow(record.id), "deep");  // the folder's name, cut at its last point

    WriteFile(pack / "pack.json", "not json");
    ASSERT_TRUE(ListPackLevels(record, Wide(pack).c_str()));
    EXPECT_TRUE(record.title.IsEmpty());

    // An archive named after its title.
    std::vector<PackEntry> entries;
    const std::string level = LevelText("x");
    ASSERT_TRUE(AddPackEntry(entries, u"x.fyq.json", level.data(), level.size()));
    CTString message;
    const std::filesystem::path archive = folder / "My Pack.old.fyqpack";
    ASSERT_TRUE(SavePackFile(entries, Wide(archive).c_str(), message)) << Narrow(message);
    ASSERT_TRUE(ListPackLevels(record, Wide(archive).c_str()));
    EXPECT_EQ(Narrow(record.id), "my-pack-old");
    EXPECT_TRUE(record.folder.IsEmpty());
    EXPECT_EQ(Narrow(record.levels[0].path), "x.fyq.json");

    // A pack without levels lists nothing.
    std::filesystem::create_directories(folder / "empty");
    EXPECT_FALSE(ListPackLevels(record, Wide(folder / "empty").c_str()));
    EXPECT_TRUE(record.context.open);
    EXPECT_FALSE(ListPackLevels(record, Wide(folder / "nowhere").c_str()));
    EXPECT_FALSE(record.context.open);
}

// 100,000 empty level entries once took half a minute to list: every listed name was looked up
// again by scanning all the entries. Names are found through an index now, first of a name first.
TEST(OpenPacks, ListsAPackOfAHundredThousandEntriesByIndex) {
    content_test::ScratchFolder folder;
    std::vector<PackEntry> entries(kMaxPackEntries - 2);
    char name[32];
    for (size_t i = 0; i < entries.size(); ++i) {
        std::snprintf(name, sizeof name, "%06zu.fyq.json", i);
        entries[i].name = CTString(Wide(std::string(name)).c_str());
    }
    const std::string level = LevelText("last");
    ASSERT_TRUE(AddPackEntry(entries, u"Last.fyq.json", level.data(), level.size()));
    entries.emplace_back();
    entries.back().name = u"LAST.FYQ.JSON";  // a second spelling: the first of the name is read
    entries.back().bytes = {'{', '}'};
    CTString message;
    const std::filesystem::path archive = folder / "many.fyqpack";
    ASSERT_TRUE(SavePackFile(entries, Wide(archive).c_str(), message)) << Narrow(message);
    PackRecord record;
    ASSERT_TRUE(ListPackLevels(record, Wide(archive).c_str()));
    EXPECT_EQ(Ids(record), "last last ");
    EXPECT_EQ(record.context.archive.entries.size(), kMaxPackEntries);
    EXPECT_TRUE(record.context.HasEntry(u"last.fyq.json"));
    EXPECT_TRUE(record.context.HasEntry(u"099997.FYQ.JSON"));
    EXPECT_FALSE(record.context.HasEntry(u"099998.fyq.json"));
    EXPECT_EQ(record.context.FindName(u"last.FYQ.json"), static_cast<int64_t>(kMaxPackEntries - 2));
}

TEST(OpenPacks, ListFolderEntriesTakesPackFilesInOrder) {
    content_test::ScratchFolder folder;
    WriteFile(folder / "Z.json", "{}");
    WriteFile(folder / "a.png", "png");
    WriteFile(folder / "m.BMP", "bmp");
    WriteFile(folder / "s.wav", "wav");
    WriteFile(folder / "readme.txt", "no");
    std::filesystem::create_directories(folder / "dir.json");

    std::vector<PackEntry> entries;
    ASSERT_TRUE(AddPackEntry(entries, u"A.PNG", "old", 3));
    CTString message;
    ASSERT_TRUE(ListFolderEntries(entries, Wide(folder.Path().string() + "/").c_str(), message)) << Narrow(message);
    std::string names;
    for (const PackEntry& entry : entries) names += Narrow(entry.name) + " ";
    EXPECT_EQ(names, "A.PNG m.BMP s.wav Z.json ");  // a.png replaced the entry of that name
    EXPECT_EQ(entries[0].bytes, content_test::Bytes("png"));

    WriteFile(folder / "file", "x");
    EXPECT_FALSE(ListFolderEntries(entries, Wide(folder / "file").c_str(), message));
    EXPECT_EQ(Narrow(message), (folder / "file").string() + " is not a folder");
    EXPECT_FALSE(ListFolderEntries(entries, Wide(folder / "none").c_str(), message));
    EXPECT_EQ(Narrow(message), (folder / "none").string() + " is not a folder");
}

TEST(OpenPacks, WriteEntriesToFolder) {
    content_test::ScratchFolder folder;
    std::vector<PackEntry> entries;
    ASSERT_TRUE(AddPackEntry(entries, u"a.json", "{}", 2));
    ASSERT_TRUE(AddPackEntry(entries, u"empty.wav", nullptr, 0));
    CTString message;
    const std::filesystem::path out = folder / "out";
    ASSERT_TRUE(WriteEntriesToFolder(entries, Wide(out.string() + "/").c_str(), message)) << Narrow(message);
    EXPECT_EQ(content_test::ReadFile(out / "a.json"), "{}");
    EXPECT_TRUE(std::filesystem::exists(out / "empty.wav"));

    WriteFile(folder / "file", "x");
    EXPECT_FALSE(WriteEntriesToFolder(entries, Wide(folder / "file").c_str(), message));
    EXPECT_EQ(Narrow(message), (folder / "file").string() + " is a file, not a folder");
    EXPECT_FALSE(WriteEntriesToFolder(entries, Wide(folder / "no" / "deeper").c_str(), message));
    EXPECT_EQ(Narrow(message), (folder / "no" / "deeper").string() + " could not be created");

    // Entries read from an untrusted archive may carry any name: the writer checks it again.
    PackEntry hostile;
    hostile.name = u"..";
    entries.push_back(hostile);
    EXPECT_FALSE(WriteEntriesToFolder(entries, Wide(out).c_str(), message));
    EXPECT_EQ(Narrow(message), "\"..\" is not a name a pack entry may have");
    EXPECT_TRUE(std::filesystem::exists(out / "a.json"));  // written before the failure
}

TEST(OpenPacks, RoundTripOfARealPack) {
    content_test::ScratchFolder folder;
    const std::filesystem::path source = folder / "source";
    MakePackFolder(source);

    std::vector<PackEntry> entries;
    CTString message;
    ASSERT_TRUE(ListFolderEntries(entries, Wide(source).c_str(), message)) << Narrow(message);
    ASSERT_EQ(entries.size(), 5u);  // not notes.txt, nothing from drafts/
    const std::filesystem::path archive = folder / "Caves.FYQPACK";
    ASSERT_TRUE(SavePackFile(entries, Wide(archive).c_str(), message)) << Narrow(message);

    // The archive opens (extension in capitals, trailing separator) and lists like the folder.
    PackRecord fromFolder, fromArchive;
    ASSERT_TRUE(ListPackLevels(fromFolder, Wide(source).c_str()));
    ASSERT_TRUE(ListPackLevels(fromArchive, Wide(archive.string() + "\\").c_str()));
    EXPECT_TRUE(fromArchive.context.isFile);
    EXPECT_EQ(Narrow(fromArchive.context.path), archive.string());
    EXPECT_EQ(Ids(fromArchive), Ids(fromFolder));
    EXPECT_EQ(Narrow(fromArchive.id), "caves-id");
    EXPECT_EQ(Narrow(fromArchive.levels[1].path), "one.fyq.json");
    EXPECT_TRUE(fromArchive.context.HasEntry(u"CLASSIC.TILES.JSON"));

    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadPackEntry(fromArchive.context, u"Art.PNG", bytes, message)) << Narrow(message);
    EXPECT_EQ(bytes, content_test::Bytes(content_test::ReadFile(source / "art.png")));
    EXPECT_FALSE(ReadPackEntry(fromArchive.context, u"gone.png", bytes, message));
    EXPECT_EQ(Narrow(message), "gone.png is not in " + archive.string());

    Level level;
    ASSERT_TRUE(ReadPackLevel(fromArchive, fromArchive.levels[1], level, message)) << Narrow(message);
    EXPECT_EQ(Narrow(level.path), "one.fyq.json");
    EXPECT_EQ(level.grid, (std::vector<uint16_t>{0, 4}));

    // Out again into a folder: the same files, byte for byte.
    const std::filesystem::path copy = folder / "copy";
    std::vector<PackEntry> fromFile;
    ASSERT_TRUE(LoadPackFile(fromFile, Wide(archive).c_str(), message)) << Narrow(message);
    ASSERT_TRUE(WriteEntriesToFolder(fromFile, Wide(copy).c_str(), message)) << Narrow(message);
    for (const PackEntry& entry : entries) {
        const std::string name = Narrow(entry.name);
        EXPECT_EQ(content_test::ReadFile(copy / name), content_test::ReadFile(source / name)) << name;
    }

    // Canonical bytes: a stable sort by canonical name, written store-only, do not depend on the
    // order the entries were listed in.
    std::vector<PackEntry> sorted = entries;
    std::stable_sort(sorted.begin(), sorted.end(), ComparePackNames);
    std::vector<PackEntry> reversed(entries.rbegin(), entries.rend());
    std::stable_sort(reversed.begin(), reversed.end(), ComparePackNames);
    std::vector<uint8_t> a, b;
    WritePack(sorted, a, true);
    WritePack(reversed, b, true);
    EXPECT_EQ(a, b);
}

namespace {

// The listing counts a level's ships and drums as the JSON parser reads its "entities": the last
// member of that name, in each object its last "type" that is a string, nothing nested deeper;
// a level whose entities are no valid JSON is not listed at all.
TEST(OpenPacks, ShipsAndDrumsAreCountedAsTheParserReadsTheEntities) {
    const struct {
        const char* name;
        std::string members;
        bool listed;
        int32_t ships;
        int32_t drums;
    } cases[] = {
        {"plain", R"("entities": [{"type": "ship"}, {"type": "drum", "pos": [1, 2]}, {"type": "drum"}, 7])", true, 1, 2},
        {"the last type counts", R"("entities": [{"type": "drum", "type": "ship"}])", true, 1, 0},
        {"a type that is no string", R"("entities": [{"type": "ship", "type": 3}])", true, 0, 0},
        {"types nested deeper", R"("entities": [{"type": "ship", "parts": {"type": "drum"}, "more": [{"type": "drum"}]}])",
         true, 1, 0},
        {"the last entities count", R"("entities": [{"type": "ship"}], "name": "x", "entities": [])", true, 0, 0},
        {"entities that are no array", R"("entities": {"type": "ship"})", true, 0, 0},
        {"a type written with escapes", R"("entities": [{"t\u0079pe": "sh\u0069p"}])", true, 1, 0},
        // A string with an escape anywhere sends the count through the parser's own reading.
        {"types nested deeper, read by the parser",
         R"("entities": [{"type": "ship", "note": "a\u0020b", "parts": {"type": "drum"}, "more": [{"type": "drum"}]}])",
         true, 1, 0},
        {"types nested deeper, under a name written with escapes",
         R"("entit\u0069es": [{"type": "ship", "parts": {"type": "drum"}, "more": [{"type": "drum"}]}])", true, 1, 0},
        {"a name written with escapes", R"("entit\u0069es": [{"type": "drum"}])", true, 0, 1},
        {"entities that are no JSON", R"("entities": [{"type" "ship"}])", false, 0, 0},
        {"a type that is no UTF-8", "\"entities\": [{\"type\": \"sh\xFFp\"}]", false, 0, 0},
    };
    for (const auto& c : cases) {
        content_test::ScratchFolder folder;
        const std::filesystem::path pack = folder / "counted";
        std::filesystem::create_directories(pack);
        WriteFile(pack / "pack.json", R"({"format": "fyq-pack", "version": 1, "id": "counted", "title": "Counted"})");
        WriteFile(pack / "a.fyq.json", LevelText("a", c.members));
        WriteFile(pack / "b.fyq.json", LevelText("b"));
        PackRecord record;
        ASSERT_TRUE(ListPackLevels(record, Wide(pack).c_str())) << c.name;
        const LevelSummary* level = record.FindLevel(u"a");
        EXPECT_EQ(level != nullptr, c.listed) << c.name;
        if (!level) continue;
        EXPECT_EQ(level->ships, c.ships) << c.name;
        EXPECT_EQ(level->drums, c.drums) << c.name;
    }
}

// A number the parser cannot hold as a double, hidden anywhere the listing only walks over: the
// level could never load, so it is not offered. One the parser holds is, and it loads. At the edge:
// the largest double written out in its 309 digits holds, 309 nines do not, nor do any 310 digits.
TEST(OpenPacks, ALevelWithANumberTooLargeToHoldIsNotListed) {
    const std::string nines(400, '9');
    const std::string fits = "1" + std::string(299, '0');
    const std::string largest =
        "1797693134862315708145274237317043567980705675258449965989174768031572607800285387605895586327668781715404589"
        "5351438246423432132688946418276846754670353751698604991057655128207624549009038932894407586850845513394230458"
        "3236903222948165808559332123348274797826204144723168738177180919299881250404026184124858368";
    const std::string nines309(309, '9');
    const std::string tenTo309 = "1" + std::string(309, '0');
    const struct {
        const char* what;
        std::string grid;
        std::string notes;
        bool listed;
    } cases[] = {
        {"400 digits after the first of a row", "[[0, " + nines + "]]", "0", false},
        {"400 digits first in a row", "[[" + nines + ", 4]]", "0", false},
        {"400 digits below zero, in a skipped member", "[[0, 4]]", "-" + nines, false},
        {"400 digits in a skipped array", "[[0, 4]]", "[1, 2, " + nines + "]", false},
        {"300 digits that a double holds", "[[0, 4]]", "[1, " + fits + ", " + fits + "]", true},
        {"the largest double, 309 digits", "[[0, 4]]", "[1, " + largest + "]", true},
        {"the largest double below zero", "[[0, 4]]", "-" + largest, true},
        {"309 nines, just past the largest double", "[[0, 4]]", "[1, " + nines309 + "]", false},
        {"310 digits, the fewest no double holds", "[[0, 4]]", "[1, " + tenTo309 + "]", false},
        {"310 digits first in a row", "[[" + tenTo309 + ", 4]]", "0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        content_test::ScratchFolder folder;
        const std::filesystem::path pack = folder / "numbers";
        std::filesystem::create_directories(pack);
        WriteFile(pack / "pack.json", R"({"format": "fyq-pack", "version": 1, "id": "numbers", "title": "Numbers"})");
        WriteFile(pack / "a.fyq.json", R"({"format": "fyq-level", "id": "a", "notes": )" + c.notes +
                                           R"(, "size": [2, 1], "grid": )" + c.grid + "}");
        WriteFile(pack / "b.fyq.json", LevelText("b"));
        PackRecord record;
        ASSERT_TRUE(ListPackLevels(record, Wide(pack).c_str()));
        const LevelSummary* level = record.FindLevel(u"a");
        EXPECT_EQ(level != nullptr, c.listed);
        LevelSummary asFile;
        asFile.file = u"a.fyq.json";
        asFile.path = asFile.file;
        Level loaded;
        CTString message;
        EXPECT_EQ(ReadPackLevel(record, level ? *level : asFile, loaded, message), c.listed) << Narrow(message);
    }
}

}  // namespace

// An archive's entries are read when they are used, one at a time: an entry that no listing,
// level, tileset or sound reads is never read, so damage to it shows only when it is read, be it
// compressed or stored as it is.
TEST(OpenPacks, AnArchiveEntryNothingReadsIsCheckedOnlyWhenItIsRead) {
    content_test::ScratchFolder folder;
    std::string noise(4000, '\0');
    uint32_t seed = 7;
    for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    const std::vector<PackEntry> entries = {
        fyqtest::TextEntry(u"pack.json", R"({"format": "fyq-pack", "version": 1, "id": "junk-id", "title": "Junk"})"),
        fyqtest::TextEntry(u"one.fyq.json", LevelText("one")), fyqtest::TextEntry(u"junk.bin", std::string(40000, 'j')),
        fyqtest::TextEntry(u"noise.png", noise)};
    struct Case {
        const char* entry;
        fyqtest::Damage damage;
        uint32_t method;
        const char* told;
    };
    const Case cases[] = {{"junk.bin", fyqtest::Damage::kNotLzo, 1, "did not decompress to the size it claims"},
                          {"junk.bin", fyqtest::Damage::kChecksum, 1, "fails its checksum"},
                          {"noise.png", fyqtest::Damage::kStoredByte, 0, "fails its checksum"},
                          {"noise.png", fyqtest::Damage::kChecksum, 0, "fails its checksum"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " " + c.told);
        uint32_t method = 9;
        const std::string archive = fyqtest::DamagedArchive(entries, c.entry, c.damage, method);
        ASSERT_EQ(method, c.method);
        const std::filesystem::path file = folder / "junk.fyqpack";
        WriteFile(file, archive);
        const std::u16string path = Wide(file);

        PackRecord record;
        ASSERT_TRUE(ListPackLevels(record, path.c_str()));
        EXPECT_EQ(Ids(record), "one ");
        EXPECT_EQ(Narrow(record.id), "junk-id");
        Level level;
        CTString message;
        EXPECT_TRUE(ReadPackLevel(record, record.levels[0], level, message)) << Narrow(message);
        PackContext context;
        EXPECT_TRUE(OpenPackPath(context, path.c_str(), message)) << Narrow(message);
        CTString id;
        Edition edition;
        EXPECT_TRUE(ReadLocalPackEdition(CTString(path.c_str()), id, edition, nullptr));
        EXPECT_EQ(Narrow(id), "junk-id");

        std::vector<uint8_t> bytes;
        const std::string upper = c.entry[0] == 'j' ? "JUNK.bin" : "NOISE.png";
        EXPECT_FALSE(ReadPackEntry(record.context, Wide(upper).c_str(), bytes, message));
        EXPECT_EQ(Narrow(message), file.string() + ": \"" + c.entry + "\" " + c.told);
        EXPECT_TRUE(bytes.empty());
    }
}

// What a listing reads (the manifest, the tileset document, the levels) is checked as the pack is
// opened, compressed or stored as it is: a pack damaged there is refused at once, in the reader's
// words, by every opening of it.
TEST(OpenPacks, AnArchiveDamagedWhereAListingReadsIsRefusedAsItOpens) {
    content_test::ScratchFolder folder;
    const std::vector<PackEntry> entries = {
        fyqtest::TextEntry(u"Pack.json", Padded(R"({"format": "fyq-pack", "version": 1, "id": "damaged-id"})")),
        fyqtest::TextEntry(u"classic.TILES.json", Padded(R"({"format": "fyq-tileset", "tiles": [{"id": 0}]})")),
        fyqtest::TextEntry(u"one.fyq.json", Padded(LevelText("one"))),
        fyqtest::TextEntry(u"two.fyq.json", LevelText("two", "\"description\": \"" + Scrawl(3000) + "\"")),
        fyqtest::TextEntry(u"art.png", "\x89PNG not compressible"), fyqtest::TextEntry(u"junk.bin", std::string(40000, 'j'))};
    struct Case {
        const char* entry;
        fyqtest::Damage damage;
        uint32_t method;
    };
    const Case cases[] = {{"Pack.json", fyqtest::Damage::kChecksum, 1},
                          {"classic.TILES.json", fyqtest::Damage::kChecksum, 1},
                          {"one.fyq.json", fyqtest::Damage::kChecksum, 1},
                          {"one.fyq.json", fyqtest::Damage::kNotLzo, 1},
                          {"two.fyq.json", fyqtest::Damage::kStoredByte, 0},
                          {"two.fyq.json", fyqtest::Damage::kChecksum, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + (c.damage == fyqtest::Damage::kNotLzo ? " not LZO" : ""));
        uint32_t method = 9;
        const std::filesystem::path file = folder / "damaged.fyqpack";
        WriteFile(file, fyqtest::DamagedArchive(entries, c.entry, c.damage, method));
        ASSERT_EQ(method, c.method);
        const std::u16string path = Wide(file);
        const std::string told = file.string() + ": \"" + c.entry + "\" " +
                                 (c.damage == fyqtest::Damage::kNotLzo ? "did not decompress to the size it claims"
                                                              : "fails its checksum");
        PackContext context;
        CTString message;
        EXPECT_FALSE(OpenPackPath(context, path.c_str(), message));
        EXPECT_EQ(Narrow(message), told);
        EXPECT_FALSE(context.open);
        PackRecord record;
        EXPECT_FALSE(ListPackLevels(record, path.c_str()));
        EXPECT_TRUE(record.context.path.IsEmpty()) << "the pack did not open";
        CTString id;
        Edition edition;
        EXPECT_FALSE(ReadLocalPackEdition(CTString(path.c_str()), id, edition, nullptr));
    }
    // Whole, the same pack opens and lists its level.
    uint32_t method = 0;
    WriteFile(folder / "whole.fyqpack", fyqtest::DamagedArchive(entries, "no such entry", fyqtest::Damage::kChecksum, method));
    PackRecord record;
    EXPECT_TRUE(ListPackLevels(record, Wide(folder / "whole.fyqpack").c_str()));
    EXPECT_EQ(Narrow(record.id), "damaged-id");
}

namespace {

// An archive of the members, each stored as it is, written byte by byte.
std::filesystem::path WriteStoredArchive(const std::filesystem::path& path, const std::vector<std::string>& names,
                                         const std::vector<std::string>& texts) {
    std::vector<fyqtest::RawMember> members;
    for (size_t i = 0; i < names.size(); ++i) members.push_back(fyqtest::StoredMember(names[i], texts[i]));
    EXPECT_TRUE(fyqtest::WriteRawArchive(path.string(), members));
    return path;
}

}  // namespace

// A pack lists at most 1,000 levels and reads at most 64 MiB to list them: past either it is
// refused in words, before the rest is read, an archive by what its index says, a folder as its
// files are read. 100,000 small levels took the main menu 2.4 s and 106 MB; sixteen of 64 MiB, 6.6 s.
TEST(OpenPacks, APackPastWhatAListingMayReadIsRefusedInWords) {
    content_test::ScratchFolder folder;
    std::vector<std::string> names, texts;
    for (int i = 0; i < 1001; ++i) {
        names.push_back("l" + std::to_string(i) + ".fyq.json");
        texts.push_back(LevelText("l" + std::to_string(i)));
    }
    const auto many = WriteStoredArchive(folder / "many.fyqpack", names, texts);
    const auto thousand = WriteStoredArchive(folder / "thousand.fyqpack", std::vector<std::string>(names.begin(), names.end() - 1),
                                             std::vector<std::string>(texts.begin(), texts.end() - 1));
    // One level and 1,000 more spellings of its name: each is listed, as a look-up reads it.
    std::vector<std::string> spellings = {"abcdefghij.fyq.json"};
    for (int bits = 1; bits <= 1000; ++bits) {
        std::string name = spellings[0];
        for (int b = 0; b < 10; ++b)
            if (bits & (1 << b)) name[size_t(b)] = static_cast<char>(name[size_t(b)] - 'a' + 'A');
        spellings.push_back(name);
    }
    const auto respelt = WriteStoredArchive(folder / "respelt.fyqpack", spellings,
                                            std::vector<std::string>(spellings.size(), LevelText("only")));
    // Three compressed levels of 60 MiB, as the index says: none is read, so their bytes need be no
    // more than the index lets such an entry take (a 256th).
    const std::vector<uint8_t> unread(256 << 10, 0);
    std::vector<fyqtest::RawMember> heavy;
    for (int i = 0; i < 3; ++i)
        heavy.push_back(fyqtest::RawMember{"big" + std::to_string(i) + ".fyq.json", unread.data(),
                                           uint32_t(unread.size()), 60u << 20, 1, 1});
    ASSERT_TRUE(fyqtest::WriteRawArchive((folder / "heavy.fyqpack").string(), heavy));
    // A folder of two files of 40 MiB (holes, written in no time).
    std::filesystem::create_directories(folder / "heavy");
    for (int i = 0; i < 2; ++i) {
        const auto file = folder / "heavy" / ("big" + std::to_string(i) + ".fyq.json");
        WriteFile(file, "");
        std::filesystem::resize_file(file, uint64_t(40) << 20);
    }

    const struct {
        std::filesystem::path path;
        const char* told;  // after the pack's path; empty when it lists
        size_t levels;
    } cases[] = {{many, " holds more than 1000 levels, the most a pack may hold", 0},
                 {thousand, "", 1000},
                 {respelt, " holds more than 1000 levels, the most a pack may hold", 0},
                 {folder / "heavy.fyqpack", " holds more than 64 MiB of levels, the most a pack may hold", 0},
                 {folder / "heavy", " holds more than 64 MiB of levels, the most a pack may hold", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.filename().string());
        PackRecord record;
        CTString why;
        EXPECT_EQ(ListPackLevels(record, Wide(c.path).c_str(), &why), c.levels > 0);
        EXPECT_EQ(record.levels.size(), c.levels);
        if (c.levels > 0) continue;
        EXPECT_TRUE(record.context.path.IsEmpty()) << "a pack refused is not open";
        EXPECT_EQ(Narrow(why), c.path.string() + c.told);
    }
    // What the search list's merge opens is refused in the same words, before any entry is read.
    PackContext context;
    CTString message;
    EXPECT_FALSE(OpenPackPath(context, Wide(folder / "heavy.fyqpack").c_str(), message));
    EXPECT_EQ(Narrow(message), (folder / "heavy.fyqpack").string() + " holds more than 64 MiB of levels, the most a pack may hold");
}

// A level giving a text longer than loading takes (a description of 4,096 bytes, a name, id or
// tileset of 256) is not listed, its text parsed no further than tells it; a text nothing reads,
// or a size of many numbers, lists. A manifest whose title or id is longer than 256 bytes refuses
// its pack in words, as an archive or a folder, and the search list's merge does not take its id.
TEST(OpenPacks, ALevelOrManifestGivingATextLongerThanItMayIsNotListed) {
    content_test::ScratchFolder folder;
    const std::string big(size_t(1) << 20, 'x');
    const std::filesystem::path pack = folder / "texts";
    std::filesystem::create_directories(pack);
    WriteFile(pack / "pack.json", R"({"format": "fyq-pack", "version": 1, "id": "texts", "title": "Texts"})");
    WriteFile(pack / "a.fyq.json", LevelText("plain"));
    WriteFile(pack / "b.fyq.json", LevelText("named", "\"name\": \"" + std::string(257, 'n') + "\""));
    WriteFile(pack / "c.fyq.json", LevelText("described", "\"description\": \"" + big + "\""));
    WriteFile(pack / "d.fyq.json", LevelText("most", "\"description\": \"" + std::string(4096, 'd') + "\""));
    WriteFile(pack / "e.fyq.json", LevelText("noted", "\"notes\": \"" + big + "\""));
    WriteFile(pack / "f.fyq.json", LevelText(std::string(257, 'i')));
    WriteFile(pack / "g.fyq.json", LevelText("tiled", "\"tileset\": \"" + std::string(257, 't') + "\""));
    std::string wide = "{\"format\": \"fyq-level\", \"id\": \"wide\", \"size\": [3, 2";
    for (int i = 0; i < 100000; ++i) wide += ", 9";
    WriteFile(pack / "h.fyq.json", wide + "], \"grid\": []}");
    PackRecord record;
    ASSERT_TRUE(ListPackLevels(record, Wide(pack).c_str()));
    EXPECT_EQ(Ids(record), "plain most noted wide ");
    ASSERT_EQ(record.levels.size(), 4u);
    EXPECT_EQ(record.levels[1].description.View().size(), 4096u);
    EXPECT_EQ(record.levels[3].width, 3);
    EXPECT_EQ(record.levels[3].height, 2);

    const std::string manifests[] = {
        R"({"format": "fyq-pack", "id": "long", "title": ")" + big + "\"}",
        R"({"format": "fyq-pack", "id": ")" + std::string(257, 'i') + "\", \"title\": \"Long\"}"};
    const char* members[] = {"title", "id"};
    for (int m = 0; m < 2; ++m) {
        const std::filesystem::path named = folder / ("named-" + std::to_string(m));
        std::filesystem::create_directories(named);
        WriteFile(named / "pack.json", manifests[m]);
        WriteFile(named / "a.fyq.json", LevelText("plain"));
        std::vector<PackEntry> entries = {fyqtest::TextEntry(u"pack.json", manifests[m]),
                                          fyqtest::TextEntry(u"a.fyq.json", LevelText("plain"))};
        CTString message;
        const std::filesystem::path archive = folder / ("named-" + std::to_string(m) + ".fyqpack");
        ASSERT_TRUE(SavePackFile(entries, Wide(archive).c_str(), message)) << Narrow(message);
        for (const std::filesystem::path& path : {named, archive}) {
            SCOPED_TRACE(path.string());
            PackRecord refused;
            CTString why;
            EXPECT_FALSE(ListPackLevels(refused, Wide(path).c_str(), &why));
            EXPECT_TRUE(refused.context.path.IsEmpty());
            EXPECT_EQ(Narrow(why), path.string() + " has a manifest whose \"" + members[m] + "\" is longer than 256 bytes");
            CTString id;
            Edition edition;
            EXPECT_FALSE(ReadLocalPackEdition(CTString(Wide(path).c_str()), id, edition, nullptr));
        }
    }
}
