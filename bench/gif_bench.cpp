// What an animation of a default run costs: its frames, the map and the chart
// side by side at the phase start and at every round's end, encoded as a GIF.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <memory>
#include <string>
#include <vector>

#include "drawing_display.h"
#include "gif_animation.h"
#include "run_driver.h"
#include "side_by_side.h"

namespace groupsim {
namespace {

class FrameCapture : public RunObserver {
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
    RunDriver driver(*world, params, random, drawing, &capture);
    if (run.Rounds == 0) {
        driver.Run();
        return std::move(capture.frames);
    }
    driver.SetUpRun();
    driver.StartChangePhase();
    for (int round = 1; round <= run.Rounds; ++round) {
        driver.StartRound();
        for (driver.State().Position = 1; driver.State().Position <= AgentCount; ++driver.State().Position)
            driver.ChangeStep();
        driver.CountGroups();
        driver.CheckStop();
        capture.RoundFinished(driver.State(), *world);
    }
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
