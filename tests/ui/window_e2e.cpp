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

#include "main_window.h"
#include "x_screen.h"

using groupsim::ui::TForm1;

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
bool IsMapOfCells(const QImage& map, const TForm1& form) {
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
    return form.MapImage().size() == map.size();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    TForm1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        std::puts("FAILED: the window was never exposed");
        return 1;
    }
    QTest::qWait(200);
    XScreen screen;
    const QSize mapSize = form.MapImage().size();
    const QSize chartSize = form.ChartImage().size();

    const QImage before = screen.Grab();
    Check(Region(before, form.MapBox, mapSize) == form.MapImage(),
          "the first paint shows the world on the map");

    // A scenario that takes a dozen rounds or more.
    form.RadioGroup1->SetItemIndex(6);
    form.RadioGroup7->SetItemIndex(0);
    form.RadioGroup6->SetItemIndex(3);

    std::atomic<bool> runOver = false;
    QImage during, after;
    bool duringWhileRunning = false;
    QObject::connect(form.BitBtn1, &QPushButton::clicked, &form, [&] {
        runOver = true;  // connected after the handler: the run has returned
        QTimer::singleShot(100, &form, [&] {
            after = screen.Grab();
            application.quit();
        });
    });
    const QPoint start = form.BitBtn1->mapToGlobal(form.BitBtn1->rect().center());
    const QPoint roundOne = form.ProcessBox->mapToGlobal(QPoint(14, 320));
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
    const QImage duringMap = Region(during, form.MapBox, mapSize);
    const QImage duringChart = Region(during, form.ProcessBox, chartSize);
    Check(IsMapOfCells(duringMap, form), "during the run the map shows a full world, cell by cell");
    Check(duringMap != Region(before, form.MapBox, mapSize), "during the run the map shows a new world");
    Check(
        duringChart.copy(0, 0, chartSize.width(), 30) == form.ChartImage().copy(0, 0, chartSize.width(), 30),
        "during the run the chart shows its title");
    Check(duringChart.pixel(14, 320) != qRgb(255, 255, 255), "during the run the chart shows round 1");
    Check(Region(after, form.MapBox, mapSize) == form.MapImage(),
          "after the run the map is what the run drew");
    Check(Region(after, form.ProcessBox, chartSize) == form.ChartImage(),
          "after the run the chart is what the run drew");
    Check(form.Edit2->text() == "2500", "the position box ends at 2500");
    if (argc > 1) after.copy(QRect(form.mapToGlobal(QPoint(0, 0)), form.size())).save(argv[1]);
    return failures == 0 ? 0 : 1;
}
