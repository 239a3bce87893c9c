// A folder pack made for one test from a built pack: the built pack's tileset and pictures, a
// manifest of its own, and the level documents the test writes (small rooms, or a built level
// with a member changed).
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/FileBytes.h"

namespace fyqtest {

// A level document: a room of width x height cells walled with rock (tile 1) around floor
// (tile 4); cells lists (x, y, tile, turn) to set; entities is the inside of its JSON array.
struct RoomCell {
    int x = 0;
    int y = 0;
    int tile = 0;
    int turn = 0;
};

inline std::string RoomLevel(const std::string& id, int width, int height, const std::vector<RoomCell>& cells,
                             const std::string& entities) {
    std::vector<std::vector<int>> tiles(size_t(height), std::vector<int>(size_t(width), 4));
    std::vector<std::vector<int>> turns(size_t(height), std::vector<int>(size_t(width), 0));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (x == 0 || y == 0 || x == width - 1 || y == height - 1) tiles[size_t(y)][size_t(x)] = 1;
    bool turned = false;
    for (const RoomCell& cell : cells) {
        tiles[size_t(cell.y)][size_t(cell.x)] = cell.tile;
        turns[size_t(cell.y)][size_t(cell.x)] = cell.turn;
        turned = turned || cell.turn != 0;
    }
    const auto rows = [](const std::vector<std::vector<int>>& grid) {
        std::string text = "[";
        for (size_t y = 0; y < grid.size(); ++y) {
            text += y == 0 ? "[" : ", [";
            for (size_t x = 0; x < grid[y].size(); ++x) text += (x == 0 ? "" : ", ") + std::to_string(grid[y][x]);
            text += "]";
        }
        return text + "]";
    };
    std::string text = "{ \"format\": \"fyq-level\", \"version\": 1, \"id\": \"" + id + "\", \"name\": \"" + id +
                       "\", \"tileset\": \"classic\", \"size\": [" + std::to_string(width) + ", " +
                       std::to_string(height) + "], \"entities\": [" + entities + "], \"grid\": " + rows(tiles);
    if (turned) text += ", \"orient\": " + rows(turns);
    return text + " }\n";
}

// The pack folder at folder: the tileset and pictures of the built pack in builtFolder, a
// manifest with id and the levels in order, and each level as <id>.fyq.json. False when a file
// could not be copied or written.
inline bool MakeScratchPack(const std::filesystem::path& folder, const std::filesystem::path& builtFolder,
                            const std::string& id, const std::vector<std::pair<std::string, std::string>>& levels) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    for (const auto& entry : std::filesystem::directory_iterator(builtFolder, error)) {
        const std::string name = entry.path().filename().string();
        if (name == "classic.tiles.json" || entry.path().extension() == ".png")
            std::filesystem::copy_file(entry.path(), folder / name, std::filesystem::copy_options::overwrite_existing,
                                       error);
        if (error) return false;
    }
    std::string order;
    for (const auto& level : levels) {
        order += (order.empty() ? "\"" : ", \"") + level.first + "\"";
        if (!WriteBytes((folder / (level.first + ".fyq.json")).string(), level.second)) return false;
    }
    return WriteBytes((folder / "pack.json").string(),
                      "{ \"format\": \"fyq-pack\", \"version\": 1, \"id\": \"" + id +
                          "\", \"title\": \"Scratch\", \"edition\": \"1.0\", \"levels\": [" + order + "] }\n");
}

// Puts objects (JSON objects, each followed by ", ") at the head of the "objects" of the pack
// folder's tileset: things of the test's own beside the built pack's. False when it could not.
inline bool AddTilesetObjects(const std::filesystem::path& folder, const std::string& objects) {
    const std::string path = (folder / "classic.tiles.json").string();
    std::string text = ReadAll(path);
    const std::string head = "\"objects\": [";
    const size_t at = text.find(head);
    if (at == std::string::npos) return false;
    text.insert(at + head.size(), objects);
    return WriteBytes(path, text);
}

}  // namespace fyqtest
