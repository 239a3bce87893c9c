// Ghost files and the score table: a ten-minute run (75,000 steps) written and read, its size a
// step and the longest run that fits the 16 MiB an online submission allows; and a score table of
// 1,000 levels saved and loaded.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Ghost.h"
#include "app/HighScoreTable.h"
#include "platform/Text.h"

namespace {

// Times writing and reading a ghost, in memory and through a file, and writing and reading a score
// table through a file. One synthetic flight, built on first use and then shared, feeds the ghost
// benchmarks, so they handle the same data. The load benchmarks write their input file before the
// timed loop, and the size counters are worked out after the loop from what the iterations left.
// The file benchmarks use separate names in the temporary folder, so none reads or removes
// another's file.
constexpr int32_t kTenMinutes = 75000;
constexpr double kSubmissionCap = 16.0 * 1024 * 1024;

// A flight that wanders the way a player's does: turns in bursts, thrust on and off, the drum a
// rod's length behind.
Ghost MakeFlight(int32_t steps) {
    Ghost ghost;
    ghost.level = u"the-original-and-best-2";
    ghost.name = u"Bench";
    ghost.pack = u"ca894f32-3e64-4ac2-b503-087c9439dbf5";
    ghost.revision = std::string(64, 'a');
    ghost.levelEdition.Set(1, 0);
    ghost.tilesetEdition.Set(1, 0);
    ghost.physics = 2;
    ghost.build = "1.0.0.0";
    ghost.inputs.reserve(static_cast<size_t>(steps));
    // There is one pose more than there are inputs: the loop below runs from 0 to steps inclusive
    // and stores its last pose without an input, so 75,000 steps give 75,001 poses.
    ghost.poses.reserve(static_cast<size_t>(steps) + 1);
    double x = 500.0, y = 400.0, heading = 0.0, vx = 0.0, vy = 0.0;
    uint32_t seed = 12345;
    uint8_t input = 0;
    for (int32_t i = 0; i <= steps; ++i) {
        // An input is drawn every 40 steps (320 ms at 8 ms a step) and held in between. The seed
        // is fixed and unsigned overflow wraps, so the flight comes out the same each time. Of the
        // four bits kept, 1 and 2 turn, 4 thrusts and 8 sets the pose's flag.
        if (i % 40 == 0) {
            seed = seed * 214013u + 2531011u;
            input = static_cast<uint8_t>((seed >> 16) & 15);
        }
        if (input & 1) heading += 0.9;
        if (input & 2) heading -= 0.9;
        // Adding a full turn first keeps the result in 0 to 256, since fmod keeps the sign of its
        // argument: -0.9 becomes 255.1.
        heading = std::fmod(heading + 256.0, 256.0);
        // The factor is 2 pi / 256, and the 192 sets heading 0 at three quarters of a turn: cosine
        // 0, sine -1, which is against the downward pull added to vy below.
        const double theta = (heading + 192.0) * 0.024543692609375;
        if (input & 4) {
            vx += std::cos(theta) * 0.0025 * 8;
            vy += std::sin(theta) * 0.0025 * 8;
        }
        vy += 0.0008 * 8;
        vx *= 0.995;
        vy *= 0.995;
        x += vx * 8;
        y += vy * 8;
        if (y > 2000 || y < 0) vy = -vy;
        if (x > 3000 || x < 0) vx = -vx;
        Pose pose;
        pose.shipX = x;
        pose.shipY = y;
        pose.shipHeading = heading;
        pose.towX = x - 50.0 * std::cos(theta);
        pose.towY = y - 50.0 * std::sin(theta);
        pose.towHeading = std::fmod(heading * 0.5, 256.0);
        pose.flags = (input & 8) ? 1 : 0;
        ghost.poses.push_back(pose);
        if (i < steps) ghost.inputs.push_back(input);
        // The seed fills the place of a hash, one every 32 steps from step 32, so 75,000 steps
        // give 2,343. Neighbours can be equal, because the seed changes only every 40 steps: steps
        // 160 and 192 store the same value.
        if (i > 0 && i % 32 == 0) ghost.hashes.push_back(seed);
    }
    return ghost;
}

const Ghost& TenMinuteFlight() {
    static const Ghost ghost = MakeFlight(kTenMinutes);
    return ghost;
}

void BM_GhostToArchive(benchmark::State& state) {
    const Ghost& ghost = TenMinuteFlight();
    std::vector<uint8_t> bytes;
    for (auto _ : state) {
        ghost.ToArchiveBytes(bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    // Dividing by the step count spreads the archive's fixed part over the steps too. At 8 bytes a
    // step, for example, the cap would hold 2,097,152 steps, or about 280 minutes.
    const double perStep = static_cast<double>(bytes.size()) / kTenMinutes;
    state.counters["bytes"] = static_cast<double>(bytes.size());
    state.counters["bytes_per_step"] = perStep;
    state.counters["steps_in_16MiB"] = kSubmissionCap / perStep;
    state.counters["minutes_in_16MiB"] = kSubmissionCap / perStep * 8.0 / 60000.0;
}
BENCHMARK(BM_GhostToArchive)->Unit(benchmark::kMillisecond);

void BM_GhostRead(benchmark::State& state) {
    std::vector<uint8_t> bytes;
    // The archive is made once, before the loop, so only the reading is timed.
    TenMinuteFlight().ToArchiveBytes(bytes);
    Ghost ghost;
    CTString message;
    for (auto _ : state) {
        if (!ReadGhost(ghost, bytes.data(), bytes.size(), message)) state.SkipWithError("the ghost did not read");
        benchmark::DoNotOptimize(ghost.poses.data());
    }
}
BENCHMARK(BM_GhostRead)->Unit(benchmark::kMillisecond);

CTString ScratchPath(const char* name) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / name;
    return CTString(std::u16string_view(plat::Utf8ToUtf16(path.string())));
}

void BM_GhostSaveFile(benchmark::State& state) {
    const CTString path = ScratchPath("fyq-bench-ghost.fyqghost");
    CTString message;
    for (auto _ : state)
        if (!TenMinuteFlight().SaveFile(path, message)) state.SkipWithError("the ghost was not saved");
    // The file is removed only after the loop, so later iterations save to a path where a file
    // already exists.
    std::filesystem::remove(std::filesystem::path(plat::Utf16ToUtf8(std::u16string(path.View()))));
}
BENCHMARK(BM_GhostSaveFile)->Unit(benchmark::kMillisecond);

void BM_GhostLoadFile(benchmark::State& state) {
    const CTString path = ScratchPath("fyq-bench-ghost-load.fyqghost");
    CTString message;
    TenMinuteFlight().SaveFile(path, message);
    Ghost ghost;
    for (auto _ : state)
        if (!ghost.LoadFile(path, message)) state.SkipWithError("the ghost did not load");
    std::filesystem::remove(std::filesystem::path(plat::Utf16ToUtf8(std::u16string(path.View()))));
}
BENCHMARK(BM_GhostLoadFile)->Unit(benchmark::kMillisecond);

void FillTable(HighScoreTable& table, int32_t levels) {
    for (int32_t i = 0; i < levels; ++i) {
        ScoreKey key;
        key.packId = u"ca894f32-3e64-4ac2-b503-087c9439dbf5";
        const std::u16string id = u"level-" + plat::Utf8ToUtf16(std::to_string(i));
        key.levelId = CTString(std::u16string_view(id));
        key.physics = 2;
        // Each level gets ten runs whose values differ, from 300 to 363 in sevens, with stamps one
        // apart; 1,000 levels make 10,000 calls.
        for (uint32_t r = 0; r < 10; ++r) AddRun(table, key, 300 + r * 7, 1790000000u + r, {});
    }
}

void BM_ScoreTableSave(benchmark::State& state) {
    HighScoreTable table;
    FillTable(table, 1000);
    const CTString path = ScratchPath("fyq-bench-scores.json");
    CTString message;
    for (auto _ : state)
        if (!WriteScores(table, path, message)) state.SkipWithError("the table was not written");
    state.counters["bytes"] =
        static_cast<double>(std::filesystem::file_size(plat::Utf16ToUtf8(std::u16string(path.View()))));
}
BENCHMARK(BM_ScoreTableSave)->Unit(benchmark::kMillisecond);

void BM_ScoreTableLoad(benchmark::State& state) {
    const CTString path = ScratchPath("fyq-bench-scores-load.json");
    {
        // The filled table lives only in this block; the timed loop reads into a separate one, so
        // the first read starts from an empty table.
        HighScoreTable table;
        FillTable(table, 1000);
        CTString message;
        WriteScores(table, path, message);
    }
    HighScoreTable table;
    CTString message;
    for (auto _ : state)
        if (!ReadScores(table, path, message)) state.SkipWithError("the table was not read");
    std::filesystem::remove(std::filesystem::path(plat::Utf16ToUtf8(std::u16string(path.View()))));
}
BENCHMARK(BM_ScoreTableLoad)->Unit(benchmark::kMillisecond);

}  // namespace
