// Open packs: a folder of files or one ".fyqpack" archive behind one interface, the listing of a
// pack's levels with its manifest "pack.json" applied, and folder <-> entry-list conversion.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "content/Edition.h"
#include "content/Level.h"
#include "content/PackArchive.h"
#include "content/Tileset.h"
#include "foundation/TString.h"

namespace plat::fs {
class Folder;
}

class PackContext {
public:
    bool open = false;
    bool isFile = false;  // an archive, else a folder
    CTString path;        // as given, trailing separators removed
    CTString folder;      // the path for a folder pack, empty for an archive
    std::vector<PackEntry> entries;  // an archive's entries
    std::vector<CTString> names;     // entry names, or the files directly in the folder
    // Each name lower-cased, to the first index in names (and entries) it has: a pack of many
    // entries is looked up without scanning them all for every name.
    std::unordered_map<std::u16string, size_t> firstByName;

    void Close();
    // Fills firstByName from names; OpenPackPath does it.
    void IndexNames();
    // Without regard to case; false when closed or name is null.
    bool HasEntry(const WCHAR* name) const;
    // The index in names of the first name equal to name without regard to case, or -1.
    int64_t FindName(const WCHAR* name) const;
};

// One loaded pack. The head (context to levels) is filled here; the rest is the catalogue's.
struct PackRecord {
    PackContext context;
    CTString folder;
    CTString title;
    CTString id;
    Edition edition;
    std::vector<LevelSummary> levels;

    Tileset tileset;  // read when the pack is first used through Catalogue::PackAt
    bool tilesetRead = false;
    Edition tilesetEdition;  // the tileset's edition alone, when that was all a listing needed
    bool tilesetEditionRead = false;
    uint32_t tilesetHash = 0;
    bool tilesetHashed = false;
    std::string digest;
    bool digested = false;

    // The first summary whose id equals id exactly (case matters), or null.
    const LevelSummary* FindLevel(const WCHAR* levelId) const;
    int32_t LevelCount() const { return static_cast<int32_t>(levels.size()); }
    const LevelSummary& LevelAt(int32_t index) const { return levels[static_cast<size_t>(index)]; }
};

bool OpenPackPath(PackContext& context, const WCHAR* path, CTString& message);
// folder, when given and open, is the folder pack's folder, opened once for many reads.
bool ReadPackEntry(const PackContext& context, const WCHAR* name, std::vector<uint8_t>& bytes, CTString& message,
                   const plat::fs::Folder* folder = nullptr);
// Adds the folder's .json, .png, .bmp and .wav files as entries, in case-insensitive name order.
bool ListFolderEntries(std::vector<PackEntry>& entries, const WCHAR* folder, CTString& message);
// Writes every entry as a file of the folder, creating the folder when it is missing.
bool WriteEntriesToFolder(const std::vector<PackEntry>& entries, const WCHAR* folder, CTString& message);
// Opens the pack into the record and lists its levels; true when at least one was listed.
bool ListPackLevels(PackRecord& record, const WCHAR* path);
// Applies "pack.json" of the open pack: title, id, edition and the order of the levels.
void ReadPackManifest(PackRecord& record);
bool ReadPackLevel(const PackRecord& record, const LevelSummary& summary, Level& level, CTString& message);
