// Packs that cost what the readers allow and no more, as a stranger could leave in a player's
// packs folder: a level whose document is filled to the brim with a member no reader knows, a pack
// of as many entries with names as long as an index may hold, and levels larger than a document
// may be. Each is small on disk or written without being held inflated, and each lists one level
// (packId + "-corridor") that flies. The last two hold it twice ("corridor-again.fyq.json"): the
// second listing is refused in the debugger output's words, which tells that the pack was listed.
#pragma once

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "content/PackArchive.h"
#include "support/FileBytes.h"
#include "support/RawArchive.h"

namespace fyqtest {

// A built-in level's document under an id and a name of its own; empty when it cannot be read.
inline std::string BuiltInLevelAs(const std::string& file, const std::string& builtInId, const std::string& builtInName,
                                  const std::string& levelId, const std::string& name) {
    std::string text = ReadAll(std::string(FYQ_SOURCE_DIR) + "/assets/packs/quorvane/" + file);
    const std::string id = "\"id\": \"" + builtInId + "\"";
    const size_t at = text.find(id);
    if (at == std::string::npos) return std::string();
    text.replace(at, id.size(), "\"id\": \"" + levelId + "\"");
    const std::string named = "\"name\": \"" + builtInName + "\"";
    const size_t nameAt = text.find(named);
    if (nameAt != std::string::npos) text.replace(nameAt, named.size(), "\"name\": \"" + name + "\"");
    return text;
}

// The built-in levels' tileset and its pictures as entries of a pack, read from artFolder (the
// build's "levels" folder): a program without the game's resources (a test's) flies the pack's
// levels with them. None when artFolder is empty; false when one could not be read.
inline bool AddArt(const std::string& artFolder, std::vector<std::string>& held, std::vector<RawMember>& members) {
    if (artFolder.empty()) return true;
    static const char* const kFiles[] = {"classic.tiles.json", "atlas.png", "atlas.mask.png", "tiles.png",
                                         "tiles.mask.png",     "objects.png", "objects.mask.png"};
    held.reserve(std::size(kFiles));
    for (const char* file : kFiles) {
        held.push_back(ReadAll(artFolder + "/" + file));
        if (held.back().empty()) return false;
        members.push_back(StoredMember(file, held.back()));
    }
    return true;
}

inline std::string CostlyManifest(const std::string& packId) {
    return "{\"format\": \"fyq-pack\", \"version\": 1, \"id\": \"" + packId + "\", \"title\": \"Costly " + packId +
           "\", \"edition\": \"1.0\"}\n";
}

// The corridor, listed and flown, as packId + "-corridor".
inline std::string CostlyCorridor(const std::string& packId) {
    return BuiltInLevelAs("corridor.fyq.json", "corridor", "Corridor", packId + "-corridor", "Costly corridor");
}

// The corridor with a member no reader knows, "notes", holding objects small objects {"a":1}:
// 7.5 million make 57 MiB of text, under the 64 MiB a document may be.
inline std::string CorridorWithNotes(const std::string& levelId, size_t objects) {
    std::string text = BuiltInLevelAs("corridor.fyq.json", "corridor", "Corridor", levelId, "Corridor with notes");
    if (text.empty() || text[0] != '{') return std::string();
    std::string notes = "\n  \"notes\": [";
    notes.reserve(notes.size() + objects * 8 + 4);
    for (size_t i = 0; i < objects; ++i) notes += i ? ",{\"a\":1}" : "{\"a\":1}";
    notes += "],";
    text.insert(1, notes);
    return text;
}

// The corridor with a member no reader knows, "notes", one text filling the document to bytes:
// the parser reads it whole to pass over it.
inline std::string CorridorWithLongNote(const std::string& levelId, size_t bytes) {
    std::string text = BuiltInLevelAs("corridor.fyq.json", "corridor", "Corridor", levelId, "Corridor with a note");
    if (text.empty() || text[0] != '{' || text.size() + 16 > bytes) return std::string();
    std::string note = "\n  \"notes\": \"";
    note.resize(bytes - text.size() - 3, 'x');
    note += "\",";
    text.insert(1, note);
    return text;
}

// The corridor giving as much text as a level may keep: a description of 4,096 bytes, and things
// to the most a level may place, each of a kind nothing builds, standing where the ship starts,
// with its type and every member the game reads a text of 256 bytes (only its type and object are
// read as texts).
inline std::string CorridorWithMostTexts(const std::string& levelId) {
    std::string text = BuiltInLevelAs("corridor.fyq.json", "corridor", "Corridor", levelId, "Corridor of texts");
    const size_t entities = text.find("\"entities\": [");
    if (text.empty() || entities == std::string::npos) return std::string();
    const std::string t(256 - 6, 't');
    std::string thing = "{\"type\": \"note-" + std::string(256 - 5, 'y') + "\", \"pos\": [96, 96]";
    for (const char* member : {"player", "object", "phase", "seed", "length", "width", "radius", "speed", "anticlockwise",
                               "surgeAt", "reverse"})
        thing += std::string(", \"") + member + "\": \"" + member + t.substr(std::string(member).size()) + "......\"";
    thing += "}, ";
    std::string things;
    for (int i = 0; i < 9996; ++i) things += thing;  // the corridor places four
    text.insert(entities + 13, things);
    text.insert(1, "\n  \"description\": \"" + std::string(4096, 'd') + "\",");
    return text;
}

// A pack of its manifest and that level, compressed.
inline bool WriteLevelPack(const std::string& path, const std::string& packId, const std::string& level,
                           const std::string& artFolder = "") {
    const std::string manifest = CostlyManifest(packId);
    if (level.empty()) return false;
    const PackedBytes packed = PackBytes(reinterpret_cast<const uint8_t*>(level.data()), level.size());
    if (!packed.Made()) return false;
    std::vector<RawMember> members = {StoredMember("pack.json", manifest), PackedMember("corridor.fyq.json", packed)};
    std::vector<std::string> art;
    return AddArt(artFolder, art, members) && WriteRawArchive(path, members);
}

// A pack of its manifest and the corridor with notes, compressed: 7.5 million objects make a file
// of a few hundred KB.
inline bool WriteNotesPack(const std::string& path, const std::string& packId, size_t objects,
                           const std::string& artFolder = "") {
    return WriteLevelPack(path, packId, CorridorWithNotes(packId + "-corridor", objects), artFolder);
}

// A pack of its manifest, its corridor (twice) and empty entries up to entries in all, each named with
// nameBytes bytes (the most an index record may name, 1,024, by default): 100,000 of them make a
// file of 105 MB.
inline bool WriteLongNamesPack(const std::string& path, const std::string& packId, size_t entries = kMaxPackEntries,
                               size_t nameBytes = kMaxPackEntryNameBytes) {
    const std::string manifest = CostlyManifest(packId);
    const std::string level = CostlyCorridor(packId);
    if (level.empty() || entries < 3) return false;
    std::vector<RawMember> members = {StoredMember("pack.json", manifest), StoredMember("corridor.fyq.json", level),
                                      StoredMember("corridor-again.fyq.json", level)};
    static const uint8_t kNothing = 0;
    for (size_t i = 3; i < entries; ++i) {
        std::string name = std::to_string(i) + "-";
        name.resize(nameBytes, 'n');
        members.push_back(RawMember{name, &kNothing, 0, 0, 0, 1});
    }
    return WriteRawArchive(path, members);
}

// A pack of its manifest, its corridor (twice) and levels more than a document may be (255 MiB each by
// default: a level's header, then spaces), compressed: four make a file of about 5 MB. Their ids
// are packId + "-big-0" and on.
inline bool WriteOversizedLevelsPack(const std::string& path, const std::string& packId, int levels = 4,
                                     size_t levelBytes = size_t(255) << 20, const std::string& artFolder = "") {
    const std::string manifest = CostlyManifest(packId);
    const std::string corridor = CostlyCorridor(packId);
    if (corridor.empty()) return false;
    std::vector<PackedBytes> packed;
    std::string big;
    for (int i = 0; i < levels; ++i) {
        big = "{\"format\": \"fyq-level\", \"id\": \"" + packId + "-big-" + std::to_string(i) +
              "\", \"name\": \"Too big\", \"size\": [1, 1], \"grid\": [[0]]";
        if (big.size() + 1 > levelBytes) return false;
        big.resize(levelBytes - 1, ' ');
        big += '}';
        packed.push_back(PackBytes(reinterpret_cast<const uint8_t*>(big.data()), big.size()));
        if (!packed.back().Made()) return false;
    }
    big = std::string();
    std::vector<RawMember> members = {StoredMember("pack.json", manifest), StoredMember("corridor.fyq.json", corridor),
                                      StoredMember("corridor-again.fyq.json", corridor)};
    for (int i = 0; i < levels; ++i) members.push_back(PackedMember("big-" + std::to_string(i) + ".fyq.json", packed[size_t(i)]));
    std::vector<std::string> art;
    return AddArt(artFolder, art, members) && WriteRawArchive(path, members);
}

// A level whose text is levelBytes long: its header, with the description a text filling the rest,
// or, when notes is set, a member no reader knows holding small objects ({"a":1}) to the end.
inline std::string LevelOfText(const std::string& levelId, size_t levelBytes, bool notes) {
    std::string text = "{\"format\": \"fyq-level\", \"id\": \"" + levelId + "\", \"name\": \"Filled\", \"size\": [1, 1]," +
                       " \"grid\": [[0]], \"" + (notes ? "notes\": [" : "description\": \"");
    if (text.size() + 16 > levelBytes) return std::string();
    if (!notes) {
        text.resize(levelBytes - 2, 'x');
        return text + "\"}";
    }
    text.reserve(levelBytes);
    text += "{\"a\":1}";
    while (text.size() + 8 + 2 <= levelBytes) text += ",{\"a\":1}";
    text.resize(levelBytes - 2, ' ');
    return text + "]}";
}

// A pack of its manifest, its corridor (twice) and levels of levelBytes each (just under what a
// document may be), compressed: one comes to what a pack's listing may read, sixteen to the most a
// pack's entries may hold in all (1 GiB). Each level's text is its description (or, with notes, a
// member no reader knows); their ids are packId + "-filled-0" and on.
inline bool WriteFilledLevelsPack(const std::string& path, const std::string& packId, bool notes, size_t levels,
                                  size_t levelBytes = (size_t(64) << 20) - 65536) {
    const std::string manifest = CostlyManifest(packId);
    const std::string corridor = CostlyCorridor(packId);
    if (corridor.empty()) return false;
    std::vector<PackedBytes> packed;
    for (size_t i = 0; i < levels; ++i) {
        const std::string text = LevelOfText(packId + "-filled-" + std::to_string(i), levelBytes, notes);
        packed.push_back(PackBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        if (!packed.back().Made()) return false;
    }
    std::vector<RawMember> members = {StoredMember("pack.json", manifest), StoredMember("corridor.fyq.json", corridor),
                                      StoredMember("corridor-again.fyq.json", corridor)};
    for (size_t i = 0; i < levels; ++i) members.push_back(PackedMember("filled-" + std::to_string(i) + ".fyq.json", packed[i]));
    return WriteRawArchive(path, members);
}

// A pack of its manifest, its corridor (twice) and as many more small levels as a pack may hold
// entries (99,997), each of an id of its own (packId + "-small-0" and on), stored as they are.
inline bool WriteManyLevelsPack(const std::string& path, const std::string& packId, size_t entries = kMaxPackEntries) {
    const std::string manifest = CostlyManifest(packId);
    const std::string corridor = CostlyCorridor(packId);
    if (corridor.empty() || entries < 3) return false;
    std::vector<std::string> texts;
    texts.reserve(entries - 3);
    for (size_t i = 3; i < entries; ++i)
        texts.push_back("{\"format\": \"fyq-level\", \"id\": \"" + packId + "-small-" + std::to_string(i) +
                        "\", \"name\": \"Small\", \"size\": [1, 1], \"grid\": [[0]]}");
    std::vector<RawMember> members = {StoredMember("pack.json", manifest), StoredMember("corridor.fyq.json", corridor),
                                      StoredMember("corridor-again.fyq.json", corridor)};
    for (size_t i = 0; i < texts.size(); ++i) members.push_back(StoredMember("small-" + std::to_string(i) + ".fyq.json", texts[i]));
    return WriteRawArchive(path, members);
}

// A pack of its manifest and levels that, as its index says, come to more than a pack's listing
// may read (three compressed levels of 60 MiB): none is read, so the file is under a MB.
inline bool WriteOverListedPack(const std::string& path, const std::string& packId) {
    const std::string manifest = CostlyManifest(packId);
    static const std::vector<uint8_t> unread(256 << 10, 0);  // the least a 60 MiB entry may take
    std::vector<RawMember> members = {StoredMember("pack.json", manifest)};
    for (int i = 0; i < 3; ++i)
        members.push_back(RawMember{"big-" + std::to_string(i) + ".fyq.json", unread.data(), uint32_t(unread.size()),
                                    60u << 20, 1, 1});
    return WriteRawArchive(path, members);
}

}  // namespace fyqtest
