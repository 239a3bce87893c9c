// The front end's kit: a frame of fireworks (target under 1 ms), measuring text, the
// measurements an ellipsis costs against log2 of the length, and the atlases baked while the
// window is resized over 60 frames (target: no size baked twice).
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "BenchFaces.h"
#include "ui/Fireworks.h"
#include "ui/UIFaces.h"
#include "ui/UIKit.h"
#include "ui/UIKitScreen.h"

namespace {

// Times a fireworks frame drawn into a plain pixel buffer and text measuring on a fixed-size kit,
// and counts the work behind ellipsizing and window resizing. The kits write to a CUIRecordSink,
// so no window is needed. The counting benchmarks read running totals before and after the work
// and report the difference, since those totals are shared beyond a single kit.
void BM_FireworksFrame(benchmark::State& state) {
    std::vector<uint32_t> pixels(320 * 240, 0);
    Surface surface;
    surface.Init(pixels.data(), 320, 240, 0);
    Fireworks fw;
    const Rect view{0, 0, 320, 240};
    // 200 steps of 16 carry the show 3200 forward, so the timed frames do not begin with an empty
    // sky.
    for (int32_t i = 0; i < 200; ++i) fw.Step(16, view);
    for (auto _ : state) {
        fw.Step(16, view);
        fw.Draw(surface, 0, 0);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_FireworksFrame);

void BM_MeasureText(benchmark::State& state) {
    AddBenchFaces();
    CUIRecordSink sink;
    const UIKit kit(sink, PixelRect{0, 0, 1280, 720});
    const FontAtlas& face = kit.Face(KitStyleMenuRow);
    const std::u16string text = u"Constantinople-7, Bartholomew_K, Wilhelm";
    for (auto _ : state) benchmark::DoNotOptimize(kit.MeasureText(face, KitStyleMenuRow, text));
}
BENCHMARK(BM_MeasureText);

void BM_EllipsizeMeasures(benchmark::State& state) {
    AddBenchFaces();
    CUIRecordSink sink;
    const UIKit kit(sink, PixelRect{0, 0, 1280, 720});
    const std::u16string text(static_cast<size_t>(state.range(0)), u'w');
    uint64_t measures = 0, calls = 0;
    for (auto _ : state) {
        const uint64_t before = UIKitMeasureCount();
        benchmark::DoNotOptimize(kit.Ellipsize(KitStyleBody, text, 200));
        measures += UIKitMeasureCount() - before;
        ++calls;
    }
    state.counters["measures"] = double(measures) / double(calls);
    // Printed beside the average measurements per call for comparison: 16 letters give 4, 256 give
    // 8 and 511 just under 9.
    state.counters["log2n"] = std::log2(double(state.range(0)));
}
BENCHMARK(BM_EllipsizeMeasures)->Arg(16)->Arg(64)->Arg(256)->Arg(511);

void BM_ResizeSweepBakes(benchmark::State& state) {
    AddBenchFaces();
    double bakes = 0, most = 0;
    for (auto _ : state) {
        // Dropping the faces first keeps atlases left by earlier benchmarks from hiding bakes in
        // this sweep.
        ReleaseUIFaces();
        const int32_t mostBefore = UIFaceMostBakesOfOneSize();
        CUIKitScreen board;
        board.Build(false);
        // Read after Build, so bakes counts only those made while rendering.
        const uint64_t before = UIFaceBakes();
        for (int32_t frame = 0; frame < 60; ++frame) {
            CUIRecordSink sink;
            // Both sides grow every frame, from 1280 x 720 to 1929 x 1074 at frame 59, so the kit
            // never sees the same window size twice.
            const int32_t w = 1280 + frame * 11, h = 720 + frame * 6;
            const UIKit kit(sink, PixelRect{0, 0, w, h});
            board.Render(kit);
        }
        bakes = double(UIFaceBakes() - before);
        most = UIFaceMostBakesOfOneSize() - mostBefore;
    }
    state.counters["bakes"] = bakes;
    state.counters["most_bakes_of_one_size"] = most;  // 1: no size baked twice
}
BENCHMARK(BM_ResizeSweepBakes)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
