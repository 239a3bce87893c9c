// Every level of every built-in pack, opened and measured with the game's own readers and
// collision code: it loads at a sane size, its drums sit on their markers, it has a collector
// pad, its ships start clear of rock, and a towed drum and a ship both fit along the way.
// The field is built from the built-in sheet's mask, which every pack's tiles share cell for cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "content/Catalogue.h"
#include "content/Level.h"
#include "content/OpenPacks.h"
#include "content/Tileset.h"
#include "foundation/JsonLayer.h"
#include "foundation/TString.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "world/AtlasPlane.h"
#include "world/CollisionField.h"
#include "world/Contacts.h"
#include "world/Shape.h"
#include "world/TrigTables.h"

#include "support/TestText.h"
namespace {

const char kBasePackId[] = "ca894f32-3e64-4ac2-b503-087c9439dbf5";
constexpr int32_t kShipCell = 48;
constexpr int32_t kShipInset = 1;
// The widest body the route search tries, and its step: a route is as wide as the last radius of
// this ladder that still connects its ends.
constexpr double kWidestTried = 60.0;
constexpr double kLadderStep = 0.5;


std::string PacksRoot() { return std::string(FYQ_SOURCE_DIR) + "/assets/packs"; }

// The pack folders (their sources folder is not a pack), in name order.
std::vector<std::string> PackFolders() {
    std::vector<std::string> folders;
    for (const plat::fs::DirEntry& entry : plat::fs::List(plat::Utf8ToUtf16(PacksRoot()))) {
        if (!entry.isDir || entry.name == u"src") continue;
        folders.push_back(Narrow(entry.name));
    }
    return folders;
}

std::string PackPath(const std::string& folder) { return PacksRoot() + "/" + folder; }

// Every pack opened once, as the catalogue opens it (manifest order, its own tileset).
struct OpenedPacks {
    std::vector<std::string> folders;
    std::vector<std::unique_ptr<PackRecord>> records;  // one a folder, in the same order
    std::unique_ptr<Catalogue> catalogue;

    OpenedPacks() {
        folders = PackFolders();
        std::vector<CTString> paths;
        for (const std::string& folder : folders) {
            auto record = std::make_unique<PackRecord>();
            ListPackLevels(*record, plat::Utf8ToUtf16(PackPath(folder)).c_str());
            records.push_back(std::move(record));
            paths.push_back(CTString(plat::Utf8ToUtf16(PackPath(folder)).c_str()));
        }
        catalogue = std::make_unique<Catalogue>(paths);
        // Every pack's tileset read, as opening one of its levels would.
        for (size_t i = 0; i < catalogue->packs.size(); ++i) catalogue->PackAt(static_cast<int32_t>(i));
    }

    // The catalogue's record of a folder: the one carrying the tileset.
    const PackRecord* CataloguePack(const std::string& folder) const {
        const CTString path(plat::Utf8ToUtf16(PackPath(folder)).c_str());
        for (const auto& pack : catalogue->packs) {
            if (pack->context.path.View() == path.View()) return pack.get();
        }
        return nullptr;
    }
};

const OpenedPacks& Packs() {
    static const OpenedPacks packs;
    return packs;
}

// The built-in sheet from its files, with the edge map the field reads and fresh shapes. Other
// tests of this program load planes of their own, so each case loads it again.
bool LoadBuiltInSheet() {
    const std::u16string picture = plat::Utf8ToUtf16(std::string(FYQ_SOURCE_DIR) + "/assets/art/braxo.png");
    g_AtlasPlane().Release();
    if (!g_AtlasPlane().LoadBuiltInPng(picture.c_str())) return false;
    if (!g_AtlasPlane().BuildEdgeAngles()) return false;
    ClearShapeCache();
    BuildTrigTables();
    return true;
}

struct Point {
    int32_t x = 0;
    int32_t y = 0;
};

// One decimal is what the level's designer needs to read.
std::string Px(double value) {
    std::ostringstream text;
    text.setf(std::ios::fixed);
    text.precision(1);
    text << value;
    return text.str();
}

std::string Where(const Point& p) { return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")"; }

Point CellCentre(int32_t column, int32_t row) { return Point{column * 64 + 32, row * 64 + 32}; }

// The open ground a body of radius r may stand on, split into 4-connected regions, each
// flooded only when a query first lands in it: a body can pass from a to b when both lie in one
// region (each end as clear as the way between).
class Regions {
public:
    Regions(const CollisionField& field, double r)
        : field_(field), r_(r), label_(size_t(field.width) * size_t(field.height), kUnlabelled) {}

    bool Connects(const Point& a, const Point& b) {
        const int32_t la = LabelAt(a);
        return la > kBlocked && la == LabelAt(b);
    }

private:
    static constexpr uint8_t kUnlabelled = 0;
    static constexpr uint8_t kBlocked = 1;

    bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < field_.width && y < field_.height; }
    size_t Index(int32_t x, int32_t y) const { return size_t(y) * size_t(field_.width) + size_t(x); }

    int32_t LabelAt(const Point& p) {
        if (!Inside(p.x, p.y)) return kBlocked;
        if (label_[Index(p.x, p.y)] == kUnlabelled) Flood(p);
        return label_[Index(p.x, p.y)];
    }

    void Flood(const Point& from) {
        // Past 253 regions a query reads as blocked: a failure to look at, never a false pass.
        if (field_.SampleCell(from.x, from.y) < r_ || next_ == 255) {
            label_[Index(from.x, from.y)] = kBlocked;
            return;
        }
        const uint8_t label = next_++;
        label_[Index(from.x, from.y)] = label;
        stack_.push_back(from);
        static const int32_t kSteps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        while (!stack_.empty()) {
            const Point p = stack_.back();
            stack_.pop_back();
            for (const auto& step : kSteps) {
                const int32_t qx = p.x + step[0];
                const int32_t qy = p.y + step[1];
                if (!Inside(qx, qy) || label_[Index(qx, qy)] != kUnlabelled) continue;
                if (field_.SampleCell(qx, qy) < r_) continue;
                label_[Index(qx, qy)] = label;
                stack_.push_back(Point{qx, qy});
            }
        }
    }

    const CollisionField& field_;
    double r_;
    std::vector<uint8_t> label_;
    std::vector<Point> stack_;
    uint8_t next_ = 2;
};

bool RouteConnects(const CollisionField& field, const Point& a, const Point& b, double r) {
    return Regions(field, r).Connects(a, b);
}

// The regions of each radius asked for, built once per level.
class RouteMaps {
public:
    explicit RouteMaps(const CollisionField& field) : field_(field) {}
    bool Connects(const Point& a, const Point& b, double r) {
        auto found = maps_.find(r);
        if (found == maps_.end()) found = maps_.emplace(r, std::make_unique<Regions>(field_, r)).first;
        return found->second->Connects(a, b);
    }

private:
    const CollisionField& field_;
    std::map<double, std::unique_ptr<Regions>> maps_;
};

// The ladder radius a body of this radius needs: the smallest rung at or above it.
double RungFor(double radius) { return std::ceil(radius / kLadderStep) * kLadderStep; }

// The widest rung that connects a and b, 0 when not even the narrowest does. Only for messages.
double WidestRoute(const CollisionField& field, const Point& a, const Point& b) {
    int32_t lo = 0;  // rungs from 1.0 (index 0) up to 60.0, in steps of 0.5
    int32_t hi = int32_t((kWidestTried - 1.0) / kLadderStep);
    if (!RouteConnects(field, a, b, 1.0)) return 0.0;
    while (lo < hi) {
        const int32_t mid = (lo + hi + 1) / 2;
        if (RouteConnects(field, a, b, 1.0 + mid * kLadderStep)) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    return 1.0 + lo * kLadderStep;
}

struct LevelCase {
    std::string folder;
    int32_t index = 0;  // in manifest order
    std::string id;
};

std::vector<LevelCase> AllLevelCases() {
    std::vector<LevelCase> cases;
    for (const std::string& folder : PackFolders()) {
        PackRecord record;
        ListPackLevels(record, plat::Utf8ToUtf16(PackPath(folder)).c_str());
        for (int32_t i = 0; i < record.LevelCount(); ++i) {
            cases.push_back(LevelCase{folder, i, Narrow(record.LevelAt(i).id)});
        }
    }
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<LevelCase>& info) {
    std::string name = info.param.folder + "_" + (info.param.index < 9 ? "0" : "") +
                       std::to_string(info.param.index + 1) + "_" + info.param.id;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
}

class BuiltInLevel : public ::testing::TestWithParam<LevelCase> {};

TEST_P(BuiltInLevel, IsPlayable) {
    const LevelCase& c = GetParam();
    const PackRecord* pack = Packs().CataloguePack(c.folder);
    ASSERT_NE(pack, nullptr) << "the catalogue did not open pack " << c.folder;
    const LevelSummary* summary = pack->FindLevel(plat::Utf8ToUtf16(c.id).c_str());
    ASSERT_NE(summary, nullptr) << "the catalogue's copy of " << c.folder << " does not list " << c.id;
    const Tileset& tileset = pack->tileset;

    // It loads, at a sane size.
    Level level;
    CTString message;
    ASSERT_TRUE(ReadPackLevel(*pack, *summary, level, message)) << Narrow(message);
    ASSERT_TRUE(level.valid);
    EXPECT_EQ(Narrow(level.header.id), c.id);
    ASSERT_EQ(level.tileSize, kTileCell) << "the field is laid out in 64 px cells";
    ASSERT_GE(level.width, 1);
    ASSERT_GE(level.height, 1);
    ASSERT_LE(level.width, kLevelMaxCells);
    ASSERT_LE(level.height, kLevelMaxCells);
    const int32_t w = level.width * kTileCell;
    const int32_t h = level.height * kTileCell;
    ASSERT_LT(w, 20000);
    ASSERT_LT(h, 20000);
    ASSERT_EQ(level.grid.size(), size_t(level.width) * size_t(level.height));

    // Every cell's tile is one the pack defines.
    std::set<int32_t> defined;
    for (const TilesetTile& tile : tileset.tiles) defined.insert(tile.id);
    for (size_t i = 0; i < level.grid.size(); ++i) {
        ASSERT_TRUE(defined.count(level.grid[i]) != 0)
            << "cell " << i % size_t(level.width) << "," << i / size_t(level.width) << " holds tile " << level.grid[i]
            << ", which the pack's tileset does not define";
    }

    ASSERT_TRUE(LoadBuiltInSheet());
    CollisionField field;
    ASSERT_TRUE(field.Build(level.grid.data(), level.width, level.height, w, h, g_AtlasPlane().edges.data()));

    // Solid and open ground, and a normal on every surface pixel (no slivers).
    int32_t solid = 0;
    int32_t open = 0;
    int32_t missingNormals = 0;
    std::string firstMissing;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const double d = field.SampleCell(x, y);
            (d < 0.0 ? solid : open) += 1;
            if (x < 1 || y < 1 || x > w - 2 || y > h - 2 || d < -3.0 || d >= 0.0) continue;
            double nx;
            double ny;
            if (!field.Normal(x, y, nx, ny)) {
                if (missingNormals++ == 0) firstMissing = Where(Point{x, y});
            }
        }
    }
    EXPECT_GT(solid, 0) << "no solid ground";
    EXPECT_GT(open, 0) << "no open ground";
    EXPECT_EQ(missingNormals, 0) << "surface pixels without a normal, the first at " << firstMissing;

    // Markers and collector pads by role, row by row.
    std::vector<Point> markers;
    std::vector<Point> finishes;
    for (int32_t row = 0; row < level.height; ++row) {
        for (int32_t column = 0; column < level.width; ++column) {
            const int32_t id =
                g_AtlasPlane().SourceTileId(level.grid[size_t(row) * size_t(level.width) + size_t(column)]);
            const TilesetTile* tile = nullptr;
            for (const TilesetTile& t : tileset.tiles) {
                if (t.id == id) tile = &t;
            }
            if (tile == nullptr) continue;
            if (tile->role == kRoleDrumStart) markers.push_back(CellCentre(column, row));
            if (tile->role == kRoleFinish) finishes.push_back(CellCentre(column, row));
        }
    }
    ASSERT_FALSE(markers.empty()) << "no drum marker";
    ASSERT_FALSE(finishes.empty()) << "no collector pad";

    // Drums on the middles of markers, the first on the first marker, no two on one.
    ASSERT_GE(level.CountDrums(), 1) << "no drum";
    const LevelEntity* first = level.DrumAt(0);
    EXPECT_TRUE(first->x == markers[0].x && first->y == markers[0].y)
        << "the first drum " << Where(Point{first->x, first->y}) << " is not on the first marker " << Where(markers[0]);
    std::set<std::pair<int32_t, int32_t>> occupied;
    for (int32_t n = 0; n < level.CountDrums(); ++n) {
        const LevelEntity* drum = level.DrumAt(n);
        const Point at{drum->x, drum->y};
        const bool onMarker =
            std::any_of(markers.begin(), markers.end(), [&](const Point& m) { return m.x == at.x && m.y == at.y; });
        EXPECT_TRUE(onMarker) << "drum " << n << " at " << Where(at) << " is not on the middle of a marker";
        EXPECT_TRUE(occupied.insert({at.x, at.y}).second) << "two drums on the marker at " << Where(at);
    }
    if (level.header.coop) {
        EXPECT_GE(level.CountDrums(), 2) << "a co-operative level with one drum";
    }

    const Shape* ship = GetTileShape(kShipCell, kShipInset);
    ASSERT_NE(ship, nullptr) << "the ship's cell has no silhouette";

    // Each drum, at its own object's radius, from its marker to the first pad.
    const Point pad = finishes[0];
    RouteMaps routes(field);
    for (int32_t n = 0; n < level.CountDrums(); ++n) {
        const LevelEntity* drum = level.DrumAt(n);
        const CTString objectName = drum->ObjectName();
        const TileObject* object = tileset.FindObject(objectName.c_str());
        if (object == nullptr) {
            ADD_FAILURE() << "drum " << n << " is a \"" << Narrow(objectName)
                          << "\", which the tileset does not define";
            continue;
        }
        if (object->tile < 0) {
            ADD_FAILURE() << "drum " << n << " (\"" << Narrow(objectName)
                          << "\") is drawn from a rectangle; its radius is measured on a cell";
            continue;
        }
        const Shape* shape = GetTileShape(object->tile, object->inset);
        if (shape == nullptr) {
            ADD_FAILURE() << "drum " << n << " (\"" << Narrow(objectName) << "\") has no silhouette on cell "
                          << object->tile;
            continue;
        }
        const Point from{drum->x, drum->y};
        EXPECT_TRUE(routes.Connects(from, pad, RungFor(shape->radius)))
            << "drum " << n << " (\"" << Narrow(objectName) << "\", radius " << Px(shape->radius) << ") at "
            << Where(from) << " cannot reach the pad at " << Where(pad) << ": the widest route is "
            << Px(WidestRoute(field, from, pad)) << " px radius";
    }

    // Each ship start: clear of rock, and joined to its drum (every drum on a co-operative level).
    int32_t ships = 0;
    for (const LevelEntity& start : level.entities) {
        if (start.kind != kEntityShip) continue;
        ++ships;
        const Point at{start.x, start.y};
        const std::string who = "the ship of player " + std::to_string(start.Player()) + " at " + Where(at);
        EXPECT_GE(field.SampleCell(at.x, at.y), ship->radius) << who << " starts " << Px(field.SampleCell(at.x, at.y))
                                                              << " px from rock; its radius is " << Px(ship->radius);
        Contact contacts[kMaxContacts];
        EXPECT_EQ(ShapeFieldContacts(ship, at.x, at.y, start.dir, field, contacts), 0)
            << who << " starts inside scenery";

        std::vector<const LevelEntity*> targets;
        if (level.header.coop) {
            for (int32_t n = 0; n < level.CountDrums(); ++n) targets.push_back(level.DrumAt(n));
        } else {
            const LevelEntity* own = level.FindEntity(kEntityDrum, start.Player());
            targets.push_back(own != nullptr ? own : level.FindEntity(kEntityDrum, 0));
        }
        for (const LevelEntity* drum : targets) {
            if (drum == nullptr) {
                ADD_FAILURE() << who << " has no drum to tow";
                continue;
            }
            const Point to{drum->x, drum->y};
            EXPECT_TRUE(routes.Connects(at, to, RungFor(ship->radius)))
                << who << " cannot reach the drum at " << Where(to) << " (radius " << Px(ship->radius)
                << "): the widest route is " << Px(WidestRoute(field, at, to)) << " px radius";
        }
    }
    EXPECT_GE(ships, 1) << "no ship start";
    EXPECT_NE(level.FindEntity(kEntityShip, 0), nullptr) << "no ship start for the first player";
}

INSTANTIATE_TEST_SUITE_P(Packs, BuiltInLevel, ::testing::ValuesIn(AllLevelCases()), CaseName);

bool LooksLikePackId(std::string_view id) {
    if (id.size() != 36) return false;
    for (size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

TEST(BuiltInPacks, ThereAreFourAndEachListsItsLevelsInManifestOrder) {
    const OpenedPacks& packs = Packs();
    EXPECT_EQ(packs.folders.size(), 4u);
    for (size_t i = 0; i < packs.folders.size(); ++i) {
        const std::string& folder = packs.folders[i];
        const PackRecord& record = *packs.records[i];
        ASSERT_TRUE(record.context.open) << folder << " does not open";
        EXPECT_GE(record.LevelCount(), 1) << folder << " lists no levels";
        EXPECT_LE(record.LevelCount(), 32) << folder;
        EXPECT_TRUE(LooksLikePackId(Narrow(record.id))) << folder << ": pack id " << Narrow(record.id);
        EXPECT_GE(record.title.GetLength(), 1u) << folder;
        EXPECT_LE(record.title.GetLength(), 48u) << folder;

        std::string text;
        std::string readMessage;
        ASSERT_TRUE(ReadWholeFile(plat::Utf8ToUtf16(PackPath(folder) + "/pack.json").c_str(), text, readMessage))
            << folder << ": " << readMessage;
        JsonDocument manifest;
        std::string parseMessage;
        ASSERT_TRUE(ParseJsonText(text, manifest, parseMessage)) << folder << ": " << parseMessage;
        const JsonDocument* order = FindMember(manifest, "levels");
        ASSERT_TRUE(order != nullptr && order->is_array()) << folder << ": pack.json has no level list";
        std::vector<std::string> wanted;
        for (const JsonDocument& element : *order) {
            if (element.is_string()) wanted.push_back(element.get_ref<const std::string&>());
        }
        std::vector<std::string> listed;
        for (const LevelSummary& summary : record.levels) {
            listed.push_back(Narrow(summary.id));
            EXPECT_EQ(Narrow(summary.file), Narrow(summary.id) + ".fyq.json") << folder;
        }
        EXPECT_EQ(listed, wanted) << folder << ": the levels found are not those pack.json names, in its order";
    }
    // The catalogue opened every pack (no pack id taken twice).
    EXPECT_EQ(packs.catalogue->packs.size(), packs.folders.size());
}

TEST(BuiltInPacks, LevelIdsAreUniqueAcrossPacks) {
    const OpenedPacks& packs = Packs();
    std::map<std::string, std::string> seen;  // level id -> its pack folder
    for (size_t i = 0; i < packs.folders.size(); ++i) {
        for (const LevelSummary& summary : packs.records[i]->levels) {
            const std::string id = Narrow(summary.id);
            const auto inserted = seen.emplace(id, packs.folders[i]);
            EXPECT_TRUE(inserted.second) << "level id " << id << " is in " << inserted.first->second << " and in "
                                         << packs.folders[i];
        }
    }
    for (const RefusedLevel& refusal : packs.catalogue->refused) {
        ADD_FAILURE() << "the catalogue refused level " << Narrow(refusal.id) << " as a duplicate";
    }
}

TEST(BuiltInPacks, TilesAreDrawnFromTheirOwnCells) {
    // The field is built from the built-in sheet by tile id, so a pack's tile must be the
    // sheet's cell of that id.
    const OpenedPacks& packs = Packs();
    for (const std::string& folder : packs.folders) {
        const PackRecord* pack = packs.CataloguePack(folder);
        ASSERT_NE(pack, nullptr) << folder;
        EXPECT_FALSE(pack->tileset.tiles.empty()) << folder << " has no tiles";
        for (const TilesetTile& tile : pack->tileset.tiles) {
            const Rect cell = GetTileCellRect(tile.id);
            EXPECT_TRUE(tile.x == cell.left && tile.y == cell.top)
                << folder << ": tile " << tile.id << " is drawn from " << tile.x << "," << tile.y;
        }
    }
}

TEST(BuiltInPacks, TheBasePackIsTheGamesOwn) {
    const OpenedPacks& packs = Packs();
    const PackRecord* base = nullptr;
    for (const auto& record : packs.catalogue->packs) {
        if (Narrow(record->id) == kBasePackId) base = record.get();
    }
    ASSERT_NE(base, nullptr) << "no pack has the base id";
    EXPECT_EQ(Narrow(base->title), "Quorvane");
    ASSERT_GE(base->LevelCount(), 2) << "the base pack needs two levels";

    // The first level: a race with one drum and a ship of the first player.
    Level first;
    CTString message;
    ASSERT_TRUE(ReadPackLevel(*base, base->LevelAt(0), first, message)) << Narrow(message);
    EXPECT_FALSE(first.header.coop) << "the first level must be a race";
    EXPECT_EQ(first.CountDrums(), 1) << "the first level must have one drum";
    EXPECT_NE(first.FindEntity(kEntityShip, 0), nullptr) << "the first level has no ship";
    int32_t markerX = -1;
    int32_t markerY = -1;
    int32_t finishX = -1;
    int32_t finishY = -1;
    EXPECT_TRUE(first.FindRoleCell(base->tileset, kRoleDrumStart, markerX, markerY));
    EXPECT_TRUE(first.FindRoleCell(base->tileset, kRoleFinish, finishX, finishY));
    const TileObject* drum = base->tileset.FindObject(u"drum");
    const TileObject* ship = base->tileset.FindObject(u"ship");
    ASSERT_NE(drum, nullptr);
    ASSERT_NE(ship, nullptr);
    EXPECT_NE(base->tileset.FindObject(u"rock"), nullptr);
    EXPECT_EQ(drum->tile, 44);
    EXPECT_EQ(ship->tile, 48);

    // Levels the game's own checks name: the second original (a race) and the overgrown one.
    bool original = false;
    bool overgrowth = false;
    for (const auto& record : packs.catalogue->packs) {
        for (const LevelSummary& summary : record->levels) {
            if (Narrow(summary.id) == "the-original-and-best-2") {
                original = true;
                EXPECT_FALSE(summary.coop) << "the-original-and-best-2 must be a race";
            }
            if (Narrow(summary.id) == "overgrowth") overgrowth = true;
        }
    }
    EXPECT_TRUE(original) << "no level the-original-and-best-2";
    EXPECT_TRUE(overgrowth) << "no level overgrowth";
}

}  // namespace
