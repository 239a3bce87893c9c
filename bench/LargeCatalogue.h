// The benchmarks' large catalogue: 10,000 levels in 1,085 folder packs (235 of ten levels, 850 of
// nine), each pack with the built-in tileset document, written once per process into the
// temporary folder and removed at exit.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/TString.h"
#include "platform/Text.h"

namespace fyqbench {

// Builds a big set of level packs on disk and hands out where they are. The first call of Large
// writes everything, and later calls return the same object, whose folder paths and level file
// names stay valid until the process exits. Wide turns a path into the game's string type by way
// of UTF-8 and UTF-16.
inline CTString Wide(const std::filesystem::path& path) {
    return CTString(std::u16string_view(plat::Utf8ToUtf16(path.string())));
}

// A 32 x 24 level walled in, with a ship and a drum: about the size of a real one.
inline std::string LevelDocument(int pack, int level) {
    const int w = 32, h = 24;
    std::string grid = "[";
    for (int y = 0; y < h; ++y) {
        grid += y ? ",[" : "[";
        for (int x = 0; x < w; ++x) {
            // The border is solid, and inside it about one cell in eleven is wall. The level
            // number shifts the pattern, so a pack's levels differ: at x 1, y 5 the sum is 22 for
            // level 0, a wall, and 23 for level 1, open.
            const bool wall = x == 0 || y == 0 || x == w - 1 || y == h - 1 || (x * 7 + y * 3 + level) % 11 == 0;
            grid += x ? "," : "";
            grid += wall ? "0" : "4";
        }
        grid += "]";
    }
    grid += "]";
    const std::string id = "p" + std::to_string(pack) + "-level-" + std::to_string(level);
    // The size is written out here as text, so it must be changed together with w and h above.
    return "{\"format\": \"fyq-level\", \"version\": 1, \"id\": \"" + id + "\", \"name\": \"Level " + id +
           "\", \"edition\": \"1.0\", \"size\": [32, 24], \"grid\": " + grid +
           ", \"entities\": [{\"type\": \"ship\", \"pos\": [160, 160], \"dir\": 64},"
           " {\"type\": \"drum\", \"pos\": [1600, 1200]}]}\n";
}

class LargeCatalogue {
public:
    static constexpr int kPacks = 1085;
    // This total follows from the split in the constructor and does not drive it: 235 x 10 + 850 x
    // 9 = 10,000. Change the pack count, the split and this number together.
    static constexpr int kLevels = 10000;

    LargeCatalogue() {
        // The process id in the name keeps benchmark processes running side by side out of each
        // other's folders.
        root_ = std::filesystem::temp_directory_path() / ("fyq-catalogue-bench-large-" + std::to_string(::getpid()));
        const std::filesystem::path tileset =
            std::filesystem::path(FYQ_SOURCE_DIR) / "assets" / "packs" / "quorvane" / "classic.tiles.json";
        int level = 0;
        for (int p = 0; p < kPacks; ++p) {
            const std::filesystem::path folder = root_ / ("pack-" + std::to_string(p));
            std::filesystem::create_directories(folder);
            std::ofstream(folder / "pack.json") << "{\"format\": \"fyq-pack\", \"version\": 1, \"id\": \"large-"
                                                << p << "\", \"title\": \"Pack " << p << "\", \"edition\": \"1.0\"}\n";
            std::error_code ec;
            std::filesystem::copy_file(tileset, folder / "classic.tiles.json", ec);
            const int count = p < 235 ? 10 : 9;
            for (int l = 0; l < count; ++l, ++level) {
                const std::filesystem::path file = folder / ("level-" + std::to_string(l) + ".fyq.json");
                std::ofstream(file) << LevelDocument(100000 + p, l);
                files_.push_back(file.string());
            }
            paths_.push_back(Wide(folder));
        }
    }
    ~LargeCatalogue() {
        std::error_code ec;
        // The overload with an error code is used so that a failed removal does not throw out of
        // the destructor.
        std::filesystem::remove_all(root_, ec);
    }
    const std::vector<CTString>& Paths() const { return paths_; }
    const std::vector<std::string>& Files() const { return files_; }

private:
    std::filesystem::path root_;
    std::vector<CTString> paths_;
    std::vector<std::string> files_;
};

inline const LargeCatalogue& Large() {
    // The first call pays for writing all the files, so make it before a timed loop begins.
    static LargeCatalogue packs;
    return packs;
}

}  // namespace fyqbench
