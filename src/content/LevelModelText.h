// A level document's text read into the model alone, as a level is read to be flown: one pass
// over the text by the JSON library's parser, the same text taken and refused in the same words
// as LevelFromText, keeping only what the model is made of. Members it does not know, at the top
// or in a thing, are passed over as they are read, never built: a document of 64 MiB holding
// millions of them costs what its world costs. The level keeps no document (it is not written
// back) and no "legacy".
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>

#include "content/Level.h"
#include "content/PackArchive.h"
#include "foundation/TString.h"

// As LevelFromText (its messages too), and refused as CheckLevelReach refuses a level placing
// more than kLevelMostThings things, or giving a text longer than a level's may be, once the rest
// is read. A text is kept no further than that bound. A set stop ends the reading, refused.
bool LevelModelFromText(Level& level, std::string_view text, const WCHAR* name, CTString& message,
                        const std::atomic<bool>* stop = nullptr);
// The same of a text given up: it is let go once parsed, before the model is made of what the
// parser kept.
bool LevelModelFromBytes(Level& level, std::vector<uint8_t>&& bytes, const WCHAR* name, CTString& message,
                         const std::atomic<bool>* stop = nullptr);
bool LevelModelFromBytes(Level& level, PagedEntryBytes&& bytes, const WCHAR* name, CTString& message,
                         const std::atomic<bool>* stop = nullptr);
