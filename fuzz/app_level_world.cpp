// A run's world built from any level document, the way the game builds one: the level loaded for
// flight from a pack (its art, its document, its starts), the level's collision field, the seats
// attached, then a few hundred steps flown with the controls changing as they go. A level is
// flown or refused in words; whatever it holds, building and flying its world must not crash,
// leak, or take memory or time by what its numbers claim: scripts/fuzz holds each input of this
// harness to limits of time and memory that a level too dear to fly in real time breaks.
// The input is the level document; when it holds a zero byte, the level is what comes before it
// and the pack's tileset document is what comes after (else the pack has none and flies with the
// built-in tileset). The pack holds the built pictures of the game's own levels.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "app/Entry.h"
#include "app/LevelFlight.h"
#include "app/RunRoster.h"
#include "content/Catalogue.h"
#include "platform/Process.h"
#include "world/CollisionField.h"
#include "world/TrigTables.h"
#include "world/World.h"
#include "world/WorldSound.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t kSteps = 300;

fs::path g_pack;
std::string g_tileset;  // the tileset document the pack holds now, empty for none

void Write(const fs::path& path, std::string_view bytes) {
    if (FILE* file = std::fopen(path.c_str(), "wb")) {
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

// The pack's tileset document, written only when it changes: a new one is art to load again.
void PutTileset(std::string_view tileset) {
    if (tileset == g_tileset && (tileset.empty() != fs::exists(g_pack / "classic.tiles.json"))) return;
    g_tileset.assign(tileset);
    std::error_code error;
    if (tileset.empty()) fs::remove(g_pack / "classic.tiles.json", error);
    else Write(g_pack / "classic.tiles.json", tileset);
    ForgetLevelArt();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static const fs::path scratch = fs::temp_directory_path() / ("fyq-fuzz-world-" + std::to_string(::getpid()));
    fs::remove_all(scratch);
    std::atexit([] {
        std::error_code error;
        fs::remove_all(scratch, error);
    });
    g_pack = scratch / "packs" / "fuzz";
    fs::create_directories(g_pack);
    fs::create_directories(scratch / "data");
    fs::create_directories(scratch / "cfg");
    for (const auto& entry : fs::directory_iterator(fs::path(FYQ_BUILD_DIR) / "levels")) {
        if (entry.path().extension() == ".png") fs::copy_file(entry.path(), g_pack / entry.path().filename());
    }
    Write(g_pack / "pack.json", "{ \"format\": \"fyq-pack\", \"version\": 1, \"id\": \"fuzz\", \"title\": \"Fuzz\", "
                                "\"edition\": \"1.0\", \"levels\": [\"fuzz\"] }\n");
    setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (scratch / "cfg").c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // As a capture reads them: the data folder's packs and the player's, installing nothing.
    static char program[] = "quorvane";
    static char capture[] = "--capture";
    static char picture[] = "-";
    static char data[] = "--data";
    static std::string folder = scratch.string();
    static char* argv[] = {program, capture, picture, data, folder.data(), nullptr};
    plat::SetArgs(5, argv);
    BuildTrigTables();
    EnterQuietMode();
    SetWorldSoundOutput(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
    if (size == 0) return 0;
    const std::string_view input(reinterpret_cast<const char*>(bytes), size);
    const size_t split = input.find('\0');
    Write(g_pack / "fuzz.fyq.json", input.substr(0, split));
    PutTileset(split == std::string_view::npos ? std::string_view() : input.substr(split + 1));
    ReloadCatalogue();
    Catalogue& catalogue = TheCatalogue();
    auto* level = static_cast<CLevelObject*>(catalogue.levels.GetHead());
    if (level == nullptr) return 0;  // not a level the pack lists

    const int32_t seats = 1 + static_cast<int32_t>(size % 3);
    RunSeed() = 0x2545F491u ^ static_cast<uint32_t>(size);
    PlayerCount = seats;
    CTString why;
    if (!LoadLevelForFlight(level, &why)) {
        if (why.IsEmpty()) fuzz::Broken("a level that does not load says why");
        ReleaseRunWorld();
        return 0;
    }
    if (!BuildLevelCollisionField(&catalogue, LevelMask())) {
        ReleaseRunWorld();
        return 0;
    }
    AttachPlayers(seats, 0, nullptr);
    if (g_RunRoster.SeatCount() != seats || g_RunRoster.LocalShip() == nullptr) fuzz::Broken("every seat has a ship");
    g_World.ResetClock();
    // Thrust, turns and the grapple in a pattern of the input's own.
    for (int32_t step = 0; step < kSteps; ++step) {
        SetLocalInput(static_cast<uint8_t>(bytes[static_cast<size_t>(step * 7) % size] >> (step / 50 % 4)) & 0x0F);
        g_World.Advance(kStepMs, &catalogue, LevelMask());
    }
    ReleaseRunWorld();
    return 0;
}
