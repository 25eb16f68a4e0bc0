// The window's palette under the offscreen platform: its map and chart in
// the clear colours against groupsim-cli --palette clear of the same run, and
// View > Clear colours changing them on the screen both ways.

#include <QAction>
#include <QByteArray>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <string>
#include <vector>

#include "runs/request/run_arguments.h"
#include "runs/request/run_request.h"
#include "tests/support/process.h"
#include "tests/support/temp_files.h"
#include "ui/window/main_window.h"

namespace groupsim::ui {
namespace {

// Runs the event loop until the window has a run and that run is over, for up to two minutes. The
// null test comes first because there may be no run yet; a timeout gives false, which callers must
// check.
bool RunOver(const MainWindow& window) {
    return QTest::qWaitFor([&window] { return window.ShownRun() && window.ShownRun()->Over(); }, 120000);
}

// Finds the action by its text, mnemonic ampersands included, so a renamed menu or entry gives
// nullptr. The prefix match allows for more text after the name.
QAction* ClearColoursAction(const MainWindow& window) {
    for (QAction* menu : window.Menus()->actions())
        if (menu->menu() && menu->text() == "&View")
            for (QAction* action : menu->menu()->actions())
                if (action->text().startsWith("&Clear colours")) return action;
    return nullptr;
}

// QImage equality takes in size and format as well as pixels, so the grab is brought to RGB32
// before it is compared with a decoded picture.
QImage Shown(QWidget* box) { return box->grab().toImage().convertToFormat(QImage::Format_RGB32); }

class PaletteWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindow> ShownWindow(const std::vector<std::string>& args) {
        auto window = std::make_unique<MainWindow>(runs::MakeRunRequest(runs::ParseRunArguments(args)));
        window->show();
        // QVERIFY returns without a value on failure, so a helper that returns something has to
        // end the program with qFatal instead.
        if (!QTest::qWaitForWindowExposed(window.get())) qFatal("the window was never exposed");
        return window;
    }

    // The files of the command's map, chart and animation of the run `args` gives, in `palette`.
    struct Pictures {
        // Kept as the raw bytes of the files, so that saved files can be compared exactly; the two
        // functions below decode them for comparison with images in memory.
        std::string Map, Chart, Animation;
        QImage MapImage() const { return QImage::fromData(QByteArray::fromStdString(Map)); }
        QImage ChartImage() const { return QImage::fromData(QByteArray::fromStdString(Chart)); }
    };
    // Takes `args` by value, since the palette and output options are appended to it while the
    // caller uses its own list again for the other palette.
    static Pictures CommandPictures(std::vector<std::string> args, const char* palette) {
        const testing::TempDir dir;
        for (const char* arg : {"--palette", palette, "--map-png"}) args.emplace_back(arg);
        args.push_back((dir / "map.png").string());
        args.emplace_back("--chart-png");
        args.push_back((dir / "chart.png").string());
        args.emplace_back("--animation");
        args.push_back((dir / "run.gif").string());
        const testing::CliResult result = testing::CliRun(args, dir);
        if (result.Status != 0) qFatal("groupsim-cli failed: %s", result.Err.c_str());
        return {testing::ReadFile(dir / "map.png"), testing::ReadFile(dir / "chart.png"),
                testing::ReadFile(dir / "run.gif")};
    }

    // The window's saved map, chart and animation of the run it shows.
    static Pictures SavedPictures(MainWindow& window) {
        const testing::TempDir dir;
        window.SaveRunFile("--map-png", (dir / "map.png").string());
        window.SaveRunFile("--chart-png", (dir / "chart.png").string());
        window.SaveAnimation((dir / "run.gif").string());
        // The animation is not finished when SaveAnimation returns: this keeps the event loop
        // going until no progress is reported, and only then is run.gif read.
        if (!QTest::qWaitFor([&window] { return !window.AnimationProgress(); }, 120000))
            qFatal("no animation");
        return {testing::ReadFile(dir / "map.png"), testing::ReadFile(dir / "chart.png"),
                testing::ReadFile(dir / "run.gif")};
    }

private slots:
    // Qt Test pairs this with the test of the same name by the _data suffix and runs that test
    // once per row; the column name and type must match its QFETCH.
    void viewClearColoursShowsTheCommandsClearPictures_data() {
        QTest::addColumn<QStringList>("run");
        QTest::addRow("panel's world") << QStringList{"--seed", "5", "--threshold", "0.1"};
        QTest::addRow("in a margin") << QStringList{"--seed",      "4",          "--world",      "150x150",
                                                    "--vacancy",   "0.1",        "--max-rounds", "3",
                                                    "--play-mode", "move change"};
    }

    // Chosen before the run, the clear colours are the command's; chosen
    // back after it, the panel's are, the finished run kept.
    void viewClearColoursShowsTheCommandsClearPictures() {
        QFETCH(QStringList, run);
        std::vector<std::string> args;
        for (const QString& arg : run) args.push_back(arg.toStdString());
        const auto window = ShownWindow(args);
        window->Settings()->SpeedBox()->setCurrentIndex(int(DisplaySpeed::AtTheEnd));
        QAction* clear = ClearColoursAction(*window);
        // The action must start unchecked, because trigger() only toggles it: the first call below
        // turns the clear colours on, the second turns them off.
        QVERIFY(clear && clear->isCheckable() && !clear->isChecked());
        clear->trigger();
        QCOMPARE(window->CurrentPalette(), PaletteName::Clear);

        QTest::mouseClick(window->StartButton(), Qt::LeftButton);
        QVERIFY(RunOver(*window));
        const Pictures clearPictures = CommandPictures(args, "clear");
        QCOMPARE(window->MapImage(), clearPictures.MapImage());
        QCOMPARE(window->ChartImage(), clearPictures.ChartImage());
        // The comparisons above read the images the window holds; this one reads what the widget
        // paints.
        QCOMPARE(Shown(window->MapBox()), clearPictures.MapImage());
        // What the window saves is in the colours it shows, the command's files byte for byte.
        const Pictures saved = SavedPictures(*window);
        QVERIFY(saved.Map == clearPictures.Map);
        QVERIFY(saved.Chart == clearPictures.Chart);
        // Two missing animations would compare equal as empty strings, so emptiness is ruled out
        // first.
        QVERIFY(!saved.Animation.empty() && saved.Animation == clearPictures.Animation);

        // No new run is started after this, so the panel pictures can match only if the finished
        // run is redrawn in the other colours.
        clear->trigger();
        QCOMPARE(window->CurrentPalette(), PaletteName::Panel);
        const Pictures panelPictures = CommandPictures(args, "panel");
        QCOMPARE(window->MapImage(), panelPictures.MapImage());
        QCOMPARE(window->ChartImage(), panelPictures.ChartImage());
        QCOMPARE(Shown(window->ChartBox()), panelPictures.ChartImage());
    }

    // A run goes on in the colours chosen during it, and a new world keeps them.
    void thePaletteHoldsThroughARunAndANewWorld() {
        const std::vector<std::string> args = {"--seed", "8", "--world", "120x120", "--max-rounds", "4"};
        const auto window = ShownWindow(args);
        window->Settings()->SpeedBox()->setCurrentIndex(int(DisplaySpeed::RoundByRound));
        QTest::mouseClick(window->StartButton(), Qt::LeftButton);
        // The palette has to change in mid-run; a run already over here would leave that untested,
        // so it fails the test.
        QVERIFY(window->ShownRun() && !window->ShownRun()->Over());
        window->SetPalette(PaletteName::Clear);
        QVERIFY(ClearColoursAction(*window)->isChecked());
        QVERIFY(RunOver(*window));
        // The command uses the clear colours from its first round, so a match shows that nothing
        // drawn before the switch kept the panel's colours.
        const Pictures clearPictures = CommandPictures(args, "clear");
        QCOMPARE(window->MapImage(), clearPictures.MapImage());
        QCOMPARE(window->ChartImage(), clearPictures.ChartImage());

        window->ShowNewWorld();
        // The new world has not been run, so the expected map is drawn here from the window's own
        // world, cleared first and then drawn.
        MapView expected(window->CurrentWorld(), GroupsimPanelCellPixels, PaletteName::Clear);
        expected.ClearMap(window->frameGeometry().size());
        expected.DrawMap();
        QCOMPARE(window->MapImage(), expected.Image());
    }

    void aBadPaletteIsRefusedWithTheCommandsMessage() {
        const testing::TempDir dir;
        const std::string command = testing::ShellQuoted(GROUPSIM_WINDOW) + " --palette grey 2>" +
                                    testing::ShellQuoted(dir / "err.txt");
        const int status = std::system(command.c_str());
        // std::system gives a wait status, not the exit code, and WEXITSTATUS means something only
        // after a normal exit, so that is checked first.
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 2);
        // The whole of standard error is compared, so even one extra line of output fails the
        // test.
        QCOMPARE(testing::ReadFile(dir / "err.txt"),
                 std::string("groupsim: --palette: \"grey\" is not a palette: panel or clear\n"));
    }
};

}  // namespace
}  // namespace groupsim::ui

// The test class is defined in this .cpp file, so its moc output has to be included here, after
// the class.
QTEST_MAIN(groupsim::ui::PaletteWindowTest)
#include "palette_window_test.moc"
