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

std::string TextOf(const std::vector<PackEntry>& entries, const char16_t* name) {
    const PackEntry* entry = FindPackEntry(entries, name);
    return entry ? std::string(entry->bytes.begin(), entry->bytes.end()) : std::string();
}

void Put(std::vector<PackEntry>& entries, const std::string& name, const std::string& text) {
    ASSERT_TRUE(AddPackEntry(entries, Wide(name).c_str(), text.data(), text.size())) << name;
}

std::string ReplaceFirst(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

std::vector<std::string> Problems(const std::vector<PackEntry>& entries) {
    std::vector<CTString> problems{CTString(u"left over")};
    CheckPublishedPack(entries, problems);
    std::vector<std::string> out;
    for (const CTString& p : problems) out.push_back(Narrow(p));
    return out;
}

TEST(PublishedPack, TheMinimalPackPasses) {
    EXPECT_EQ(Problems(MinimalPackEntries()), std::vector<std::string>{});
}

TEST(PublishedPack, EmptyPackNamesTheThreeMissingPieces) {
    EXPECT_EQ(Problems({}), (std::vector<std::string>{
                                "there is no pack.json: a published pack says what it is called and what its id is",
                                "there is no classic.tiles.json: a published pack carries its own tileset",
                                "the pack has no levels"}));
}

TEST(PublishedPack, EachBrokenRuleIsNamed) {
    const std::string nameRule =
        ": a published pack's file names are lower-case letters, digits and . _ - only, and end .json, .png or .wav";
    const std::string level = TextOf(MinimalPackEntries(), u"tiny.fyq.json");
    auto withLevel = [&](const std::string& id) {
        return [=](std::vector<PackEntry>& e) {
            Put(e, "other.fyq.json", ReplaceFirst(level, "\"id\": \"tiny\"", "\"id\": \"" + id + "\""));
        };
    };
    struct Case {
        const char* what;
        std::function<void(std::vector<PackEntry>&)> change;
        std::string problem;
    };
    const std::string longName = std::string(60, 'a') + ".json";  // 65 characters
    const Case cases[] = {
        {"a folder",
         [](auto& e) {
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
             Put(e, "pack.json", ReplaceFirst(TextOf(e, u"pack.json"), "000000000001", "00000000000A"));
         },
         "pack.json has no id of its own: give it one with `fyqtool packid`"},
        {"a stray picture", [](auto& e) { Put(e, "stray.png", "x"); }, "stray.png is named by nothing in the tileset"},
        {"a level not written as the editor writes it",
         [&](auto& e) { Put(e, "tiny.fyq.json", ReplaceFirst(level, "  \"id\"", " \"id\"")); },
         "tiny.fyq.json is not written as the editor writes it: open it and save it, or run `fyqtool normalise`"},
        {"no drum start",
         [&](auto& e) {
             Put(e, "tiny.fyq.json",
                 ReplaceFirst(level, ",\n    {\n      \"type\": \"drum\",\n      \"pos\": [160, 160]\n    }", ""));
         },
         "tiny.fyq.json has no drum start"},
    };
    for (const Case& c : cases) {
        std::vector<PackEntry> entries = MinimalPackEntries();
        c.change(entries);
        std::vector<std::string> problems = Problems(entries);
        bool found = false;
        for (const std::string& p : problems) found = found || p == c.problem;
        EXPECT_TRUE(found) << c.what << ": wanted \"" << c.problem << "\", got " << ::testing::PrintToString(problems);
    }
}

TEST(PublishedPack, SmallRules) {
    struct IdCase {
        const char16_t* id;
        bool ok;
    };
    for (const IdCase& c : {IdCase{u"00000000-0000-4000-8000-000000000001", true},
                            IdCase{u"00000000-0000-4000-8000-00000000000A", false},
                            IdCase{u"{0000000-0000-4000-8000-000000000001}", false},
                            IdCase{u"00000000-0000-4000-8000-0000000000011", false},
                            IdCase{u"000000000-000-4000-8000-000000000001", false}})
        EXPECT_EQ(IsPackId(CTString(c.id)), c.ok) << Narrow(CTString(c.id));
    EXPECT_EQ(Narrow(MaskPictureName(CTString(u"tiles.png"))), "tiles.mask.png");
    EXPECT_EQ(Narrow(MaskPictureName(CTString(u".png"))), ".png.mask.png");
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                0,    0,   0,   192, 0,   0,   0,   64,   8, 6, 0, 0,  0,   0,   0,   0,   0};
    int32_t w = -1, h = -1;
    EXPECT_TRUE(ReadPngSize(png, w, h));
    EXPECT_EQ(w, 192);
    EXPECT_EQ(h, 64);
    png[16] = 0x80;
    w = -1;
    EXPECT_FALSE(ReadPngSize(png, w, h));
    EXPECT_EQ(w, -1);
    png.resize(32);
    EXPECT_FALSE(ReadPngSize(png, w, h));
}

}  // namespace
