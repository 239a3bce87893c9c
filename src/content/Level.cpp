/*
 * Builds and edits a level in memory and answers questions about what is placed in it. The grid
 * and the orientation array share one row-major index, so both must keep the same size. Each
 * entity carries fixed members and a bag of raw document fields, which its accessors read again on
 * every call, putting defaults in place of missing or unusable values. Drum lookups rest on
 * FindEntity, which takes the first match in list order, so the order of the entities matters.
 */
#include "content/Level.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <ctime>
#include <memory>

namespace {

// A "seed" number as its 32-bit pattern, or 0 when it is out of range.
uint32_t SeedOf(const JsonDocument& seed) {
    switch (seed.type()) {
        // Non-negative whole numbers parse as unsigned, so 2147483648 and above give 0 here, while
        // -1 takes the signed case and becomes 0xFFFFFFFF.
        case nlohmann::json::value_t::number_unsigned: {
            const uint64_t v = seed.get<uint64_t>();
            return v < 0x80000000ull ? static_cast<uint32_t>(v) : 0u;
        }
        case nlohmann::json::value_t::number_integer: {
            const int64_t v = seed.get<int64_t>();
            return (v >= INT32_MIN && v <= INT32_MAX) ? static_cast<uint32_t>(static_cast<int32_t>(v)) : 0u;
        }
        default: {
            const double v = seed.get<double>();
            // The cast drops the fraction, so the open bounds admit just what fits afterwards:
            // -2147483648.5 becomes -2147483648. NaN fails the test and gives 0.
            if (v > -2147483649.0 && v < 2147483648.0) return static_cast<uint32_t>(static_cast<int32_t>(v));
            return 0u;
        }
    }
}

double Fraction(double v) {
    // fmod keeps the sign of v, so negatives are shifted up by one: 2.25 gives 0.25 and -0.25
    // gives 0.75.
    double f = std::fmod(v, 1.0);
    if (f < 0.0) f += 1.0;
    return f;
}

CTString TodayText() {
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    CTString text;
    if (local) text.Format(u"%04d-%02d-%02d", local->tm_year + 1900, local->tm_mon + 1, local->tm_mday);
    return text;
}

const WCHAR* TypeOfKind(int32_t kind) {
    switch (kind) {
        case kEntityShip: return u"ship";
        case kEntityDrum: return u"drum";
        case kEntityFinish: return u"finish";
        case kEntityRock: return u"rock";
        default: return u"unknown";
    }
}

}  // namespace

int32_t LevelEntity::Player() const {
    // A missing or negative player counts as player 0, so FindEntity with 0 also finds things that
    // name no player.
    const int32_t player = GetMemberIntOr(fields, "player", 0);
    return player < 0 ? 0 : player;
}

CTString LevelEntity::ObjectName() const {
    const JsonDocument* object = FindMember(fields, "object");
    if (object && object->is_string() && !object->get_ref<const std::string&>().empty()) {
        return Utf8ToWide(object->get_ref<const std::string&>());
    }
    return CTString(u"drum");
}

double LevelEntity::Phase() const {
    const JsonDocument* phase = FindMember(fields, "phase");
    if (phase == nullptr || !phase->is_number()) return 0.0;
    return Fraction(GetNumberOr(*phase, 0.0));
}

uint32_t LevelEntity::Seed() const {
    const JsonDocument* seed = FindMember(fields, "seed");
    if (seed && seed->is_number()) return SeedOf(*seed);
    // Without a number in the document the seed is hashed from the position: the same spot gives
    // the same seed on each load, and moving the thing changes it. The casts to unsigned make the
    // products wrap instead of overflowing.
    uint32_t v = (static_cast<uint32_t>(y) * 0x0127409Fu) ^ (static_cast<uint32_t>(x) * 0x0466F45Du) ^ 0x5EED1E57u;
    v ^= v >> 16;
    v *= 0x7FEB352Du;
    v ^= v >> 15;
    v *= 0x846CA68Bu;
    v ^= v >> 16;
    return v;
}

bool LevelEntity::HasCurrentFields() const {
    if (!fields.is_object()) return false;
    // These are the members ReadCurrent looks at. Presence alone counts, even when ReadCurrent
    // would then refuse the value.
    for (const char* name : {"length", "width", "radius", "speed", "anticlockwise", "surgeAt"}) {
        if (HasMember(fields, name)) return true;
    }
    return false;
}

CurrentPlacement LevelEntity::ReadCurrent(const CurrentSpec& defaults) const {
    CurrentPlacement placement;
    placement.x = x;
    placement.y = y;
    placement.dir = dir;
    placement.length = defaults.length;
    placement.width = defaults.width;
    placement.radius = defaults.radius;
    placement.speed = defaults.speed;
    if (fields.is_object()) {
        placement.length = GetMemberNumberOr(fields, "length", placement.length);
        placement.width = GetMemberNumberOr(fields, "width", placement.width);
        placement.radius = GetMemberNumberOr(fields, "radius", placement.radius);
        placement.speed = GetMemberNumberOr(fields, "speed", placement.speed);
        if (const JsonDocument* turn = FindMember(fields, "anticlockwise"); turn && turn->is_boolean()) {
            placement.anticlockwise = turn->get<bool>();
        }
        if (const JsonDocument* surgeAt = FindMember(fields, "surgeAt"); surgeAt && surgeAt->is_number()) {
            placement.surgeAt = Fraction(GetNumberOr(*surgeAt, 0.0));
        }
    }
    // A value out of range falls back to the object's default and is not clamped: a length of 0 or
    // 20000 gives defaults.length. NaN fails the comparison and falls back too.
    auto sizeOk = [](double v) { return v > 0.0 && v <= 16384.0; };
    if (!sizeOk(placement.length)) placement.length = defaults.length;
    if (!sizeOk(placement.width)) placement.width = defaults.width;
    if (!sizeOk(placement.radius)) placement.radius = defaults.radius;
    // Unlike the sizes, a speed of 0 is allowed. The test is written as a negated range so that
    // NaN is also replaced.
    if (!(placement.speed >= 0.0 && placement.speed <= 0.8)) placement.speed = defaults.speed;
    return placement;
}

void Level::SetName(const CTString& name) {
    header.name = name;
    // Only an empty id is filled in, so renaming a level later keeps the id it already has.
    if (header.id.IsEmpty()) header.id = LevelIdFromName(name);
}

void Level::MakeBlank(int32_t w, int32_t h, const Tileset& tileset) {
    // Callers pass at least 1; a smaller size is taken as 1 rather than trusted.
    width = std::clamp(w, 1, kLevelMaxCells);
    height = std::clamp(h, 1, kLevelMaxCells);
    tileSize = tileset.tileSize;
    const uint16_t fill = static_cast<uint16_t>(tileset.FirstFloorTile());
    const uint16_t border = static_cast<uint16_t>(tileset.FirstWallTile());
    grid.assign(static_cast<size_t>(width) * static_cast<size_t>(height), fill);
    // The border is laid over the floor fill; a level one or two cells wide or high is therefore
    // all wall.
    for (int32_t x = 0; x < width; ++x) {
        grid[static_cast<size_t>(x)] = border;
        grid[static_cast<size_t>((height - 1) * width + x)] = border;
    }
    for (int32_t y = 0; y < height; ++y) {
        grid[static_cast<size_t>(y * width)] = border;
        grid[static_cast<size_t>(y * width + width - 1)] = border;
    }
    // Must follow the grid's assignment, since it takes its size from there.
    orient.assign(grid.size(), 0);

    entities.clear();
    const int32_t ts = tileSize;
    // Things sit at cell centres in px. For 10 x 10 cells of 64 px the ship goes to 224,352
    // (column 3) and the drum to 416,352 (column 6), both on row 5.
    const int32_t y = ts / 2 + ts * (height / 2);
    PlaceEntity(kEntityShip, ts / 2 + ts * (width / 3), y, 0);
    PlaceEntity(kEntityDrum, ts * ((2 * width) / 3) + ts / 2, y, 0);

    header = LevelHeader();
    header.tileset = tileset.name;
    header.created = TodayText();
    header.modified = header.created;
    // The writer starts from this document, so one left from an earlier level would carry its
    // members into the new one.
    document = nullptr;
    legacy = nullptr;
    valid = true;
    modified = true;
}

void Level::SetCell(int32_t x, int32_t y, uint16_t id) {
    // Cells outside the level are ignored, so callers may pass unclipped coordinates.
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    const size_t at = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
    if (at < grid.size()) grid[at] = id;
}

void Level::PlaceEntity(int32_t kind, int32_t x, int32_t y, int32_t dir) {
    // The first entity of the kind is moved, keeping its fields, and one is added only when there
    // is none. A second ship or drum has to come through AppendEntity.
    for (LevelEntity& entity : entities) {
        if (entity.kind == kind) {
            entity.x = x;
            entity.y = y;
            entity.dir = dir;
            return;
        }
    }
    LevelEntity entity;
    entity.kind = kind;
    entity.type = TypeOfKind(kind);
    entity.x = x;
    entity.y = y;
    entity.dir = dir;
    entities.push_back(entity);
}

void Level::AppendEntity(const LevelEntity& entity) {
    entities.push_back(entity);
}

int32_t LevelHeader::LimitTenths() const {
    // Range is tested while still a double, because casting a value that does not fit is
    // undefined. A limit of 12.34 gives 123.
    const double tenths = std::trunc(timeLimit * 10.0);
    if (!(tenths > -2147483648.0)) return INT32_MIN;  // NaN too
    if (tenths >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(tenths);
}

bool Level::FindRoleCell(const Tileset& tileset, int32_t role, int32_t& x, int32_t& y) const {
    // The ids holding the role are marked first, so each cell costs one lookup however many tiles
    // the set has. The 8 KiB table is kept off the stack.
    auto ids = std::make_unique<std::bitset<65536>>();
    bool any = false;
    for (const TilesetTile& tile : tileset.tiles) {
        if (tile.role == role && tile.id >= 0 && tile.id <= 65535) {
            ids->set(static_cast<size_t>(tile.id));
            any = true;
        }
    }
    if (!any) return false;
    for (int32_t row = 0; row < height; ++row) {
        for (int32_t column = 0; column < width; ++column) {
            const size_t at = static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(column);
            if (at < grid.size() && ids->test(grid[at])) {
                // The first match by rows, then columns, wins; x and y stay untouched when nothing
                // is found.
                x = column;
                y = row;
                return true;
            }
        }
    }
    return false;
}

const LevelEntity* Level::FindEntity(int32_t kind, int32_t player) const {
    for (const LevelEntity& entity : entities) {
        if (entity.kind == kind && entity.Player() == player) return &entity;
    }
    return nullptr;
}

int32_t Level::CountDrums() const {
    return static_cast<int32_t>(std::count_if(entities.begin(), entities.end(),
                                              [](const LevelEntity& e) { return e.kind == kEntityDrum; }));
}

const LevelEntity* Level::DrumAt(int32_t n) const {
    for (const LevelEntity& entity : entities) {
        // n is counted down on drums alone, so n = 1 passes the first drum and returns the second.
        // A negative n or one past the last gives null.
        if (entity.kind == kEntityDrum && n-- == 0) return &entity;
    }
    return nullptr;
}

bool Level::IsExtraEntity(const LevelEntity& entity) const {
    if (entity.kind == kEntityShip) return entity.Player() > 0;
    // Compared by address: entity must be an element of this level's own list, as a copy of the
    // main drum would count as extra. With no drum for player 0, every drum is extra.
    if (entity.kind == kEntityDrum) return &entity != FindEntity(kEntityDrum, 0);
    return false;
}

CTString Level::DrumObject() const {
    const LevelEntity* drum = FindEntity(kEntityDrum, 0);
    return drum ? drum->ObjectName() : CTString(u"drum");
}

CTString Level::DrumObjectFor(int32_t player) const {
    const LevelEntity* drum = FindEntity(kEntityDrum, player);
    // A player without a drum of their own gets player 0's object, and "drum" when that is missing
    // too.
    return drum ? drum->ObjectName() : DrumObject();
}

CTString LevelIdFromName(const CTString& name) {
    std::u16string id;
    bool pendingSeparator = false;
    for (const char16_t c : name.View()) {
        char16_t kept = 0;
        if (c >= u'A' && c <= u'Z') {
            kept = static_cast<char16_t>(c - u'A' + u'a');
        } else if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) {
            kept = c;
        }
        if (kept == 0) {
            // The separator is held back until another kept character follows, so none ends the
            // id: "Big  Bay!" gives "big-bay". Letters outside ASCII count as separators.
            if (!id.empty()) pendingSeparator = true;
            continue;
        }
        if (pendingSeparator) id.push_back(u'-');
        pendingSeparator = false;
        id.push_back(kept);
    }
    if (id.empty()) return CTString(u"level");
    return CTString(id.c_str());
}
