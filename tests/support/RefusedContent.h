// What a pack's listing refuses in words: a tileset document over a count limit (4,097 tiles, or
// 1,025 objects) or one that does not parse, and a level whose text (its description, its name) is
// one byte longer than a level's may be.
#pragma once

#include <string>

namespace fyqtest {

// A tileset document of count tiles, or (objects set) of one tile and count objects.
inline std::string TilesetOfMany(bool objects, int count) {
    std::string list;
    for (int i = 0; i < count; ++i) {
        list += i == 0 ? "" : ", ";
        list += objects ? "{\"name\": \"o" + std::to_string(i) + "\", \"tile\": 0}"
                        : "{\"id\": " + std::to_string(i % 200) + "}";
    }
    return objects ? "{\"format\": \"fyq-tileset\", \"tiles\": [{\"id\": 0}], \"objects\": [" + list + "]}\n"
                   : "{\"format\": \"fyq-tileset\", \"tiles\": [" + list + "]}\n";
}

// The level document with its member (a text: "description", "name") given bytes of 'x' instead.
inline std::string WithLongText(const std::string& level, const std::string& member, size_t bytes) {
    std::string text = level;
    // The last member of a name counts: the long text follows the level's own.
    const size_t close = text.rfind('}');
    if (close == std::string::npos) return std::string();
    text.insert(close, ", \"" + member + "\": \"" + std::string(bytes, 'x') + "\" ");
    return text;
}

}  // namespace fyqtest
