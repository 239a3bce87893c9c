// The in-memory level: a grid of tile ids, a parallel grid of orientation codes, the placed
// things, and the descriptive header; the short summary that level lists keep of a level.
// Reading and writing the "fyq-level" document is in LevelDocument.cpp.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "content/Edition.h"
#include "content/Tileset.h"
#include "foundation/JsonLayer.h"
#include "foundation/TString.h"

enum EntityKind : int32_t { kEntityUnknown = 0, kEntityShip = 1, kEntityDrum = 2, kEntityFinish = 3, kEntityRock = 4 };

constexpr int32_t kLevelMaxCells = 512;
// The most cells a level may have, width x height (128 x 128 in a square): the collision field
// holds a value for every pixel of 64 px cells, 128 MiB at this size, whatever the level's tile size.
constexpr int64_t kLevelMostCells = 16384;
constexpr int64_t kLevelMostPixels = kLevelMostCells * 64 * 64;

// A box on a level's plane, in px.
struct PlaneBox {
    double minX = 0.0;
    double minY = 0.0;
    double maxX = 0.0;
    double maxY = 0.0;
};

// A current placed by a level entity.
struct CurrentPlacement {
    double x = 0.0;
    double y = 0.0;
    double dir = 0.0;
    double length = 0.0;
    double width = 0.0;
    double radius = 0.0;
    double speed = 0.0;
    bool anticlockwise = false;
    double surgeAt = 0.0;  // [0, 1)
};

// The members of a thing, beside "type", "pos" and "dir", that the game reads (its accessors below,
// and a part's "reverse"): a level read to be flown keeps no others.
inline constexpr std::string_view kEntityFieldsRead[] = {"player", "object", "phase",         "seed",
                                                         "length", "width",  "radius",        "speed",
                                                         "anticlockwise", "surgeAt", "reverse"};

struct LevelEntity {
    int32_t kind = kEntityUnknown;
    CTString type;
    int32_t x = 0;
    int32_t y = 0;
    int32_t dir = 0;  // 0..255
    // Every other member of the thing as the document gave it, in document order, or null.
    JsonDocument fields;

    int32_t Player() const;
    CTString ObjectName() const;
    double Phase() const;
    uint32_t Seed() const;
    bool HasCurrentFields() const;
    CurrentPlacement ReadCurrent(const CurrentSpec& defaults) const;
};

struct LevelHeader {
    CTString id;
    CTString name;
    CTString author;
    CTString description;
    Edition edition;
    CTString created;   // "%04d-%02d-%02d"
    CTString modified;
    CTString tileset = u"classic";
    double par = 0.0;
    double timeLimit = 999.9;  // seconds
    bool coop = false;
    CTString menuBitmap;
    int32_t menuX = 0;
    int32_t menuY = 0;
    int32_t menuW = 0;
    int32_t menuH = 0;

    // The limit in tenths of a second, truncated, held inside 32 bits: what a run's clock is
    // compared with.
    int32_t LimitTenths() const;
};

class Level {
public:
    bool valid = false;
    bool modified = false;
    CTString path;
    LevelHeader header;
    int32_t width = 0;
    int32_t height = 0;
    int32_t tileSize = 64;
    std::vector<uint16_t> grid;   // row-major, cell x, y at y * width + x
    std::vector<uint8_t> orient;  // 0..7 per cell
    std::vector<LevelEntity> entities;
    JsonDocument document;  // the document it was read from; the writer starts from it
    JsonDocument legacy;

    void SetName(const CTString& name);
    // A fresh level of w x h cells (at most 512 each) walled in, with a ship and a drum.
    void MakeBlank(int32_t w, int32_t h, const Tileset& tileset);
    void SetCell(int32_t x, int32_t y, uint16_t id);
    void PlaceEntity(int32_t kind, int32_t x, int32_t y, int32_t dir);
    void AppendEntity(const LevelEntity& entity);
    bool FindRoleCell(const Tileset& tileset, int32_t role, int32_t& x, int32_t& y) const;

    const LevelEntity* FindEntity(int32_t kind, int32_t player) const;
    int32_t CountDrums() const;
    const LevelEntity* DrumAt(int32_t n) const;
    bool IsExtraEntity(const LevelEntity& entity) const;
    CTString DrumObject() const;
    CTString DrumObjectFor(int32_t player) const;
};

// What a level list keeps of one level of a pack.
struct LevelSummary {
    CTString path;
    CTString file;
    CTString id;
    CTString name = u"untitled";
    CTString tileset = u"classic";
    Edition edition;
    int32_t width = 0;
    int32_t height = 0;
    CTString description;
    bool coop = false;
    int32_t ships = 0;
    int32_t drums = 0;
};

// Lower-case letters and digits, runs of anything else one "-", none at the ends; "level" when empty.
CTString LevelIdFromName(const CTString& name);
