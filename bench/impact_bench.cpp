// The reference and the fast impact field side by side, so that each ratio
// comes from one run of one program on one machine.

#include <benchmark/benchmark.h>

#include <bit>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "model/fast_impact_field.h"
#include "model/group_change.h"
#include "model/impact_field.h"
#include "model/relocation.h"
#include "model/run_driver.h"
#include "model/scenario.h"

namespace groupsim {
namespace {

constexpr int Reference = 0;
constexpr int Fast = 1;

const char* EvaluationName(int64_t evaluation) { return evaluation == Reference ? "reference" : "fast"; }

// A world and everything a step needs, on the heap: a world is 80 kB and a
// field 300 kB.
struct Bench {
    explicit Bench(uint32_t seed, WorldParams selections = {}) : params(selections), random(seed) {
        SetUpWorld(world, params, random);
        field.Attach(world, params);
        run.SearchRadius = 9;
    }
    WorldParams params;
    RandomGenerator random;
    World world;
    FastImpactField field;
    RunState run;
    RunEvents unheard;
    std::vector<uint32_t> shuffleDraws;
};

// A round's order, drawn as a run draws it.
RunState Shuffled(Bench& b) {
    RunState order;
    ShuffleOrder(order.Order, b.world.Population, b.random, b.shuffleDraws);
    return order;
}

// Lets every agent choose in the given order, by the given evaluation.
void ChangeRound(Bench& b, const RunState& order, int evaluation) {
    for (int p = 1; p <= b.world.Population; ++p) {
        const int a = order.Order[p];
        const CellPos c = PrepareChange(b.world, b.unheard, p, a);
        if (evaluation == Reference) {
            ChooseGroup(b.world, b.params, b.random, b.run, a, c.X, c.Y);
        } else {
            PrefetchChoices(b.world, b.field, order, p);
            ChooseGroup(b.world, b.field, b.random, b.run, a, c.X, c.Y);
        }
        b.unheard.DrawCell(c.X, c.Y);
    }
}

// score(x, y) on every cell in turn.
template <class Score>
void TimeScores(benchmark::State& state, Score score) {
    int cell = 0;
    for (auto _ : state) {
        const int x = 1 + cell % WorldSize, y = 1 + cell / WorldSize % WorldSize;
        ++cell;
        benchmark::DoNotOptimize(score(x, y));
    }
    state.SetLabel(EvaluationName(state.range(0)));
}

void GroupImpactBench(benchmark::State& state) {
    auto b = std::make_unique<Bench>(1);
    TimeScores(state, [&](int x, int y) {
        return state.range(0) == Reference ? GroupImpact(b->world, b->params, x, y, 2)
                                           : b->field.GroupImpact(x, y, 2);
    });
}

void CellImpactBench(benchmark::State& state) {
    auto b = std::make_unique<Bench>(1);
    TimeScores(state, [&](int x, int y) {
        return state.range(0) == Reference ? CellImpact(b->world, b->params, x, y, 2, 25, 25)
                                           : b->field.CellImpact(x, y, 2, 25, 25);
    });
}

// Single choices on a set-up world, agent after agent (each applying its change).
void ChooseGroupBench(benchmark::State& state) {
    auto b = std::make_unique<Bench>(1);
    int a = 0;
    for (auto _ : state) {
        a = a % AgentCount + 1;
        const TAgent& agent = b->world.Agents[a];
        if (state.range(0) == Reference)
            ChooseGroup(b->world, b->params, b->random, b->run, a, agent.X, agent.Y);
        else
            ChooseGroup(b->world, b->field, b->random, b->run, a, agent.X, agent.Y);
    }
    state.SetLabel(EvaluationName(state.range(0)));
}

// One round from `start`, the shuffle included, timed afresh each iteration.
void TimeRounds(benchmark::State& state, const Bench& start) {
    auto b = std::make_unique<Bench>(start);
    for (auto _ : state) {
        state.PauseTiming();
        *b = start;
        state.ResumeTiming();
        ChangeRound(*b, Shuffled(*b), int(state.range(0)));
    }
    state.counters["changes"] = b->run.ChangeCount - start.run.ChangeCount;
    state.SetLabel(EvaluationName(state.range(0)));
}

// The first round of a default run, the one with the most changes.
void ChangeRoundBench(benchmark::State& state) { TimeRounds(state, *std::make_unique<Bench>(1)); }

// A round of a default run that has settled: fewer than 10 changes.
void LateRoundBench(benchmark::State& state) {
    auto start = std::make_unique<Bench>(1);
    RunDriver(start->world, start->params, start->random, start->unheard).Run();
    start->field.Attach(start->world, start->params);
    TimeRounds(state, *start);
}

// A move round on the full world as set up, radius 9: nobody can move.
void MoveRoundBench(benchmark::State& state) {
    auto b = std::make_unique<Bench>(1);
    const RunState order = Shuffled(*b);
    for (auto _ : state) {
        for (int p = 1; p <= AgentCount; ++p) {
            const int a = order.Order[p];
            b->run.FocalCell = {b->world.Agents[a].X, b->world.Agents[a].Y};
            benchmark::DoNotOptimize(
                state.range(0) == Reference
                    ? ChooseDestination(b->world, b->params, b->random, b->run, a)
                    : ChooseDestination(b->world, b->field, b->params, b->random, b->run, a));
        }
    }
    state.SetLabel(EvaluationName(state.range(0)));
}

// Lets every agent of `order` look for a destination and move there, by the
// given evaluation.
void MoveRound(Bench& b, const RunState& order, int evaluation) {
    for (int p = 1; p <= b.world.Population; ++p) {
        const int a = order.Order[p];
        b.run.FocalCell = {b.world.Agents[a].X, b.world.Agents[a].Y};
        const CellPos to = evaluation == Reference
                               ? ChooseDestination(b.world, b.params, b.random, b.run, a)
                               : ChooseDestination(b.world, b.field, b.params, b.random, b.run, a);
        if (to == b.run.FocalCell) continue;
        MoveAgent(b.world, b.unheard, b.run, a, to, b.run.FocalCell);
        b.field.GroupWritten(b.world, to.X, to.Y);
        b.field.GroupWritten(b.world, b.run.FocalCell.X, b.run.FocalCell.Y);
    }
}

// The first move round of a 50 x 50 world with 10 % of its cells empty:
// radius 9 (second argument 2) or the whole world ("Global", 3).
void VacantMoveRoundBench(benchmark::State& state) {
    WorldParams params;
    params.Vacancy = 0.1;
    params.SearchDist = int(state.range(1));
    auto start = std::make_unique<Bench>(1, params);
    start->field.Attach(start->world, start->params, CellImpactRings);
    const RunState order = Shuffled(*start);
    auto b = std::make_unique<Bench>(*start);
    for (auto _ : state) {
        state.PauseTiming();
        *b = *start;
        state.ResumeTiming();
        MoveRound(*b, order, int(state.range(0)));
    }
    state.counters["moves"] = b->run.ChangeCount - start->run.ChangeCount;
    state.SetLabel(EvaluationName(state.range(0)));
}

// The first change round of a fresh side x side world, shuffle included:
// the cost per agent should not grow with the world. The second argument 0
// makes every change update the sums at once, 1 leaves it to the size, 2
// holds every change back.
void ChangeRoundBySizeBench(benchmark::State& state) {
    WorldParams params;
    params.Width = params.Height = int(state.range(0));
    auto start = std::make_unique<Bench>(1, params);
    if (state.range(1) != 1) {
        start->field.DeferChangesAbove(state.range(1) == 0 ? std::numeric_limits<size_t>::max() : 0);
        start->field.Attach(start->world, start->params);
    }
    auto b = std::make_unique<Bench>(*start);
    for (auto _ : state) {
        state.PauseTiming();
        *b = *start;
        state.ResumeTiming();
        ChangeRound(*b, Shuffled(*b), Fast);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * start->world.Population);
    state.counters["changes"] = b->run.ChangeCount - start->run.ChangeCount;
    state.SetLabel(start->field.DefersChanges() ? "deferred" : "at once");
}

// Whole change phases of a fresh side x side world, seed 1, from the set-up
// to the stop, per agent and round: the first round's many changes and the
// quiet rounds after it together.
void ChangePhaseBySizeBench(benchmark::State& state) {
    WorldParams params;
    params.Width = params.Height = int(state.range(0));
    auto world = std::make_unique<World>();
    RunEvents unheard;
    int64_t agentRounds = 0;
    int rounds = 0;
    for (auto _ : state) {
        RandomGenerator random(1);
        RunDriver driver(*world, params, random, unheard);
        driver.Run();
        rounds = driver.State().Round;
        agentRounds += int64_t(rounds) * world->Population;
    }
    state.SetItemsProcessed(agentRounds);
    state.counters["rounds"] = rounds;
}

void SetUpBench(benchmark::State& state) {
    auto b = std::make_unique<Bench>(1);
    for (auto _ : state) {
        SetUpWorld(b->world, b->params, b->random);
        benchmark::DoNotOptimize(b->world.Grid[25][25]);
    }
}

// The set-up of a fresh side x side world, and beside it its random draws
// alone (SetUpDrawsBySizeBench): the same calls of the generator in the same
// order, each agent's tries counted ahead by a placement of its own, with no
// probe and no write.
void SetUpBySizeBench(benchmark::State& state) {
    WorldParams params;
    params.Width = params.Height = int(state.range(0));
    params.Vacancy = double(state.range(1)) / 100;
    auto world = std::make_unique<World>();
    RandomGenerator random(1);
    for (auto _ : state) {
        SetUpWorld(*world, params, random);
        benchmark::DoNotOptimize(world->Grid[1][1]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * world->Population);
}

void SetUpDrawsBySizeBench(benchmark::State& state) {
    WorldParams params;
    params.Width = params.Height = int(state.range(0));
    params.Vacancy = double(state.range(1)) / 100;
    const auto width = uint32_t(params.Width), height = uint32_t(params.Height);
    const auto population = size_t(PopulationOf(params));
    std::vector<uint32_t> tries(population);
    {
        RandomGenerator random(1);
        std::vector<bool> taken(size_t(width) * height);
        for (uint32_t& t : tries) {
            size_t cell;
            do {
                ++t;
                cell = size_t(random.Random(width)) * height + random.Random(height);
            } while (taken[cell]);
            taken[cell] = true;
            random.Random(100);
        }
    }
    {
        auto world = std::make_unique<World>();
        RandomGenerator setUp(1), alone(1);
        SetUpWorld(*world, params, setUp);
        for (uint32_t t : tries) {
            for (uint32_t k = 0; k < t; ++k) {
                alone.Random(width);
                alone.Random(height);
            }
            alone.Random(100);
        }
        if (setUp.DrawCount() != alone.DrawCount()) state.SkipWithError("not the set-up's draws");
    }
    RandomGenerator random(1);
    for (auto _ : state) {
        random.Reseed();
        uint32_t sum = 0;
        for (uint32_t t : tries) {
            for (uint32_t k = 0; k < t; ++k) sum += random.Random(width) + random.Random(height);
            sum += random.Random(100);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(population));
}

void AttachBench(benchmark::State& state) {
    auto b = std::make_unique<Bench>(1);
    for (auto _ : state) b->field.Attach(b->world, b->params);
}

// The shuffle of a side x side world's agents: the panel's world, and one
// whose order (4 MB at 1000 x 1000) lies beyond a core's own caches.
void TimeShuffles(benchmark::State& state, int side) {
    WorldParams params;
    params.Width = params.Height = side;
    auto b = std::make_unique<Bench>(1, params);
    RunState order;
    for (auto _ : state) {
        ShuffleOrder(order.Order, b->world.Population, b->random, b->shuffleDraws);
        benchmark::DoNotOptimize(order.Order[1]);
    }
}

void ShuffleBench(benchmark::State& state) { TimeShuffles(state, WorldSize); }
void ShuffleBySizeBench(benchmark::State& state) { TimeShuffles(state, int(state.range(0))); }

// The shuffle as it was before the generator made its outputs in blocks:
// std::mt19937 and Lemire's method one call at a time, each pair swapped at once.
void BaselineShuffleBench(benchmark::State& state) {
    std::mt19937 engine(1);
    const auto draw = [&](uint32_t n) {
        uint64_t m = uint64_t(engine()) * n;
        if (uint32_t(m) < n) {
            const uint32_t threshold = uint32_t(-n) % n;
            while (uint32_t(m) < threshold) m = uint64_t(engine()) * n;
        }
        return uint32_t(m >> 32);
    };
    std::vector<int32_t> order(AgentCount + 1);
    for (auto _ : state) {
        for (int i = 1; i <= AgentCount; ++i) order[i] = i;
        for (int pass = 0; pass < 10; ++pass)
            for (int t = 0; t < AgentCount; ++t) {
                const int a = 1 + int(draw(AgentCount));
                const int b = 1 + int(draw(AgentCount));
                std::swap(order[a], order[b]);
            }
        benchmark::DoNotOptimize(order[1]);
    }
}

// The shuffle's 50 000 numbers alone, a pass's 5000 at a time.
void DrawBench(benchmark::State& state) {
    RandomGenerator random(1);
    std::vector<uint32_t> draws(2 * size_t(AgentCount));
    for (auto _ : state) {
        for (int pass = 0; pass < 10; ++pass) random.Random(AgentCount, draws);
        benchmark::DoNotOptimize(draws[0]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 20 * AgentCount);
}

// What a change costs the fast field: the cells in turn, each written to
// the next group, on the world of a default run.
void GroupWrittenBench(benchmark::State& state) {
    auto b = std::make_unique<Bench>(1);
    int cell = 0;
    for (auto _ : state) {
        const int x = 1 + cell % WorldSize, y = 1 + cell / WorldSize % WorldSize;
        cell += 7;
        int32_t& group = b->world.Grid[x][y].Group;
        group = group % b->world.GroupCount + 1;
        b->field.GroupWritten(b->world, x, y);
    }
    state.SetItemsProcessed(state.iterations());
}

// Whole default runs headless, seeds 1 to 5, per iteration, their events
// heard by nobody through the fan-out a single run of runs/ passes them to.
void DefaultRunsBench(benchmark::State& state) {
    auto world = std::make_unique<World>();
    const WorldParams params;
    RunEventFanOut unheard;
    const auto evaluation =
        state.range(0) == Reference ? ImpactEvaluation::Reference : ImpactEvaluation::Fast;
    for (auto _ : state) {
        for (uint32_t seed = 1; seed <= 5; ++seed) {
            RandomGenerator random(seed);
            RunDriver(*world, params, random, unheard, evaluation).Run();
        }
    }
    state.SetLabel(EvaluationName(state.range(0)));
}

// Runs of each scenario to their end, counting the choices the filter settled
// without an exact chain: under the default selections (second argument 0)
// and under "R U" without decay (1), where exact ties abound.
void FilterHitRateBench(benchmark::State& state) {
    WorldParams params;
    params.Condition = int(state.range(0));
    if (state.range(1) == 1) {
        params.ImpactDist = 4;
        params.DistancePar = 0;
    }
    double decided = 0, choices = 0;
    for (auto _ : state) {
        for (uint32_t seed = 1; seed <= 5; ++seed) {
            auto b = std::make_unique<Bench>(seed, params);
            for (int round = 1, quiet = 0; round <= MaxRounds && quiet < 2; ++round) {
                const RunState order = Shuffled(*b);
                const int before = b->run.ChangeCount;
                for (int p = 1; p <= AgentCount; ++p) {
                    const TAgent& agent = b->world.Agents[order.Order[p]];
                    decided += std::has_single_bit(b->field.Contenders(agent.X, agent.Y));
                    ++choices;
                    ChooseGroup(b->world, b->field, b->random, b->run, order.Order[p], agent.X, agent.Y);
                }
                quiet = b->run.ChangeCount == before ? quiet + 1 : 0;
            }
        }
    }
    state.counters["hit_percent"] = 100 * decided / choices;
    state.counters["undecided"] = choices - decided;
    state.counters["choices"] = choices;
}

void BothEvaluations(benchmark::internal::Benchmark* b) { b->Arg(Reference)->Arg(Fast); }

BENCHMARK(GroupImpactBench)->Apply(BothEvaluations);
BENCHMARK(CellImpactBench)->Apply(BothEvaluations);
BENCHMARK(ChooseGroupBench)->Apply(BothEvaluations);
BENCHMARK(ChangeRoundBench)->Apply(BothEvaluations)->Unit(benchmark::kMillisecond);
BENCHMARK(LateRoundBench)->Apply(BothEvaluations)->Unit(benchmark::kMillisecond);
BENCHMARK(MoveRoundBench)->Apply(BothEvaluations)->Unit(benchmark::kMillisecond);
BENCHMARK(VacantMoveRoundBench)
    ->ArgsProduct({{Reference, Fast}, {2, GlobalSearch}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ChangeRoundBySizeBench)
    ->ArgsProduct({{50, 200, 300, 500, 700, 1000, 1200, 1400, 2000}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ChangePhaseBySizeBench)->Arg(50)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(SetUpBench)->Unit(benchmark::kMicrosecond);
BENCHMARK(SetUpBySizeBench)->ArgsProduct({{50, 1000, 2000}, {0, 10}})->Unit(benchmark::kMillisecond);
BENCHMARK(SetUpDrawsBySizeBench)->ArgsProduct({{50, 1000, 2000}, {0, 10}})->Unit(benchmark::kMillisecond);
BENCHMARK(AttachBench)->Unit(benchmark::kMicrosecond);
BENCHMARK(ShuffleBench)->Unit(benchmark::kMicrosecond);
BENCHMARK(ShuffleBySizeBench)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BaselineShuffleBench)->Unit(benchmark::kMicrosecond);
BENCHMARK(DrawBench)->Unit(benchmark::kMicrosecond);
BENCHMARK(GroupWrittenBench);
BENCHMARK(DefaultRunsBench)->Apply(BothEvaluations)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(FilterHitRateBench)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 6, 1), {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace groupsim

BENCHMARK_MAIN();
