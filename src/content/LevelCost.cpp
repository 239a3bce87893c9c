#include "content/LevelCost.h"

#include <algorithm>
#include <cmath>

#include "platform/Maths.h"

namespace {

// Radians per byte of a heading: 2 pi / 256 as the double nearest it.
constexpr double kByteToRadians = 0.02454369260617026;
// Squares are counted within this many of the plane's corner each way: farther than any box a
// level can make reaches, and small enough to hold in a whole number.
constexpr double kFarthestSquare = 1099511627776.0;  // 2^40

int64_t SquareOf(double v) {
    return static_cast<int64_t>(std::clamp(std::floor(v / kSpotPx), -kFarthestSquare, kFarthestSquare));
}

// A count added over a range of rows, and the most over all rows, by halves of the rows.
class RowCounts {
public:
    explicit RowCounts(size_t rows) : size_(std::max<size_t>(rows, 1)), most_(4 * size_, 0), added_(4 * size_, 0) {}
    void Add(size_t first, size_t last, int32_t value) { Add(1, 0, size_ - 1, first, last, value); }
    int32_t Most() const { return most_[1]; }
    // The first row holding the most.
    size_t MostAt() const {
        size_t node = 1;
        size_t lo = 0;
        size_t hi = size_ - 1;
        int32_t wanted = most_[1];
        while (lo < hi) {
            wanted -= added_[node];
            const size_t mid = (lo + hi) / 2;
            if (most_[2 * node] == wanted) {
                node = 2 * node;
                hi = mid;
            } else {
                node = 2 * node + 1;
                lo = mid + 1;
            }
        }
        return lo;
    }

private:
    void Add(size_t node, size_t lo, size_t hi, size_t first, size_t last, int32_t value) {
        if (last < lo || hi < first) return;
        if (first <= lo && hi <= last) {
            added_[node] += value;
            most_[node] += value;
            return;
        }
        const size_t mid = (lo + hi) / 2;
        Add(2 * node, lo, mid, first, last, value);
        Add(2 * node + 1, mid + 1, hi, first, last, value);
        most_[node] = std::max(most_[2 * node], most_[2 * node + 1]) + added_[node];
    }

    size_t size_;
    std::vector<int32_t> most_;
    std::vector<int32_t> added_;
};

// Names a spot in the message: the middle of the square, in px.
int32_t MiddleOf(int64_t square) {
    return static_cast<int32_t>(std::clamp<double>((double(square) + 0.5) * kSpotPx, -2147483648.0, 2147483647.0));
}

}  // namespace

PlaneBox CurrentBox(const CurrentSpec& spec, const CurrentPlacement& place) {
    double hx = 0.0;
    double hy = 0.0;
    if (spec.shape == kShapeDisc) {
        hx = hy = place.radius;
    } else {
        const double theta = place.dir * kByteToRadians;
        const double sn = std::fabs(plat::math::Sin(theta));
        const double cs = std::fabs(plat::math::Cos(theta));
        hx = (place.width * cs + place.length * sn) / 2.0;
        hy = (place.length * cs + place.width * sn) / 2.0;
    }
    return {place.x - hx, place.y - hy, place.x + hx, place.y + hy};
}

PlaneBox VentBox(const TileObject& object, double x, double y) {
    // The mouth turns with the vent and a sliding vent moves along its heading.
    double reach = object.vent.reach + std::fabs(double(object.vent.mouthX)) + std::fabs(double(object.vent.mouthY));
    if (object.motion == kMotionSlide) reach += std::fabs(object.amplitude);
    if (std::isnan(reach)) reach = HUGE_VAL;
    return {x - reach, y - reach, x + reach, y + reach};
}

int32_t MostBoxesAtOneSpot(const std::vector<PlaneBox>& boxes, int64_t& column, int64_t& row) {
    column = row = 0;
    if (boxes.empty()) return 0;
    // Swept across the columns: a box counts from its first column to its last, over its rows.
    struct Edge {
        int64_t column;
        int64_t top;
        int64_t bottom;
        int32_t value;
    };
    std::vector<Edge> edges;
    std::vector<int64_t> rows;
    edges.reserve(2 * boxes.size());
    rows.reserve(boxes.size());
    for (const PlaneBox& box : boxes) {
        const int64_t top = SquareOf(box.minY);
        const int64_t bottom = SquareOf(box.maxY);
        edges.push_back({SquareOf(box.minX), top, bottom, 1});
        edges.push_back({SquareOf(box.maxX) + 1, top, bottom, -1});
        rows.push_back(top);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.column < b.column; });
    // The most lies at the top row of some box: only those rows are counted.
    const auto rowIndex = [&rows](int64_t r) { return size_t(std::upper_bound(rows.begin(), rows.end(), r) - rows.begin()); };
    RowCounts counts(rows.size());
    int32_t most = 0;
    for (size_t i = 0; i < edges.size();) {
        const int64_t at = edges[i].column;
        for (; i < edges.size() && edges[i].column == at; ++i) {
            const size_t first = rowIndex(edges[i].top - 1);
            const size_t after = rowIndex(edges[i].bottom);
            if (first < after) counts.Add(first, after - 1, edges[i].value);
        }
        if (counts.Most() > most) {
            most = counts.Most();
            column = at;
            row = rows[counts.MostAt()];
        }
    }
    return most;
}

bool CheckLevelCost(const Level& level, const Tileset& tileset, CTString& message) {
    int32_t bodies = 0;
    // A co-operative run tows every drum the level places: each is a body of the world. A race
    // makes one drum a seat, as it makes one ship.
    const int32_t drums = level.header.coop ? level.CountDrums() : 0;
    std::vector<PlaneBox> currents;
    std::vector<PlaneBox> vents;
    for (const LevelEntity& entity : level.entities) {
        if (entity.kind == kEntityShip || entity.kind == kEntityDrum || entity.kind == kEntityFinish) continue;
        const TileObject* object = tileset.FindObject(entity.type.c_str());
        if (!object) continue;
        if (object->layer == kLayerBody) ++bodies;
        if (object->vent.present) vents.push_back(VentBox(*object, entity.x, entity.y));
        if (object->current.present) currents.push_back(CurrentBox(object->current, entity.ReadCurrent(object->current)));
    }
    if (bodies + drums > kLevelMostBodies) {
        if (drums == 0) {
            message.Format(u"%s places %d bodies, things that move and are hit, and a level may place at most %d",
                           level.path.c_str(), bodies, kLevelMostBodies);
        } else {
            message.Format(u"%s places %d bodies, things that move and are hit (%d of them drums of its co-operative "
                           u"run), and a level may place at most %d",
                           level.path.c_str(), bodies + drums, drums, kLevelMostBodies);
        }
        return false;
    }
    const struct {
        const std::vector<PlaneBox>& boxes;
        const char16_t* what;
        int32_t most;
        int32_t mostAtASpot;
    } kinds[] = {{currents, u"currents", kLevelMostCurrents, kMostCurrentsAtASpot},
                 {vents, u"vents", kLevelMostVents, kMostVentsAtASpot}};
    for (const auto& kind : kinds) {
        const int32_t count = static_cast<int32_t>(kind.boxes.size());
        if (count > kind.most) {
            message.Format(u"%s places %d %s, and a level may place at most %d", level.path.c_str(), count, kind.what,
                           kind.most);
            return false;
        }
        int64_t column = 0;
        int64_t row = 0;
        const int32_t reaching = MostBoxesAtOneSpot(kind.boxes, column, row);
        if (reaching <= kind.mostAtASpot) continue;
        message.Format(u"%s places %d %s that reach the spot at %d,%d, and at most %d %s may reach any one spot",
                       level.path.c_str(), reaching, kind.what, MiddleOf(column), MiddleOf(row), kind.mostAtASpot,
                       kind.what);
        return false;
    }
    return true;
}
