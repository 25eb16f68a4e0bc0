// The window as a person uses it, under the offscreen platform.

#include "main_window.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <cstring>
#include <string>

#include "drawing_display.h"
#include "run_driver.h"

namespace groupsim::ui {
namespace {

// The form and HeadlessRun both start from this seed, which is what makes their runs comparable
// down to the pixel.
constexpr uint32_t Seed = 11;

// The same run headless: its log and the pictures it leaves.
class HeadlessRun : public DrawingDisplay {
public:
    // The base class is constructed before map and chart, so at that point it may only keep the
    // references. The size is captured by value because the parameter is gone once the constructor
    // returns.
    HeadlessRun(const WorldParams& params, QSize windowSize)
        : DrawingDisplay(map, chart, [windowSize] { return windowSize; }) {
        RandomGenerator random(Seed);
        // The whole run takes place here, when all members exist, so the object is complete for
        // comparison as soon as it is built. Calls made by the driver reach the overrides below.
        RunDriver(world, params, random, *this).Run();
    }

    void ShowRound(int n) override { lastRound = n; }
    void ShowPosition(int) override {}
    void AppendLog(std::string_view text) override {
        // Each entry ends with a newline, including the last one, which the memo's text lacks; the
        // comparison adds it there.
        log += QString::fromUtf8(text.data(), text.size()) + "\n";
    }

    // The order of these members matters: map and chart are initialised from world.
    World world;
    MapView map{world};
    EvolutionChart chart{world};
    QString log;
    int lastRound = 0;
};

bool SameGrid(const World& a, const World& b) { return std::memcmp(&a.Grid, &b.Grid, sizeof a.Grid) == 0; }

}  // namespace

// Qt Test calls each private slot as a test of its own, and each builds its own form, so no window
// state carries over.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // Returns only once the window is exposed, because that is when the form sets up its world; a
    // test acting earlier could have its world replaced.
    std::unique_ptr<TForm1> ShownForm() {
        auto form = std::make_unique<TForm1>(Seed);
        form->show();
        if (!QTest::qWaitForWindowExposed(form.get())) qFatal("the window was never exposed");
        return form;
    }

private slots:
    void startsWithThePanelsDefaultsAndAWorld() {
        const auto form = ShownForm();
        const WorldParams defaults;
        QCOMPARE(form->RadioGroup1->ItemIndex(), defaults.Condition);
        QCOMPARE(form->RadioGroup3->ItemIndex(), 2);
        QCOMPARE(form->RadioGroup7->ItemIndex(), 2);
        QCOMPARE(form->RadioGroup5->ItemIndex(), 5);
        QCOMPARE(form->RadioGroup6->ItemIndex(), 1);
        QCOMPARE(form->RadioGroup9->ItemIndex(), 2);
        QCOMPARE(form->CurrentWorld().GroupCount, 4);
        QVERIFY(form->Edit1->text().isEmpty());
        QVERIFY(form->Memo1->toPlainText().isEmpty());
        QCOMPARE(form->MapBox->size(), QSize(400, 400));
        // Drawn from the form's own world, so the check holds whatever the random numbers put
        // there.
        MapView expected(form->CurrentWorld());
        expected.DrawMap();
        QCOMPARE(form->MapImage(), expected.Image());
    }

    // Qt Test pairs this with the slot of the same name without _data and runs that slot once for
    // each row.
    void startRunsAndShowsTheRun_data() {
        QTest::addColumn<int>("playMode");
        QTest::newRow("move change") << play_mode::MoveChange;
        QTest::newRow("move") << play_mode::Move;
        QTest::newRow("change") << play_mode::Change;
    }

    void startRunsAndShowsTheRun() {
        QFETCH(int, playMode);
        const auto form = ShownForm();
        form->RadioGroup1->SetItemIndex(4);
        form->RadioGroup7->SetItemIndex(0);
        form->RadioGroup3->SetItemIndex(playMode);
        // The checks follow without waiting, so the click has to return only after the run is
        // over.
        QTest::mouseClick(form->BitBtn1, Qt::LeftButton);

        // Built from the form's parameters and its size including the window frame, which is the
        // size the chart is drawn for.
        const HeadlessRun expected(form->Params(), form->frameGeometry().size());
        QCOMPARE(form->Memo1->toPlainText() + "\n", expected.log);
        QCOMPARE(form->Edit1->text(), QString::number(expected.lastRound));
        QCOMPARE(form->Edit2->text(), QString("2500"));
        QVERIFY(SameGrid(form->CurrentWorld(), expected.world));
        QCOMPARE(form->MapImage(), expected.map.Image());
        QCOMPARE(form->ChartImage(), expected.chart.Image());
        // What the boxes show on the screen, not only what was drawn.
        QCOMPARE(form->MapBox->grab().toImage().convertToFormat(QImage::Format_RGB32), expected.map.Image());
        // Images in different formats never compare equal, so what grab() returns is converted
        // first.
        QCOMPARE(form->ProcessBox->grab().toImage().convertToFormat(QImage::Format_RGB32),
                 expected.chart.Image());
    }

    void panelSelectionReachesTheModel() {
        const auto form = ShownForm();
        form->RadioGroup1->SetItemIndex(6);
        form->RadioGroup3->SetItemIndex(play_mode::Move);
        QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
        // Written out in full, so this test does not depend on a second run of the model. The
        // table is symmetric with zeros on its diagonal.
        QCOMPARE(form->Memo1->toPlainText(), QString("#1 : 0  \n#2 : 0  \nNormal End of Job\n"
                                                     " 0.0 1.0 1.0 1.0\n 1.0 0.0 4.0 5.0\n"
                                                     " 1.0 4.0 0.0 1.0\n 1.0 5.0 1.0 0.0"));
    }

    void onlyASystemPaintSetsUpANewWorld() {
        const auto form = ShownForm();
        form->RadioGroup1->SetItemIndex(4);
        form->RadioGroup7->SetItemIndex(0);
        QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
        // A copy, since the form's own world is expected to be replaced further down.
        World afterRun = form->CurrentWorld();

        // Activation, focus and a plain update are not the system asking.
        form->activateWindow();
        form->RadioGroup6->setFocus();
        form->MapBox->update();
        form->update();
        // Lets the event loop deliver the updates requested above; without it the comparison would
        // come before any repaint.
        QTest::qWait(50);
        QVERIFY(SameGrid(form->CurrentWorld(), afterRun));

        // Hiding and showing again exposes the window: a new world and an empty chart.
        form->hide();
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTest::qWait(50);
        QVERIFY(!SameGrid(form->CurrentWorld(), afterRun));
        World empty;
        EvolutionChart fresh(empty);
        // A chart with only its frame drawn is what the form must show after the new world is set
        // up.
        fresh.ProcessFrame(form->frameGeometry().size());
        QCOMPARE(form->ChartImage(), fresh.Image());
        QCOMPARE(form->ProcessBox->grab().toImage().convertToFormat(QImage::Format_RGB32), fresh.Image());
        MapView redrawn(form->CurrentWorld());
        redrawn.DrawMap();
        QCOMPARE(form->MapBox->grab().toImage().convertToFormat(QImage::Format_RGB32), redrawn.Image());
    }

    void endAndEnterCloseTheWindow() {
        auto form = ShownForm();
        QTest::mouseClick(form->BitBtn2, Qt::LeftButton);
        QVERIFY(!form->isVisible());

        form = ShownForm();
        form->activateWindow();
        // Focus goes to a button inside the group, so the key press must get from there up to the
        // form.
        form->RadioGroup7->findChildren<QRadioButton*>().first()->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(!form->isVisible());

        form = ShownForm();
        form->Edit1->setFocus();
        // Key_Enter is the keypad's key and Key_Return the main one; both must close the window.
        QTest::keyClick(form->Edit1, Qt::Key_Enter);
        QVERIFY(!form->isVisible());

        // The memo takes Enter as a new line.
        form = ShownForm();
        form->Memo1->setFocus();
        QTest::keyClick(form->Memo1, Qt::Key_Return);
        QVERIFY(form->isVisible());
        // The memo was empty, so the new line is all it holds.
        QCOMPARE(form->Memo1->toPlainText(), QString("\n"));
    }
};

}  // namespace groupsim::ui

// Supplies main(), which creates the application and runs the slots. The moc file is included
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(groupsim::ui::MainWindowTest)
#include "main_window_test.moc"
