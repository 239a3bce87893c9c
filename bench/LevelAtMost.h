// Levels that cost what the readers allow, shared by LevelCostBench and DearestLevelSearch: rooms
// of a built pack (its tileset and pictures) written as packs of the player's packs folder of a
// scratch folder and read back by the game's own readers (the catalogue's listing, the tileset
// reader, the level's loading and cost check) before they are flown.
//
// A number of a tileset object is set through a Knob: the value the knob is turned to lies between
// the built pack's own value (0) and the most the tileset reader accepts (1), found by asking the
// reader itself (ReadTileset), halving between a value it takes and one it refuses. A bound added
// to the reader later moves the "most" of every case and search with it; a level or tileset the
// game refuses is reported as refused with the game's words, not flown.
#pragma once

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/Entry.h"
#include "app/GhostRecorder.h"
#include "app/LevelFlight.h"
#include "app/RunRoster.h"
#include "content/Catalogue.h"
#include "content/LevelCost.h"
#include "content/LevelReach.h"
#include "content/TilesetDocument.h"
#include "foundation/JsonLayer.h"
#include "platform/Paths.h"
#include "platform/Text.h"
#include "render/QuadRenderer.h"
#include "render/ViewHost.h"
#include "support/RecordingQuadRenderer.h"
#include "support/FileBytes.h"
#include "support/GameAtBuild.h"
#include "support/ScratchPack.h"
#include "world/CollisionField.h"
#include "world/ShipSprite.h"
#include "world/World.h"
#include "world/WorldSound.h"

namespace levelcost {

namespace fs = std::filesystem;

constexpr uint32_t kSeed = 0x5EED1234u;
// The stand-in for "no bound" of a number the reader takes as a double: far past any use of it,
// and still a number the JSON holds and sums stay finite with.
constexpr double kNoBound = 1e300;
constexpr double kIntMost = 2147483647.0;

inline fs::path BuildFolder() { return fs::path(plat::Utf16ToUtf8(plat::ProgramFolder())).parent_path(); }

inline double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The process's resident and peak resident memory in MB (VmRSS, VmHWM).
inline double ProcMb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) return std::strtod(line.c_str() + std::strlen(key) + 1, nullptr) / 1024.0;
    }
    return 0.0;
}
// The peak starts again from what is resident now (Linux: "5" to clear_refs).
inline bool ResetPeakRss() {
    std::FILE* file = std::fopen("/proc/self/clear_refs", "w");
    if (!file) return false;
    const bool ok = std::fputs("5", file) >= 0;
    return std::fclose(file) == 0 && ok;
}

inline std::string BuiltTilesetText(const std::string& pack) {
    return fyqtest::ReadAll((BuildFolder() / "packs" / pack / "classic.tiles.json").string());
}

// ---- Numbers of a tileset object, between the pack's own and the reader's most ----

struct Knob {
    std::string name;                // shown: "river.flow.bank"
    std::string object;              // the tileset object it changes
    std::vector<std::string> path;   // members from the object down to the number
    double ceiling = kNoBound;       // the most tried: the reader's bound is found at or below it
    bool integer = false;
    double fallback = 0.0;           // the value taken when the document gives none
};

inline JsonDocument* FindObject(JsonDocument& tileset, const std::string& name) {
    if (!tileset.contains("objects") || !tileset["objects"].is_array()) return nullptr;
    for (JsonDocument& object : tileset["objects"])
        if (object.is_object() && object.value("name", std::string()) == name) return &object;
    return nullptr;
}

// The member the knob names, made (as an object on the way) when missing; null without the object.
inline JsonDocument* KnobPlace(JsonDocument& tileset, const Knob& knob) {
    JsonDocument* at = FindObject(tileset, knob.object);
    if (!at) return nullptr;
    for (const std::string& member : knob.path) {
        if (!at->is_object()) *at = JsonDocument::object();
        at = &(*at)[member];
    }
    return at;
}

inline double KnobValue(JsonDocument& tileset, const Knob& knob) {
    JsonDocument* at = KnobPlace(tileset, knob);
    return at && at->is_number() ? at->get<double>() : knob.fallback;
}

inline void SetKnob(JsonDocument& tileset, const Knob& knob, double value) {
    JsonDocument* at = KnobPlace(tileset, knob);
    if (!at) return;
    if (knob.integer)
        *at = static_cast<int64_t>(value);
    else
        *at = value;
}

inline bool ReaderTakes(const JsonDocument& tileset, CTString* why = nullptr) {
    Tileset read;
    CTString message;
    const bool ok = ReadTileset(read, tileset, message);
    if (why) *why = message;
    return ok;
}

// Doubles in order as 64-bit keys (and back), so that halving the keys finds a bound exactly.
inline int64_t KeyOf(double v, bool integer) {
    if (integer) return static_cast<int64_t>(v);
    int64_t bits = 0;
    const double a = std::fabs(v);
    std::memcpy(&bits, &a, sizeof bits);
    return v < 0.0 ? -bits : bits;
}
inline double ValueOf(int64_t key, bool integer) {
    if (integer) return double(key);
    const int64_t bits = key < 0 ? -key : key;
    double a = 0.0;
    std::memcpy(&a, &bits, sizeof a);
    return key < 0 ? -a : a;
}

// The most the reader takes for the knob, the rest of the document as it is: the ceiling when it
// is taken, else the bound found between the document's own value (taken) and the ceiling.
inline double ReaderMost(const JsonDocument& tileset, const Knob& knob) {
    JsonDocument trial = tileset;
    const double own = KnobValue(trial, knob);
    SetKnob(trial, knob, knob.ceiling);
    if (ReaderTakes(trial)) return knob.ceiling;
    SetKnob(trial, knob, own);
    if (!ReaderTakes(trial)) return own;
    __int128 lo = KeyOf(own, knob.integer);
    __int128 hi = KeyOf(knob.ceiling, knob.integer);
    while (hi - lo > 1 || lo - hi > 1) {
        const __int128 mid = lo + (hi - lo) / 2;
        SetKnob(trial, knob, ValueOf(static_cast<int64_t>(mid), knob.integer));
        (ReaderTakes(trial) ? lo : hi) = mid;
    }
    return ValueOf(static_cast<int64_t>(lo), knob.integer);
}

// Turns the knob to t: 0 the document's own value, 1 the reader's most, between on a log scale.
inline double TurnKnob(JsonDocument& tileset, const Knob& knob, double t) {
    const double own = KnobValue(tileset, knob);
    const double most = ReaderMost(tileset, knob);
    double value = own;
    if (t >= 1.0)
        value = most;
    else if (t > 0.0)
        value = own > 0.0 && most > 0.0 ? own * std::pow(most / own, t) : own + (most - own) * t;
    if (knob.integer) value = std::floor(value);
    SetKnob(tileset, knob, value);
    return value;
}

// Every row of an emitter set on, each of its numbers that sizes work a knob.
inline void AddRowKnobs(std::vector<Knob>& knobs, const std::string& object, const std::vector<std::string>& set) {
    for (const char* row : {"smoke", "fire", "sparks"}) {
        const auto path = [&](const char* member) {
            std::vector<std::string> p = set;
            p.push_back(row);
            p.push_back(member);
            return p;
        };
        const std::string shown = object + "." + row + ".";
        knobs.push_back({shown + "count", object, path("count"), kIntMost, true, 0.0});
        for (const char* member : {"size", "endSize", "life", "speed"})
            knobs.push_back({shown + member, object, path(member), kNoBound, false, 0.0});
    }
}

// The emitter rows of a set switched on (a row a knob turns is read only when it is on).
inline void RowsOn(JsonDocument& tileset, const std::string& object, const std::vector<std::string>& set) {
    for (const char* row : {"smoke", "fire", "sparks"}) {
        Knob on{"", object, set, 0.0, false, 0.0};
        on.path.push_back(row);
        on.path.push_back("on");
        if (JsonDocument* at = KnobPlace(tileset, on)) *at = true;
    }
}

// The deep field's numbers that size work, by what they belong to.
inline std::vector<Knob> CurrentKnobs() {
    std::vector<Knob> knobs{{"river.bank", "river", {"flow", "bank"}, kNoBound, false, 32.0}};
    AddRowKnobs(knobs, "river", {"flow", "emit"});
    return knobs;
}
inline std::vector<Knob> CurrentSizeKnobs() {
    return {{"river.length", "river", {"flow", "length"}, kNoBound, false, 256.0},
            {"river.width", "river", {"flow", "width"}, kNoBound, false, 128.0}};
}
inline std::vector<Knob> VentKnobs() {
    // warn goes first (to its least, by the order of turning: its knob's "most" is 0 from above),
    // so that blow can take the whole cycle: a vent that always blows.
    std::vector<Knob> knobs{{"vent-grate.reach", "vent-grate", {"vent", "reach"}, kNoBound, false, 224.0},
                            {"vent-grate.idle", "vent-grate", {"vent", "idle"}, kNoBound, false, 0.0},
                            {"vent-grate.spread", "vent-grate", {"vent", "spread"}, kNoBound, false, 20.0}};
    AddRowKnobs(knobs, "vent-grate", {"vent", "emit"});
    return knobs;
}
inline std::vector<Knob> PuffKnobs() {
    std::vector<Knob> knobs{{"steam-jet.idle", "steam-jet", {"vent", "idle"}, kNoBound, false, 0.0}};
    AddRowKnobs(knobs, "steam-jet", {"vent", "emit"});
    return knobs;
}
inline std::vector<Knob> BodyKnobs() {
    return {{"crate.inset", "crate", {"inset"}, kIntMost, true, 0.0}};
}

// A vent that blows all the time: no warning, its blast the whole cycle (as far as the reader
// takes it), every way.
inline void AlwaysBlowing(JsonDocument& tileset, const std::string& object) {
    Knob warn{"", object, {"vent", "warn"}, 0.0, false, 600.0};
    Knob rest{"", object, {"vent", "rest"}, 0.0, false, 1250.0};
    SetKnob(tileset, warn, 0.0);
    SetKnob(tileset, rest, 0.0);
    Knob blow{"", object, {"vent", "blow"}, kNoBound, false, 900.0};
    SetKnob(tileset, blow, ReaderMost(tileset, blow));
}

// Art of w x h at the plane's corner in an image of no size, which nothing is checked against;
// false, the tileset as it was, when the reader refuses it.
inline bool SizelessArt(JsonDocument& tileset, const std::string& object, int64_t w, int64_t h) {
    if (!FindObject(tileset, object)) return false;
    JsonDocument trial = tileset;
    trial["images"].push_back({{"name", "bench-sizeless"}, {"file", "objects.png"}, {"at", {0, 0}}});
    JsonDocument* e = FindObject(trial, object);
    e->erase("tile");
    (*e)["image"] = "bench-sizeless";
    (*e)["src"] = JsonDocument::array({0, 0, w, h});
    if (!ReaderTakes(trial)) return false;
    tileset = std::move(trial);
    return true;
}

// The largest art the reader gives an object: an image of no size, which nothing is checked
// against, when the reader takes one (the src then as large as the plane may be), else the
// largest image the tileset has, whole. scale (0..1] takes that much of each side. Returns the
// art's w x h.
inline std::pair<int64_t, int64_t> LargestArt(JsonDocument& tileset, const std::string& object, double scale,
                                              bool sizeless) {
    JsonDocument* entry = FindObject(tileset, object);
    if (!entry) return {0, 0};
    const auto withArt = [&](JsonDocument& doc, const std::string& image, int64_t w, int64_t h) {
        JsonDocument* e = FindObject(doc, object);
        e->erase("tile");
        (*e)["image"] = image;
        (*e)["src"] = JsonDocument::array({0, 0, w, h});
    };
    if (sizeless) {
        const int64_t w = std::max<int64_t>(1, int64_t(kPlaneMaxWidth * scale));
        const int64_t h = std::max<int64_t>(1, int64_t(kPlaneMaxHeight * scale));
        if (SizelessArt(tileset, object, w, h)) return {w, h};
    }
    std::string best;
    int64_t bestW = 0, bestH = 0;
    for (const JsonDocument& image : tileset["images"]) {
        if (!image.contains("size")) continue;
        const int64_t w = image["size"][0].get<int64_t>();
        const int64_t h = image["size"][1].get<int64_t>();
        if (w * h > bestW * bestH) {
            best = image["name"].get<std::string>();
            bestW = w;
            bestH = h;
        }
    }
    if (best.empty()) return {0, 0};
    const int64_t w = std::max<int64_t>(1, int64_t(double(bestW) * scale));
    const int64_t h = std::max<int64_t>(1, int64_t(double(bestH) * scale));
    withArt(tileset, best, w, h);
    return {w, h};
}

// ---- A room's things ----

inline const Tileset& BuiltTileset(const std::string& pack) {
    static std::map<std::string, Tileset> read;
    auto found = read.find(pack);
    if (found != read.end()) return found->second;
    Tileset& tileset = read[pack];
    CTString message;
    TilesetFromText(tileset, BuiltTilesetText(pack), u"tileset", message);
    return tileset;
}

// As many things as a level may place, each at a spot of a generator of the benchmark's own (or all
// at one spot), turned any way, those that would pass a count of the cost check left out, as the
// tileset it flies with says what each thing is.
class Placer {
public:
    Placer(const Tileset& tileset, int32_t columns, int32_t rows, uint32_t seed)
        : tileset_(tileset), columns_(columns), rows_(rows), state_(seed) {}

    // Up to count things of the types in turn at spots of the generator, or all at (x, y).
    void Place(const std::vector<std::string>& types, int32_t count, int32_t x = -1, int32_t y = -1) {
        for (int32_t i = 0; i < count && placed_ < kLevelMostThings - 2; ++i) {
            const int32_t px = x >= 0 ? x : Next(72, columns_ * 64 - 72);
            const int32_t py = y >= 0 ? y : Next(72, rows_ * 64 - 72);
            const int32_t dir = x >= 0 ? 0 : Next(0, 256);
            TryAt(types[size_t(i) % types.size()], px, py, dir);
        }
    }
    // Things no count of the cost check counts (a co-operative level's drums): only the things.
    void PlaceUncounted(const std::string& type, int32_t count) {
        for (int32_t i = 0; i < count && placed_ < kLevelMostThings - 2; ++i) {
            Add(type, Next(72, columns_ * 64 - 72), Next(72, rows_ * 64 - 72), Next(0, 256));
        }
    }
    const std::string& Text() const { return text_; }
    int32_t Placed() const { return placed_; }

private:
    int32_t Next(int32_t lo, int32_t hi) {
        state_ = state_ * 1664525u + 1013904223u;
        return lo + static_cast<int32_t>((state_ >> 8) % static_cast<uint32_t>(std::max(1, hi - lo)));
    }
    // Counts a box's squares in a count of the room's; false, counting nothing, when one would
    // pass the most.
    bool Reach(std::vector<int32_t>& counts, const PlaneBox& box, int32_t most) {
        const int32_t across = (columns_ * 64 + 127) / 128;
        const int32_t down = (rows_ * 64 + 127) / 128;
        counts.resize(size_t(across) * size_t(down), 0);
        const auto square = [](double v, int32_t n) {
            return static_cast<int32_t>(std::clamp(std::floor(v / 128.0), 0.0, double(n - 1)));
        };
        for (int32_t pass = 0; pass < 2; ++pass) {
            for (int32_t r = square(box.minY, down); r <= square(box.maxY, down); ++r) {
                for (int32_t c = square(box.minX, across); c <= square(box.maxX, across); ++c) {
                    int32_t& n = counts[size_t(r) * size_t(across) + size_t(c)];
                    if (pass == 0 && n >= most) return false;
                    if (pass == 1) ++n;
                }
            }
        }
        return true;
    }
    void Add(const std::string& type, int32_t x, int32_t y, int32_t dir) {
        ++placed_;
        text_ += ", {\"type\": \"" + type + "\", \"pos\": [" + std::to_string(x) + ", " + std::to_string(y) +
                 "], \"dir\": " + std::to_string(dir) + "}";
    }
    void TryAt(const std::string& type, int32_t x, int32_t y, int32_t dir) {
        const TileObject* object = tileset_.FindObject(CTString(plat::Utf8ToUtf16(type).c_str()).c_str());
        if (!object) return;
        if (object->layer == kLayerBody && bodies_ >= kLevelMostBodies) return;
        if ((object->current.present && currentCount_ >= kLevelMostCurrents) ||
            (object->vent.present && ventCount_ >= kLevelMostVents))
            return;
        LevelEntity entity;
        entity.x = x;
        entity.y = y;
        entity.dir = dir;
        if (object->current.present &&
            !Reach(currents_, CurrentBox(object->current, entity.ReadCurrent(object->current)), kMostCurrentsAtASpot))
            return;
        if (object->vent.present && !Reach(vents_, VentBox(*object, x, y), kMostVentsAtASpot)) return;
        if (object->layer == kLayerBody) ++bodies_;
        if (object->current.present) ++currentCount_;
        if (object->vent.present) ++ventCount_;
        Add(type, x, y, dir);
    }

    const Tileset& tileset_;
    int32_t columns_;
    int32_t rows_;
    uint32_t state_;
    std::string text_;
    int32_t placed_ = 0;
    int32_t bodies_ = 0;
    int32_t currentCount_ = 0;
    int32_t ventCount_ = 0;
    std::vector<int32_t> currents_;
    std::vector<int32_t> vents_;
};

// ---- A level case: its room, its things and its pack's tileset ----

struct LevelCase {
    std::string name;
    std::string pack;  // the built-in pack whose tileset and art it flies with
    std::function<void(Placer&)> place;
    int32_t blocks = 0;  // 1: a quarter of the room's cells are rock, in blocks of 2 x 2; 2: all but a corner
    int32_t columns = 30;
    int32_t rows = 20;
    // Changes the pack's tileset document (none: the built pack's as it is); returns what it set.
    std::function<std::string(JsonDocument&)> tileset;
    bool coop = false;
    // The object the level's drum is made of (the "object" of its thing); empty: the drum.
    std::string drumObject;
};

inline fs::path Scratch(const std::string& program) { return fs::temp_directory_path() / ("fyq-" + program); }

struct Written {
    std::string refused;  // the tileset reader's words when it refuses the case's tileset
    std::string numbers;  // what the case's tileset change set
    int32_t things = 0;
};

// The case's level in a pack of its own in the packs folder: its tileset first (as the reader takes
// it), then the room with things placed as that tileset says.
inline Written WriteCasePack(const LevelCase& c, const fs::path& packs) {
    Written out;
    const std::string id = "cost-" + c.name;
    std::vector<fyqtest::RoomCell> cells;
    for (int32_t y = 2; c.blocks && y < c.rows - 1; ++y)
        for (int32_t x = 2; x < c.columns - 1; ++x)
            if ((c.blocks == 1 && x % 4 < 2 && y % 4 < 2) || (c.blocks == 2 && (x > 6 || y > 6)))
                cells.push_back({x, y, 1, 0});
    Tileset flown = BuiltTileset(c.pack);
    std::string tilesetText;
    if (c.tileset) {
        JsonDocument tileset;
        std::string message;
        if (ParseJsonText(BuiltTilesetText(c.pack), tileset, message)) {
            out.numbers = c.tileset(tileset);
            tilesetText = DumpJsonText(tileset);
            CTString why;
            if (!TilesetFromText(flown, tilesetText, u"classic.tiles.json", why))
                out.refused = plat::Utf16ToUtf8(why.View());
        }
    }
    Placer placer(flown, c.columns, c.rows, static_cast<uint32_t>(std::hash<std::string>()(c.name)));
    if (c.place) c.place(placer);
    out.things = placer.Placed() + 2;
    std::string level = fyqtest::RoomLevel(
        id, c.columns, c.rows, cells,
        "{\"type\": \"ship\", \"pos\": [200, 200]}, {\"type\": \"drum\", \"pos\": [330, 200]" +
            (c.drumObject.empty() ? std::string() : ", \"object\": \"" + c.drumObject + "\"") + "}" + placer.Text());
    if (c.coop) {
        const std::string at = "\"tileset\": \"classic\"";
        level.replace(level.find(at), at.size(), "\"mode\": \"coop\", " + at);
    }
    fyqtest::MakeScratchPack(packs / id, BuildFolder() / "packs" / c.pack, id, {{id, level}});
    if (!tilesetText.empty()) fyqtest::WriteBytes((packs / id / "classic.tiles.json").string(), tilesetText);
    return out;
}

// Writes every case's pack and points the game at the scratch folder; the catalogue read again.
inline std::map<std::string, Written> WriteCases(const std::vector<LevelCase>& cases, const fs::path& scratch) {
    std::error_code error;
    fs::remove_all(scratch, error);
    const fs::path packs = scratch / "data" / "FYQ" / "packs";
    std::map<std::string, Written> written;
    for (const LevelCase& c : cases) written[c.name] = WriteCasePack(c, packs);
    fyqtest::PointTheGameAt(BuildFolder().string(), scratch.string());
    SetWorldSoundOutput(nullptr);
    ReloadCatalogue();
    return written;
}

// Thrust with turns now and then, and the grapple: the ship goes round the room.
inline uint8_t PatternInput(uint32_t step) {
    const uint32_t phase = step % 480;
    uint8_t input = phase < 300 ? kInputThrust : 0;
    if (phase >= 300 && phase < 360) input |= kInputLeft;
    if (phase >= 420) input |= kInputRight;
    if (step % 1500 > 1400) input |= kInputGrapple;
    return input;
}

// Loads the case's level as the game loads it for flight and attaches one seat; false (with the
// game's words) when it is not flown.
inline bool StartCase(const std::string& name, std::string& why) {
    Catalogue& catalogue = TheCatalogue();
    const std::string id = "cost-" + name;
    CLevelObject* level = catalogue.FindLevel(CTString(plat::Utf8ToUtf16(id).c_str()).c_str());
    CTString reason;
    if (!level || !LoadLevelForFlight(level, &reason)) {
        why = !level ? "refused: the level is not in the catalogue"
                     : reason.IsEmpty() ? "refused: not loaded for flight, and the game gave no reason"
                                        : "refused: " + plat::Utf16ToUtf8(reason.View());
        return false;
    }
    if (!BuildLevelCollisionField(&catalogue, LevelMask())) {
        ReleaseRunWorld();
        why = "refused: the level's field could not be built";
        return false;
    }
    RunSeed() = kSeed;
    PlayerCount = 1;
    AttachPlayers(1, 0, nullptr);
    g_World.ResetClock();
    return true;
}

inline void FlyStep(Catalogue& catalogue) {
    SetLocalInput(PatternInput(static_cast<uint32_t>(g_World.GetStep())));
    g_World.Advance(kStepMs, &catalogue, LevelMask());
}

// Flies until steps or the processor time is spent; the steps flown.
inline int64_t FlyFor(int64_t steps, double cpuSeconds) {
    Catalogue& catalogue = TheCatalogue();
    const double started = CpuSeconds();
    int64_t flown = 0;
    for (; flown < steps && CpuSeconds() - started < cpuSeconds; ++flown) FlyStep(catalogue);
    return flown;
}

// The view host on the flown run: camera on the seat's ship.
inline void AimHost(ViewHost& host) {
    host.world = &g_World;
    host.tileset = &TheCatalogue().CurrentTileset();
    host.cameraTarget = g_RunRoster.SeatCount() > 0 ? g_RunRoster.Seat(0).ship : nullptr;
}

// The view host drawing the flown run on the software surface at width x height; the renderer
// kind as it was once it goes.
class SoftwareView {
public:
    SoftwareView(int32_t width, int32_t height) : kindWas_(RendererKind) {
        RendererKind = 0;
        host_.clientWidth = width;
        host_.clientHeight = height;
        host_.renderer = std::make_unique<RecordingQuadRenderer>();
        AimHost(host_);
    }
    ~SoftwareView() {
        host_.ReleaseRenderer();
        RendererKind = kindWas_;
    }
    SoftwareView(const SoftwareView&) = delete;
    SoftwareView& operator=(const SoftwareView&) = delete;
    void Draw() { host_.PresentFrame(&TheCatalogue().level); }

private:
    int32_t kindWas_;
    ViewHost host_;
};

}  // namespace levelcost
