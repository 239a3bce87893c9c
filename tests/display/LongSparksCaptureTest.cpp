// A pack whose steam jet throws sparks as long as a tileset may give (kParticleRowMostSize): a
// capture of its level ends with either renderer, and pictures the level as it does with sparks
// just long enough to leave any view. Each capture is the game's own start in a process of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "content/Tileset.h"
#include "content/TilesetDocument.h"
#include "platform/Text.h"
#include "support/ChildProgram.h"
#include "support/FileBytes.h"
#include "support/GameChild.h"
#include "support/ScratchPack.h"

namespace long_sparks_capture {

namespace fs = std::filesystem;

// The deep-field pack's tileset with its steam jet throwing sparks of that size in every phase
// (none when the size is 0), in the player's packs folder beside a room with the jet in view.
void MakeSparksPack(const fs::path& scratch, double size) {
    const fs::path pack = scratch / "data" / "FYQ" / "packs" / "sparks";
    const fs::path built = fs::path(FYQ_BUILD_DIR) / "packs" / "deepfield";
    ASSERT_TRUE(fyqtest::MakeScratchPack(
        pack, built, "long-sparks",
        {{"long-sparks", fyqtest::RoomLevel("long-sparks", 30, 20, {{25, 10, 33, 0}},
                                            "{\"type\": \"ship\", \"pos\": [300, 600]}, {\"type\": \"drum\", "
                                            "\"pos\": [500, 600]}, {\"type\": \"steam-jet\", \"pos\": [420, 700]}")}}));
    Tileset tileset;
    CTString message;
    ASSERT_TRUE(TilesetFromText(tileset, fyqtest::ReadAll((built / "classic.tiles.json").string()),
                                u"classic.tiles.json", message))
        << plat::Utf16ToUtf8(message.View());
    TileObject* jet = nullptr;
    for (TileObject& object : tileset.objects)
        if (object.name.View() == u"steam-jet") jet = &object;
    ASSERT_NE(jet, nullptr);
    jet->vent.idle = 1.0;
    ParticleSpec& sparks = jet->vent.emit.sparks;
    sparks.on = size > 0.0;
    sparks.count = 400;
    sparks.size = sparks.endSize = size;
    sparks.life = 450.0;
    const std::u16string path = plat::Utf8ToUtf16((pack / "classic.tiles.json").string());
    ASSERT_TRUE(SaveTileset(tileset, path.c_str(), message)) << plat::Utf16ToUtf8(message.View());
}

// The picture a capture of the level after 40 steps makes with the renderer, with the jet's
// sparks of that size; empty when the capture did not end well.
std::string Capture(const char* renderer, double size) {
    const fs::path scratch = fyqtest::MakeScratchFolder("long-sparks");
    MakeSparksPack(scratch, size);
    const fs::path data = scratch / "empty-data";
    fs::create_directories(data);
    const fs::path picture = scratch / "picture.ppm";
    const fyqtest::ScopedEnv chosen("FYQ_RENDERER", renderer);
    const fyqtest::ChildRun run =
        fyqtest::RunProgram(fyqtest::BuiltGame(), scratch.string(),
                            {"--capture", picture.string(), "--level", "long-sparks", "--steps", "40"},
                            fyqtest::kChildGuardSeconds, data.string());
    EXPECT_FALSE(run.killedAtGuard) << renderer << " with sparks of " << size << " did not end";
    EXPECT_EQ(run.exitCode, 0) << renderer << " with sparks of " << size << ": " << run.err;
    const std::string bytes = fs::exists(picture) ? fyqtest::ReadAll(picture.string()) : std::string();
    fs::remove_all(scratch);
    return bytes;
}

TEST(LongSparksCapture, EitherRendererPicturesTheLevelAsWithSparksJustPastTheView) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    for (const char* renderer : {"software", "quad"}) {
        // Sparks of 2000 px leave a 640 x 480 view from anywhere in it, whatever their spread.
        const std::string past = Capture(renderer, 2000.0);
        ASSERT_FALSE(past.empty()) << renderer;
        // Pictures are compared whole, and not printed. The sparks are in the picture (once is
        // enough to know the level throws them where they are seen).
        if (std::string(renderer) == "software") {
            EXPECT_TRUE(Capture(renderer, 0.0) != past) << "the sparks are not in the picture";
        }
        EXPECT_TRUE(Capture(renderer, kParticleRowMostSize) == past)
            << renderer << ": sparks of the longest a tileset gives are pictured otherwise";
    }
}

}  // namespace long_sparks_capture
