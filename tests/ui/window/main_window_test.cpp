// The window as a person uses it, under the offscreen platform.

#include "ui/window/main_window.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <cstring>
#include <string>

#include "model/run_driver.h"
#include "ui/drawing/drawing_display.h"

namespace groupsim::ui {
namespace {

constexpr uint32_t Seed = 11;

// The same run headless: its log and the pictures it leaves.
class HeadlessRun : public DrawingDisplay {
public:
    HeadlessRun(const WorldParams& params, QSize windowSize)
        : DrawingDisplay(map, chart, [windowSize] { return windowSize; }) {
        RandomGenerator random(Seed);
        RunDriver(world, params, random, *this).Run();
    }

    void ShowRound(int n) override { lastRound = n; }
    void ShowPosition(int) override {}
    void AppendLog(std::string_view text) override {
        log += QString::fromUtf8(text.data(), qsizetype(text.size())) + "\n";
    }

    World world;
    MapView map{world};
    EvolutionChart chart{world};
    QString log;
    int lastRound = 0;
};

bool SameGrid(const World& a, const World& b) { return a.Grid == b.Grid; }

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<MainWindow> ShownWindow() {
        auto window = std::make_unique<MainWindow>(Seed);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) qFatal("the window was never exposed");
        return window;
    }

private slots:
    void startsWithThePanelsDefaultsAndAWorld() {
        const auto window = ShownWindow();
        const WorldParams defaults;
        QCOMPARE(window->ConditionGroup()->ItemIndex(), defaults.Condition);
        QCOMPARE(window->PlayModeGroup()->ItemIndex(), 2);
        QCOMPARE(window->ThresholdGroup()->ItemIndex(), 2);
        QCOMPARE(window->DistanceParGroup()->ItemIndex(), 5);
        QCOMPARE(window->ImpactGroup()->ItemIndex(), 1);
        QCOMPARE(window->SearchDistGroup()->ItemIndex(), 2);
        QCOMPARE(window->CurrentWorld().GroupCount, 4);
        QVERIFY(window->RoundBox()->text().isEmpty());
        QVERIFY(window->RunLog()->toPlainText().isEmpty());
        QCOMPARE(window->MapBox()->size(), QSize(400, 400));
        MapView expected(window->CurrentWorld());
        expected.DrawMap();
        QCOMPARE(window->MapImage(), expected.Image());
    }

    void startRunsAndShowsTheRun_data() {
        QTest::addColumn<int>("playMode");
        QTest::newRow("move change") << play_mode::MoveChange;
        QTest::newRow("move") << play_mode::Move;
        QTest::newRow("change") << play_mode::Change;
    }

    void startRunsAndShowsTheRun() {
        QFETCH(int, playMode);
        const auto window = ShownWindow();
        window->ConditionGroup()->SetItemIndex(4);
        window->ThresholdGroup()->SetItemIndex(0);
        window->PlayModeGroup()->SetItemIndex(playMode);
        QTest::mouseClick(window->StartButton(), Qt::LeftButton);

        const HeadlessRun expected(window->Params(), window->frameGeometry().size());
        QCOMPARE(window->RunLog()->toPlainText() + "\n", expected.log);
        QCOMPARE(window->RoundBox()->text(), QString::number(expected.lastRound));
        QCOMPARE(window->PositionBox()->text(), QString("2500"));
        QVERIFY(SameGrid(window->CurrentWorld(), expected.world));
        QCOMPARE(window->MapImage(), expected.map.Image());
        QCOMPARE(window->ChartImage(), expected.chart.Image());
        // What the boxes show on the screen, not only what was drawn.
        QCOMPARE(window->MapBox()->grab().toImage().convertToFormat(QImage::Format_RGB32),
                 expected.map.Image());
        QCOMPARE(window->ChartBox()->grab().toImage().convertToFormat(QImage::Format_RGB32),
                 expected.chart.Image());
    }

    void panelSelectionReachesTheModel() {
        const auto window = ShownWindow();
        window->ConditionGroup()->SetItemIndex(6);
        window->PlayModeGroup()->SetItemIndex(play_mode::Move);
        QTest::mouseClick(window->StartButton(), Qt::LeftButton);
        QCOMPARE(window->RunLog()->toPlainText(), QString("#1 : 0  \n#2 : 0  \nNormal End of Job\n"
                                                          " 0.0 1.0 1.0 1.0\n 1.0 0.0 4.0 5.0\n"
                                                          " 1.0 4.0 0.0 1.0\n 1.0 5.0 1.0 0.0"));
    }

    void onlyASystemPaintSetsUpANewWorld() {
        const auto window = ShownWindow();
        window->ConditionGroup()->SetItemIndex(4);
        window->ThresholdGroup()->SetItemIndex(0);
        QTest::mouseClick(window->StartButton(), Qt::LeftButton);
        World afterRun = window->CurrentWorld();

        // Activation, focus and a plain update are not the system asking.
        window->activateWindow();
        window->ImpactGroup()->setFocus();
        window->MapBox()->update();
        window->update();
        QTest::qWait(50);
        QVERIFY(SameGrid(window->CurrentWorld(), afterRun));

        // Hiding and showing again exposes the window: a new world and an empty chart.
        window->hide();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTest::qWait(50);
        QVERIFY(!SameGrid(window->CurrentWorld(), afterRun));
        World empty;
        EvolutionChart fresh(empty);
        fresh.DrawFrame(window->frameGeometry().size());
        QCOMPARE(window->ChartImage(), fresh.Image());
        QCOMPARE(window->ChartBox()->grab().toImage().convertToFormat(QImage::Format_RGB32), fresh.Image());
        MapView redrawn(window->CurrentWorld());
        redrawn.DrawMap();
        QCOMPARE(window->MapBox()->grab().toImage().convertToFormat(QImage::Format_RGB32), redrawn.Image());
    }

    void endAndEnterCloseTheWindow() {
        auto window = ShownWindow();
        QTest::mouseClick(window->EndButton(), Qt::LeftButton);
        QVERIFY(!window->isVisible());

        window = ShownWindow();
        window->activateWindow();
        window->ThresholdGroup()->findChildren<QRadioButton*>().first()->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(!window->isVisible());

        window = ShownWindow();
        window->RoundBox()->setFocus();
        QTest::keyClick(window->RoundBox(), Qt::Key_Enter);
        QVERIFY(!window->isVisible());

        // The memo takes Enter as a new line.
        window = ShownWindow();
        window->RunLog()->setFocus();
        QTest::keyClick(window->RunLog(), Qt::Key_Return);
        QVERIFY(window->isVisible());
        QCOMPARE(window->RunLog()->toPlainText(), QString("\n"));
    }
};

}  // namespace groupsim::ui

QTEST_MAIN(groupsim::ui::MainWindowTest)
#include "main_window_test.moc"
