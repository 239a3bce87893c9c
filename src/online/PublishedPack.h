// The rules a pack meets before it goes to the repository: a closed set of strictly named
// files, a manifest with an id of its own, a tileset of its own whose pictures and sounds are all
// present and all used, and levels written exactly as the game writes them.
#pragma once

#include <cstdint>
#include <vector>

#include "content/PackArchive.h"
#include "content/Tileset.h"
#include "content/TilesetImages.h"
#include "foundation/TString.h"

constexpr uint64_t kMaxPublishedJsonBytes = 1048576;
constexpr uint32_t kMaxPublishedFiles = 96;

// Every problem as a sentence naming the file; empty when the pack may be published.
void CheckPublishedPack(const std::vector<PackEntry>& entries, std::vector<CTString>& problems);

// 1 to 64 of a-z 0-9 and (after the first) . _ -, ending .json, .png or .wav: no folders, so the
// name is safe on any disk.
bool HasPublishedName(const PackEntry& entry);
// Case-sensitive.
bool NameEndsWith(const PackEntry& entry, const WCHAR* ending);
// 36 characters: lower-case hex with "-" at 8, 13, 18 and 23.
bool IsPackId(const CTString& text);
// Width and height from a PNG's IHDR; the outputs are written only on success.
bool ReadPngSize(const std::vector<uint8_t>& bytes, int32_t& width, int32_t& height);
// On the body layer with a motion.
bool ObjectMoves(const TileObject& object);
void AddProblem(std::vector<CTString>& problems, const CTString& text);
