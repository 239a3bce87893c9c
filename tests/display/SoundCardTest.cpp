// The game itself, started on a level of steam vents with SDL's disk driver in place of a sound
// card: what the card would have played has the vents in it, on the side where they are.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/GameChild.h"
#include "support/HangGuard.h"
#include "support/ScratchRoot.h"

namespace {

// The effects' device: 48000 frames a second of interleaved stereo floats.
constexpr size_t kFrameBytes = 2 * sizeof(float);
// Fifteen seconds of play hold three cycles of every vent.
constexpr size_t kWantedFrames = 15 * 48000;

struct GameOnDiskCard {
    std::filesystem::path root = test_support::MakeScratchRoot("sound-card");
    std::filesystem::path card = root / "card.raw";
    pid_t pid = -1;
    ~GameOnDiskCard() {
        Stop();
        test_support::RemoveScratchRoot(root);
    }
    void Start(const char* level) {
        // Sound on and music off: the tune would go to a card of its own, the same file here.
        std::filesystem::create_directories(root / "cfg" / "FYQ");
        std::ofstream(root / "cfg" / "FYQ" / "settings.json")
            << "{\"Sound_Enabled\": 1, \"Sound_Volume\": 100, \"Music_Enabled\": 0, \"Hint_Grapple\": 0, \"Hint_Tow\": 0}\n";
        pid = fyqtest::StartChild(root.string(), fyqtest::BuiltGame(),
                                  {"--data", FYQ_BUILD_DIR, "--level", level},
                                  {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", card.string()}});
    }
    void Stop() {
        if (pid <= 0) return;
        fyqtest::KillChild(pid);
        pid = -1;
    }
    bool Running() const { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }
    size_t CardFrames() const {
        std::error_code error;
        const auto bytes = std::filesystem::file_size(card, error);
        return error ? 0 : static_cast<size_t>(bytes) / kFrameBytes;
    }

    // The ship waits at the start: its own sounds are centred, every vent is on its right. In
    // stretches of 10 ms a vent heard alone is far louder on the right; one heard over a centred
    // sound is less so; nothing is louder on the left. Silence counts for neither side.
    static constexpr size_t kStretch = 480;
    int32_t rightHeavy = 0;
    int32_t leftHeavy = 0;
    size_t listened = 0;  // frames
    bool heard = false;
    size_t firstHeard = 0;  // the frame the first stretch with any sound starts at
    // Weighs the stretches the card has played since the last call.
    void Listen() {
        const size_t stretches = (CardFrames() - listened) / kStretch;
        if (stretches == 0) return;
        std::vector<float> samples(stretches * kStretch * 2);
        std::ifstream in(card, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(listened * kFrameBytes));
        in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
        if (static_cast<size_t>(in.gcount()) != samples.size() * sizeof(float)) return;
        for (size_t at = 0; at < stretches * kStretch; at += kStretch) {
            double left = 0.0;
            double right = 0.0;
            for (size_t i = at; i < at + kStretch; ++i) {
                left += double(samples[2 * i]) * samples[2 * i];
                right += double(samples[2 * i + 1]) * samples[2 * i + 1];
            }
            if (right > 4.0 * left && right > 0.0) ++rightHeavy;
            if (left > 4.0 * right && left > 0.0) ++leftHeavy;
            if (!heard && (left > 0.0 || right > 0.0)) {
                heard = true;
                firstHeard = listened + at;
            }
        }
        listened += stretches * kStretch;
    }
};

TEST(SoundCard, AVentLevelFlownFromTheStartIsHeardLouderOnTheVentsSide) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "this test needs a display (run it under xvfb-run)";
    GameOnDiskCard game;
    game.Start("steam-vents");
    // Listened to until the vents have been heard on their side for half a second, and for at
    // least fifteen seconds from the first sound. The card plays in real time from the moment the
    // sound opens, but the game comes to the level and flies it at the pace a busy machine allows:
    // how much card the vents take is the machine's, not the game's. The hang guard only keeps a
    // game that places nothing from holding the run.
    fyqtest::WaitUntil(
        [&] {
            game.Listen();
            return !game.Running() ||
                   (game.rightHeavy > 50 && game.heard && game.listened >= game.firstHeard + kWantedFrames);
        },
        std::chrono::milliseconds(50));
    ASSERT_TRUE(game.Running()) << "the game ended early";
    game.Stop();
    game.Listen();
    EXPECT_GT(game.rightHeavy, 50) << "less than half a second is heard on the right: nothing was placed";
    EXPECT_EQ(game.leftHeavy, 0) << "something on the right was heard on the left";
}

}  // namespace
