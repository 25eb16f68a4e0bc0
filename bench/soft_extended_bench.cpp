// The operations of SoftExtended beside the same ones on the x87 unit, in one
// program. Each iteration depends on the one before, as the steps of the
// model's exact chains do, so the times are latencies.

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>

#include "model/impact_tables.h"
#include "model/soft_extended.h"

namespace groupsim {
namespace {

using Hard = long double;
using Soft = SoftExtended;

Hard SquareRoot(Hard x) { return std::sqrt(x); }
Soft SquareRoot(Soft x) { return Sqrt(x); }

const char* Label(Hard) { return "x87"; }
const char* Label(Soft) { return "software"; }

// Terms of the size and mix of signs the model forms, (2 - f) / w, too many
// for the branch predictor to learn.
template <class T>
std::array<T, 4096> Terms() {
    std::mt19937_64 engine(1);
    std::array<T, 4096> terms;
    for (T& term : terms) {
        const double f = std::uniform_real_distribution<double>(0, 3)(engine);
        const double w = std::pow(double(1 + engine() % 17), 4);
        term = (2 - T(f)) / w;
    }
    return terms;
}

template <class T>
void Add(benchmark::State& state) {
    const auto terms = Terms<T>();
    T sum = 1000.0;
    size_t k = 0;
    for (auto _ : state) {
        sum = sum + terms[k++ % terms.size()];
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel(Label(T()));
}

// One step of an exact chain as the fast field takes it: the running double
// plus the term held in the tables, rounded to 64 bits and then to double.
template <class T>
void ChainStep(benchmark::State& state) {
    std::array<TermPair, 4096> pairs;
    const auto terms = Terms<Hard>();
    for (size_t k = 0; k < pairs.size(); ++k) {
        pairs[k].Hi = double(terms[k]);
        pairs[k].Lo = double(terms[k] - pairs[k].Hi);
    }
    double sum = 0.0;
    size_t k = 0;
    for (auto _ : state) {
        const TermPair& pair = pairs[k++ % pairs.size()];
        sum = double(sum + (T(pair.Hi) + pair.Lo));
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel(Label(T()));
}

// The same step with the term held as a SoftExtended instead of a TermPair:
// what storing the software type in the tables would save.
void ChainStepSoftTerm(benchmark::State& state) {
    const auto terms = Terms<Soft>();
    double sum = 0.0;
    size_t k = 0;
    for (auto _ : state) {
        sum = double(sum + terms[k++ % terms.size()]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel("software");
}

// Factors in pairs r, 1/r, so that the product never drifts far from 1.
template <class T>
void Multiply(benchmark::State& state) {
    const auto terms = Terms<T>();
    std::array<T, 4096> factors;
    for (size_t k = 0; k < factors.size(); k += 2) {
        factors[k] = terms[k] / 8 + 1;
        factors[k + 1] = 1 / factors[k];
    }
    T product = 1.0;
    size_t k = 0;
    for (auto _ : state) {
        product = product * factors[k++ % factors.size()];
        benchmark::DoNotOptimize(product);
    }
    state.SetLabel(Label(T()));
}

// x, 7 / x, x, ...: 64 random bits in every quotient.
template <class T>
void Divide(benchmark::State& state) {
    T x = Terms<T>()[0] + 3;
    for (auto _ : state) {
        x = 7 / x;
        benchmark::DoNotOptimize(x);
    }
    state.SetLabel(Label(T()));
}

// A square root and an addition (see Add) per step.
template <class T>
void SquareRootBench(benchmark::State& state) {
    auto offsets = Terms<T>();
    for (T& offset : offsets) offset = offset + 1000;
    T x = 1000.0;
    size_t k = 0;
    for (auto _ : state) {
        x = SquareRoot(x) + offsets[k++ % offsets.size()];
        benchmark::DoNotOptimize(x);
    }
    state.SetLabel(Label(T()));
}

BENCHMARK(Add<Hard>);
BENCHMARK(Add<Soft>);
BENCHMARK(ChainStep<Hard>);
BENCHMARK(ChainStep<Soft>);
BENCHMARK(ChainStepSoftTerm);
BENCHMARK(Multiply<Hard>);
BENCHMARK(Multiply<Soft>);
BENCHMARK(Divide<Hard>);
BENCHMARK(Divide<Soft>);
BENCHMARK(SquareRootBench<Hard>);
BENCHMARK(SquareRootBench<Soft>);

}  // namespace
}  // namespace groupsim

BENCHMARK_MAIN();
