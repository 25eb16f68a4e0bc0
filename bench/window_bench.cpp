// What the window's display costs: a change round shown in the window, with
// every synchronous repaint the run asks for, beside the same round headless.
// Needs an X server: run under xvfb-run.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "model/run_driver.h"
#include "runs/request/run_arguments.h"
#include "runs/request/run_request.h"
#include "ui/window/main_window.h"

namespace groupsim {
namespace {

ui::MainWindow* mainWindow = nullptr;
ui::MainWindow* largeWorldWindow = nullptr;  // a 1000 x 1000 world

// Round 1 of a change phase on a new world, the busiest round of a run:
// 2500 positions shown, 2500 cells redrawn, about 1000 of them changed.
void ChangeRound(benchmark::State& state, RunEvents& display) {
    World world;
    const WorldParams params;
    RandomGenerator random(1);
    for (auto _ : state) {
        state.PauseTiming();
        RunDriver driver(world, params, random, display);
        driver.EnterPhase();
        state.ResumeTiming();
        driver.StepRound();
    }
}

void BM_ChangeRoundHeadless(benchmark::State& state) {
    RunEvents unheard;
    ChangeRound(state, unheard);
}

void BM_ChangeRoundInTheWindow(benchmark::State& state) { ChangeRound(state, *mainWindow); }

// The two repaints every agent's step asks for, one at a time.
void BM_ShowPosition(benchmark::State& state) {
    int n = 0;
    for (auto _ : state) mainWindow->ShowPosition(1 + n++ % AgentCount);
}

void BM_DrawCell(benchmark::State& state) {
    int n = 0;
    for (auto _ : state) {
        mainWindow->DrawCell(1 + n % WorldSize, 1 + n / WorldSize % WorldSize);
        ++n;
    }
}

// The floor under both: a bare widget of the position box's size that only
// fills itself, repainted and flushed to the X server.
class BareBox : public QWidget {
public:
    explicit BareBox(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::white); }
};

void BM_RepaintFloor(benchmark::State& state) {
    BareBox box(mainWindow);
    box.setGeometry(mainWindow->PositionBox()->geometry().translated(0, 30));
    box.show();
    for (auto _ : state) box.repaint();
}

// Whole runs of two change rounds on the panel's world shown agent by agent:
// run at once, holding the window up until it ends, and started from the
// window, carried out in slices from the event loop as Start runs it.
// Time per change round.
void BM_ChangeRoundsHoldingTheWindow(benchmark::State& state) {
    WorldParams params;
    params.MaxRounds = 2;
    for (auto _ : state) {
        World world;
        RandomGenerator random(1);
        RunDriver(world, params, random, *mainWindow).Run();
    }
    state.counters["round"] = benchmark::Counter(double(2 * state.iterations()),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ChangeRoundsStartedInTheWindow(benchmark::State& state) {
    mainWindow->Settings()->MaxRoundsBox()->setText("2");
    mainWindow->Settings()->SeedBox()->setText("1");
    for (auto _ : state) {
        mainWindow->OnStart();
        while (!mainWindow->ShownRun()->Over())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    state.counters["round"] = benchmark::Counter(double(2 * state.iterations()),
                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    mainWindow->Settings()->MaxRoundsBox()->clear();
    mainWindow->Settings()->SeedBox()->clear();
}

// What a round shown round by round adds on a 1000 x 1000 world: the whole
// map redrawn and shown, the chart's column, the boxes and the log's line.
void BM_RoundShownRoundByRound1000(benchmark::State& state) {
    for (auto _ : state) {
        largeWorldWindow->DrawMap();
        largeWorldWindow->DrawChartRound(1);
        largeWorldWindow->ShowRound(1);
        largeWorldWindow->ShowPosition(1000000);
        largeWorldWindow->AppendLog("#1 : 123456  ");
    }
}

// How long input waits during a run at each display speed (0 agent by
// agent, 1 round by round, 2 at the end) on a 400 x 400 world: a precise
// timer due every 7 ms stands for input, which the event loop handles in the
// same turn; its lateness is how long the loop was held. Counters: the
// largest and the mean lateness over 2 s of a run, in ms.
void BM_InputWaitDuringRun(benchmark::State& state) {
    ui::SettingsPanel* settings = largeWorldWindow->Settings();
    settings->WorldBox()->setText(QString("%1x%1").arg(state.range(1)));
    settings->SpeedBox()->setCurrentIndex(int(state.range(0)));
    double most = 0, total = 0;
    int64_t ticks = 0;
    for (auto _ : state) {
        largeWorldWindow->OnStart();
        QTimer input;
        input.setTimerType(Qt::PreciseTimer);
        auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(7);
        QObject::connect(&input, &QTimer::timeout, [&] {
            const double late =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - due).count();
            most = std::max(most, late);
            total += std::max(late, 0.0);
            ++ticks;
            due = std::chrono::steady_clock::now() + std::chrono::milliseconds(7);
        });
        input.start(7);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (std::chrono::steady_clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        largeWorldWindow->Stop();
    }
    state.counters["most_ms"] = most;
    state.counters["mean_ms"] = ticks ? total / double(ticks) : 0.0;
    settings->WorldBox()->setText("1000x1000");
    settings->SpeedBox()->setCurrentIndex(0);
}

BENCHMARK(BM_ChangeRoundHeadless)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeRoundInTheWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowPosition)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawCell)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RepaintFloor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChangeRoundsHoldingTheWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeRoundsStartedInTheWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundShownRoundByRound1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InputWaitDuringRun)
    ->ArgsProduct({{0, 1, 2}, {50, 1000}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace groupsim

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    groupsim::ui::MainWindow window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    groupsim::mainWindow = &window;
    groupsim::ui::MainWindow large(
        groupsim::runs::MakeRunRequest(groupsim::runs::ParseRunArguments({"--world", "1000x1000"})));
    large.show();
    if (!QTest::qWaitForWindowExposed(&large)) return 1;
    groupsim::largeWorldWindow = &large;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
