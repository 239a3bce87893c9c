// The level catalogue: packs opened in order, duplicate pack and level ids refused with their
// lines, numbering, score keys, the content fingerprint of a level and the digest of a pack.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define CATALOGUE_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CATALOGUE_TEST_UNDER_ASAN 1
#endif
#endif
#if CATALOGUE_TEST_UNDER_ASAN
#include <sanitizer/allocator_interface.h>
#endif

#include "ContentTestSupport.h"
#include "support/CostlyPacks.h"
#include "support/DamagedArchive.h"
#include "support/RefusedContent.h"
#include "content/CanonicalPack.h"
#include "content/Catalogue.h"
#include "content/DataFolders.h"
#include "content/LevelReach.h"
#include "content/OpenPacks.h"
#include "content/PackArchive.h"
#include "content/TilesetDocument.h"
#include "content/TilesetImages.h"
#include "foundation/JsonLayer.h"
#include "platform/Crypto.h"

using content_test::Narrow;
using content_test::ReadFile;
using content_test::ScratchFolder;
using content_test::W;
using content_test::Wide;
using content_test::WriteFile;

namespace {

// The text of a 3 x 3 level document with the given id.
std::string SmallLevelText(const std::string& id, const std::string& extra = "") {
    return "{ \"format\": \"fyq-level\", \"version\": 1, \"id\": \"" + id + "\", \"name\": \"Level " + id +
           "\", \"size\": [3, 3], \"grid\": [[0,0,0],[0,4,0],[0,0,0]]" + extra + " }\n";
}

// A folder pack with a manifest (when id is given) and one level document per level id, named
// level-a, level-b, ... so that they list in that order.
std::filesystem::path Pack(const std::filesystem::path& path, const std::string& id, const std::string& title,
                           const std::vector<std::string>& levelIds) {
    std::filesystem::create_directories(path);
    if (!id.empty()) {
        WriteFile(path / "pack.json", "{ \"format\": \"fyq-pack\", \"version\": 1, \"id\": \"" + id + "\", \"title\": \"" +
                                          title + "\" }\n");
    }
    for (size_t i = 0; i < levelIds.size(); ++i) {
        WriteFile(path / ("level-" + std::string(1, static_cast<char>('a' + i)) + ".fyq.json"),
                  SmallLevelText(levelIds[i]));
    }
    return path;
}

// The classic tileset at the given edition, with two pictures and a mask for the first.
std::string TilesetDocument(int32_t major) {
    Tileset tileset;
    BuildClassicTileset(tileset);
    tileset.edition.Set(major, 4);
    TilesetImage tiles;
    tiles.name = u"tiles";
    tiles.file = u"tiles.png";
    tiles.w = 640;
    tiles.h = 416;
    TilesetImage objects;
    objects.name = u"objects";
    objects.file = u"objects.png";
    objects.y = 416;
    objects.w = 640;
    objects.h = 64;
    tileset.images = {tiles, objects};
    JsonDocument document;
    WriteTileset(tileset, document);
    return DumpJsonText(document);
}

void Append(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << bytes;
}

std::vector<std::string> ListedIds(Catalogue& catalogue) {
    std::vector<std::string> ids;
    for (CLinkedListObject* node = catalogue.levels.GetHead(); node != nullptr; node = node->next) {
        ids.push_back(Narrow(static_cast<CLevelObject*>(node)->id));
    }
    return ids;
}

// SHA-256 of the bytes as 64 lower-case hexadecimal digits.
std::string Sha256Hex(const std::vector<uint8_t>& bytes) {
    uint8_t sha[32];
    EXPECT_TRUE(plat::crypto::Sha256(bytes.data(), bytes.size(), sha));
    return plat::crypto::HexLower(sha, sizeof sha);
}

// Sends the debugger output to a file for one scope.
class CapturedDebugOutput {
public:
    explicit CapturedDebugOutput(const std::filesystem::path& file) : file_(file) {
        ::setenv("FYQ_DEBUG_OUTPUT", file.c_str(), 1);
    }
    ~CapturedDebugOutput() { ::unsetenv("FYQ_DEBUG_OUTPUT"); }
    std::string Text() const { return ReadFile(file_); }

private:
    std::filesystem::path file_;
};

// ---- duplicate ids ----

TEST(Catalogue, APackIdAlreadyOpenInOtherCaseIsNotOpened) {
    ScratchFolder scratch;
    CapturedDebugOutput debug(scratch / "debug.txt");
    const auto first = Pack(scratch / "first", "Caves", "Caves", {"one"});
    const auto second = Pack(scratch / "second", "caves", "More caves", {"two"});
    const auto third = Pack(scratch / "third", "deep", "Deep", {"three"});

    Catalogue catalogue({W(first), W(second), W(third)});
    ASSERT_EQ(GetOpenPackCount(catalogue), 2);
    EXPECT_EQ(Narrow(catalogue.PackAt(1).id), "deep");
    EXPECT_EQ(ListedIds(catalogue), (std::vector<std::string>{"one", "three"}));
    EXPECT_EQ(GetRefusedLevelCount(catalogue), 0);
    EXPECT_EQ(catalogue.FindLevel(u"three")->pack, 1);
    EXPECT_EQ(debug.Text(), "FYQ: not opening " + second.string() + ": pack id caves is already open\n");
}

TEST(Catalogue, ALevelIdAlreadyListedIsRefusedAndRecordedWithBothPacks) {
    ScratchFolder scratch;
    CapturedDebugOutput debug(scratch / "debug.txt");
    const auto first = Pack(scratch / "first", "p1", "One", {"a1", "x"});
    const auto second = Pack(scratch / "second", "p2", "Two", {"A1", "a1", "y"});

    Catalogue catalogue({W(first), W(second)});
    EXPECT_EQ(ListedIds(catalogue), (std::vector<std::string>{"a1", "x", "A1", "y"}));
    ASSERT_EQ(GetRefusedLevelCount(catalogue), 1);
    const RefusedLevel* refusal = GetRefusedLevel(catalogue, 0);
    EXPECT_EQ(Narrow(refusal->id), "a1");
    EXPECT_EQ(Narrow(refusal->name), "Level a1");
    EXPECT_EQ(refusal->pack, 1);
    EXPECT_EQ(refusal->otherPack, 0);
    EXPECT_EQ(GetRefusedLevel(catalogue, 1), nullptr);
    EXPECT_EQ(debug.Text(), "FYQ: not listing \"Level a1\" from " + second.string() + ": its id a1 is already used by " +
                                first.string() + "\n");
    EXPECT_EQ(catalogue.FindLevel(u"a1")->pack, 0);
    EXPECT_EQ(catalogue.FindLevel(u"A1")->pack, 1);
    EXPECT_EQ(catalogue.FindLevel(u"a"), nullptr);
}

TEST(Catalogue, LevelsAreNumberedWithoutGapsWhereOneWasRefused) {
    ScratchFolder scratch;
    const auto first = Pack(scratch / "first", "p1", "One", {"a", "b", "c"});
    const auto second = Pack(scratch / "second", "p2", "Two", {"b", "d"});

    Catalogue catalogue({W(first), W(second)});
    std::vector<int32_t> numbers;
    for (CLinkedListObject* node = catalogue.levels.GetHead(); node != nullptr; node = node->next) {
        numbers.push_back(static_cast<CLevelObject*>(node)->number);
    }
    EXPECT_EQ(numbers, (std::vector<int32_t>{1, 2, 3, 4}));

    // A reload starts the numbers again and forgets the earlier refusals.
    catalogue.Reload({W(second)});
    EXPECT_EQ(ListedIds(catalogue), (std::vector<std::string>{"b", "d"}));
    EXPECT_EQ(catalogue.FindLevel(u"b")->number, 1);
    EXPECT_EQ(GetRefusedLevelCount(catalogue), 0);
}

TEST(Catalogue, ABadPackOrLevelIsSkippedAndTheRestLoads) {
    ScratchFolder scratch;
    const auto good = Pack(scratch / "good", "g", "Good", {"fine"});
    WriteFile(good / "level-z.fyq.json", "{ this is not json");
    WriteFile(good / "level-y.fyq.json", "{ \"format\": \"fyq-tileset\" }");
    WriteFile(scratch / "broken.fyqpack", "FYQPACK and then nothing sensible");
    const auto empty = Pack(scratch / "empty", "e", "Empty", {});

    Catalogue catalogue({W(scratch / "missing"), W(scratch / "broken.fyqpack"), W(good), W(empty)});
    EXPECT_EQ(GetOpenPackCount(catalogue), 2);
    EXPECT_EQ(ListedIds(catalogue), (std::vector<std::string>{"fine"}));
    EXPECT_EQ(Narrow(catalogue.PackAt(1).title), "Empty");
    // What did not open is kept with its cause in words, for the level select to tell.
    ASSERT_EQ(catalogue.unopened.size(), 2u);
    EXPECT_EQ(Narrow(catalogue.unopened[0].path), (scratch / "missing").string());
    EXPECT_EQ(Narrow(catalogue.unopened[0].why), (scratch / "missing").string() + " is neither a folder nor a .fyqpack");
    EXPECT_EQ(Narrow(catalogue.unopened[1].why),
              (scratch / "broken.fyqpack").string() + ": not a pack: the file does not start with FYQPACK");
    catalogue.Reload({W(good)});
    EXPECT_TRUE(catalogue.unopened.empty());
}

// A pack whose tileset document is there and refused (over a count limit, or not JSON) would fly
// its levels with the built-in things: it is not opened, and told with its document and the cause,
// as a pack that does not open is; a second pack carrying the same document is told alike.
TEST(Catalogue, APackWhoseTilesetIsRefusedIsNotOpenedAndToldWhy) {
    ScratchFolder scratch;
    CapturedDebugOutput debug(scratch / "debug.txt");
    const struct {
        const char* pack;
        std::string document;
        std::string why;  // after the pack's path
    } cases[] = {
        {"objects", fyqtest::TilesetOfMany(true, kMaxTilesetObjects + 1),
         ": classic.tiles.json defines more than 1024 objects"},
        {"objects-again", fyqtest::TilesetOfMany(true, kMaxTilesetObjects + 1),
         ": classic.tiles.json defines more than 1024 objects"},
        {"tiles", fyqtest::TilesetOfMany(false, kMaxTilesetTiles + 1), ": classic.tiles.json defines more than 4096 tiles"},
        {"unparsed", "{\"format\": \"fyq-tileset\", \"tiles\": [", ": classic.tiles.json: "},
    };
    std::vector<CTString> paths;
    for (const auto& c : cases) {
        const auto pack = Pack(scratch / c.pack, c.pack, c.pack, {std::string(c.pack) + "-level"});
        WriteFile(pack / "classic.tiles.json", c.document);
        paths.push_back(W(pack));
    }
    const auto good = Pack(scratch / "good", "good", "Good", {"fine"});
    WriteFile(good / "classic.tiles.json", fyqtest::TilesetOfMany(false, kMaxTilesetTiles));
    paths.push_back(W(good));

    Catalogue catalogue(paths);
    EXPECT_EQ(GetOpenPackCount(catalogue), 1);
    EXPECT_EQ(ListedIds(catalogue), (std::vector<std::string>{"fine"}));
    ASSERT_EQ(catalogue.unopened.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string path = (scratch / cases[i].pack).string();
        SCOPED_TRACE(path);
        EXPECT_EQ(Narrow(catalogue.unopened[i].path), path);
        EXPECT_EQ(Narrow(catalogue.unopened[i].why).substr(0, path.size() + cases[i].why.size()), path + cases[i].why);
        EXPECT_NE(debug.Text().find("FYQ: not opening " + path + ": " + Narrow(catalogue.unopened[i].why) + "\n"),
                  std::string::npos)
            << debug.Text();
    }
    EXPECT_GT(Narrow(catalogue.unopened[3].why).size(), (scratch / "unparsed").string().size() + cases[3].why.size())
        << "the parser's words";
}

// A level whose text is longer than a level's may be is not listed, but told where it would be,
// with its file and cause: a pack whose only level is such stays, and tells it.
TEST(Catalogue, ALevelOverATextLimitIsListedAsRefusedWithItsCause) {
    ScratchFolder scratch;
    const auto wordy = Pack(scratch / "wordy", "wordy", "Wordy", {"fine"});
    WriteFile(wordy / "level-b.fyq.json",
              fyqtest::WithLongText(SmallLevelText("d4097"), "description", kLevelMostDescriptionBytes + 1));
    WriteFile(wordy / "level-c.fyq.json", fyqtest::WithLongText(SmallLevelText("n257"), "name", kLevelMostTextBytes + 1));
    WriteFile(wordy / "level-d.fyq.json",
              fyqtest::WithLongText(SmallLevelText("most"), "description", kLevelMostDescriptionBytes));
    const auto only = Pack(scratch / "only", "only", "Only", {});
    WriteFile(only / "level-a.fyq.json", fyqtest::WithLongText(SmallLevelText("i257"), "id", kLevelMostTextBytes + 1));

    Catalogue catalogue({W(wordy), W(only)});
    EXPECT_EQ(ListedIds(catalogue), (std::vector<std::string>{"fine", "most"}));
    ASSERT_EQ(GetOpenPackCount(catalogue), 2) << "the pack of the refused level alone stays";
    EXPECT_EQ(Narrow(catalogue.PackAt(1).title), "Only");
    const struct {
        std::string name;
        std::string id;
        int32_t pack;
        std::string why;
    } expected[] = {
        {"Level d4097", "d4097", 0, (wordy / "level-b.fyq.json").string() + " has a \"description\" longer than 4096 bytes"},
        {"level-c.fyq.json", "n257", 0, (wordy / "level-c.fyq.json").string() + " has a \"name\" longer than 256 bytes"},
        {"Level i257", "", 1, (only / "level-a.fyq.json").string() + " has a \"id\" longer than 256 bytes"},
    };
    ASSERT_EQ(GetRefusedLevelCount(catalogue), static_cast<int32_t>(std::size(expected)));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const RefusedLevel* refused = GetRefusedLevel(catalogue, static_cast<int32_t>(i));
        EXPECT_EQ(Narrow(refused->name), expected[i].name);
        EXPECT_EQ(Narrow(refused->id), expected[i].id);
        EXPECT_EQ(refused->pack, expected[i].pack);
        EXPECT_EQ(Narrow(refused->why), expected[i].why);
    }
    // Asked for by id or by name, the refusal answers; a listed level's id does not find one.
    EXPECT_EQ(catalogue.FindRefusedLevel(u"d4097"), GetRefusedLevel(catalogue, 0));
    EXPECT_EQ(catalogue.FindRefusedLevel(u"Level i257"), GetRefusedLevel(catalogue, 2));
    EXPECT_EQ(catalogue.FindRefusedLevel(u"fine"), nullptr);
    EXPECT_EQ(catalogue.FindRefusedLevel(u""), nullptr);
}

// ---- packs, tilesets and score keys ----

// A folder pack the player cannot read (its folder's mode 000) is found among the packs and told
// with its cause, as an archive that does not open is: it was passed over as no pack at all. Looked
// at as an ordinary user (uid 65534), in a child when the tests run as root, whom no mode stops.
TEST(Catalogue, AFolderPackThatCannotBeReadIsFoundAndToldWithItsCause) {
    char made[] = "/tmp/fyq-unreadable-pack-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::filesystem::path root(made);
    std::filesystem::permissions(root, std::filesystem::perms(0755));
    const std::filesystem::path packs = root / "packs";
    const std::filesystem::path locked = Pack(packs / "locked", "locked", "Locked", {"inside"});
    Pack(packs / "open", "open", "Open", {"outside"});
    std::filesystem::permissions(packs, std::filesystem::perms(0755));
    std::filesystem::permissions(packs / "open", std::filesystem::perms(0755));
    std::filesystem::permissions(locked, std::filesystem::perms::none);

    int said[2];
    ASSERT_EQ(pipe(said), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(said[0]);
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 ||
                               setresuid(65534, 65534, 65534) != 0))
            _exit(2);
        std::vector<CTString> list;
        ScanPackFolder(W(packs), list);
        Catalogue catalogue(list);
        std::string told = std::to_string(list.size()) + " " + std::to_string(catalogue.packs.size());
        for (const UnopenedPack& unopened : catalogue.unopened) told += "|" + Narrow(unopened.why);
        const ssize_t wrote = write(said[1], told.data(), told.size());
        _exit(wrote == static_cast<ssize_t>(told.size()) ? 0 : 3);
    }
    close(said[1]);
    std::string told;
    char buffer[512];
    for (ssize_t n; (n = read(said[0], buffer, sizeof buffer)) > 0;) told.append(buffer, static_cast<size_t>(n));
    close(said[0]);
    int status = 0;
    waitpid(child, &status, 0);
    std::filesystem::permissions(locked, std::filesystem::perms(0755));
    std::filesystem::remove_all(root);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child ended with " << status;
    EXPECT_EQ(told, "2 1|" + locked.string() + " could not be listed");
}

TEST(Catalogue, WithNoPacksTheBuiltInTilesetAndAnEmptyPackAnswer) {
    Catalogue catalogue(std::vector<CTString>{});
    EXPECT_EQ(GetOpenPackCount(catalogue), 0);
    EXPECT_TRUE(catalogue.PackAt(0).id.IsEmpty());
    EXPECT_FALSE(catalogue.PackAt(0).context.open);
    EXPECT_EQ(&catalogue.PackAt(5), &catalogue.PackAt(-1));
    EXPECT_FALSE(catalogue.CurrentTileset().tiles.empty());
    EXPECT_EQ(&catalogue.CurrentTileset(), &catalogue.builtInTileset);
    EXPECT_TRUE(catalogue.CurrentPackPath().IsEmpty());
    EXPECT_EQ(catalogue.TilesetHash(nullptr), 0u);
    EXPECT_EQ(catalogue.PackDigest(0), "");
}

// Listing keeps no tileset (it only checks each document, and keeps its edition): a pack's is read
// when the pack is first asked for, and packs that carry the same document read it alike.
TEST(Catalogue, APacksTilesetIsReadWhenThePackIsFirstUsed) {
    ScratchFolder scratch;
    const auto first = Pack(scratch / "first", "p1", "One", {"a"});
    const auto second = Pack(scratch / "second", "p2", "Two", {"b"});
    const auto plain = Pack(scratch / "plain", "p3", "Three", {"c"});
    WriteFile(first / "classic.tiles.json", TilesetDocument(5));
    WriteFile(second / "classic.tiles.json", TilesetDocument(5));
    Catalogue catalogue({W(first), W(second), W(plain)});
    ASSERT_EQ(catalogue.packs.size(), 3u);
    for (const auto& pack : catalogue.packs) EXPECT_FALSE(pack->tilesetRead);
    // What the listing gave is had without the tileset.
    EXPECT_EQ(catalogue.ListedPackAt(1).title.View(), u"Two");
    EXPECT_EQ(&catalogue.ListedPackAt(7), catalogue.packs[0].get());
    EXPECT_FALSE(catalogue.packs[1]->tilesetRead);
    EXPECT_EQ(catalogue.PackTilesetAt(1).edition.major, 5);
    EXPECT_TRUE(catalogue.packs[1]->tilesetRead);
    EXPECT_FALSE(catalogue.packs[0]->tilesetRead);
    EXPECT_EQ(catalogue.PackAt(0).tileset.edition.major, 5);
    EXPECT_EQ(catalogue.PackAt(0).tileset.tiles.size(), catalogue.PackAt(1).tileset.tiles.size());
    EXPECT_EQ(catalogue.PackAt(0).tileset.images.size(), 2u);
    // Without a document, the built-in set.
    Tileset classic;
    BuildClassicTileset(classic);
    EXPECT_EQ(catalogue.PackAt(2).tileset.tiles.size(), classic.tiles.size());
    EXPECT_FALSE(catalogue.PackAt(2).tileset.edition.IsSet());
}

TEST(Catalogue, AnIndexOutOfRangeGivesTheFirstPack) {
    ScratchFolder scratch;
    const auto first = Pack(scratch / "first", "p1", "One", {"a"});
    const auto second = Pack(scratch / "second", "p2", "Two", {"b"});
    Catalogue catalogue({W(first), W(second)});
    EXPECT_EQ(Narrow(catalogue.PackAt(-1).id), "p1");
    EXPECT_EQ(Narrow(catalogue.PackAt(2).id), "p1");
    EXPECT_EQ(Narrow(catalogue.PackAt(1).id), "p2");
    EXPECT_EQ(Narrow(catalogue.CurrentPackPath()), first.string());
    EXPECT_EQ(Narrow(catalogue.CurrentPackFolder()), first.string());
    EXPECT_EQ(&catalogue.PackTilesetAt(7), &catalogue.PackAt(0).tileset);
}

TEST(Catalogue, ScoreKeysTakeTheMajorsOfTheLevelAndOfItsTileset) {
    ScratchFolder scratch;
    const auto pack = Pack(scratch / "pack", "p", "P", {});
    WriteFile(pack / "level-a.fyq.json", SmallLevelText("unset", ", \"edition\": \"0.0\""));
    WriteFile(pack / "level-b.fyq.json", SmallLevelText("third", ", \"edition\": \"3.7\""));
    WriteFile(pack / "classic.tiles.json", TilesetDocument(5));
    const auto plain = Pack(scratch / "plain", "q", "Q", {"classic"});

    Catalogue catalogue({W(pack), W(plain)});
    const CLevelObject* unset = catalogue.FindLevel(u"unset");
    ASSERT_NE(unset, nullptr);
    EXPECT_EQ(unset->edition.major, 1);
    EXPECT_EQ(unset->edition.minor, 0);
    const ScoreKey key = catalogue.ScoreKeyOf(unset);
    EXPECT_EQ(Narrow(key.packId), "p");
    EXPECT_EQ(Narrow(key.levelId), "unset");
    EXPECT_EQ(key.levelMajor, 1);
    EXPECT_EQ(key.tilesetMajor, 5);
    EXPECT_EQ(key.physics, 2);
    EXPECT_EQ(catalogue.ScoreKeyOf(catalogue.FindLevel(u"third")).levelMajor, 3);

    // A pack without a tileset document has the built-in set, whose edition is unset: major 1.
    const ScoreKey classic = catalogue.ScoreKeyOf(catalogue.FindLevel(u"classic"));
    EXPECT_EQ(classic.tilesetMajor, 1);
    EXPECT_FALSE(catalogue.PackAt(1).tileset.tiles.empty());
}

std::vector<ScoreKey> g_asked;
bool BestRunOfThird(const ScoreKey& key, uint32_t& time) {
    g_asked.push_back(key);
    if (!(key.levelId == u"third")) return false;
    time = 1234;
    return true;
}

TEST(Catalogue, EachListedLevelTakesItsBestRunFromTheScoreTable) {
    ScratchFolder scratch;
    const auto pack = Pack(scratch / "pack", "p", "P", {"first", "third"});
    g_asked.clear();
    SetBestRunReader(&BestRunOfThird);
    Catalogue catalogue({W(pack)});
    SetBestRunReader(nullptr);

    ASSERT_EQ(g_asked.size(), 2u);
    EXPECT_TRUE(g_asked[1] == catalogue.ScoreKeyOf(catalogue.FindLevel(u"third")));
    EXPECT_EQ(catalogue.FindLevel(u"first")->bestTime, kNoBestTime);
    CLevelObject* third = catalogue.FindLevel(u"third");
    EXPECT_EQ(third->bestTime, 1234u);

    catalogue.RefreshBestScore(third);
    EXPECT_EQ(third->bestTime, kNoBestTime);
}

bool NoRunAsked(const ScoreKey& key, uint32_t&) {
    g_asked.push_back(key);
    return false;
}

TEST(Catalogue, TheListingsScoreKeysTakeTheTilesetEditionAFullReadGives) {
    ScratchFolder scratch;
    const auto first = Pack(scratch / "first", "p1", "One", {"a"});
    const auto same = Pack(scratch / "same", "p2", "Two", {"b"});
    const auto other = Pack(scratch / "other", "p3", "Three", {"c"});
    const auto refused = Pack(scratch / "refused", "p4", "Four", {"d"});
    const auto plain = Pack(scratch / "plain", "p5", "Five", {"e"});
    const auto again = Pack(scratch / "again", "p6", "Six", {"f"});
    WriteFile(first / "classic.tiles.json", TilesetDocument(5));
    WriteFile(same / "classic.tiles.json", TilesetDocument(5));
    WriteFile(other / "classic.tiles.json", TilesetDocument(7));
    WriteFile(refused / "classic.tiles.json", "{ \"format\": \"fyq-tileset\", \"tiles\": 7 }");
    WriteFile(again / "classic.tiles.json", TilesetDocument(5));
    g_asked.clear();
    SetBestRunReader(&NoRunAsked);
    Catalogue catalogue({W(first), W(same), W(other), W(refused), W(plain), W(again)});
    SetBestRunReader(nullptr);
    // The pack whose tileset document is refused is not opened: its level asks for no key.
    ASSERT_EQ(g_asked.size(), 5u);
    ASSERT_EQ(catalogue.unopened.size(), 1u);
    // A document the pack before carried is not made into a tileset again just for the listing.
    EXPECT_FALSE(catalogue.packs[1]->tilesetRead);
    const int32_t expected[] = {5, 5, 7, 1, 5};
    const char16_t* levels[] = {u"a", u"b", u"c", u"e", u"f"};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(g_asked[i].tilesetMajor, expected[i]) << "pack " << i;
        // The same as reading the whole tileset gives, and as the key asked for later.
        EXPECT_EQ(g_asked[i].tilesetMajor, std::max(catalogue.PackTilesetAt(static_cast<int32_t>(i)).edition.major, 1))
            << "pack " << i;
        EXPECT_TRUE(g_asked[i] == catalogue.ScoreKeyOf(catalogue.FindLevel(levels[i]))) << "pack " << i;
    }
}

TEST(Catalogue, ScoreKeysCompareTextsWithCaseAndEmptyAlike) {
    ScoreKey a;
    a.packId = u"p";
    a.levelId = u"cave";
    ScoreKey b = a;
    EXPECT_TRUE(a == b);
    b.levelId = u"Cave";
    EXPECT_FALSE(a == b);
    b = a;
    b.tilesetMajor = 2;
    EXPECT_FALSE(a == b);
    ScoreKey empty1, empty2;
    empty2.packId = CTString(u"");
    EXPECT_TRUE(empty1 == empty2);
}

// ---- fingerprints ----

// FNV-1a as the fingerprint is defined, written out again for the test.
uint32_t Fnv(uint32_t h, const std::string& bytes) {
    for (unsigned char c : bytes) h = (h ^ c) * 16777619u;
    return h;
}
std::string Word(uint32_t n) {
    return std::string{static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF), static_cast<char>((n >> 16) & 0xFF),
                       static_cast<char>(n >> 24)};
}
std::string Utf16Le(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out.push_back(c);
        out.push_back(0);
    }
    return out;
}

TEST(Catalogue, TheLevelHashFeedsNamesBytesAndSizesAsDefined) {
    ScratchFolder scratch;
    const auto pack = Pack(scratch / "pack", "p", "P", {"only"});
    Catalogue catalogue({W(pack)});
    const std::string level = ReadFile(pack / "level-a.fyq.json");
    // No tileset document and no pictures: the pack part is the fixed start alone.
    const uint32_t packPart = 0xF9198E05u;
    const uint32_t expected =
        Fnv(Fnv(0x811C9DC5u, Word(packPart)), Utf16Le("level-a.fyq.json") + Word(static_cast<uint32_t>(level.size())) + level);
    EXPECT_EQ(catalogue.TilesetHash(catalogue.FindLevel(u"only")), expected);

    // The name is lower-cased before it is fed.
    const uint32_t entry = TilesetEntryHash(0x811C9DC5u, catalogue.PackAt(0), u"PACK.JSON");
    const std::string manifest = ReadFile(pack / "pack.json");
    EXPECT_EQ(entry, Fnv(0x811C9DC5u, Utf16Le("pack.json") + Word(static_cast<uint32_t>(manifest.size())) + manifest));
    EXPECT_EQ(TilesetEntryHash(7, catalogue.PackAt(0), u"absent.png"), Fnv(7, Utf16Le("absent.png") + Word(0)));
}

struct HashCase {
    const char* what;
    const char* file;       // the file changed (a byte appended), or created when missing
    bool movesFirst;        // the hash of level "first"
    bool movesSecond;       // the hash of level "second"
};

TEST(Catalogue, TheLevelHashMovesWithWhatTheLevelIsMadeOf) {
    const HashCase cases[] = {
        {"the tileset document", "classic.tiles.json", true, true},
        {"a picture of the plane", "objects.png", true, true},
        {"a picture's mask", "tiles.mask.png", true, true},
        {"the first level's own file", "level-a.fyq.json", true, false},
        {"a picture nothing names", "stray.png", false, false},
        {"another picture's mask when it has none", "objects.mask.png", true, true},
    };
    for (const HashCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        const auto pack = Pack(scratch / "pack", "p", "P", {"first", "second"});
        WriteFile(pack / "classic.tiles.json", TilesetDocument(1));
        WriteFile(pack / "tiles.png", "tiles");
        WriteFile(pack / "tiles.mask.png", "mask");
        WriteFile(pack / "objects.png", "objects");

        Catalogue before({W(pack)});
        const uint32_t first = before.TilesetHash(before.FindLevel(u"first"));
        const uint32_t second = before.TilesetHash(before.FindLevel(u"second"));
        EXPECT_NE(first, second);
        EXPECT_EQ(before.TilesetHash(before.FindLevel(u"first")), first);  // cached, and the same again

        Append(pack / c.file, "\n");
        Catalogue after({W(pack)});
        EXPECT_EQ(after.TilesetHash(after.FindLevel(u"first")) != first, c.movesFirst);
        EXPECT_EQ(after.TilesetHash(after.FindLevel(u"second")) != second, c.movesSecond);
    }
}

TEST(Catalogue, AFolderPackAndItsArchiveHashAndDigestAlike) {
    ScratchFolder scratch;
    const auto pack = Pack(scratch / "pack", "p", "P", {"first", "second"});
    WriteFile(pack / "classic.tiles.json", TilesetDocument(2));
    WriteFile(pack / "Tiles.png", "tiles");
    WriteFile(pack / "objects.png", "objects");
    WriteFile(pack / "objects.mask.png", "objects mask");
    std::vector<PackEntry> entries;
    CTString message;
    ASSERT_TRUE(ListFolderEntries(entries, W(pack).c_str(), message)) << Narrow(message);
    std::reverse(entries.begin(), entries.end());  // the canonical form does not care
    ASSERT_TRUE(SavePackFile(entries, W(scratch / "pack.fyqpack").c_str(), message)) << Narrow(message);

    Catalogue folder({W(pack)});
    Catalogue archive({W(scratch / "pack.fyqpack")});
    for (const char16_t* id : {u"first", u"second"}) {
        EXPECT_EQ(folder.TilesetHash(folder.FindLevel(id)), archive.TilesetHash(archive.FindLevel(id)));
    }
    const std::string digest = folder.PackDigest(0);
    EXPECT_EQ(digest.size(), 64u);
    EXPECT_EQ(digest.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(archive.PackDigest(0), digest);
    EXPECT_EQ(folder.PackDigest(1), "");
    EXPECT_EQ(folder.PackDigest(-1), "");

    // The digest is the SHA-256 of the canonical bytes.
    std::vector<uint8_t> canonical;
    WriteCanonicalPack(entries, canonical);
    EXPECT_EQ(digest, Sha256Hex(canonical));
}

// A folder's entries are read for the digest one at a time, as its entry list would hold them:
// names alike without regard to case are one entry, spelt as the first and holding the last's bytes.
TEST(Catalogue, AFolderPacksDigestTakesItsFilesAsItsEntryListDoes) {
    ScratchFolder scratch;
    const auto pack = Pack(scratch / "pack", "p", "P", {"first"});
    WriteFile(pack / "TILES.png", "upper");
    WriteFile(pack / "Tiles.png", "mixed");
    WriteFile(pack / "notes.txt", "not an entry");
    std::vector<PackEntry> entries;
    CTString message;
    ASSERT_TRUE(ListFolderEntries(entries, W(pack).c_str(), message)) << Narrow(message);
    ASSERT_EQ(entries.size(), 3u);
    const PackEntry* tiles = FindPackEntry(entries, u"tiles.png");
    ASSERT_NE(tiles, nullptr);
    EXPECT_EQ(Narrow(tiles->name), "TILES.png");
    EXPECT_EQ(std::string(tiles->bytes.begin(), tiles->bytes.end()), "mixed");
    std::vector<uint8_t> canonical;
    WriteCanonicalPack(entries, canonical);

    Catalogue folder({W(pack)});
    EXPECT_EQ(folder.PackDigest(0), Sha256Hex(canonical));
}

// An entry no level, tileset or sound names is never read: damaged, compressed or stored as it
// is, its pack still lists and flies. Only the digest, which needs every entry's bytes, cannot be
// made, and is empty.
TEST(Catalogue, ADamagedEntryNothingUsesLeavesItsPackListedAndFlown) {
    ScratchFolder scratch;
    std::string noise(4000, '\0');
    uint32_t seed = 3;
    for (char& c : noise) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    const std::vector<PackEntry> entries = {
        fyqtest::TextEntry(u"pack.json", R"({"format": "fyq-pack", "version": 1, "id": "p", "title": "P"})"),
        fyqtest::TextEntry(u"one.fyq.json", SmallLevelText("one")),
        fyqtest::TextEntry(u"junk.bin", std::string(40000, 'j')), fyqtest::TextEntry(u"noise.bin", noise)};
    const struct {
        const char* entry;
        fyqtest::Damage damage;
        uint32_t method;
    } cases[] = {{"junk.bin", fyqtest::Damage::kNotLzo, 1}, {"noise.bin", fyqtest::Damage::kStoredByte, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        uint32_t method = 9;
        WriteFile(scratch / "p.fyqpack", fyqtest::DamagedArchive(entries, c.entry, c.damage, method));
        ASSERT_EQ(method, c.method);
        Catalogue catalogue({W(scratch / "p.fyqpack")});
        ASSERT_EQ(ListedIds(catalogue), std::vector<std::string>{"one"});
        EXPECT_TRUE(catalogue.unopened.empty());
        CTString why;
        EXPECT_TRUE(catalogue.LoadLevel(catalogue.FindLevel(u"one"), &why)) << Narrow(why);
        EXPECT_NE(catalogue.TilesetHash(catalogue.FindLevel(u"one")), 0u);
        EXPECT_EQ(catalogue.PackDigest(0), "");
    }

    // Whole, the same pack's digest is that of its canonical bytes.
    uint32_t method = 0;
    WriteFile(scratch / "q.fyqpack", fyqtest::DamagedArchive(entries, "none", fyqtest::Damage::kNotLzo, method));
    Catalogue whole({W(scratch / "q.fyqpack")});
    std::vector<uint8_t> canonical;
    WriteCanonicalPack(entries, canonical);
    EXPECT_EQ(whole.PackDigest(0), Sha256Hex(canonical));
}

TEST(Catalogue, ThePictureFilesAreTheAtlasWhenThePackHoldsIt) {
    ScratchFolder scratch;
    const auto pack = Pack(scratch / "pack", "p", "P", {});
    WriteFile(pack / "tiles.png", "t");
    WriteFile(pack / "ATLAS.png", "a");
    WriteFile(pack / "atlas.mask.png", "m");
    PackContext context;
    CTString message;
    ASSERT_TRUE(OpenPackPath(context, W(pack).c_str(), message));
    Tileset tileset;
    TilesetImage image;
    image.file = u"tiles.png";
    tileset.images = {image, image};
    tileset.images[1].file = u"missing.png";

    std::vector<CTString> names;
    ListTilesetPictureFiles(tileset, context, names);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(Narrow(names[0]), "tiles.png");

    tileset.atlas = u"atlas.png";
    ListTilesetPictureFiles(tileset, context, names);
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(Narrow(names[0]), "ATLAS.png");
    EXPECT_EQ(Narrow(names[1]), "atlas.mask.png");

    EXPECT_EQ(Narrow(MaskPictureName(u"tiles.png")), "tiles.mask.png");
    EXPECT_EQ(Narrow(MaskPictureName(u"a.b.png")), "a.b.mask.png");
    EXPECT_EQ(Narrow(MaskPictureName(u"noext")), "noext.mask.png");
    EXPECT_EQ(Narrow(MaskPictureName(u".png")), ".png.mask.png");
}

TEST(Catalogue, CanonicalBytesDoNotDependOnEntryOrderOrStorage) {
    std::vector<PackEntry> entries;
    const std::string big(4000, 'x');
    AddPackEntry(entries, u"b.json", "b", 1);
    AddPackEntry(entries, u"A.json", big.data(), big.size());
    AddPackEntry(entries, u"a.JSON", "second a", 8);  // replaces A.json's bytes, keeps its spelling
    AddPackEntry(entries, u"c.png", "c", 1);
    std::vector<PackEntry> reversed(entries.rbegin(), entries.rend());

    std::vector<uint8_t> one, two;
    WriteCanonicalPack(entries, one);
    WriteCanonicalPack(reversed, two);
    EXPECT_EQ(one, two);
    EXPECT_EQ(Narrow(entries[0].name), "b.json");  // the caller's list is left as it was

    std::vector<PackEntry> read;
    CTString message;
    ASSERT_TRUE(ReadPack(read, one.data(), one.size(), message));
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(Narrow(read[0].name), "A.json");
    EXPECT_EQ(Narrow(read[1].name), "b.json");
    for (const PackEntry& entry : read) EXPECT_FALSE(entry.compressed);
}

}  // namespace

// A level the listing takes whose thing gives a text longer than a level's may be is refused as it
// is loaded to be flown, in words: it would be held for the whole flight.
TEST(Catalogue, ALevelWhoseThingGivesATextLongerThanItMayIsRefusedWhenItIsLoaded) {
    ScratchFolder scratch;
    const std::filesystem::path pack = Pack(scratch / "p", "p", "P", {"fine"});
    WriteFile(pack / "level-z.fyq.json",
              SmallLevelText("wordy", ", \"entities\": [{\"type\": \"ship\", \"pos\": [96, 96]}, {\"type\": \"crate\", "
                                      "\"pos\": [96, 96], \"object\": \"" + std::string(300, 'o') + "\"}]"));
    Catalogue catalogue({W(pack)});
    ASSERT_EQ(ListedIds(catalogue), (std::vector<std::string>{"fine", "wordy"}));
    CTString why;
    EXPECT_FALSE(catalogue.LoadLevel(catalogue.FindLevel(u"wordy"), &why));
    EXPECT_EQ(Narrow(why), (pack / "level-z.fyq.json").string() + " has a thing whose \"object\" is longer than 256 bytes");
    EXPECT_TRUE(catalogue.LoadLevel(catalogue.FindLevel(u"fine"), &why)) << Narrow(why);
}

// A level of 4.6 MiB of text, most of it 600,000 small objects in a member no reader knows, is
// held, loaded, for the little it keeps: its text, and what the parser made of it, are given back,
// not kept by the allocator among the level's own blocks.
TEST(Catalogue, ALevelOfALargeTextIsHeldForWhatItKeeps) {
    ScratchFolder scratch;
    const std::filesystem::path pack = Pack(scratch / "p", "p", "P", {});
    const std::string text = fyqtest::CorridorWithNotes("noted", 600000);
    ASSERT_GT(text.size(), size_t(4) << 20);
    WriteFile(pack / "noted.fyq.json", text);
    Catalogue catalogue({W(pack)});
    CLevelObject* level = catalogue.FindLevel(u"noted");
    ASSERT_NE(level, nullptr);
    // What the process holds; under the address checker, which keeps what is freed a while, what
    // is allocated and not freed.
    const auto residentKb = [] {
#if CATALOGUE_TEST_UNDER_ASAN
        return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
        std::ifstream statm("/proc/self/statm");
        long pages = 0, resident = 0;
        statm >> pages >> resident;
        return resident * (sysconf(_SC_PAGESIZE) / 1024);
#endif
    };
    const long before = residentKb();
    CTString why;
    ASSERT_TRUE(catalogue.LoadLevel(level, &why)) << Narrow(why);
    // The corridor's model is a few KB; the text alone 4.6 MiB.
    EXPECT_LT(residentKb() - before, 2 * 1024) << residentKb() - before << " KiB held";
}
