// The real window under an X server: press Start with a real click, look
// at the screen while the run goes on and after it, and compare the map and
// the chart with what the run drew. Usage: window_e2e [screenshot.png]

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <thread>

#include "tests/ui/window/x_screen.h"
#include "ui/window/main_window.h"

using groupsim::ui::MainWindow;

namespace {

int failures = 0;

void Check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    failures += !ok;
}

QImage Region(const QImage& screen, const QWidget* widget, QSize size) {
    return screen.copy(QRect(widget->mapToGlobal(QPoint(0, 0)), size));
}

// Every cell a one-pixel black ring round a 6 x 6 square of one group colour.
bool IsMapOfCells(const QImage& map, const MainWindow& window) {
    const QRgb black = qRgb(0, 0, 0);
    for (int cx = 0; cx < 50; ++cx)
        for (int cy = 0; cy < 50; ++cy) {
            const QRgb inside = map.pixel(cx * 8 + 1, cy * 8 + 1);
            if (inside == black) return false;
            for (int i = 0; i < 8; ++i)
                for (int j = 0; j < 8; ++j) {
                    const bool ring = i == 0 || j == 0 || i == 7 || j == 7;
                    if (map.pixel(cx * 8 + i, cy * 8 + j) != (ring ? black : inside)) return false;
                }
        }
    return window.MapImage().size() == map.size();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    MainWindow window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::puts("FAILED: the window was never exposed");
        return 1;
    }
    QTest::qWait(200);
    XScreen screen;
    const QSize mapSize = window.MapImage().size();
    const QSize chartSize = window.ChartImage().size();

    const QImage before = screen.Grab();
    Check(Region(before, window.MapBox(), mapSize) == window.MapImage(),
          "the first paint shows the world on the map");

    // A scenario that takes a dozen rounds or more.
    window.ConditionGroup()->SetItemIndex(6);
    window.ThresholdGroup()->SetItemIndex(0);
    window.ImpactGroup()->SetItemIndex(3);

    std::atomic<bool> runOver = false;
    QImage during, after;
    bool duringWhileRunning = false;
    QObject::connect(window.StartButton(), &QPushButton::clicked, &window, [&] {
        runOver = true;  // connected after the handler: the run has returned
        QTimer::singleShot(100, &window, [&] {
            after = screen.Grab();
            application.quit();
        });
    });
    const QPoint start = window.StartButton()->mapToGlobal(window.StartButton()->rect().center());
    const QPoint roundOne = window.ChartBox()->mapToGlobal(QPoint(14, 320));
    std::thread person([&] {
        XScreen user;
        user.Click(start);
        // Look as soon as round 1 stands on the chart: the run then has at
        // least one more round to go.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (user.Pixel(roundOne) == qRgb(255, 255, 255) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        during = user.Grab();
        duringWhileRunning = !runOver;
    });
    QTimer::singleShot(120000, &application, [&] {
        std::puts("FAILED: the run did not end within two minutes");
        application.exit(1);
    });
    const int status = application.exec();
    person.join();
    if (status != 0) return 1;

    Check(duringWhileRunning, "the screenshot during the run was taken before the run ended");
    const QImage duringMap = Region(during, window.MapBox(), mapSize);
    const QImage duringChart = Region(during, window.ChartBox(), chartSize);
    Check(IsMapOfCells(duringMap, window), "during the run the map shows a full world, cell by cell");
    Check(duringMap != Region(before, window.MapBox(), mapSize), "during the run the map shows a new world");
    Check(duringChart.copy(0, 0, chartSize.width(), 30) ==
              window.ChartImage().copy(0, 0, chartSize.width(), 30),
          "during the run the chart shows its title");
    Check(duringChart.pixel(14, 320) != qRgb(255, 255, 255), "during the run the chart shows round 1");
    Check(Region(after, window.MapBox(), mapSize) == window.MapImage(),
          "after the run the map is what the run drew");
    Check(Region(after, window.ChartBox(), chartSize) == window.ChartImage(),
          "after the run the chart is what the run drew");
    Check(window.PositionBox()->text() == "2500", "the position box ends at 2500");
    if (argc > 1) after.copy(QRect(window.mapToGlobal(QPoint(0, 0)), window.size())).save(argv[1]);
    return failures == 0 ? 0 : 1;
}
