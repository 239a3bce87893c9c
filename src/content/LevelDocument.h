// The level document "fyq-level" (files "*.fyq.json"): reader with every check, writer that keeps
// members it does not know, and the wrappers from text and to a file.
#pragma once

#include <string_view>

#include "content/Level.h"
#include "foundation/JsonLayer.h"

constexpr int32_t kLevelFormatVersion = 2;

// Fills the level from a parsed document. On failure the level is not valid and the message is
// a phrase that follows the file's name.
bool ReadLevel(Level& level, const JsonDocument& document, CTString& message);
// ReadLevel without keeping the document, nor marking the level valid.
bool ReadLevelModel(Level& level, const JsonDocument& document, CTString& message);
// The same of a document given up: the things' members are taken from it, not copied.
bool ReadLevelModel(Level& level, JsonDocument&& document, CTString& message);
// Parse failures give "name: parser message", reader failures "name phrase"; on success the
// level's path becomes name.
bool LevelFromText(Level& level, std::string_view text, const WCHAR* name, CTString& message);
// 2 when any grid id is above 255, else 1.
int32_t LevelFormatVersion(const Level& level);
JsonDocument WriteLevel(const Level& level);
// Written through the safe replace; a failure leaves the old file, the path and the modified flag.
bool SaveLevel(Level& level, const WCHAR* path, CTString& message);
