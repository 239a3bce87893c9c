// Collision shapes belong to the pictures they were traced from: a pack whose pictures differ from
// the built-in pack's at the same cell rectangles flies, after the built-in pack was flown or with
// it behind the menus, step for step as it flies in a fresh process (a child of this program).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/Backdrop.h"
#include "content/DataFolders.h"
#include "platform/Image.h"
#include "platform/PngWriter.h"
#include "support/AppTestSupport.h"
#include "world/RunState.h"
#include "world/Shape.h"

namespace {

constexpr int32_t kRepaintedSteps = 600;
constexpr uint32_t kRepaintedSeed = 0x0A27C0DEu;
constexpr char kChildOutVariable[] = "FYQ_ART_SHAPES_CHILD_OUT";

// The built-in first level in a pack of its own whose picture has lost its transparency: every
// cell is the same rectangle as before with other pixels in it (the walls' mask is kept).
std::string RepaintedPack() {
    const std::filesystem::path from = std::filesystem::path(FYQ_BUILD_DIR) / "levels";
    const std::filesystem::path to =
        std::filesystem::path(fyqtest::MakeScratchFolder("repainted-art-pack")) / "repainted";
    std::filesystem::create_directories(to);
    std::filesystem::copy_file(from / "classic.tiles.json", to / "classic.tiles.json");
    std::filesystem::copy_file(from / "atlas.mask.png", to / "atlas.mask.png");
    std::string level = fyqtest::ReadAll((from / "rock-garden.fyq.json").string());
    const size_t id = level.find("\"rock-garden\"");
    if (id != std::string::npos) level.replace(id, 13, "\"rock-garden-repainted\"");
    fyqtest::WriteBytes((to / "rock-garden-repainted.fyq.json").string(), level);
    fyqtest::WriteBytes((to / "pack.json").string(),
                        std::string("{ \"format\": \"fyq-pack\", \"version\": 1, \"id\": "
                                    "\"7d0c5a52-1f0e-4c5e-9a51-6b1d2c3e4f50\", \"title\": \"Repainted\", "
                                    "\"edition\": \"1.0\", \"levels\": [\"rock-garden-repainted\"] }\n"));
    const std::string png = fyqtest::ReadAll((from / "atlas.png").string());
    plat::DecodedPixels art;
    std::string message;
    if (!plat::DecodePng({reinterpret_cast<const uint8_t*>(png.data()), png.size()}, 0, 0, art) ||
        !plat::WritePngFile(plat::Utf8ToUtf16((to / "atlas.png").string()), art.pixels.data(), art.width, art.height,
                            art.width, message)) {
        ADD_FAILURE() << "the repainted picture could not be made: " << message;
    }
    return to.string();
}

// The built data's packs and the repainted one, in the same order in every process.
void ListTheRepaintedPack(const std::string& pack) {
    fyqtest::PointTheGameAtTheBuild();
    std::vector<CTString> paths;
    BuildPackSearchList(paths);
    paths.push_back(CTString(plat::Utf8ToUtf16(pack)));
    TheCatalogue().Reload(paths);
}

// A level flown in the current run by the delivering pilot, every step's world hash; shapeAsked
// tells whether the flight asked for the ship's shape.
std::vector<uint32_t> FlyHashed(const char16_t* id, int32_t steps, bool* shapeAsked = nullptr) {
    SetWorldSoundOutput(nullptr);
    Catalogue& catalogue = TheCatalogue();
    std::vector<uint32_t> hashes;
    CLevelObject* level = catalogue.FindLevel(id);
    if (!level || !LoadLevelForFlight(level) || !BuildLevelCollisionField(&catalogue, LevelMask())) return hashes;
    RunSeed() = kRepaintedSeed;
    PlayerCount = 1;
    AttachPlayers(1, 0, nullptr);
    fyqtest::detail::PilotInput input;
    input.pilot.ship = g_RunRoster.LocalShip();
    input.pilot.drum = g_RunRoster.LocalTowedObject();
    if (input.pilot.ship) input.pilot.ship->SetInputSource(&input);
    g_World.ResetClock();
    for (int32_t step = 0; step < steps; ++step) {
        g_World.Advance(kStepMs, &catalogue, LevelMask());
        hashes.push_back(g_World.Hash(RunSeed()));
    }
    if (shapeAsked) *shapeAsked = input.pilot.ship && input.pilot.ship->cachedShape;
    if (input.pilot.ship) input.pilot.ship->SetInputSource(nullptr);
    fyqtest::EmptyTheFlownWorld();
    return hashes;
}

// The repainted level's hashes as a process that flew nothing before finds them.
std::vector<uint32_t> FlownInAFreshProcess(const std::string& pack) {
    const std::string scratch = fyqtest::MakeScratchFolder("repainted-art-child");
    const std::string out = scratch + "/hashes.txt";
    const std::string command = std::string(kChildOutVariable) + "='" + out + "' FYQ_REPAINTED_PACK='" + pack +
                                "' /proc/" + std::to_string(plat::ProcessId()) +
                                "/exe --gtest_also_run_disabled_tests --gtest_filter=ArtShapesFreshProcess.DISABLED_* >'" + scratch + "/log.txt' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << fyqtest::ReadAll(scratch + "/log.txt");
    std::vector<uint32_t> hashes;
    std::istringstream in(fyqtest::ReadAll(out));
    for (uint32_t hash = 0; in >> std::hex >> hash;) hashes.push_back(hash);
    return hashes;
}

// Run only as the child of the test below: disabled, so a plain run of the program leaves it out.
TEST(ArtShapesFreshProcess, DISABLED_FliesTheRepaintedLevel) {
    const char* out = std::getenv(kChildOutVariable);
    const char* pack = std::getenv("FYQ_REPAINTED_PACK");
    ASSERT_TRUE(out && pack) << "run only as the fresh process of the repainted pack's test";
    ListTheRepaintedPack(pack);
    std::ostringstream text;
    for (uint32_t hash : FlyHashed(u"rock-garden-repainted", kRepaintedSteps)) text << std::hex << hash << "\n";
    ASSERT_TRUE(fyqtest::WriteBytes(out, text.str()));
}

struct ArtShapes : ::testing::TestWithParam<bool> {
    // Each case starts with no shapes traced in this run, as a fresh process does: shapes left by
    // the case before would be the ones both flights use, and nothing would tell them apart.
    void SetUp() override { ClearShapeCache(); }
    void TearDown() override {
        StopBackdropRun();
        ForgetLevelArt();
        ReloadCatalogue();
    }
};

TEST_P(ArtShapes, ARepaintedPackFliesAsInAFreshProcess) {
    const bool builtInFlownFirst = GetParam();
    const std::string pack = RepaintedPack();
    ListTheRepaintedPack(pack);
    CLevelObject* builtIn = TheCatalogue().FindLevel(u"rock-garden");
    ASSERT_NE(builtIn, nullptr);
    if (builtInFlownFirst) {
        ASSERT_EQ(fyqtest::FlyFirstLevel(200, 4242).poses.size(), 201u);
    }
    // The built-in pack behind the menus, flying in its own run.
    ASSERT_TRUE(StartBackdropRun(builtIn, nullptr, CTString()));
    AdvanceBackdrop(20);
    // The player picks the repainted level: the menus and what flew behind them make way.
    StopBackdropRun();
    bool shapeAsked = false;
    const std::vector<uint32_t> here = FlyHashed(u"rock-garden-repainted", kRepaintedSteps, &shapeAsked);
    EXPECT_TRUE(shapeAsked) << "no shape decided the flight";
    const std::vector<uint32_t> fresh = FlownInAFreshProcess(pack);
    ASSERT_EQ(here.size(), size_t(kRepaintedSteps));
    ASSERT_EQ(fresh.size(), here.size());
    for (size_t i = 0; i < here.size(); ++i) {
        ASSERT_EQ(here[i], fresh[i]) << "the worlds part at step " << i + 1;
    }
}

INSTANTIATE_TEST_SUITE_P(BehindTheMenus, ArtShapes, ::testing::Bool(), [](const auto& info) {
    return info.param ? std::string("AfterTheBuiltInPackWasFlown") : std::string("WithNothingFlownBefore");
});

}  // namespace
