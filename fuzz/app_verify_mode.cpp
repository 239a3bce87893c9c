// The verify mode on arbitrary bytes as a ghost file, against the built-in packs of the build
// folder: one well-formed verdict line whose result agrees with the exit code, every time. A
// ghost that reads is re-flown step by step, so long ones are left out to keep each input cheap.
//   FYQ_FUZZ_WRITE_SEEDS=<folder>: writes runs of the first level flown by the pilot as seeds and
//   exits (fuzz/make_corpus.py uses it).
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "app/Entry.h"
#include "app/Ghost.h"
#include "app/VerifyMode.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "support/AppTestSupport.h"
#include "world/TrigTables.h"

namespace {

// 16 s of flight: with the sanitizers a re-flown step costs about half a millisecond, on top of
// a few hundred for loading the level and building its collision field.
constexpr int32_t kMostSteps = 2048;

std::string g_verdictPath;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    namespace fs = std::filesystem;
    const fs::path scratch = fs::temp_directory_path() / ("fyq-fuzz-verify-" + std::to_string(::getpid()));
    fs::create_directories(scratch / "data");
    fs::create_directories(scratch / "cfg");
    setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (scratch / "cfg").c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    static char program[] = "quorvane";
    static char data[] = "--data";
    static std::string folder = FYQ_BUILD_DIR;
    static char* argv[] = {program, data, folder.data(), nullptr};
    plat::SetArgs(3, argv);
    BuildTrigTables();
    EnterQuietMode();
    g_verdictPath = (scratch / "verdict.txt").string();

    if (const char* seeds = std::getenv("FYQ_FUZZ_WRITE_SEEDS")) {
        // A short run, and one long enough to hold a few world hashes.
        bool written = fyqtest::WriteGhost(fyqtest::FlyFirstLevel(40, 0x2545F491u), std::string(seeds) + "/short.fyqghost");
        written = written && fyqtest::WriteGhost(fyqtest::FlyFirstLevel(256, 7u), std::string(seeds) + "/flown.fyqghost");
        std::exit(written ? 0 : 1);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        Ghost probe;
        CTString message;
        if (ReadGhost(probe, data, size, message) && probe.StepCount() > kMostSteps) return 0;
    }
    const std::string ghostPath = fuzz::WriteScratch(data, size, ".fyqghost");
    std::filesystem::remove(g_verdictPath);
    const bool trace = (size & 1) != 0;
    const int code = RunVerifyMode(CTString(plat::Utf8ToUtf16(ghostPath)), CTString(plat::Utf8ToUtf16(g_verdictPath)),
                                   trace ? 1 : 0);

    const std::string out = ReadAll(g_verdictPath);
    const size_t end = out.find('\n');
    if (end == std::string::npos) fuzz::Broken("the verdict is one line");
    const nlohmann::json verdict = nlohmann::json::parse(out.substr(0, end), nullptr, false);
    if (!verdict.is_object() || !verdict.contains("result") || !verdict["result"].is_string())
        fuzz::Broken("the verdict is a JSON object with a result");
    const std::string result = verdict["result"];
    static const char* const kResults[] = {"matched", "diverged", "refused"};
    if (code < 0 || code > 2 || result != kResults[code]) fuzz::Broken("the exit code says the verdict's result");
    if ((code != 0) != verdict.contains("why")) fuzz::Broken("a verdict says why exactly when it is not a match");
    if (code != 2) {
        const int replayed = verdict.value("replayed", -1);
        const int steps = verdict.value("steps", -1);
        if (replayed < 0 || replayed > steps) fuzz::Broken("no more steps are re-flown than the run has");
        size_t lines = 0;
        for (size_t at = end + 1; at < out.size(); ++lines) {
            const size_t next = out.find('\n', at);
            if (next == std::string::npos) break;
            at = next + 1;
        }
        if (lines != (trace ? static_cast<size_t>(replayed / kGhostHashInterval) : 0u))
            fuzz::Broken("the trace has a line for every 32 steps re-flown");
    }
    return 0;
}
