// A pack whose things ask for all their own numbers allow, within what a level may place: made
// from the built deep field pack, its river banked as wide as the reader takes with every emitter
// asking for as many particles as a row may (so that every point a river tries is turned away),
// and its vent grate reaching a billion px and blowing all the time. Its levels:
//   dear-wide-banks: a thousand rivers, no more than may reach one spot;
//   dear-far-vents: sixteen vent grates on one spot among as many crates as a level may place;
//   dear-long-vents: the same in a room 400 cells long and 11 high, the grates in a corner, so
//     that the crates blown to the far end lie along the walls the vents look along.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "content/LevelCost.h"
#include "content/Tileset.h"
#include "foundation/JsonLayer.h"
#include "support/FileBytes.h"
#include "support/ScratchPack.h"

namespace fyqtest {

inline std::string DearThing(const std::string& type, int x, int y) {
    return ", {\"type\": \"" + type + "\", \"pos\": [" + std::to_string(x) + ", " + std::to_string(y) + "]}";
}

// count things of the type in stacks of up to perSpot, the stacks spacing px apart in rows of
// eight, from (spacing, spacing).
inline std::string DearStacks(const std::string& type, int count, int perSpot, int spacing) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        const int spot = i / perSpot;
        text += DearThing(type, spacing + spot % 8 * spacing, spacing + spot / 8 * spacing);
    }
    return text;
}

inline void DearNumbers(JsonDocument& tileset) {
    for (JsonDocument& object : tileset["objects"]) {
        const std::string name = object["name"].get<std::string>();
        if (name == "river") {
            JsonDocument& flow = object["flow"];
            flow["bank"] = 16384.0;
            for (const char* kind : {"smoke", "fire", "sparks"})
                flow["emit"][kind] = {{"count", kParticleRowMostCount}, {"size", 2.0}, {"life", 500.0}};
        } else if (name == "vent-grate") {
            JsonDocument& vent = object["vent"];
            vent["reach"] = 1e9;
            vent["every"] = 1000.0;
            vent["rest"] = 0.0;
            vent["warn"] = 0.0;
            vent["blow"] = 1000.0;
        }
    }
}

// The pack in folder, made from the built deep field pack of buildFolder; false when a file could
// not be copied, read or written.
inline bool MakeDearThingsPack(const std::filesystem::path& folder, const std::filesystem::path& buildFolder) {
    const std::string start = R"({"type": "ship", "pos": [200, 200]}, {"type": "drum", "pos": [330, 200]})";
    std::string grates;
    for (int i = 0; i < kMostVentsAtASpot; ++i) grates += DearThing("vent-grate", 70, 70);
    const std::vector<std::pair<std::string, std::string>> levels = {
        {"dear-wide-banks",
         RoomLevel("dear-wide-banks", 70, 70, {}, start + DearStacks("river", kLevelMostCurrents, 16, 512))},
        {"dear-far-vents", RoomLevel("dear-far-vents", 30, 20, {},
                                     start + DearStacks("vent-grate", kMostVentsAtASpot, 100, 960) +
                                         DearStacks("crate", kLevelMostBodies, 8, 160))},
        {"dear-long-vents", RoomLevel("dear-long-vents", 400, 11, {},
                                      start + grates + DearStacks("crate", kLevelMostBodies, 8, 120))},
    };
    if (!MakeScratchPack(folder, buildFolder / "packs" / "deepfield", "3d1f7a52-9c4e-4b1a-8e2f-6a0c5d7b9e14", levels))
        return false;
    const std::string path = (folder / "classic.tiles.json").string();
    JsonDocument tileset;
    std::string message;
    if (!ParseJsonText(ReadAll(path), tileset, message)) return false;
    DearNumbers(tileset);
    return WriteBytes(path, DumpJsonText(tileset));
}

}  // namespace fyqtest
