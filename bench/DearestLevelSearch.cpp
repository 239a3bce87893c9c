// A search for the dearest level the readers accept: a hill climb over the numbers a level and its
// pack's tileset give, guided by what each level costs to fly and draw. A candidate is a deep field
// room (its size, rock in blocks or not), how many of each kind it places (rivers, vents stacked on
// one spot, jets by the ship, bodies, decorations stacked at the ship's start, drums of a
// co-operative level) and each tileset number that sizes work turned between the built pack's own
// value and the most the tileset reader takes (LevelAtMost.h's knobs, the reader asked for its
// bound), with art of objects up to the largest picture. Each is written as a pack, read by the
// game's readers, loaded for flight (a refused one costs nothing and is counted), flown 30 steps,
// then 20 steps timed and two frames drawn by the view host in software at 1280 x 720 (the least
// kept). Its cost: processor ms of a 16.7 ms frame of play, two steps and the frame. The dearest is changed in one
// to three places at a time; after eight tries that are not dearer the climb starts again from a
// new random level.
//   taskset -c 6,7 build/bench/DearestLevelSearch [--seconds=90] [--seed=1]
// It prints each dearer level found, then the dearest with its figures and numbers; its pack stays
// in /tmp/fyq-dearest-search/data/FYQ/packs/cost-Search.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "LevelAtMost.h"
#include "world/BurstParticle.h"
#include "world/TrigTables.h"

namespace {

using namespace levelcost;

constexpr double kTurns[] = {0.0, 0.25, 0.5, 0.75, 1.0};
constexpr int32_t kSides[] = {20, 30, 60, 128};

// What a candidate level is made of.
struct Genes {
    int32_t columns = 30;
    int32_t rows = 20;
    int32_t blocks = 0;
    int32_t rivers = 0;
    int32_t vents = 0;
    int32_t jets = 0;
    int32_t bodies = 0;
    int32_t decorations = 0;
    int32_t drums = 0;
    bool blowing = false;    // the vents and jets blow all the time
    bool steadyBodies = false;  // bodies that never break (else crates, rocks and foam that do)
    double lampArt = 0.0;    // of the largest picture's sides; 0: the lamp's own art
    double crateArt = 0.0;
    std::vector<double> turns;  // one a knob
};

std::vector<Knob> AllKnobs() {
    std::vector<Knob> knobs;
    for (auto list : {CurrentKnobs(), CurrentSizeKnobs(), VentKnobs(), PuffKnobs(), BodyKnobs()})
        knobs.insert(knobs.end(), list.begin(), list.end());
    return knobs;
}

class Search {
public:
    explicit Search(uint32_t seed) : random_(seed), knobs_(AllKnobs()) {}

    Genes Random() {
        Genes g;
        g.columns = kSides[Pick(4)];
        g.rows = kSides[Pick(4)];
        g.blocks = Pick(3);
        g.rivers = Count(kLevelMostCurrents);
        g.vents = Count(kMostVentsAtASpot);
        g.jets = Count(kMostVentsAtASpot);
        g.bodies = Count(kLevelMostBodies);
        g.decorations = Count(kLevelMostThings);
        // A co-operative level's drums count among its bodies.
        g.drums = Count(kLevelMostBodies);
        g.blowing = Pick(2) == 1;
        g.steadyBodies = Pick(2) == 1;
        g.lampArt = kTurns[Pick(5)];
        g.crateArt = kTurns[Pick(5)];
        for (size_t i = 0; i < knobs_.size(); ++i) g.turns.push_back(kTurns[Pick(5)]);
        return g;
    }

    // One to three genes of g changed.
    Genes Mutate(Genes g) {
        const int32_t changes = 1 + Pick(3);
        for (int32_t c = 0; c < changes; ++c) {
            const Genes fresh = Random();
            const int32_t which = Pick(13 + static_cast<int32_t>(knobs_.size()));
            switch (which) {
                case 0: g.columns = fresh.columns; break;
                case 1: g.rows = fresh.rows; break;
                case 2: g.blocks = fresh.blocks; break;
                case 3: g.rivers = fresh.rivers; break;
                case 4: g.vents = fresh.vents; break;
                case 5: g.jets = fresh.jets; break;
                case 6: g.bodies = fresh.bodies; break;
                case 7: g.decorations = fresh.decorations; break;
                case 8: g.drums = fresh.drums; break;
                case 9: g.blowing = fresh.blowing; break;
                case 10: g.lampArt = fresh.lampArt; break;
                case 11: g.crateArt = fresh.crateArt; break;
                case 12: g.steadyBodies = fresh.steadyBodies; break;
                default: g.turns[size_t(which - 13)] = fresh.turns[size_t(which - 13)]; break;
            }
        }
        return g;
    }

    const std::vector<Knob>& Knobs() const { return knobs_; }

private:
    int32_t Pick(int32_t n) { return static_cast<int32_t>(random_() % static_cast<uint32_t>(n)); }
    // None, a few, half or all that may stand, as likely.
    int32_t Count(int32_t most) {
        const int32_t of[] = {0, std::max(1, most / 16), most / 2, most};
        return of[Pick(4)];
    }

    std::mt19937 random_;
    std::vector<Knob> knobs_;
};

std::string Describe(const Genes& g) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "room %d x %d%s, rivers %d, vents %d, jets %d, bodies %d%s, decorations %d, drums %d%s%s, lamp art "
                  "%.2f, crate art %.2f",
                  g.columns, g.rows, g.blocks == 1 ? " in blocks" : (g.blocks == 2 ? " in rock" : ""), g.rivers, g.vents,
                  g.jets, g.bodies, g.steadyBodies ? " that never break" : "", g.decorations, g.drums,
                  g.drums > 0 ? " (co-operative)" : "", g.blowing ? ", vents always blowing" : "", g.lampArt,
                  g.crateArt);
    return text;
}

LevelCase CaseOf(const Genes& g, const std::vector<Knob>& knobs) {
    LevelCase c;
    c.name = "Search";
    c.pack = "deepfield";
    c.columns = g.columns;
    c.rows = g.rows;
    c.blocks = g.blocks;
    c.coop = g.drums > 0;
    c.place = [g](Placer& p) {
        const int32_t cx = g.columns * 32;
        const int32_t cy = g.rows * 32;
        if (g.vents > 0) p.Place({"vent-grate"}, g.vents, cx, cy);
        if (g.jets > 0) p.Place({"steam-jet"}, g.jets, 260, 300);
        if (g.bodies > 0 && g.steadyBodies) p.Place({"barrel", "pebble", "canister"}, g.bodies);
        if (g.bodies > 0 && !g.steadyBodies) p.Place({"crate", "rock", "foam-heap"}, g.bodies);
        if (g.rivers > 0) p.Place({"river"}, g.rivers);
        if (g.drums > 0) p.PlaceUncounted("drum", g.drums);
        if (g.decorations > 0) p.Place({"lamp"}, g.decorations, 200, 200);
    };
    c.tileset = [g, knobs](JsonDocument& tileset) {
        std::string set;
        RowsOn(tileset, "river", {"flow", "emit"});
        RowsOn(tileset, "vent-grate", {"vent", "emit"});
        RowsOn(tileset, "steam-jet", {"vent", "emit"});
        if (g.blowing) {
            AlwaysBlowing(tileset, "vent-grate");
            AlwaysBlowing(tileset, "steam-jet");
        }
        if (g.lampArt > 0.0) {
            const auto art = LargestArt(tileset, "lamp", g.lampArt, false);
            set += "lamp art " + std::to_string(art.first) + " x " + std::to_string(art.second) + ", ";
        }
        if (g.crateArt > 0.0) {
            const auto art = LargestArt(tileset, "crate", g.crateArt, false);
            set += "crate art " + std::to_string(art.first) + " x " + std::to_string(art.second) + ", ";
        }
        for (size_t i = 0; i < knobs.size(); ++i) {
            if (g.turns[i] <= 0.0) continue;
            char shown[96];
            const double value = TurnKnob(tileset, knobs[i], g.turns[i]);
            std::snprintf(shown, sizeof shown, "%s %.6g, ", knobs[i].name.c_str(), value);
            set += shown;
        }
        return set;
    };
    return c;
}

struct Cost {
    bool flown = false;
    std::string refused;
    std::string numbers;
    double stepMs = 0.0;
    double frameMs = 0.0;
    double frameOfPlayMs = 0.0;  // two steps and a frame
    int32_t things = 0;
    int32_t particles = 0;
    int32_t bodies = 0;
};

Cost Measure(const Genes& g, const std::vector<Knob>& knobs) {
    Cost cost;
    const fs::path scratch = Scratch("dearest-search");
    const LevelCase c = CaseOf(g, knobs);
    const std::map<std::string, Written> written = WriteCases({c}, scratch);
    const Written& w = written.at(c.name);
    cost.numbers = w.numbers;
    cost.things = w.things;
    if (!w.refused.empty()) {
        cost.refused = "tileset: " + w.refused;
        return cost;
    }
    std::string why;
    if (!StartCase(c.name, why)) {
        cost.refused = why;
        return cost;
    }
    FlyFor(30, 3.0);
    const double started = CpuSeconds();
    const int64_t steps = FlyFor(20, 3.0);
    cost.stepMs = steps > 0 ? (CpuSeconds() - started) * 1000.0 / double(steps) : 0.0;
    {
        // The least of two frames (two steps flown between): a busy neighbour lengthens one.
        SoftwareView view(1280, 720);
        for (int32_t frame = 0; frame < 2; ++frame) {
            if (frame > 0) FlyFor(2, 3.0);
            const double frameStarted = CpuSeconds();
            view.Draw();
            const double ms = (CpuSeconds() - frameStarted) * 1000.0;
            cost.frameMs = frame == 0 ? ms : std::min(cost.frameMs, ms);
        }
    }
    cost.particles = g_World.CountBurstParticles();
    cost.bodies = static_cast<int32_t>(g_World.MainList().GetCount());
    cost.flown = true;
    cost.frameOfPlayMs = 2.0 * cost.stepMs + cost.frameMs;
    ReleaseRunWorld();
    return cost;
}

void Show(const char* what, const Genes& g, const Cost& cost) {
    std::printf("%s: %.1f ms of processor a frame of play (step %.2f ms, software frame %.1f ms; %d things, %d bodies, "
                "%d particles)\n  %s\n",
                what, cost.frameOfPlayMs, cost.stepMs, cost.frameMs, cost.things, cost.bodies, cost.particles,
                Describe(g).c_str());
    std::fflush(stdout);
}

double Argument(int argc, char** argv, const char* name, double fallback) {
    const size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name, length) == 0 && argv[i][length] == '=') return std::atof(argv[i] + length + 1);
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = Argument(argc, argv, "--seconds", 90.0);
    const uint32_t seed = static_cast<uint32_t>(Argument(argc, argv, "--seed", 1.0));
    BuildTrigTables();
    Search search(seed);
    const auto started = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
    Genes dearest;
    Cost dearestCost;
    int32_t tried = 0;
    int32_t refused = 0;
    int32_t restarts = 0;
    while (elapsed() < seconds) {
        Genes climb = search.Random();
        Cost climbCost = Measure(climb, search.Knobs());
        ++tried;
        refused += climbCost.flown ? 0 : 1;
        ++restarts;
        for (int32_t stale = 0; stale < 8 && elapsed() < seconds;) {
            const Genes next = search.Mutate(climb);
            const Cost nextCost = Measure(next, search.Knobs());
            ++tried;
            if (!nextCost.flown) {
                ++refused;
                ++stale;
                continue;
            }
            if (nextCost.frameOfPlayMs > climbCost.frameOfPlayMs) {
                climb = next;
                climbCost = nextCost;
                stale = 0;
            } else {
                ++stale;
            }
            if (climbCost.frameOfPlayMs > dearestCost.frameOfPlayMs) {
                dearest = climb;
                dearestCost = climbCost;
                Show(("dearer (" + std::to_string(int(elapsed())) + " s)").c_str(), dearest, dearestCost);
            }
        }
    }
    std::printf("\n%d levels tried in %.0f s (%d refused by the readers or the loading, %d climbs)\n", tried, elapsed(),
                refused, restarts);
    if (!dearestCost.flown) {
        std::printf("no level flew\n");
        return 1;
    }
    // Measured once more, so that its pack is the one left in the scratch folder.
    const Cost again = Measure(dearest, search.Knobs());
    Show("The dearest", dearest, dearestCost);
    std::printf("  measured again: %.1f ms (step %.2f, frame %.1f)\n  tileset: %s\n  its pack: %s\n", again.frameOfPlayMs,
                again.stepMs, again.frameMs, again.numbers.c_str(),
                (Scratch("dearest-search") / "data" / "FYQ" / "packs" / "cost-Search").string().c_str());
    return 0;
}
