// What a level costs to fly is bounded when it is loaded for flying: a level that places more
// bodies, currents or vents than a level may, or more currents or vents reaching one spot, is
// refused in words that say so; one at the bounds flies. And a crowded level flies the same
// whether its bodies, obstacles and currents are found through the world's indexes or by looking
// at each: both find the same ones in the same order. A pack of the test's own holds the levels,
// laid out with the deep field's tileset.
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "app/LevelFlight.h"
#include "app/RunRoster.h"
#include "content/DataFolders.h"
#include "content/LevelCost.h"
#include "platform/Text.h"
#include "support/AppTestSupport.h"
#include "support/FileBytes.h"
#include "support/ScratchPack.h"
#include "world/BurstParticle.h"
#include "world/CollisionField.h"
#include "world/ShipSprite.h"
#include "world/SmallSprite.h"
#include "world/Vent.h"
#include "world/World.h"

namespace crowded_level {

std::string Thing(const std::string& type, int x, int y, int dir = 0) {
    return ", {\"type\": \"" + type + "\", \"pos\": [" + std::to_string(x) + ", " + std::to_string(y) +
           "], \"dir\": " + std::to_string(dir) + "}";
}

// count things of the type in stacks of up to perSpot, the stacks spacing px apart in rows of
// eight, from (spacing, spacing).
std::string Stacks(const std::string& type, int count, int perSpot, int spacing) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        const int spot = i / perSpot;
        text += Thing(type, spacing + spot % 8 * spacing, spacing + spot / 8 * spacing);
    }
    return text;
}

struct CostCase {
    const char* name;
    int columns;
    int rows;
    std::string things;
    const char* refusal;  // what the words say, or null when it flies
    bool coop = false;    // a co-operative level: its run tows every drum it places
};

void PrintTo(const CostCase& c, std::ostream* out) { *out << c.name; }

std::vector<CostCase> Cases() {
    return {
        {"MostBodies", 30, 20, Stacks("crate", kLevelMostBodies, 8, 160), nullptr},
        {"OneBodyMore", 30, 20, Stacks("crate", kLevelMostBodies + 1, 8, 160),
         "places 257 bodies, things that move and are hit, and a level may place at most 256"},
        {"MostBodiesWithDrums", 30, 20, Stacks("crate", kLevelMostBodies - 8, 8, 160) + Stacks("drum", 7, 8, 96),
         nullptr, true},
        {"OneDrumMore", 30, 20, Stacks("crate", kLevelMostBodies - 8, 8, 160) + Stacks("drum", 8, 8, 96),
         "places 257 bodies, things that move and are hit (9 of them drums of its co-operative run), and a level may "
         "place at most 256",
         true},
        {"RaceDrumsAreSeats", 30, 20, Stacks("crate", kLevelMostBodies, 8, 160) + Stacks("drum", 7, 8, 96), nullptr},
        {"MostCurrentsAtASpot", 30, 20, Stacks("river", kMostCurrentsAtASpot, 100, 800), nullptr},
        {"OneCurrentMoreAtASpot", 30, 20, Stacks("river", kMostCurrentsAtASpot + 1, 100, 800),
         "places 17 currents that reach the spot at 704,704, and at most 16 currents may reach any one spot"},
        {"MostVentsAtASpot", 30, 20, Stacks("steam-jet", kMostVentsAtASpot, 100, 800), nullptr},
        {"OneVentMoreAtASpot", 30, 20, Stacks("steam-jet", kMostVentsAtASpot + 1, 100, 800),
         "places 17 vents that reach the spot at 448,448, and at most 16 vents may reach any one spot"},
        {"MostCurrents", 70, 70, Stacks("river", kLevelMostCurrents, 16, 512), nullptr},
        {"OneCurrentMore", 70, 70, Stacks("river", kLevelMostCurrents + 1, 16, 512),
         "places 1001 currents, and a level may place at most 1000"},
        {"MostVents", 120, 120, Stacks("steam-jet", kLevelMostVents, 16, 896), nullptr},
        {"OneVentMore", 120, 120, Stacks("steam-jet", kLevelMostVents + 1, 16, 896),
         "places 1001 vents, and a level may place at most 1000"},
    };
}

std::string IdOf(const std::string& name) {
    std::string id;
    for (char c : name) {
        if (c >= 'A' && c <= 'Z') {
            if (!id.empty()) id += '-';
            id += char(c - 'A' + 'a');
        } else {
            id += c;
        }
    }
    return id;
}

// A room of 30 x 20 cells whose middle is crowded: crates, rocks and foam among jets that swing
// and steam, rivers and whirlpools under them all, within what a level may place.
std::string CrowdedThings() {
    std::string text;
    uint32_t state = 77;
    const auto next = [&state](int lo, int hi) {
        state = state * 1664525u + 1013904223u;
        return lo + int((state >> 8) % uint32_t(hi - lo));
    };
    const char* bodies[] = {"crate", "rock", "foam-heap", "pebble", "small-crate"};
    for (int i = 0; i < 90; ++i) text += Thing(bodies[i % 5], next(500, 1500), next(300, 1000), next(0, 256));
    for (int i = 0; i < 6; ++i) text += Thing(i % 2 ? "swing-jet" : "spin-jet", 600 + 150 * i, 900, 0);
    for (int i = 0; i < 6; ++i) text += Thing("steam-jet", 560 + 160 * i, 1100, 0);
    for (int i = 0; i < 6; ++i) text += Thing("vent-grate", 520 + 180 * i, 500, 0);
    for (int i = 0; i < 8; ++i) text += Thing(i % 2 ? "whirlpool" : "river", 600 + 110 * i, 600 + 40 * i, 32 * i);
    return text;
}

// The pack of the test's levels, listed with the built packs.
void ListTheCrowdedPack() {
    fyqtest::PointTheGameAtTheBuild();
    static const std::string pack = [] {
        const std::filesystem::path folder =
            std::filesystem::path(fyqtest::MakeScratchFolder("crowded-pack")) / "crowded";
        const std::string start = R"({"type": "ship", "pos": [200, 200]}, {"type": "drum", "pos": [330, 200]})";
        std::vector<std::pair<std::string, std::string>> levels;
        for (const CostCase& c : Cases()) {
            std::string text = fyqtest::RoomLevel(IdOf(c.name), c.columns, c.rows, {}, start + c.things);
            if (c.coop) text.insert(text.find('{') + 1, " \"mode\": \"coop\",");
            levels.push_back({IdOf(c.name), text});
        }
        levels.push_back({"crowd", fyqtest::RoomLevel("crowd", 30, 20, {}, start + CrowdedThings())});
        EXPECT_TRUE(fyqtest::MakeScratchPack(folder, std::filesystem::path(FYQ_BUILD_DIR) / "packs" / "deepfield",
                                             "5b0c7d2e-1f3a-4e9b-8c6d-2a7f4e1b9c30", levels));
        return folder.string();
    }();
    std::vector<CTString> paths;
    BuildPackSearchList(paths);
    paths.push_back(CTString(plat::Utf8ToUtf16(pack)));
    TheCatalogue().Reload(paths);
}

class CrowdedLevel : public ::testing::TestWithParam<CostCase> {
protected:
    void SetUp() override {
        SetWorldSoundOutput(nullptr);
        ListTheCrowdedPack();
    }
    void TearDown() override {
        ReleaseRunWorld();
        ReloadCatalogue();
    }
};

TEST_P(CrowdedLevel, IsRefusedInWordsWhenLoadedForFlyingPastWhatALevelMayPlace) {
    const CostCase& c = GetParam();
    const std::string id = IdOf(c.name);
    CLevelObject* level = TheCatalogue().FindLevel(CTString(plat::Utf8ToUtf16(id)).c_str());
    ASSERT_NE(level, nullptr);
    CTString why;
    const bool loaded = LoadLevelForFlight(level, &why) != 0;
    const std::string said = plat::Utf16ToUtf8(why.View());
    if (!c.refusal) {
        EXPECT_TRUE(loaded) << said;
        EXPECT_TRUE(said.empty()) << said;
        return;
    }
    EXPECT_FALSE(loaded);
    EXPECT_NE(said.find(id + ".fyq.json " + c.refusal), std::string::npos) << said;
    EXPECT_EQ(TheCatalogue().grid, nullptr) << "a refused level leaves no grid to fly";
}

INSTANTIATE_TEST_SUITE_P(Levels, CrowdedLevel, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<CostCase>& info) { return std::string(info.param.name); });

// A pack's tileset changed while the game runs: a level loaded for flying is checked with the
// tileset it flies with, the one its pack holds now, as a fresh start reads it. Listed while the
// tileset knew no river, 17 rivers on one spot are markers and fly; once rivers flow again they
// are refused, as a fresh start refuses them; a tileset that no longer reads refuses the level in
// words naming it; and the level flies again once the river is gone again.
TEST(CrowdedLevelOfAChangedTileset, IsCheckedWithTheTilesetItFliesWith) {
    SetWorldSoundOutput(nullptr);
    fyqtest::PointTheGameAtTheBuild();
    const std::filesystem::path folder =
        std::filesystem::path(fyqtest::MakeScratchFolder("changed-tileset")) / "changing";
    const std::string start = R"({"type": "ship", "pos": [200, 200]}, {"type": "drum", "pos": [330, 200]})";
    ASSERT_TRUE(fyqtest::MakeScratchPack(
        folder, std::filesystem::path(FYQ_BUILD_DIR) / "packs" / "deepfield", "8e3d1c7a-2b5f-4a09-9d6e-1f4c7b2a8e53",
        {{"rivers", fyqtest::RoomLevel("rivers", 30, 20, {}, start + Stacks("river", kMostCurrentsAtASpot + 1, 100, 800))}}));
    const std::string tileset = (folder / "classic.tiles.json").string();
    const std::string flowing = fyqtest::ReadAll(tileset);
    std::string still = flowing;
    const size_t river = still.find("\"name\": \"river\"");
    ASSERT_NE(river, std::string::npos);
    still.replace(river, 15, "\"name\": \"still\"");
    ASSERT_TRUE(fyqtest::WriteBytes(tileset, still));
    std::vector<CTString> paths;
    BuildPackSearchList(paths);
    paths.push_back(CTString(plat::Utf8ToUtf16(folder.string())));
    TheCatalogue().Reload(paths);
    CLevelObject* level = TheCatalogue().FindLevel(u"rivers");
    ASSERT_NE(level, nullptr);

    const std::string levelFile = (folder / "rivers.fyq.json").string();
    const struct {
        const char* what;
        std::string document;
        std::string refusal;  // what the words start with, or empty when it flies
    } stages[] = {
        {"as listed", still, ""},
        {"rivers flow", flowing,
         levelFile + " places 17 currents that reach the spot at 704,704, and at most 16 currents may reach any one spot"},
        {"not a tileset", "{\"format\": \"fyq-tileset\", \"tiles\": [", folder.string() + ": classic.tiles.json: "},
        {"still again", still, ""},
    };
    for (const auto& stage : stages) {
        SCOPED_TRACE(stage.what);
        ASSERT_TRUE(fyqtest::WriteBytes(tileset, stage.document));
        CTString why;
        const bool loaded = LoadLevelForFlight(level, &why) != 0;
        const std::string said = plat::Utf16ToUtf8(why.View());
        EXPECT_EQ(loaded, stage.refusal.empty()) << said;
        EXPECT_EQ(said.substr(0, stage.refusal.size()), stage.refusal);
        // The tileset it flies with is the one it was checked with.
        if (loaded) {
            EXPECT_EQ(TheCatalogue().CurrentTileset().FindObject(u"river"), nullptr);
        }
    }
    ReleaseRunWorld();
    ReloadCatalogue();
    std::filesystem::remove_all(folder.parent_path());
}

// What a step leaves that the indexes could change: the world's bodies (its hash), every burst
// particle and every exhaust particle, folded into one number.
uint64_t Fold(uint64_t h, double v) { return (h ^ std::bit_cast<uint64_t>(v)) * 0x100000001B3ull; }

uint64_t StepState() {
    uint64_t h = g_World.Hash(0);
    for (int32_t list : {kListSmall, kListBurstsUnder, kListBurstsOver}) {
        for (CLinkedListObject* e = g_World.lists[list].GetHead(); e; e = e->next) {
            const auto* p = static_cast<const CGraphicObject*>(e);
            h = Fold(Fold(Fold(Fold(h, p->x), p->y), p->vx), p->vy);
        }
    }
    return h;
}

struct Flight {
    std::vector<uint64_t> states;
    int32_t pushes = 0;        // bodies the vents pushed
    int32_t inCurrents = 0;    // bodies the currents acted on
    int32_t mostParticles = 0;
    int32_t mostExhaust = 0;
};

// The crowded level flown 700 steps with the index used from `from` things on.
Flight FlyTheCrowd(int32_t from) {
    Flight flight;
    Catalogue& catalogue = TheCatalogue();
    CLevelObject* level = catalogue.FindLevel(u"crowd");
    if (!level || !LoadLevelForFlight(level) || !BuildLevelCollisionField(&catalogue, LevelMask())) return flight;
    RunSeed() = 0x5EED1234u;
    PlayerCount = 1;
    AttachPlayers(1, 0, nullptr);
    g_World.indexFrom = from;
    for (uint32_t step = 0; step < 700; ++step) {
        const uint32_t phase = step % 240;
        SetLocalInput(static_cast<uint8_t>((phase < 150 ? kInputThrust : 0) | (phase >= 200 ? kInputRight : 0)));
        g_World.Advance(kStepMs, &catalogue, LevelMask());
        flight.states.push_back(StepState());
        for (const Vent* vent : g_World.vents) flight.pushes += vent->pushed;
        flight.inCurrents += g_World.currentsActedOn;
        flight.mostParticles = std::max(flight.mostParticles, g_World.CountBurstParticles());
        flight.mostExhaust = std::max(flight.mostExhaust, int32_t(g_World.lists[kListSmall].GetCount()));
    }
    SetLocalInput(0);
    ReleaseRunWorld();
    return flight;
}

TEST(CrowdedLevelFlight, IsTheSameThroughTheIndexesAsLookingAtEveryThing) {
    SetWorldSoundOutput(nullptr);
    ListTheCrowdedPack();
    const int32_t kept = g_World.indexFrom;
    const Flight looked = FlyTheCrowd(INT32_MAX);
    const Flight indexed = FlyTheCrowd(0);
    g_World.indexFrom = kept;
    ReloadCatalogue();
    ASSERT_EQ(looked.states.size(), 700u);
    // The indexes had work to do: vents pushed bodies, currents carried them, particles flew.
    EXPECT_GT(looked.pushes, 100);
    EXPECT_GT(looked.inCurrents, 1000);
    EXPECT_GT(looked.mostParticles, 500);
    EXPECT_GT(looked.mostExhaust, 50);
    ASSERT_EQ(indexed.states.size(), looked.states.size());
    for (size_t step = 0; step < looked.states.size(); ++step)
        ASSERT_EQ(indexed.states[step], looked.states[step]) << "the flights part at step " << step;
    EXPECT_EQ(indexed.pushes, looked.pushes);
    EXPECT_EQ(indexed.inCurrents, looked.inCurrents);
}

}  // namespace crowded_level
