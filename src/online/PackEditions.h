// The editions a new revision of a published pack must carry: every member whose content changed
// since the previous revision's listing gets an edition above the one listed, and only those
// members are rewritten.
#pragma once

#include <cstdint>
#include <vector>

#include "content/Edition.h"
#include "content/PackArchive.h"
#include "foundation/TString.h"

struct RepositoryPack;

struct EditionPlan {
    CTString file;   // a level file, "classic.tiles.json" or "pack.json"
    CTString label;  // the level's name, "the tileset" or "the pack"
    bool isNew = false;
    bool changed = false;
    Edition previous;
    Edition current;
    Edition planned;
};

// One row per level file in entry order, then the tileset, then the manifest.
void PlanEditions(const std::vector<PackEntry>& entries, const RepositoryPack* previous,
                  std::vector<EditionPlan>& plan);
// Rewrites the members whose planned edition differs from their current one.
bool ApplyEditions(std::vector<PackEntry>& entries, const std::vector<EditionPlan>& plan, CTString& message);
bool SetMemberEdition(const CTString& file, const std::vector<uint8_t>& bytes, const Edition& edition,
                      std::vector<uint8_t>& out, CTString& message);
// The level's edition (unset when it does not read); label, when given, becomes its name.
Edition ReadLevelEdition(const PackEntry& entry, CTString* label);
// The document's "edition" text; unset for no entry or anything unreadable.
Edition ReadDocumentEdition(const PackEntry* entry);
// The raise rule; withPrevious says whether a previous revision exists at all.
Edition PlannedEdition(bool changed, bool isNew, const Edition& previous, const Edition& current);
