// The window as a person uses it, under the offscreen platform.

#include "ui/window/main_window.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "cli/shell_words.h"
#include "model/run_driver.h"
#include "runs/options/scenario_file.h"
#include "runs/request/run_arguments.h"
#include "runs/request/run_request.h"
#include "runs/request/single_run.h"
#include "tests/support/process.h"
#include "ui/drawing/drawing_display.h"
#include "ui/window/run_files.h"

namespace groupsim::ui {
namespace {

// The same number as in ShownWindow's default "--seed 11". The headless runs below take this
// constant, so the two must change together or they would no longer be the same run.
constexpr uint32_t Seed = 11;

// The same run headless: its log and the pictures it leaves.
class HeadlessRun : public DrawingDisplay {
public:
    // The base class is handed map and chart before these members are constructed, so the run
    // starts in the body, when they exist. The window's size comes in as a function's answer
    // because the display asks for it when it draws; passing the tested window's size makes the
    // pictures comparable.
    HeadlessRun(const WorldParams& params, QSize windowSize)
        : DrawingDisplay(map, chart, [windowSize] { return windowSize; }) {
        RandomGenerator random(Seed);
        RunDriver(world, params, random, *this).Run();
    }

    void ShowRound(int n) override { lastRound = n; }
    void ShowPosition(int) override {}
    // Ends every line with a newline, the last one too. The window's memo has none at its end,
    // which is why the tests add one before comparing.
    void AppendLog(std::string_view text) override {
        log += QString::fromUtf8(text.data(), qsizetype(text.size())) + "\n";
    }

    // Must stay declared before map and chart: members are initialised in this order, and both are
    // built on the world.
    World world;
    MapView map{world};
    EvolutionChart chart{world};
    QString log;
    int lastRound = 0;
};

// Compares the cells alone, not the other things a World holds.
bool SameGrid(const World& a, const World& b) { return a.Grid == b.Grid; }

QString Text(const std::string& text) { return QString::fromStdString(text); }

// Covers a run that was stopped as well as one that reached its end; a test that cares which asks
// for CurrentState() afterwards. Events are handled during the wait.
bool RunOver(const MainWindow& window) {
    return QTest::qWaitFor([&window] { return window.ShownRun() && window.ShownRun()->Over(); }, 120000);
}

// Waits for one given state for up to a minute. A run that ends before reaching it makes this time
// out and return false.
bool RunIn(const MainWindow& window, LiveRun::State state) {
    return QTest::qWaitFor([&] { return window.ShownRun() && window.ShownRun()->CurrentState() == state; },
                           60000);
}

// Waits for the animation being saved, which the status line then says was saved.
bool AnimationSaved(const MainWindow& window) {
    // The progress dialog also goes away when a save is cancelled, so its absence alone proves
    // nothing; the status line tells the two apart.
    return QTest::qWaitFor([&window] { return !window.AnimationProgress(); }, 120000) &&
           window.StatusLine()->text().startsWith("Saved ");
}

// A run made headless and stopped after `agentSteps` agents: its log as
// the window's memo holds it, and its counts.
struct StoppedRun {
    // Repeats a run up to the very agent at which the window's was stopped. That point differs
    // from one test run to the next, so the step count has to be read from the window's run after
    // it has stopped. Stop() comes last, so that what it logs is part of the text.
    StoppedRun(const WorldParams& params, uint32_t seed, int64_t agentSteps) {
        QStringList lines;
        // The callback refers to the local list, which is declared before the run and so outlives
        // it.
        runs::SingleRun run(params, seed,
                            {.Log = [&lines](std::string_view line) { lines << Text(std::string(line)); }});
        for (int64_t step = 0; step < agentSteps; ++step) run.StepAgent();
        run.Stop();
        // Joined, not ended, with newlines, since the memo's plain text has none after its last
        // line.
        log = lines.join('\n');
        std::ostringstream table;
        run.Counts().WriteCsv(table, "");
        counts = table.str();
    }
    QString log;
    std::string counts;
};

// groupsim-cli run with the window's command line, less its name, and `more`.
testing::CliResult RunCommandLine(const MainWindow& window, const std::vector<std::string>& more,
                                  const testing::TempDir& dir) {
    // The command line is the one a person would copy, so splitting it as a shell would also tests
    // its quoting.
    std::vector<std::string> words = cli::SplitShellWords(window.CommandLine());
    words.erase(words.begin());
    words.insert(words.end(), more.begin(), more.end());
    return testing::CliRun(words, dir);
}

// Answers the modal dialogs that come up, one answer each in turn, and
// keeps the title of each dialog it answered.
class DialogAnswers : public QObject {
public:
    // A modal dialog holds up the call that opened it in an event loop of its own, so the test
    // cannot answer after that call. A timer still fires in that loop, which is why an object of
    // this class must exist before the dialog is opened.
    explicit DialogAnswers(std::vector<std::function<void(QWidget* dialog)>> answers)
        : answers_(std::move(answers)) {
        connect(&timer_, &QTimer::timeout, this, [this] {
            QWidget* dialog = QApplication::activeModalWidget();
            // Passes over a dialog already answered that is still closing, one not yet on the
            // screen, and whatever comes up once the answers are used up.
            if (!dialog || dialog == last_ || size_t(asked.size()) == answers_.size() || !dialog->isVisible())
                return;
            last_ = dialog;
            // Noted before the answer is given, so that its index follows from the count: the
            // first dialog makes the size 1 and takes answer 0.
            asked << dialog->windowTitle();
            answers_[size_t(asked.size() - 1)](dialog);
        });
        // Looks for a dialog every 10 ms for as long as this object lives; leaving its scope ends
        // the answering.
        timer_.start(10);
    }
    // Its size tells a test how many dialogs came up, none included.
    QStringList asked;

private:
    std::vector<std::function<void(QWidget* dialog)>> answers_;
    QWidget* last_ = nullptr;
    QTimer timer_;
};

// Clicks the dialog's button whose text, less its access key mark, starts with `text`.
void ClickButton(QWidget* dialog, const QString& text) {
    // "Close" thus finds a button whose caption goes on after that word. Hidden buttons are passed
    // over. The function returns right after the click, which may close the dialog whose buttons
    // it is going through; with no match it warns and leaves the dialog open.
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        if (button->isVisible() && QString(button->text()).remove('&').startsWith(text)) {
            button->click();
            return;
        }
    qWarning("no button %s", qPrintable(text));
}

// Accepts a file dialog with `name` typed into its name box (empty: as it stands) in `folder`.
void ChooseFile(QWidget* dialog, const QString& folder, const QString& name) {
    auto* files = qobject_cast<QFileDialog*>(dialog);
    // A dialog of another kind ends the test program here, as there would be no name box to fill.
    if (!files) qFatal("not a file dialog: %s", qPrintable(dialog->windowTitle()));
    // The folder is set first, because the name is then looked up in it.
    files->setDirectory(folder);
    if (!name.isEmpty()) files->selectFile(name);
    // Called by name through Qt's meta-object because accept() is protected in QFileDialog.
    QMetaObject::invokeMethod(files, "accept");
}

// Agents visited by the whole run of `params` and the seed.
int64_t AgentStepsOfRun(const WorldParams& params) {
    runs::SingleRun run(params, Seed, {});
    // Starts at 1 because the call that returns false is counted too: if StepAgent() returned true
    // 9 999 times before it, the result is 10 000.
    int64_t steps = 1;
    while (run.StepAgent()) ++steps;
    return steps;
}

}  // namespace

// Each slot opens its own window, uses it through clicks and keys, and compares the outcome with a
// headless run, with groupsim-cli or with pictures drawn afresh from the window's world. The
// methods under plain private are helpers and are not run as tests.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // Parses its words as the program parses its command line, then waits until the window is
    // really on the screen, since being exposed is what sets up a world. Tests that need a seed
    // from the clock pass an empty list.
    std::unique_ptr<MainWindow> ShownWindow(const std::vector<std::string>& args = {"--seed", "11"}) {
        auto window = std::make_unique<MainWindow>(runs::MakeRunRequest(runs::ParseRunArguments(args)));
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) qFatal("the window was never exposed");
        return window;
    }

    // A run over, stopped, paused or going, as the row `state` says.
    static void BringRunTo(MainWindow& window, const QString& state) {
        // Leaves the window as it opened, with a world but no run.
        if (state == "none") return;
        // Set before the run starts: at the slowest pace it is still going when the test gets to
        // closing the window.
        if (state == "going") window.Settings()->PaceSlider()->setValue(0);
        QTest::keyClick(&window, Qt::Key_F5);
        if (state == "paused") QTest::keyClick(&window, Qt::Key_F6);
        if (state == "stopped") QTest::keyClick(&window, Qt::Key_Escape);
        // A file or an animation is saved of a finished run, so both of these states pass through
        // "done" first.
        if (state == "done" || state == "saved" || state == "animated") QVERIFY(RunOver(window));
        if (state == "paused") QVERIFY(RunIn(window, LiveRun::State::Paused));
        if (state == "stopped") QVERIFY(RunIn(window, LiveRun::State::Stopped));
        if (state == "saved") {
            // The folder and the file in it are gone at the end of this block. That does no harm,
            // as the closing test needs no more than that the window has saved something of the
            // run.
            const testing::TempDir dir;
            window.SaveRunFile("--map-png", (dir / "map.png").string());
        }
        if (state == "animated") {
            const testing::TempDir dir;
            window.SaveAnimation((dir / "run.gif").string());
            QVERIFY(AnimationSaved(window));
            // Its progress dialog, shown when the animation takes a while, took the focus.
            window.activateWindow();
            // Keyboard shortcuts such as Ctrl+Q reach the active window, so the test must not go
            // on before this is true.
            QVERIFY(QTest::qWaitForWindowActive(&window));
        }
    }

private slots:
    // Qt Test calls this slot once before the others, so the variable is set before the first
    // window is made.
    void initTestCase() {
        // What the window remembers stays with the test.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config_.Path().string()));
    }

    void startsWithThePanelsDefaultsAndAWorld() {
        const auto window = ShownWindow();
        const WorldParams defaults;
        // The condition is compared with the model's own default, and the groups below with fixed
        // positions on the panel.
        QCOMPARE(window->ConditionGroup()->ItemIndex(), defaults.Condition);
        QCOMPARE(window->PlayModeGroup()->ItemIndex(), 2);
        QCOMPARE(window->ThresholdGroup()->ItemIndex(), 2);
        QCOMPARE(window->DistanceParGroup()->ItemIndex(), 5);
        QCOMPARE(window->ImpactGroup()->ItemIndex(), 1);
        QCOMPARE(window->SearchDistGroup()->ItemIndex(), 2);
        QCOMPARE(window->CurrentWorld().GroupCount, 4);
        // The round box and the log stay empty until a run writes to them, though a world is
        // already shown.
        QVERIFY(window->RoundBox()->text().isEmpty());
        QVERIFY(window->RunLog()->toPlainText().isEmpty());
        QCOMPARE(window->MapBox()->size(), QSize(400, 400));
        // Drawn anew from the window's world, so the picture is checked without a stored image
        // that would have to be kept up to date.
        MapView expected(window->CurrentWorld());
        expected.DrawMap();
        QCOMPARE(window->MapImage(), expected.Image());
    }

    void startRunsAndShowsTheRun_data() {
        QTest::addColumn<int>("playMode");
        QTest::addColumn<int>("speed");
        // Three play modes by three display speeds make nine rows, named like "move, at the end".
        for (const auto& [mode, name] :
             {std::pair{play_mode::MoveChange, "move change"}, std::pair{play_mode::Move, "move"},
              std::pair{play_mode::Change, "change"}})
            for (const auto& [speed, speedName] : {std::pair{DisplaySpeed::AgentByAgent, "agent by agent"},
                                                   std::pair{DisplaySpeed::RoundByRound, "round by round"},
                                                   std::pair{DisplaySpeed::AtTheEnd, "at the end"}})
                QTest::addRow("%s, %s", name, speedName) << mode << int(speed);
    }

    // Whatever the display speed, the run ends showing what the panel's run shows.
    void startRunsAndShowsTheRun() {
        // The window runs first and the headless run follows with the parameters read back from
        // the window, so the selections made on the panel are tested along with the run.
        QFETCH(int, playMode);
        QFETCH(int, speed);
        const auto window = ShownWindow();
        window->ConditionGroup()->SetItemIndex(4);
        window->ThresholdGroup()->SetItemIndex(0);
        window->PlayModeGroup()->SetItemIndex(playMode);
        window->Settings()->SpeedBox()->setCurrentIndex(speed);
        QTest::mouseClick(window->StartButton(), Qt::LeftButton);
        QVERIFY(RunOver(*window));
        QCOMPARE(window->ShownRun()->CurrentState(), LiveRun::State::Done);

        // Takes the window's frame size because the chart's drawing depends on it; another size
        // would give another picture.
        const HeadlessRun expected(window->Params(), window->frameGeometry().size());
        QCOMPARE(window->RunLog()->toPlainText() + "\n", expected.log);
        QCOMPARE(window->RoundBox()->text(), QString::number(expected.lastRound));
        // A round visits 2500 agents in this world, so the last position shown is 2500.
        QCOMPARE(window->PositionBox()->text(), QString("2500"));
        QVERIFY(SameGrid(window->CurrentWorld(), expected.world));
        QCOMPARE(window->MapImage(), expected.map.Image());
        QCOMPARE(window->ChartImage(), expected.chart.Image());
        // What the boxes show on the screen, not only what was drawn.
        QCOMPARE(window->MapBox()->grab().toImage().convertToFormat(QImage::Format_RGB32),
                 expected.map.Image());
        // Converted because a grabbed picture can come in another pixel format, and images of
        // unlike formats do not compare equal.
        QCOMPARE(window->ChartBox()->grab().toImage().convertToFormat(QImage::Format_RGB32),
                 expected.chart.Image());
    }

    void panelSelectionReachesTheModel() {
        const auto window = ShownWindow();
        // Position 6 is "5:skewed", the condition that commandLineOptionsSetUpTheWindow finds at
        // the same place.
        window->ConditionGroup()->SetItemIndex(6);
        window->PlayModeGroup()->SetItemIndex(play_mode::Move);
        QTest::mouseClick(window->StartButton(), Qt::LeftButton);
        QVERIFY(RunOver(*window));
        // Two rounds without a single move end the run. The matrix has four lines because the
        // three groups come after the one for empty cells. Three groups in the log prove that the
        // condition arrived, and the move rounds that the play mode did.
        QCOMPARE(window->RunLog()->toPlainText(), QString("#1 : 0  \n#2 : 0  \nNormal End of Job\n"
                                                          " 0.0 1.0 1.0 1.0\n 1.0 0.0 4.0 5.0\n"
                                                          " 1.0 4.0 0.0 1.0\n 1.0 5.0 1.0 0.0"));
    }

    void onlyASystemPaintSetsUpANewWorld() {
        // Without a seed each new world takes one from the clock.
        const auto window = ShownWindow({});
        // A copy, not a reference: the window's world may be replaced further on, and a reference
        // would then be compared with itself.
        const World before = window->CurrentWorld();
        // Activation, focus and a plain update are not the system asking.
        window->activateWindow();
        window->ImpactGroup()->setFocus();
        window->MapBox()->update();
        window->update();
        // Paint events are delivered from the event loop, so without this wait the comparison
        // would come before they had a chance to change anything.
        QTest::qWait(50);
        QVERIFY(SameGrid(window->CurrentWorld(), before));

        // Hiding and showing again exposes the window: a new world and an empty chart.
        window->hide();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTest::qWait(50);
        QVERIFY(!SameGrid(window->CurrentWorld(), before));
        // A world that was never set up and a chart with no more than its frame: this is what a
        // chart looks like before a run.
        World empty;
        EvolutionChart fresh(empty);
        fresh.DrawFrame(window->frameGeometry().size());
        QCOMPARE(window->ChartImage(), fresh.Image());
        QCOMPARE(window->ChartBox()->grab().toImage().convertToFormat(QImage::Format_RGB32), fresh.Image());
        // The box on the screen must show the new world and not a picture left from the one
        // before.
        MapView redrawn(window->CurrentWorld());
        redrawn.DrawMap();
        QCOMPARE(window->MapBox()->grab().toImage().convertToFormat(QImage::Format_RGB32), redrawn.Image());
    }

    // A repaint redraws a finished run; once a selection changes, the next sets up a new world.
    void aRunStaysOnTheScreenUntilASelectionChanges() {
        const auto window = ShownWindow();
        window->ConditionGroup()->SetItemIndex(4);
        window->ThresholdGroup()->SetItemIndex(0);
        QTest::mouseClick(window->StartButton(), Qt::LeftButton);
        QVERIFY(RunOver(*window));
        // World and pictures are copied here and compared twice: they must be the same after the
        // first hiding and showing, and different after the second.
        const World afterRun = window->CurrentWorld();
        const QImage map = window->MapImage(), chart = window->ChartImage();

        window->hide();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTest::qWait(50);
        QVERIFY(SameGrid(window->CurrentWorld(), afterRun));
        QCOMPARE(window->MapBox()->grab().toImage().convertToFormat(QImage::Format_RGB32), map);
        QCOMPARE(window->ChartBox()->grab().toImage().convertToFormat(QImage::Format_RGB32), chart);

        // The panel starts with position 1 of this group, as startsWithThePanelsDefaultsAndAWorld
        // checks, so clicking the third button is a real change.
        QTest::mouseClick(window->ImpactGroup()->findChildren<QRadioButton*>().at(2), Qt::LeftButton);
        QCOMPARE(window->ImpactGroup()->ItemIndex(), 2);
        window->hide();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QTest::qWait(50);
        QVERIFY(!SameGrid(window->CurrentWorld(), afterRun));
        // The finished run is let go together with its world, so nothing offers its files any
        // more.
        QVERIFY(window->ShownRun() == nullptr);
        QVERIFY(window->ChartImage() != chart);
    }

    // F6 pauses, F7 runs one round and pauses, F5 resumes, Esc stops: the
    // log stays the whole run's as far as it went, and says where it stopped.
    void pauseStepResumeAndStop() {
        const auto window = ShownWindow();
        window->ConditionGroup()->SetItemIndex(4);
        window->ThresholdGroup()->SetItemIndex(0);
        QTest::mouseClick(window->StartButton(), Qt::LeftButton);
        // Sent straight after Start, so the pause usually falls somewhere in the first round.
        // Nothing below depends on where.
        QTest::keyClick(window.get(), Qt::Key_F6);
        QVERIFY(RunIn(*window, LiveRun::State::Paused));
        const int64_t pausedAt = window->ShownRun()->AgentSteps();
        // Time for a run that had not really paused to visit more agents and give itself away.
        QTest::qWait(100);
        QCOMPARE(window->ShownRun()->AgentSteps(), pausedAt);

        QTest::keyClick(window.get(), Qt::Key_F7);
        QVERIFY(
            QTest::qWaitFor([&] { return window->ShownRun()->CurrentState() == LiveRun::State::Paused; }));
        // The step goes to the end of the round it was paused in and not a round's length further:
        // paused at agent 700, it stops at 2500 and not at 3200.
        QCOMPARE(window->ShownRun()->AgentSteps(), 2500);
        QCOMPARE(window->RoundBox()->text(), QString("1"));
        QCOMPARE(window->PositionBox()->text(), QString("2500"));
        QVERIFY(window->RunLog()->toPlainText().startsWith("#1 : "));

        // The panel takes no input while a run lasts, paused or not.
        QTest::mouseClick(window->ConditionGroup()->findChildren<QRadioButton*>().at(0), Qt::LeftButton);
        QCOMPARE(window->ConditionGroup()->ItemIndex(), 4);

        QTest::keyClick(window.get(), Qt::Key_F5);
        // Waits until the run is past agent 2500, so that the stop comes after it has gone on from
        // the pause.
        QVERIFY(QTest::qWaitFor([&] { return window->ShownRun()->AgentSteps() > 2600; }));
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QVERIFY(RunIn(*window, LiveRun::State::Stopped));
        // Escape with a run going stops the run and must not close the window.
        QVERIFY(window->isVisible());
        // Made with the count at which this run really stopped, since the moment Escape takes
        // effect cannot be foretold.
        const StoppedRun expected(window->SettingsRequest().Params, Seed, window->ShownRun()->AgentSteps());
        const QString log = window->RunLog()->toPlainText();
        QCOMPARE(log, expected.log);
        // Two endings are right: within a round the log names the round and the position, and at
        // the exact end of one it names the round alone.
        QVERIFY(log.endsWith(QString("Stopped at round %1, iteration %2")
                                 .arg(window->RoundBox()->text(), window->PositionBox()->text())) ||
                log.endsWith("Stopped after round " + window->RoundBox()->text()));
        std::ostringstream counts;
        window->ShownRun()->Run().Counts().WriteCsv(counts, "");
        QCOMPARE(counts.str(), expected.counts);
    }

    // Settings beyond the panel make the run that groupsim-cli makes with the copied command line.
    void settingsBeyondThePanelAreTheCommands_data() {
        // A flat list of pairs: even places name a box and odd places hold what goes into it.
        QTest::addColumn<QStringList>("settings");  // box, text
        QTest::newRow("world, empty cells, threshold, rounds, search") << QStringList{
            "world", "60x40", "vacancy", "0.1", "threshold", "0.25", "rounds", "3", "search", "3"};
        QTest::newRow("scenario file")
            << QStringList{"scenario", GROUPSIM_SCENARIO_DIR "/5-skewed.toml", "rounds", "4"};
    }

    void settingsBeyondThePanelAreTheCommands() {
        QFETCH(QStringList, settings);
        // No seed is given, so the command can repeat the run only if the copied line carries the
        // seed that the window took.
        const auto window = ShownWindow({});
        SettingsPanel* panel = window->Settings();
        // Steps by two through the pairs, so a row needs an even number of entries. A scenario and
        // the search distance are set through calls of their own; the others are typed into their
        // boxes key by key, as a person would.
        for (qsizetype i = 0; i < settings.size(); i += 2) {
            const QString& box = settings[i];
            const QString& text = settings[i + 1];
            if (box == "scenario") QVERIFY(window->OpenScenarioFile(text));
            if (box == "search") window->SearchDistGroup()->SetItemIndex(text.toInt());
            for (const auto& [name, edit] :
                 {std::pair{"world", panel->WorldBox()}, std::pair{"vacancy", panel->VacancyBox()},
                  std::pair{"threshold", panel->ThresholdBox()}, std::pair{"rounds", panel->MaxRoundsBox()}})
                if (box == name) QTest::keyClicks(edit, text);
        }
        QTest::mouseClick(window->StartButton(), Qt::LeftButton);
        QVERIFY(RunOver(*window));
        // No seed was given: the run took one from the clock, and says which.
        QVERIFY(window->StatusLine()->text().contains(QString::number(window->ShownSeed())));

        const testing::TempDir dir;
        // Runs the command in the temporary folder with a counts file added, which is then
        // compared byte for byte with the one the window saves.
        const testing::CliResult made =
            RunCommandLine(*window, {"--counts", (dir / "counts.csv").string()}, dir);
        QCOMPARE(made.Status, 0);
        QCOMPARE(window->RunLog()->toPlainText() + "\n", Text(made.Out));
        window->SaveRunFile("--counts", (dir / "saved.csv").string());
        QCOMPARE(testing::ReadFile(dir / "saved.csv"), testing::ReadFile(dir / "counts.csv"));
    }

    // A scenario file is read when it is opened, at start-up or from the
    // File menu: what becomes of the file later leaves the runs of the window
    // as they were, with the path and SHA-256 of what was read.
    void aScenarioFileIsReadOnceWhenOpened_data() {
        QTest::addColumn<bool>("atStartUp");
        // The two flags give the ways a file can be opened and then lost. The replacement is a
        // different valid scenario, so reading it again would succeed and show up as other groups
        // or another hash.
        QTest::addColumn<bool>("deleted");  // or replaced by another scenario
        QTest::newRow("opened, then replaced") << false << false;
        QTest::newRow("opened, then deleted") << false << true;
        QTest::newRow("given at start-up, then deleted") << true << true;
    }

    void aScenarioFileIsReadOnceWhenOpened() {
        QFETCH(bool, atStartUp);
        QFETCH(bool, deleted);
        const testing::TempDir dir;
        const std::string path = (dir / "scenario.toml").string();
        // A copy in the test's own folder, because it is removed further down and the original
        // must stay.
        std::filesystem::copy_file(GROUPSIM_SCENARIO_DIR "/5-skewed.toml", path);
        // Read before the window opens it, and before it is removed, to keep the group count and
        // the hash that the run has to show.
        const Scenario opened = runs::ReadScenarioFile(path);
        std::vector<std::string> args = {"--max-rounds", "2", "--seed", "4"};
        if (atStartUp) args.insert(args.end(), {"--scenario", path});
        const auto window = ShownWindow(args);
        if (!atStartUp) QVERIFY(window->OpenScenarioFile(QString::fromStdString(path)));

        // Removed in both cases, as copy_file refuses to write over a file that exists.
        std::filesystem::remove(path);
        if (!deleted) std::filesystem::copy_file(GROUPSIM_SCENARIO_DIR "/3-dist-1.5.toml", path);
        QTest::mouseClick(window->StartButton(), Qt::LeftButton);
        QVERIFY(RunOver(*window));
        QCOMPARE(int(window->CurrentWorld().GroupCount), opened.GroupCount);
        window->SaveRunFile("--counts", (dir / "counts.csv").string());
        // The spaces around it make sure that the whole hash is matched and not a part of a longer
        // word.
        QVERIFY(testing::ReadFile(dir / "counts.csv").find(" sha256=" + opened.Sha256 + " ") !=
                std::string::npos);
    }

    // Every file saved of a run is the file groupsim-cli writes for its command line.
    void savedFilesAreTheCommands() {
        const auto window = ShownWindow({"--condition", "4:polarized", "--threshold", "0.1", "--world",
                                         "40x40", "--vacancy", "0.2", "--seed", "3"});
        QTest::mouseClick(window->StartButton(), Qt::LeftButton);
        QVERIFY(RunOver(*window));
        // The line names every setting, those left at their defaults too, so it makes the same run
        // whatever the defaults of the command are. Values are quoted because some contain a
        // space.
        QCOMPARE(
            Text(window->CommandLine()),
            QString("groupsim-cli --condition \"4:polarized\" --play-mode \"change\" --threshold \"0.1\" "
                    "--distance-par \"4\" --impact \"d\" --search-dist \"9\" --world \"40x40\" "
                    "--vacancy \"0.2\" --seed 3"));
        const testing::TempDir dir;
        std::vector<std::string> outputs;
        for (const char* option :
             {"--map-png", "--chart-png", "--counts", "--metrics", "--world-csv", "--animation"}) {
            // `option + 2` skips the two dashes: "--map-png" gives the file "map-png" for the
            // command and "saved-map-png" for the window.
            outputs.insert(outputs.end(), {option, (dir / (option + 2)).string()});
            const std::string saved = (dir / (std::string("saved-") + (option + 2))).string();
            if (std::string_view(option) == "--animation")
                window->SaveAnimation(saved);
            else
                window->SaveRunFile(option, saved);
        }
        // The animation is made apart from the window, whose next run changes nothing in it.
        QTest::keyClick(window.get(), Qt::Key_F5);
        QVERIFY(AnimationSaved(*window));
        // The second run has the same settings and seed, so the window's command line is still
        // that of the run whose files were saved.
        QVERIFY(RunOver(*window));
        // One call of the command writes all six files.
        QCOMPARE(RunCommandLine(*window, outputs, dir).Status, 0);
        for (const char* option :
             {"--map-png", "--chart-png", "--counts", "--metrics", "--world-csv", "--animation"}) {
            const std::string saved = testing::ReadFile(dir / (std::string("saved-") + (option + 2)));
            // Two empty texts would be equal as well, so a file that was never written must not
            // pass.
            QVERIFY2(!saved.empty() && saved == testing::ReadFile(dir / (option + 2)), option);
        }
    }

    // The File menu offers a run's files under the captions it always had, in their order.
    void theFileMenuOffersEachFileOfARun() {
        const auto window = ShownWindow();
        QStringList saves;
        // The captions are compared with their ampersands, so a changed access key fails here too.
        for (QMenu* menu : window->findChildren<QMenu*>())
            if (menu->title() == "&File")
                for (QAction* action : menu->actions())
                    if (action->text().startsWith("Save ")) saves << action->text();
        QCOMPARE(saves,
                 QStringList({"Save &map as PNG…", "Save c&hart as PNG…", "Save &counts as CSV…",
                              "Save m&etrics as CSV…", "Save &world as CSV…", "Save &animation as GIF…"}));
    }

    // A large run's animation takes a while to make: the window's events go
    // on meanwhile, and cancelling it, or closing the window, leaves no file.
    void anAnimationIsMadeWhileTheWindowGoesOn() {
        // Not const, unlike in the other tests, because the window is destroyed below while it is
        // still saving. A million cells make the animation long enough to be caught unfinished.
        auto window = ShownWindow({"--world", "1000x1000", "--seed", "5"});
        window->Settings()->SpeedBox()->setCurrentIndex(int(DisplaySpeed::AtTheEnd));
        QTest::keyClick(window.get(), Qt::Key_F5);
        // Over 100 000 agents must be visited before the stop, or the animation of the stopped run
        // might be done before it can be cancelled.
        QVERIFY(QTest::qWaitFor([&] { return window->ShownRun()->AgentSteps() > 100000; }, 120000));
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QVERIFY(RunIn(*window, LiveRun::State::Stopped));
        // Copied to show that neither making the animation nor cancelling it touches the world on
        // the screen.
        const World shown = window->CurrentWorld();

        const testing::TempDir dir;
        window->SaveAnimation((dir / "first.gif").string());
        QProgressDialog* progress = window->AnimationProgress();
        QVERIFY(progress != nullptr);
        // Only the window's events move the dialog's bar.
        QVERIFY(QTest::qWaitFor(
            [&] { return window->AnimationProgress() == progress && progress->value() > 0; }, 60000));
        // The dialog's push button is its Cancel button.
        QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
        // Checked without waiting: when the click returns, the save has been given up and its
        // unfinished file removed.
        QVERIFY(window->AnimationProgress() == nullptr);
        QVERIFY(dir.Files().empty());
        QVERIFY2(window->StatusLine()->text().contains("was cancelled"),
                 qPrintable(window->StatusLine()->text()));
        QVERIFY(SameGrid(window->CurrentWorld(), shown));

        window->SaveAnimation((dir / "second.gif").string());
        QVERIFY(window->AnimationProgress() != nullptr);
        // Destroys the window with the animation still being made. The check that follows has no
        // wait either, so the destructor must have ended the save and cleared up after it.
        window.reset();
        QVERIFY(dir.Files().empty());
    }

    void commandLineOptionsSetUpTheWindow() {
        const auto window = ShownWindow({"--condition", "5:skewed", "--threshold", "0.25", "--world", "60x60",
                                         "--max-rounds", "7", "--search-dist", "Global", "--seed", "5"});
        QCOMPARE(window->ConditionGroup()->ItemIndex(), 6);
        // The one search distance shows in two places, the panel's group and the settings' box,
        // and both must agree.
        QCOMPARE(window->SearchDistGroup()->ItemIndex(), GlobalSearch);
        QCOMPARE(window->Settings()->SearchDistBox()->currentIndex(), GlobalSearch);
        // The threshold, the world's size, the rounds and the seed come back as text in the boxes,
        // in the form in which they were given.
        QCOMPARE(window->Settings()->ThresholdBox()->text(), QString("0.25"));
        QCOMPARE(window->Settings()->WorldBox()->text(), QString("60x60"));
        QCOMPARE(window->Settings()->MaxRoundsBox()->text(), QString("7"));
        QCOMPARE(window->Settings()->SeedBox()->text(), QString("5"));
        QCOMPARE(window->CurrentWorld().Grid.Width(), 60);
        // The panel's threshold replaces the box's.
        QTest::mouseClick(window->ThresholdGroup()->findChildren<QRadioButton*>().at(1), Qt::LeftButton);
        QVERIFY(window->Settings()->ThresholdBox()->text().isEmpty());
    }

    void badSettingsGiveTheCommandsMessage_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        // The option of groupsim-cli that takes the same value as the box, so the same bad text
        // can be given to both.
        QTest::addColumn<QString>("option");
        QTest::newRow("world") << "world"
                               << "10x10"
                               << "--world";
        QTest::newRow("vacancy") << "vacancy"
                                 << "1"
                                 << "--vacancy";
        QTest::newRow("threshold") << "threshold"
                                   << "-1"
                                   << "--threshold";
        QTest::newRow("rounds") << "rounds"
                                << "0"
                                << "--max-rounds";
        QTest::newRow("seed") << "seed"
                              << "x"
                              << "--seed";
    }

    // Types a bad value, presses Start, and compares the status line with what the command says to
    // the same value. The expected words are not written down here, so a message may be reworded
    // without changing this test.
    void badSettingsGiveTheCommandsMessage() {
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(QString, option);
        const auto window = ShownWindow({});
        SettingsPanel* panel = window->Settings();
        // Looked up with at(), which throws on a name that is not in the map, so a misspelt row
        // cannot pass unnoticed.
        const std::map<QString, QLineEdit*> boxes = {{"world", panel->WorldBox()},
                                                     {"vacancy", panel->VacancyBox()},
                                                     {"threshold", panel->ThresholdBox()},
                                                     {"rounds", panel->MaxRoundsBox()},
                                                     {"seed", panel->SeedBox()}};
        QTest::keyClicks(boxes.at(box), text);
        QTest::mouseClick(window->StartButton(), Qt::LeftButton);
        // A refused setting must start nothing.
        QVERIFY(window->ShownRun() == nullptr);
        const testing::TempDir dir;
        const testing::CliResult refused = testing::CliRun({option.toStdString(), text.toStdString()}, dir);
        QCOMPARE(refused.Status, 2);
        // The command puts its name before the message and a newline after it; the window shows
        // the message alone.
        QCOMPARE("groupsim-cli: " + window->StatusLine()->text() + "\n", Text(refused.Err));
    }

    // Without a display the program still reads its options, answers --help
    // and --version and refuses a bad command line; a good one that would
    // open the window is refused in one line, not by Qt aborting.
    void theProgramReadsItsOptionsWithoutADisplay_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("out");  // what standard output starts with
        QTest::addColumn<QString>("err");  // what the one line on standard error starts with
        // A working folder for asking groupsim-cli its version, so that no version number has to
        // be written here.
        const testing::TempDir dir;
        QTest::newRow("help") << QStringList{"--help"} << 0 << "Usage: groupsim [options]\n"
                              << "";
        QTest::newRow("version") << QStringList{"--version"} << 0
                                 << "groupsim " + Text(testing::CliVersion(dir)) + "\n"
                                 << "";
        QTest::newRow("a bad value") << QStringList{"--world", "10x10"} << 2 << ""
                                     << "groupsim: --world: ";
        QTest::newRow("an unknown option") << QStringList{"--bogus"} << 2 << ""
                                           << "groupsim: unknown option";
        // Qt's own options stand before and after the bad one: they have to be skipped, "-style"
        // together with its value, and the error must still name --threshold.
        QTest::newRow("a bad value among Qt's options")
            << QStringList{"-style", "fusion", "--threshold", "x", "-reverse"} << 2 << ""
            << "groupsim: --threshold: ";
        // Nothing is wrong with these options, so the refusal comes from opening the window and
        // not from reading the command line.
        QTest::newRow("a good command line") << QStringList{"--world", "40x40", "--seed", "3"} << 2 << ""
                                             << "groupsim: cannot open the window: no display";
    }

    void theProgramReadsItsOptionsWithoutADisplay() {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // QT_QPA_PLATFORM has to go as well: the tests run offscreen, and a child that inherited
        // the setting would need no display and open its window.
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(GROUPSIM_WINDOW, args);
        QVERIFY(program.waitForFinished(30000));
        // Asked before the exit code, because a program ended by abort() has no meaningful one.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), status);
        const QString output = program.readAllStandardOutput();
        const QString error = program.readAllStandardError();
        // startsWith("") is true of any text, so a row that expects no output needs a check of its
        // own.
        if (out.isEmpty())
            QVERIFY2(output.isEmpty(), qPrintable(output));
        else
            QVERIFY2(output.startsWith(out), qPrintable(output));
        if (args == QStringList{"--help"}) QVERIFY(output.contains("--scenario"));
        if (err.isEmpty())
            QVERIFY2(error.isEmpty(), qPrintable(error));
        else
            QVERIFY2(error.startsWith(err) && error.count('\n') == 1 && error.endsWith('\n'),
                     qPrintable(error));
    }

    // Ctrl+- and the slider's own keys slow a run down; at the slowest a
    // default run shown agent by agent lasts at least 30 s, and each round
    // shown round by round at least 2 s. Measured over a part of the run.
    void theSlowestPaceIsSlowEnoughToFollow_data() {
        QTest::addColumn<int>("speed");
        QTest::newRow("agent by agent") << int(DisplaySpeed::AgentByAgent);
        QTest::newRow("round by round") << int(DisplaySpeed::RoundByRound);
    }

    void theSlowestPaceIsSlowEnoughToFollow() {
        QFETCH(int, speed);
        const auto window = ShownWindow();
        QSlider* pace = window->Settings()->PaceSlider();
        // The slider starts at the fastest, so Ctrl+- has a step to go down.
        QCOMPARE(pace->value(), pace->maximum());
        QTest::keyClick(window.get(), Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(pace->value(), pace->maximum() - 1);
        // Home is a key of the slider itself and works there, whereas Ctrl+- was sent to the
        // window.
        pace->setFocus();
        QTest::keyClick(pace, Qt::Key_Home);
        QCOMPARE(pace->value(), 0);
        window->Settings()->SpeedBox()->setCurrentIndex(speed);
        QTest::keyClick(window.get(), Qt::Key_F5);
        QElapsedTimer clock;
        if (speed == int(DisplaySpeed::AgentByAgent)) {
            // The clock starts once the first agent has been visited, so that the time it takes to
            // start the run is not counted.
            QVERIFY(QTest::qWaitFor([&] { return window->ShownRun()->AgentSteps() >= 1; }, 60000));
            clock.start();
            constexpr int Agents = 40;
            QVERIFY(QTest::qWaitFor([&] { return window->ShownRun()->AgentSteps() >= 1 + Agents; }, 60000));
            // The time per agent times the agents of the whole run. If 40 agents took 2000 ms,
            // that is 0.05 s each, and a run of 10 000 visits would last 500 s. Empty parameters
            // are right here because the window was given nothing but a seed.
            const double seconds = double(clock.elapsed()) / 1000 / Agents * double(AgentStepsOfRun({}));
            QVERIFY2(seconds >= 30, qPrintable(QString("the run would last %1 s").arg(seconds)));
        } else {
            // Measured from the moment round 1 is shown to the moment round 2 is, which leaves out
            // the start of the run.
            QVERIFY(QTest::qWaitFor([&] { return window->RoundBox()->text() == "1"; }, 60000));
            clock.start();
            QVERIFY(QTest::qWaitFor([&] { return window->RoundBox()->text() == "2"; }, 60000));
            QVERIFY2(clock.elapsed() >= 2000, qPrintable(QString("a round took %1 ms").arg(clock.elapsed())));
        }
        // Faster at once, and no wait at the fastest: the run goes to its end.
        QTest::keyClick(pace, Qt::Key_End);
        // If the new pace did not reach a run that is already waiting, this wait would run out.
        QVERIFY(RunOver(*window));
    }

    // Go once (F7) before a run starts one that pauses after its first
    // round, and one more round each time it is paused; a run over gives way to a new one.
    void goOnceGoesARoundAtATime() {
        const auto window = ShownWindow();
        // Shown at the end the run goes quickest, past its first round if it began unchecked.
        window->Settings()->SpeedBox()->setCurrentIndex(int(DisplaySpeed::AtTheEnd));
        for (int round = 1; round <= 2; ++round) {
            QTest::keyClick(window.get(), Qt::Key_F7);
            QVERIFY(RunIn(*window, LiveRun::State::Paused));
            // 2500 agents make a round, so the total shows that each key press went exactly one
            // round, the first of them starting the run.
            QCOMPARE(window->ShownRun()->AgentSteps(), 2500 * round);
            QCOMPARE(window->RoundBox()->text(), QString::number(round));
        }
        // F5 now takes the paused run to its end, which the next F7 needs to find it over.
        QTest::keyClick(window.get(), Qt::Key_F5);
        QVERIFY(RunOver(*window));
        QTest::keyClick(window.get(), Qt::Key_F7);
        QVERIFY(RunIn(*window, LiveRun::State::Paused));
        // A new run has begun at its first round; had the old one gone on, the count would be
        // higher.
        QCOMPARE(window->ShownRun()->AgentSteps(), 2500);
    }

    // Closing by End, by Enter on the panel, by Ctrl+Q or by the window
    // manager asks first while a run would be lost: going, paused, or over
    // with nothing saved. Cancel keeps the window and the run; Save keeps
    // the run's files, named after the run, in a folder asked for.
    void closingAsksBeforeARunIsLost_data() {
        QTest::addColumn<QString>("state");  // none, going, paused, stopped, done, saved, animated
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("answer");  // empty: no question
        QTest::newRow("no run, End") << "none"
                                     << "End"
                                     << "";
        QTest::newRow("going, End, cancel") << "going"
                                            << "End"
                                            << "Cancel";
        QTest::newRow("paused, Ctrl+Q, close") << "paused"
                                               << "Ctrl+Q"
                                               << "Close";
        QTest::newRow("done, Enter on a threshold, cancel") << "done"
                                                            << "Enter"
                                                            << "Cancel";
        QTest::newRow("done, window manager, save") << "done"
                                                    << "manager"
                                                    << "Save";
        QTest::newRow("going, window manager, save") << "going"
                                                     << "manager"
                                                     << "Save";
        QTest::newRow("stopped, Enter on a threshold, close") << "stopped"
                                                              << "Enter"
                                                              << "Close";
        QTest::newRow("saved, End") << "saved"
                                    << "End"
                                    << "";
        QTest::newRow("its animation saved, Ctrl+Q") << "animated"
                                                     << "Ctrl+Q"
                                                     << "";
    }

    // Brings the run to the row's state, prepares the answers, closes the window by the row's
    // route, and then looks at how many questions came, whether the window is still there and what
    // was saved.
    void closingAsksBeforeARunIsLost() {
        QFETCH(QString, state);
        QFETCH(QString, route);
        QFETCH(QString, answer);
        const auto window = ShownWindow({"--condition", "4:polarized", "--seed", "7"});
        BringRunTo(*window, state);
        // Kept to be compared with the window's run later, never followed after the window could
        // have replaced it except where Cancel has shown it to be the same.
        const LiveRun* run = window->ShownRun();
        const testing::TempDir dir;
        std::vector<std::function<void(QWidget*)>> answers;
        // The first answer is for the question itself, a second one for the folder that Save asks
        // for. The folder is left as proposed by name, with nothing typed.
        if (!answer.isEmpty()) answers.push_back([answer](QWidget* box) { ClickButton(box, answer); });
        if (answer == "Save")
            answers.push_back([&dir](QWidget* files) { ChooseFile(files, Text(dir.Path()), {}); });
        // Must stand before the route is taken, since the call that closes the window does not
        // return until the question is answered.
        DialogAnswers answered(answers);
        if (route == "End") QTest::mouseClick(window->EndButton(), Qt::LeftButton);
        if (route == "Ctrl+Q") QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
        // Closes the native window from below the widget, the way a window manager's request
        // arrives.
        if (route == "manager") window->windowHandle()->close();
        if (route == "Enter") {
            QRadioButton* threshold = window->ThresholdGroup()->findChildren<QRadioButton*>().first();
            threshold->setFocus();
            QTest::keyClick(threshold, Qt::Key_Return);
        }
        // No question when nothing would be lost, two dialogs for Save, and one for Cancel or
        // Close.
        QCOMPARE(answered.asked.size(), answer.isEmpty() ? 0 : answer == "Save" ? 2 : 1);
        QCOMPARE(window->isVisible(), answer == "Cancel");
        if (answer == "Cancel") {
            // Cancel must leave the very same run, and one that was going must still be going, not
            // paused by the question.
            QVERIFY(window->ShownRun() == run);
            if (state == "going") QCOMPARE(run->CurrentState(), LiveRun::State::Running);
        }
        if (answer != "Save") return;
        // A run still going was stopped to be saved.
        QVERIFY(window->ShownRun()->Over());
        QStringList saved;
        for (const auto& file : dir.Files()) saved << Text(file.filename().string());
        // A folder lists its files in no fixed order, so they are sorted before comparing.
        saved.sort();
        // Five files, without the animation. The condition "4:polarized" appears with a dash, as a
        // colon does not go into the names.
        QCOMPARE(saved,
                 QStringList({"groupsim-4-polarized-seed7-chart.png", "groupsim-4-polarized-seed7-counts.csv",
                              "groupsim-4-polarized-seed7-map.png", "groupsim-4-polarized-seed7-metrics.csv",
                              "groupsim-4-polarized-seed7-world.csv"}));
        // Left out for the run that was going: it was stopped part of the way, while the command
        // would run to the end.
        if (state == "done") {
            const testing::CliResult made =
                RunCommandLine(*window, {"--counts", (dir / "counts.csv").string()}, dir);
            QCOMPARE(made.Status, 0);
            QCOMPARE(testing::ReadFile(dir / "groupsim-4-polarized-seed7-counts.csv"),
                     testing::ReadFile(dir / "counts.csv"));
        }
    }

    // Every display follows a change: Setup (F2) empties the round and the
    // position boxes, a new selection shows a new world of it at once, a
    // scenario file open marks no condition on the panel, and the position
    // box shows the positions of the largest world whole.
    void everyDisplayFollowsAChange() {
        const auto window = ShownWindow();
        QTest::keyClick(window.get(), Qt::Key_F5);
        QVERIFY(RunOver(*window));
        QTest::keyClick(window.get(), Qt::Key_F2);
        QVERIFY(window->ShownRun() == nullptr);
        // Setup drops the run, and its last round and position must not stay beside a new world.
        QVERIFY(window->RoundBox()->text().isEmpty());
        QVERIFY(window->PositionBox()->text().isEmpty());

        QTest::keyClick(window.get(), Qt::Key_F5);
        QVERIFY(RunOver(*window));
        QCOMPARE(int(window->CurrentWorld().GroupCount), 4);
        const World afterRun = window->CurrentWorld();
        // Changes from four groups to three, so the group count alone shows that the new world is
        // of the new condition.
        QTest::mouseClick(window->ConditionGroup()->findChildren<QRadioButton*>().at(6), Qt::LeftButton);
        // No key is pressed here: the selection itself must bring the new world.
        QVERIFY(QTest::qWaitFor([&] { return window->ShownRun() == nullptr; }, 5000));
        QVERIFY(!SameGrid(window->CurrentWorld(), afterRun));
        QCOMPARE(int(window->CurrentWorld().GroupCount), 3);
        QVERIFY(window->RoundBox()->text().isEmpty());
        MapView expected(window->CurrentWorld());
        expected.DrawMap();
        QCOMPARE(window->MapBox()->grab().toImage().convertToFormat(QImage::Format_RGB32), expected.Image());

        QVERIFY(window->OpenScenarioFile(GROUPSIM_SCENARIO_DIR "/3-dist-1.5.toml"));
        // -1 is the index of a group with no button marked.
        QCOMPARE(window->ConditionGroup()->ItemIndex(), -1);
        // This scenario has four groups and the world before it three, so the count tells when the
        // new world has come.
        QVERIFY(QTest::qWaitFor([&] { return window->CurrentWorld().GroupCount == 4; }, 5000));
        QTest::mouseClick(window->ConditionGroup()->findChildren<QRadioButton*>().at(1), Qt::LeftButton);
        QCOMPARE(window->ConditionGroup()->ItemIndex(), 1);
        // The panel and a scenario file exclude each other: marking a condition lets go of the
        // file.
        QVERIFY(!window->Settings()->HasScenarioFile());

        // A box too narrow for its digits scrolls them to the left to show the cursor after them.
        for (const int position : {2500, 20250, 4000000}) {
            window->ShowPosition(position);
            QLineEdit* box = window->PositionBox();
            // The rectangle is in the box's own coordinates, as scrolled at this moment.
            const QRect cursor = box->inputMethodQuery(Qt::ImCursorRectangle).toRect();
            // The cursor stands after the digits, which start inside the box.
            const int cursorX = cursor.center().x();
            // If the digits had been scrolled to the left, the cursor after them would stand
            // nearer to the edge than the text is wide. The second half keeps the cursor itself
            // inside the box.
            QVERIFY2(cursorX >= box->fontMetrics().horizontalAdvance(box->text()) && cursorX < box->width(),
                     qPrintable(box->text()));
        }
    }

    // Saving offers a name with the run's condition or scenario and its seed,
    // adds the extension where the name has none and starts where the last file went.
    void savingSuggestsANameAndKeepsTheFolder() {
        const auto window = ShownWindow({"--condition", "4:polarized", "--seed", "7"});
        QTest::keyClick(window.get(), Qt::Key_F5);
        QVERIFY(RunOver(*window));
        QCOMPARE(window->SuggestedFileName("--map-png"), QString("groupsim-4-polarized-seed7-map.png"));
        QAction* saveChart = nullptr;
        // Found by its caption with the ampersand in place, since the action has no accessor on
        // the window.
        for (QAction* action : window->findChildren<QAction*>())
            if (action->text() == "Save c&hart as PNG…") saveChart = action;
        QVERIFY(saveChart);
        const testing::TempDir dir;
        QString suggested, startedIn;
        {
            // In a block of its own, so that its timer is gone before the next object starts
            // answering. trigger() returns once the dialog has been closed.
            DialogAnswers answered({[&](QWidget* dialog) {
                suggested =
                    QFileInfo(qobject_cast<QFileDialog*>(dialog)->selectedFiles().value(0)).fileName();
                // Typed without an extension on purpose; the file checked for below is chart1.png.
                ChooseFile(dialog, Text(dir.Path()), "chart1");
            }});
            saveChart->trigger();
            QCOMPARE(answered.asked.size(), 1);
        }
        QCOMPARE(suggested, QString("groupsim-4-polarized-seed7-chart.png"));
        QVERIFY(std::filesystem::is_regular_file(dir / "chart1.png"));
        // Read back from the disk, so both the file's content and its format are tested.
        QCOMPARE(QImage(Text((dir / "chart1.png").string())).convertToFormat(QImage::Format_RGB32),
                 window->ChartImage());
        {
            // The second time the dialog is only asked where it stands and then cancelled, so no
            // other file is written.
            DialogAnswers answered({[&](QWidget* dialog) {
                startedIn = qobject_cast<QFileDialog*>(dialog)->directory().absolutePath();
                ClickButton(dialog, "Cancel");
            }});
            saveChart->trigger();
            QCOMPARE(answered.asked.size(), 1);
        }
        // Both paths go through QDir, so that they are compared in the same form.
        QCOMPARE(startedIn, QDir(Text(dir.Path())).absolutePath());
    }

    void fileNamesOfARun_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("name");
        // The colon and the equals sign become dashes while the point stays: "3:dist=1.5" gives
        // "3-dist-1.5".
        QTest::newRow("condition") << QStringList{"--condition", "3:dist=1.5"} << "--counts"
                                   << "groupsim-3-dist-1.5-seed7-counts.csv";
        QTest::newRow("condition with a space") << QStringList{"--condition", "4:equal dist"} << "--animation"
                                                << "groupsim-4-equal-dist-seed7-animation.gif";
        // With a scenario the name comes from the file, without its folder and extension.
        QTest::newRow("scenario file")
            << QStringList{"--scenario", GROUPSIM_SCENARIO_DIR "/5-skewed.toml"} << "--world-csv"
            << "groupsim-5-skewed-seed7-world.csv";
    }

    // Needs no window: the words are parsed into a request and the name is built from it. The seed
    // 7 is passed directly, so the rows leave it out. The option must be a known one, as the
    // result of the lookup is dereferenced unchecked.
    void fileNamesOfARun() {
        QFETCH(QStringList, args);
        QFETCH(QString, option);
        QFETCH(QString, name);
        std::vector<std::string> words;
        for (const QString& arg : args) words.push_back(arg.toStdString());
        const runs::RunRequest request = runs::MakeRunRequest(runs::ParseRunArguments(words));
        QCOMPARE(Text(SuggestedFileName(request.Params, 7, *runs::FindRunOutput(option.toStdString()))),
                 name);
    }

    void aMissingExtensionIsAdded_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");
        QTest::newRow("none") << "/tmp/chart1"
                              << "/tmp/chart1.png";
        // An extension in capitals counts as there, so none is added and the name keeps its
        // spelling.
        QTest::newRow("another case") << "/tmp/chart1.PNG"
                                      << "/tmp/chart1.PNG";
        // What follows the last point here is part of the name and not the extension asked for, so
        // it is kept and .png is put after it.
        QTest::newRow("a point in the name") << "/tmp/3-dist-1.5"
                                             << "/tmp/3-dist-1.5.png";
        // Looks at the last part of the path alone; the folder's own ending does not count.
        QTest::newRow("in a folder with a point") << "/tmp/a.png/chart"
                                                  << "/tmp/a.png/chart.png";
    }

    // Works on the text of the paths, so nothing is created in these folders.
    void aMissingExtensionIsAdded() {
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        QCOMPARE(Text(WithExtension(typed.toStdString(), ".png")), saved);
    }

    // Installed, the program opens scenarios from the folder installed beside it; built, from the sources.
    void scenariosAreOpenedFromTheirFolder() {
        const testing::TempDir prefix;
        std::filesystem::create_directories(prefix / "bin");
        // There is no share folder beside bin yet, so the folder of the sources is the answer.
        QCOMPARE(Text(ScenarioFolder(prefix / "bin").string()), QString(GROUPSIM_SCENARIO_DIR));
        // Once this folder exists the same call must prefer it: it is found from bin by going up
        // one level and down into share.
        std::filesystem::create_directories(prefix / "share/groupsim/scenarios");
        QCOMPARE(Text(ScenarioFolder(prefix / "bin").string()),
                 Text((prefix / "share/groupsim/scenarios").string()));

        const auto window = ShownWindow();
        QString startedIn;
        // Notes the folder in which the dialog opened and picks a file from that same folder.
        DialogAnswers answered({[&](QWidget* dialog) {
            startedIn = qobject_cast<QFileDialog*>(dialog)->directory().absolutePath();
            ChooseFile(dialog, startedIn, "4-polarized.toml");
        }});
        QTest::keyClick(window.get(), Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(answered.asked.size(), 1);
        QCOMPARE(startedIn, QDir(GROUPSIM_SCENARIO_DIR).absolutePath());
        QVERIFY(window->Settings()->HasScenarioFile());
    }

    // On the screen it is shown on (offscreen's, or an Xvfb laptop's 1366 × 768), the
    // window fits, its status line shows, the panel keeps its size and
    // every control can be scrolled to; the window can be made smaller still.
    void theWindowFitsTheScreen() {
        const auto window = ShownWindow();
        const QRect screen = window->screen()->availableGeometry();
        QVERIFY2(screen.contains(window->frameGeometry()),
                 qPrintable(QString("%1x%2 on %3x%4")
                                .arg(window->frameGeometry().width())
                                .arg(window->frameGeometry().height())
                                .arg(screen.width())
                                .arg(screen.height())));
        // Called at the window's first size and again at a smaller one. A check that fails in it
        // returns from the lambda and marks the test as failed.
        const auto fits = [&window] {
            QVERIFY(window->StatusLine()->isVisible());
            // The status line's corner is mapped into the window's coordinates first, as its own
            // rectangle starts at 0, 0.
            QVERIFY(window->rect().contains(QRect(window->StatusLine()->mapTo(window.get(), QPoint(0, 0)),
                                                  window->StatusLine()->size())));
            // The panel must not be squeezed by a small window; the scroll area takes up the
            // difference.
            QCOMPARE(window->Desk()->size(), QSize(784, 756));
            QScrollArea* content = window->Content();
            for (QWidget* control : content->widget()->findChildren<QWidget*>()) {
                const bool reached = qobject_cast<QAbstractButton*>(control) ||
                                     qobject_cast<QLineEdit*>(control) || qobject_cast<QSlider*>(control) ||
                                     qobject_cast<QComboBox*>(control) || dynamic_cast<PaintBox*>(control);
                if (!reached || !control->isVisible()) continue;
                // Scrolled as far as it takes to show the control's bottom right corner.
                const QRect inside(control->mapTo(content->widget(), QPoint(0, 0)), control->size());
                // The value that puts the control's right edge at the viewport's: an edge at 799
                // in a viewport 700 wide gives 799 + 1 - 700 = 100. A control that fits without
                // scrolling gives a negative value, which the scroll bar turns into its minimum.
                content->horizontalScrollBar()->setValue(inside.right() + 1 - content->viewport()->width());
                content->verticalScrollBar()->setValue(inside.bottom() + 1 - content->viewport()->height());
                // Mapped again after scrolling, to see where the control has really come to lie.
                const QRect inViewport(control->mapTo(content->viewport(), QPoint(0, 0)), control->size());
                // A control larger than the viewport cannot be inside it whole, so it is let
                // through.
                QVERIFY2(content->viewport()->rect().contains(inViewport) ||
                             control->width() > content->viewport()->width() ||
                             control->height() > content->viewport()->height(),
                         qPrintable(QString("%1 in %2 at %3,%4 of %5x%6")
                                        .arg(control->metaObject()->className(),
                                             control->parentWidget()->metaObject()->className())
                                        .arg(inViewport.x())
                                        .arg(inViewport.y())
                                        .arg(content->viewport()->width())
                                        .arg(content->viewport()->height())));
            }
        };
        fits();
        // However long a message, the status line takes it without widening the window.
        const QSize size = window->size();
        // A world this small is refused, which brings a real message to the status line as it is
        // typed, without Start.
        QTest::keyClicks(window->Settings()->WorldBox(), "10x10");
        QVERIFY(QTest::qWaitFor([&] { return window->StatusLine()->text().startsWith("--world"); }, 5000));
        // Ten times the message is far wider than the window, and the short wait gives the layout
        // a chance to react to it.
        window->StatusLine()->setText(window->StatusLine()->text().repeated(10));
        QTest::qWait(50);
        QCOMPARE(window->size(), size);
        window->resize(700, 500);
        // A resize may be carried out later than it is asked for, so the new size is waited for.
        QVERIFY(QTest::qWaitFor([&] { return window->size() == QSize(700, 500); }, 5000));
        // The scroll bars come once the layout has settled.
        QTest::qWait(100);
        fits();
    }

    void endAndEnterCloseTheWindow() {
        // Reassigned for each case, so that every way of closing meets a fresh window without a
        // run, where no question is asked.
        auto window = ShownWindow();
        QTest::mouseClick(window->EndButton(), Qt::LeftButton);
        QVERIFY(!window->isVisible());

        window = ShownWindow();
        window->activateWindow();
        window->ThresholdGroup()->findChildren<QRadioButton*>().first()->setFocus();
        // Sent to the widget that has the focus and not to a named one, so it also shows that the
        // focus was given.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(!window->isVisible());

        window = ShownWindow();
        window->RoundBox()->setFocus();
        // Key_Enter is the key of the number pad and Key_Return the main one; the panel must take
        // both.
        QTest::keyClick(window->RoundBox(), Qt::Key_Enter);
        QVERIFY(!window->isVisible());

        // Beside the panel Enter ends nothing.
        window = ShownWindow();
        window->activateWindow();
        window->Settings()->WorldBox()->setFocus();
        QTest::keyClick(window->Settings()->WorldBox(), Qt::Key_Return);
        QVERIFY(window->isVisible());

        // The memo takes Enter as a new line.
        window = ShownWindow();
        window->RunLog()->setFocus();
        QTest::keyClick(window->RunLog(), Qt::Key_Return);
        QVERIFY(window->isVisible());
        // The key has to reach the memo as text, and the memo must therefore stay editable.
        QCOMPARE(window->RunLog()->toPlainText(), QString("\n"));
    }

private:
    // A member, so the settings folder stays for as long as the tests run and is removed with the
    // test object. It is declared after the slots that use it, which a class allows.
    testing::TempDir config_;
};

}  // namespace groupsim::ui

// Gives the tests their main() and a QApplication. The generated moc file has to follow, because
// the class with Q_OBJECT is defined in this source file.
QTEST_MAIN(groupsim::ui::MainWindowTest)
#include "main_window_test.moc"
