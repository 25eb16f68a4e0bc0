// What an animation of a default run costs: its frames, the map and the chart
// side by side at the phase start and at every round's end, encoded as a GIF;
// and what the picture library's animation session spends on one frame,
// drawing included, as the world grows.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "model/run_driver.h"
#include "ui/drawing/animation_session.h"
#include "ui/drawing/drawing_display.h"
#include "ui/drawing/gif_animation.h"
#include "ui/drawing/side_by_side.h"

namespace groupsim {
namespace {

class FrameCapture : public RunEvents {
public:
    FrameCapture(const ui::MapView& map, const ui::EvolutionChart& chart) : map_(map), chart_(chart) {}
    void PhaseStarted(const RunState&, const World&) override { Capture(); }
    void RoundFinished(const RunState&, const World&) override { Capture(); }

    std::vector<QImage> frames;

private:
    void Capture() { frames.push_back(ui::SideBySide(map_.Image(), chart_.Image())); }

    const ui::MapView& map_;
    const ui::EvolutionChart& chart_;
};

struct RunCase {
    int ThresholdItem;
    uint32_t Seed;
    int Rounds;  // 0: until the run stops by its own rules
};

// The frames of a change run on a default world: the phase start and every round's end.
std::vector<QImage> RunFrames(const RunCase& run) {
    auto world = std::make_unique<World>();
    ui::MapView map(*world);
    ui::EvolutionChart chart(*world);
    ui::DrawingDisplay drawing(map, chart, [] { return QSize(800, 760); });
    FrameCapture capture(map, chart);
    WorldParams params;
    params.ThresholdItem = run.ThresholdItem;
    RandomGenerator random(run.Seed);
    RunEventFanOut events;
    events.Add(drawing);
    events.Add(capture);
    RunDriver driver(*world, params, random, events);
    if (run.Rounds == 0) {
        driver.Run();
        return std::move(capture.frames);
    }
    // The capture takes a frame as each round finishes.
    for (int round = 1; round <= run.Rounds; ++round)
        if (!driver.StepRound()) break;
    return std::move(capture.frames);
}

void BM_EncodeRun(benchmark::State& state, RunCase run) {
    const std::vector<QImage> frames = RunFrames(run);
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        ui::GifAnimation animation([&bytes](const char*, size_t size) { bytes += size; });
        for (const QImage& frame : frames) animation.AddFrame(frame);
        animation.Finish();
    }
    state.counters["frames"] = double(frames.size());
    state.counters["kB"] = double(bytes) / 1000;
    state.counters["per_frame"] = benchmark::Counter(
        double(frames.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Default runs stop after about ten rounds; threshold 0.1 with seed 2 runs 27,
// across a page of the chart; the last goes on for 50 rounds whatever the stop rules say.
BENCHMARK_CAPTURE(BM_EncodeRun, default_seed_1, RunCase{2, 1, 0})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EncodeRun, default_seed_2, RunCase{2, 2, 0})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EncodeRun, threshold_0_1_seed_2, RunCase{0, 2, 0})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EncodeRun, default_seed_1_50_rounds, RunCase{2, 1, 50})->Unit(benchmark::kMillisecond);

// A side x side world of 4 groups at random, as the library receives it.
struct RandomWorld {
    explicit RandomWorld(int side) : Cells(size_t(side) * size_t(side)) {
        for (int32_t& group : Cells) group = 1 + int32_t(random() % 4);
        State = {side, side, side * side, 4, Cells.data()};
        for (const int32_t group : Cells) ++Column.After[group];
        std::copy(std::begin(Column.After), std::end(Column.After), Column.Before);
    }
    // Moves a tenth of the cells to another group, as an early change round does.
    void ChangeATenth() {
        for (size_t i = 0; i < Cells.size() / 10; ++i) {
            int32_t& group = Cells[random() % Cells.size()];
            group = group % 4 + 1;
        }
    }

    std::mt19937 random{1};
    std::vector<int32_t> Cells;
    GroupsimWorldState State{};
    GroupsimChartColumn Column{};
};

// Frames a tenth of whose cells changed since the last: at a phase start the
// whole map is redrawn (argument 1), at a round's end only the cells that
// changed (argument 0). Either frame is encoded as well.
void BM_SessionFrame(benchmark::State& state) {
    RandomWorld world(int(state.range(0)));
    const bool phase = state.range(1) != 0;
    ui::AnimationSession session([](const char*, size_t) {}, GroupsimDefaultFrameDelayMs);
    session.PhaseStarted(world.State);
    for (auto _ : state) {
        state.PauseTiming();
        world.ChangeATenth();
        ++world.Column.Round;
        state.ResumeTiming();
        if (phase)
            session.PhaseStarted(world.State);
        else
            session.RoundFinished(world.State, world.Column);
    }
}

BENCHMARK(BM_SessionFrame)->ArgsProduct({{50, 400, 2000}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace groupsim

// Text drawing needs an application object; the offscreen platform needs no display server.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
