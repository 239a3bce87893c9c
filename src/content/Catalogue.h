// The level catalogue: the game's one list of playable levels. It opens every pack of a path list,
// gives each its tileset, lists their levels with running numbers, refuses a second pack or level
// with an id already taken, answers look-ups, fingerprints a level's content, digests a pack's
// canonical bytes and keeps each listed level's best local run.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "content/Edition.h"
#include "content/Level.h"
#include "content/OpenPacks.h"
#include "content/ScoreKey.h"
#include "content/Tileset.h"
#include "foundation/LinkedList.h"
#include "foundation/TString.h"

// The time a level shows when it has no best run, in tenths of a second.
constexpr uint32_t kNoBestTime = 9999;

// One listed level.
class CLevelObject : public CLinkedListObject {
public:
    CTString name;
    CTString file;  // its entry in the pack (a folder pack's file name)
    CTString id;
    int32_t number = 0;  // 1-based place in the whole catalogue
    int32_t pack = 0;    // index of its pack
    Edition edition;     // at least 1.0
    CTString description;
    uint8_t coop = 0;
    uint32_t ships = 0;
    uint32_t drums = 0;
    uint32_t bestTime = kNoBestTime;  // the best local run's
    // A best of nought is none: no run of a level that can be flown ends at its start.
    bool HasBest() const { return bestTime >= 1 && bestTime < kNoBestTime; }
};

// A level left out because its id was already listed, or (why given) for what it holds.
struct RefusedLevel {
    CTString name;
    CTString id;
    int32_t pack = 0;       // the refused level's pack
    int32_t otherPack = 0;  // the pack whose level already had the id
    CTString why;           // in words naming the file; empty for an id already listed
};

// A level known by its id and its name.
struct LevelNames {
    CTString id;
    CTString name;
};

// A pack of the search list that did not open, and why, in words.
struct UnopenedPack {
    CTString path;
    CTString why;
    // The levels its listing read before the pack was refused (for its tileset, say); none when
    // the pack could not be read.
    std::vector<LevelNames> levels;
    // Whether one of its levels is known, by its id (byId) or by its name, as exactly text.
    bool Holds(const WCHAR* text, bool byId) const;
    // The pack's file name, without its folder: what the level select titles it by.
    std::u16string_view FileName() const;
    // What the level select says of it in place of its levels.
    CTString Note() const;
};

// Reads the time in tenths of the best run of a key from the local score table. The score table
// lives with the game application, which sets this; until then every level shows no best run.
using BestRunReader = bool (*)(const ScoreKey& key, uint32_t& time);
void SetBestRunReader(BestRunReader reader);

// The atlas plane's table of turned tiles. The plane belongs to the world, which connects it;
// without it no cell can be turned and every turned cell keeps its own tile.
class ITurnedTileTable {
public:
    virtual ~ITurnedTileTable() = default;
    virtual void Reset() = 0;  // no baked variants
    // The id replacing the cells of tile (and its animation frames) turned by orientation, or -1.
    virtual int32_t Bake(int32_t tile, int32_t orientation, int32_t frames) = 0;
    virtual int32_t SourceTileId(int32_t id) const = 0;
    virtual int32_t BakedCount() const = 0;
};
void SetTurnedTileTable(ITurnedTileTable* table);
// The tile a baked turned variant was made from; any other id unchanged.
int32_t SourceTileId(int32_t id);

class Catalogue {
public:
    // The loaded level (filled when a level is loaded for flying).
    uint16_t* grid = nullptr;
    uint8_t* orient = nullptr;
    uint32_t unrotated = 0;
    int32_t shipX = 100;
    int32_t shipY = 100;
    int32_t shipDir = 0;
    int32_t drumX = 200;
    int32_t drumY = 200;
    int32_t drumDir = 0;
    int32_t drumSpare = 0;
    int32_t widthPx = 0;
    int32_t heightPx = 0;
    int32_t widthCells = 0;
    int32_t heightCells = 0;
    CTString levelName;
    CTString levelId;

    CLinkedList levels;  // of CLevelObject
    std::vector<std::unique_ptr<PackRecord>> packs;
    std::vector<RefusedLevel> refused;
    std::vector<UnopenedPack> unopened;
    // Moves at every load of the packs: another copy of a pack can bring the same count of levels.
    uint32_t reloads = 0;
    int32_t current = 0;
    Tileset builtInTileset;  // used when there are no packs
    Level level;
    std::vector<uint16_t> workGrid;
    std::vector<uint8_t> workOrient;

    // Loads the packs of this process's search list.
    Catalogue();
    // Loads the packs of paths instead.
    explicit Catalogue(const std::vector<CTString>& paths);
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;
    ~Catalogue();

    // Opens the packs in order and lists their levels. The level list is not emptied first.
    void LoadPacks(const std::vector<CTString>& paths);
    void ClearPacks();
    void ClearLevels();
    void Reload(const std::vector<CTString>& paths);
    void LoadSinglePack(const CTString& path);
    // The self-tests' name for Reload.
    void LoadFromPaths(const std::vector<CTString>& paths) { Reload(paths); }

    // Pack 0 for an index out of range; an empty record when there are no packs.
    PackRecord& PackAt(int32_t index);
    // The same pack as PackAt, its tileset not read: for what listing it gave (id, title, levels).
    PackRecord& ListedPackAt(int32_t index);
    // The built-in tileset when there are no packs.
    const Tileset& PackTilesetAt(int32_t index);
    const Tileset& CurrentTileset() { return PackTilesetAt(current); }
    CTString CurrentPackFolder() { return PackAt(current).folder; }
    // The folder or file the current pack was opened from.
    CTString CurrentPackPath() { return PackAt(current).context.path; }
    // The first listed level with exactly that id (case matters), or null.
    CLevelObject* FindLevel(const WCHAR* id);
    // The first level refused for what it holds whose id, or else whose name, is exactly text, or
    // null: a level asked for by name is told why it is not there.
    const RefusedLevel* FindRefusedLevel(const WCHAR* text) const;
    // The first pack refused at listing that holds a level whose id, or else whose name, is
    // exactly text, or null.
    const UnopenedPack* FindUnopenedPackOf(const WCHAR* text) const;

    // FNV-1a over the pack's tileset document and pictures (cached per pack), then the level's own
    // file: what a level is made of. Never 0; 0 only for no level or a pack out of range.
    uint32_t TilesetHash(const CLevelObject* record);
    uint32_t LevelContentHash(const CLevelObject* record) { return TilesetHash(record); }
    // SHA-256 of the pack's canonical bytes as 64 lower-case hexadecimal digits, cached; empty when
    // the pack cannot be read again or hashed.
    std::string PackDigest(int32_t index);

    // Makes a listed level current for flying: its document, a working grid with turned cells
    // baked, and the ship's and drum's starts. Failures go to the debugger output, and to why when
    // it is given.
    bool LoadLevel(const CLevelObject* record, CTString* why = nullptr);
    // A level read ahead of its loading (on another thread, with ReadDetachedLevel): the next
    // LoadLevel of that very level of this listing takes it instead of reading its file; any
    // other LoadLevel, or a new listing, lets it go.
    void OfferReadLevel(const CLevelObject* record, Level&& read);
    void ClearRotationVariants();
    // Whether a point of the loaded level lies on a collector pad (a cell of the finish role):
    // a drum there is delivered.
    bool IsOnCollector(double x, double y);

    ScoreKey ScoreKeyOf(const CLevelObject* record);
    ScoreKey CurrentScoreKey();
    void RefreshBestScore(CLevelObject* record);

private:
    // The pack's tileset as its document is now, read again when it changed since it was read:
    // a level is checked and flown with what a fresh start would give it. False, with why in
    // words naming the pack and its document, when the document is refused.
    bool ReadPackTileset(int32_t index, CTString& why);
    // LoadPacks inside the best-run pass.
    void ListPacks(const std::vector<CTString>& paths);
    // The level LoadLevel loads: the one offered, when it is that level, else read from its pack.
    bool ReadListedLevel(const CLevelObject& record, const PackRecord& pack, const LevelSummary& summary,
                         CTString& message);
    std::unique_ptr<PackRecord> emptyPack_;
    // A level of a listing: its pack, its id and the listing's count.
    struct LevelOfListing {
        bool set = false;
        int32_t pack = 0;
        CTString id;
        uint32_t reloads = 0;
        bool Is(const CLevelObject& record, uint32_t listing) const {
            return set && pack == record.pack && reloads == listing && id == record.id;
        }
    };
    LevelOfListing offered_;  // what offeredLevel_ is
    Level offeredLevel_;
};

// FNV-1a of one entry of a pack continued from h: the lower-cased name as 16-bit units (low byte
// first), the byte count (4 bytes, lowest first), then the bytes; an unreadable entry has none.
uint32_t TilesetEntryHash(uint32_t h, const PackRecord& pack, const WCHAR* name);

// What the self-tests read of a catalogue.
int32_t GetOpenPackCount(const Catalogue& catalogue);
const CTString& GetCatalogueText(const PackRecord& pack);  // the pack's title
int32_t GetRefusedLevelCount(const Catalogue& catalogue);
const RefusedLevel* GetRefusedLevel(const Catalogue& catalogue, int32_t index);

// The program's one catalogue, loaded from the search list on first use (after the command line
// is known) and destroyed at exit.
Catalogue& TheCatalogue();
// The search list again, then the global catalogue's levels and packs from it.
void ReloadCatalogue();
// The first level of the global catalogue with that number, or null.
CLevelObject* FindLevelByNumber(int32_t number);
// RefreshBestScore for every level of the global catalogue.
void RefreshBestScores();
