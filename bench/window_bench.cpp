// What the window's display costs: a change round shown in the window, with
// every synchronous repaint the run asks for, beside the same round headless.
// Needs an X server: run under xvfb-run.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QTest>

#include "model/run_driver.h"
#include "ui/window/main_window.h"

namespace groupsim {
namespace {

ui::MainWindow* mainWindow = nullptr;

// Round 1 of a change phase on a new world, the busiest round of a run:
// 2500 positions shown, 2500 cells redrawn, about 1000 of them changed.
void ChangeRound(benchmark::State& state, Display& display) {
    World world;
    const WorldParams params;
    RandomGenerator random(1);
    for (auto _ : state) {
        state.PauseTiming();
        RunDriver driver(world, params, random, display);
        driver.SetUpRun();
        driver.StartChangePhase();
        state.ResumeTiming();
        driver.StartRound();
        for (driver.State().Position = 1; driver.State().Position <= AgentCount; ++driver.State().Position)
            driver.ChangeStep();
        driver.CountGroups();
        driver.CheckStop();
    }
}

void BM_ChangeRoundHeadless(benchmark::State& state) {
    NullDisplay display;
    ChangeRound(state, display);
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

BENCHMARK(BM_ChangeRoundHeadless)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChangeRoundInTheWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowPosition)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawCell)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RepaintFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace groupsim

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    groupsim::ui::MainWindow window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    groupsim::mainWindow = &window;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
