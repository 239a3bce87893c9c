// Throughput of our deterministic sine, cosine and arc tangent against the C library's, over the
// ranges the world uses (angles of a few turns, and a few thousand radians for scripted motion).
#include "platform/Maths.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

std::vector<double> Inputs(double lo, double hi)
{
    // The fixed seed makes calls with the same bounds return the same 4096 values, so ours and the
    // library's are timed on identical inputs.
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> pick(lo, hi);
    std::vector<double> xs(4096);
    for (double& x : xs)
        x = pick(rng);
    return xs;
}

// The function is a template argument, so its target is known at compile time. The inputs are
// drawn before the timed loop.
template <double (*F)(double)>
void Unary(benchmark::State& state)
{
    const std::vector<double> xs = Inputs(-double(state.range(0)), double(state.range(0)));
    for (auto _ : state) {
        double sum = 0.0;
        for (double x : xs)
            sum += F(x);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(xs.size()));
}

template <double (*F)(double, double)>
void Binary(benchmark::State& state)
{
    const std::vector<double> ys = Inputs(-128.0, 128.0);
    std::vector<double> xs = Inputs(-128.0, 128.0);
    // Both draws share a seed and bounds, so xs starts equal to ys. Reversing pairs ys[i] with the
    // value at 4095 - i; otherwise each angle would be 45 or -135 degrees.
    std::reverse(xs.begin(), xs.end());
    for (auto _ : state) {
        double sum = 0.0;
        for (size_t i = 0; i < xs.size(); ++i)
            sum += F(ys[i], xs[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(xs.size()));
}

// std::sin is overloaded; these wrappers each fix the double version.
double LibSin(double x) { return std::sin(x); }
double LibCos(double x) { return std::cos(x); }
double LibAtan2(double y, double x) { return std::atan2(y, x); }

}  // namespace

// The argument is half the range: 8 draws from -8 to 8.
BENCHMARK(Unary<plat::math::Sin>)->Name("Sin/ours")->Arg(8)->Arg(5000);
BENCHMARK(Unary<LibSin>)->Name("Sin/library")->Arg(8)->Arg(5000);
BENCHMARK(Unary<plat::math::Cos>)->Name("Cos/ours")->Arg(8)->Arg(5000);
BENCHMARK(Unary<LibCos>)->Name("Cos/library")->Arg(8)->Arg(5000);
BENCHMARK(Binary<plat::math::Atan2>)->Name("Atan2/ours");
BENCHMARK(Binary<LibAtan2>)->Name("Atan2/library");
