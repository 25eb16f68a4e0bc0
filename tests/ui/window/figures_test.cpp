// The window's parts beside the panel, under the offscreen platform: the
// monitors and the history chart against groupsim-cli's counts and metrics
// of the same run, the colour key of a scenario's groups, and the plain
// words of every control and of Help → About the model.

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <fstream>
#include <string>
#include <vector>

#include "cli/shell_words.h"
#include "runs/options/model_options.h"
#include "runs/options/selection_options.h"
#include "runs/request/run_arguments.h"
#include "runs/request/run_request.h"
#include "runs/request/single_run.h"
#include "tests/support/process.h"
#include "tests/support/temp_files.h"
#include "ui/drawing/colours.h"
#include "ui/window/about_model.h"
#include "ui/window/main_window.h"

namespace groupsim::ui {
namespace {

// The length goes along with the pointer because a string_view need not end in a null character.
QString Text(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// Polls for up to two minutes while Qt's events go on, so what the run sends to the window's
// thread is delivered meanwhile. ShownRun() is tested first because it is null as long as the
// window has no run. False means the time ran out.
bool RunOver(const MainWindow& window) {
    return QTest::qWaitFor([&window] { return window.ShownRun() && window.ShownRun()->Over(); }, 120000);
}

// A CSV file of groupsim-cli: its header's names and its rows' fields, the comment line left out.
struct Table {
    explicit Table(const std::string& text) {
        std::vector<std::string> lines = testing::Lines(text);
        header = testing::Fields(lines.at(1));
        for (size_t i = 2; i < lines.size(); ++i) rows.push_back(testing::Fields(lines[i]));
    }
    // Finds the column by its name in the header, so a test does not depend on the order of the
    // columns. Rows count from 0 without the header; a row or field beyond the end throws.
    const std::string& At(size_t row, const std::string& column) const {
        for (size_t c = 0; c < header.size(); ++c)
            if (header[c] == column) return rows.at(row).at(c);
        // qFatal ends the program, which is why no return follows: a misspelt column cannot pass
        // for an empty field.
        qFatal("no column %s", column.c_str());
    }
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
};

// An empty field means there is no share to tell, which is not the same as a share of 0, so it
// becomes nullopt and LikeShareText gets to show the difference.
std::optional<double> Share(const std::string& field) {
    if (field.empty()) return std::nullopt;
    return std::stod(field);
}

}  // namespace

// Qt Test calls the private slots one after another; where a slot has a twin ending in _data, that
// one runs first and the slot is repeated for each row it added. Every test opens a window or a
// widget of its own, so none depends on what another left behind.
class FiguresTest : public QObject {
    Q_OBJECT

private:
    // Takes the words of a command line, so a window is set up through the same parsing as the
    // program's options. It fails with qFatal because QVERIFY returns without a value and cannot
    // stand in a function that returns one.
    std::unique_ptr<MainWindow> ShownWindow(const std::vector<std::string>& args) {
        auto window = std::make_unique<MainWindow>(runs::MakeRunRequest(runs::ParseRunArguments(args)));
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) qFatal("the window was never exposed");
        return window;
    }

private slots:
    void monitorsAndHistoryAreTheCommandsFiles_data() {
        QTest::addColumn<QStringList>("args");
        // The display speed travels as an int because it is used as the index in the speed box.
        QTest::addColumn<int>("speed");
        // About the model's "two camps": 26 rounds, more than the panel's chart holds before it wipes.
        QTest::addRow("two camps, agent by agent")
            << QStringList{"--condition", "5:skewed", "--threshold", "0.1", "--seed", "5"}
            << int(DisplaySpeed::AgentByAgent);
        // Two phases, the second counting on from the first; empty cells have no like share.
        QTest::addRow("move change with empty cells, at the end")
            << QStringList{"--play-mode", "move change", "--vacancy", "0.1", "--seed", "1"}
            << int(DisplaySpeed::AtTheEnd);
        // Width and height differ here, so a mix-up of the two would show.
        QTest::addRow("a larger world, round by round")
            << QStringList{"--condition", "4:polarized", "--threshold", "0.3",    "--world",
                           "60x40",       "--vacancy",   "0.2",         "--seed", "4"}
            << int(DisplaySpeed::RoundByRound);
    }

    // Runs the window to its end, then gives the window's own command line to groupsim-cli with
    // two output files added, and compares the history, the monitors and the distance matrix with
    // what the command wrote. The two runs share no state, only the command line.
    void monitorsAndHistoryAreTheCommandsFiles() {
        QFETCH(QStringList, args);
        QFETCH(int, speed);
        std::vector<std::string> arguments;
        for (const QString& arg : args) arguments.push_back(arg.toStdString());
        const auto window = ShownWindow(arguments);
        // This needs the box's entries to stand in the order of DisplaySpeed's values.
        window->Settings()->SpeedBox()->setCurrentIndex(speed);
        QTest::mouseClick(window->StartButton(), Qt::LeftButton);
        QVERIFY(RunOver(*window));

        const testing::TempDir dir;
        std::vector<std::string> words = cli::SplitShellWords(window->CommandLine());
        // The first word is the program's name, which CliRun does not take among its arguments.
        words.erase(words.begin());
        words.insert(words.end(), {"--counts", (dir / "counts.csv").string(), "--metrics",
                                   (dir / "metrics.csv").string()});
        const testing::CliResult cli = testing::CliRun(words, dir);
        QCOMPARE(cli.Status, 0);
        const Table counts(testing::ReadFile(dir / "counts.csv"));
        const Table metrics(testing::ReadFile(dir / "metrics.csv"));
        // Three columns are not groups: the phase, which comes first, the round and the changes. A
        // header of six names therefore means three groups.
        const int groups = int(counts.header.size()) - 3;

        // Every row of the counts file is a point of each group's line, the
        // rounds of a second phase following those of the first.
        const HistoryChart& history = *window->History();
        // Checked before the loop, which reads the chart's points by the numbers of the file's
        // rows.
        QCOMPARE(history.Points(), int(counts.rows.size()));
        int offset = 0;
        for (size_t row = 0; row < counts.rows.size(); ++row) {
            // A change in the first column starts a new phase, whose rounds are counted from the
            // last point drawn. If the move phase ended at 6 on the chart, round 1 of the change
            // phase belongs at 7. The value read from the chart here was itself compared on the
            // pass before.
            if (row > 0 && counts.rows[row][0] != counts.rows[row - 1][0]) offset = history.Rounds()[row - 1];
            const int round = offset + std::stoi(counts.At(row, "round"));
            QCOMPARE(history.Rounds()[row], round);
            for (int g = 1; g <= groups; ++g) {
                const QPointF point = history.GroupLine(g)->at(int(row));
                QCOMPARE(point, QPointF(round, std::stoi(counts.At(row, "group_" + std::to_string(g)))));
            }
            const QPointF like = history.LikeShareLine()->at(int(row));
            QCOMPARE(like.x(), double(round));
            // The file holds a share of 1 and the chart a percentage, so 0.5 in the file is 50 on
            // the chart. The two are compared within a tolerance because the file's number has
            // been through text.
            QVERIFY(std::abs(like.y() - 100 * std::stod(metrics.At(row, "like_share"))) < 1e-4);
        }
        QVERIFY(history.RoundAxis()->max() >= history.Rounds().back());

        // The monitors end on the files' last rows.
        const size_t last = counts.rows.size() - 1;
        const QTableWidget& table = *window->RunMonitors()->Groups();
        // One row for each group and a last one for all of them together.
        QCOMPARE(table.rowCount(), groups + 1);
        // Added up from the groups' counts and not taken from the world's size, because empty
        // cells hold no agents.
        int population = 0;
        for (int g = 1; g <= groups; ++g)
            population += std::stoi(counts.At(last, "group_" + std::to_string(g)));
        // Groups count from 1 and the table's rows from 0, so group g stands in row g - 1. The
        // conversion to double keeps the share from being cut to 0 by a division of whole numbers.
        for (int g = 1; g <= groups; ++g) {
            const std::string count = counts.At(last, "group_" + std::to_string(g));
            QCOMPARE(table.item(g - 1, Monitors::AgentsColumn)->text(), Text(count));
            QCOMPARE(table.item(g - 1, Monitors::ShareColumn)->text(),
                     Monitors::ShareText(double(std::stoi(count)) / population));
            QCOMPARE(table.item(g - 1, Monitors::LikeShareColumn)->text(),
                     Monitors::LikeShareText(Share(metrics.At(last, "like_share_" + std::to_string(g)))));
        }
        // Row `groups`, the one after the last group, holds the totals.
        QCOMPARE(table.item(groups, Monitors::AgentsColumn)->text(), QString::number(population));
        QCOMPARE(table.item(groups, Monitors::LikeShareColumn)->text(),
                 Monitors::LikeShareText(Share(metrics.At(last, "like_share"))));
        // About the model tells this run's outcome.
        if (args.contains("5:skewed"))
            for (const QString& told : {Monitors::LikeShareText(Share(metrics.At(0, "like_share"))),
                                        Monitors::LikeShareText(Share(metrics.At(last, "like_share"))),
                                        Text(counts.At(last, "group_1")), Text(counts.At(last, "group_2"))})
                QVERIFY2(AboutTheModel().contains(told), qPrintable(told));
        // And the move phase of "empty cells let groups separate by moving", up to its last round.
        if (args.contains("0.1") && args.contains("move change")) {
            // Ends on the last row before the phase changes. With move rows at 0 to 6 and a change
            // row at 7, lastMove is 6. The loop has no bound of its own and relies on a second
            // phase following, as it does in the play mode tested for above.
            size_t lastMove = 0;
            while (counts.rows[lastMove + 1][0] == "move") ++lastMove;
            for (const QString& told : {QString("by round %1").arg(Text(counts.At(lastMove, "round"))),
                                        Monitors::LikeShareText(Share(metrics.At(0, "like_share"))),
                                        Monitors::LikeShareText(Share(metrics.At(lastMove, "like_share")))})
                QVERIFY2(AboutTheModel().contains(told), qPrintable(told));
        }
        QVERIFY(window->RunMonitors()->RoundLine()->text().startsWith(
            QString("After round %1 of the %2 phase")
                .arg(Text(counts.At(last, "round")), Text(counts.rows[last][0]))));
        // Leaving off the plural lets the same text match "1 change" and "12 changes"; the colon
        // and space before the number keep 2 from matching within 12.
        QVERIFY(window->RunMonitors()->RoundLine()->text().contains(
            QString(": %1 change").arg(Text(counts.At(last, "changes")))));

        // The log's distance matrix, labelled: its last G + 1 lines, entry for entry.
        const std::vector<std::string> log = testing::Lines(cli.Out);
        // Row and column 0 of the matrix stand for empty cells and the others for the groups,
        // hence G + 1 of each.
        const QTableWidget& distances = *window->RunMonitors()->Distances();
        QCOMPARE(distances.rowCount(), groups + 1);
        QCOMPARE(distances.verticalHeaderItem(0)->text(), QString("empty"));
        QCOMPARE(distances.verticalHeaderItem(groups)->text(), QString("group %1").arg(groups));
        QCOMPARE(distances.horizontalHeaderItem(groups)->text(), QString::number(groups));
        for (int row = 0; row <= groups; ++row) {
            // Counted back from the end of the log: with three groups, row 0 is the fourth line
            // from the last and row 3 the last. Entries are set apart by spaces that may also lead
            // the line, so the empty parts are dropped.
            const QStringList entries =
                Text(log[log.size() - size_t(groups + 1 - row)]).split(' ', Qt::SkipEmptyParts);
            // Checked before the entries are read by column, as a short line would be read past
            // its end.
            QCOMPARE(entries.size(), groups + 1);
            for (int column = 0; column <= groups; ++column)
                QCOMPARE(distances.item(row, column)->text(), entries[column]);
        }
    }

    // Go once: the monitors and the history show each round as the run reaches it.
    void theMonitorsFollowTheRunRoundByRound() {
        const auto window = ShownWindow({"--condition", "5:skewed", "--threshold", "0.1", "--seed", "5"});
        // A second run with the same settings and seed, stepped by hand in time with the window's.
        // Metrics have to be asked for here, since their last row is read below.
        runs::SingleRun expected(window->Params(), 5, {.Metrics = true});
        // Before the run: the new world's agents, group by group.
        const World& world = window->CurrentWorld();
        // Indexed by the group of a cell, with 0 for empty cells, so it needs one entry more than
        // there are groups. The grid's coordinates count from 1 up to and including the width and
        // height.
        std::vector<int> cells(world.GroupCount + 1);
        for (int x = 1; x <= world.Width(); ++x)
            for (int y = 1; y <= world.Height(); ++y) ++cells[size_t(world.Grid[x][y].Group)];
        for (int g = 1; g <= 3; ++g)
            QCOMPARE(window->RunMonitors()->Groups()->item(g - 1, Monitors::AgentsColumn)->text(),
                     QString::number(cells[size_t(g)]));
        for (int round = 1; round <= 2; ++round) {
            QTest::keyClick(window.get(), Qt::Key_F7);
            // ShownRun() is tested as well because the first F7 has to create the run before there
            // is a state to ask for.
            QVERIFY(QTest::qWaitFor(
                [&] {
                    return window->ShownRun() && window->ShownRun()->CurrentState() == LiveRun::State::Paused;
                },
                60000));
            // Stepped once for each F7, so the last rows of its tables belong to the round the
            // window has just paused after.
            expected.StepRound();
            const runs::CountsTable::Row& counts = expected.Counts().Rows().back();
            QCOMPARE(counts.Round, round);
            // The world before the first round is a point too: after round 1 the chart holds two.
            QCOMPARE(window->History()->Points(), round + 1);
            QCOMPARE(
                window->RunMonitors()->RoundLine()->text(),
                QString("After round %1 of the change phase: %2 changes").arg(round).arg(counts.Changes));
            for (int g = 1; g <= 3; ++g)
                QCOMPARE(window->RunMonitors()->Groups()->item(g - 1, Monitors::AgentsColumn)->text(),
                         QString::number(counts.Counts[size_t(g - 1)]));
            // Row 3 follows the three groups of 5:skewed and holds the share of all agents.
            QCOMPARE(window->RunMonitors()->Groups()->item(3, Monitors::LikeShareColumn)->text(),
                     Monitors::LikeShareText(expected.Metrics().Rows().back().Measures.LikeShare));
        }
    }

    // A new run starts the history afresh; until then it keeps every round of the last.
    void theHistoryStartsAgainWithARun() {
        const auto window = ShownWindow({"--condition", "5:skewed", "--threshold", "0.1", "--seed", "5"});
        window->Settings()->SpeedBox()->setCurrentIndex(int(DisplaySpeed::AtTheEnd));
        QTest::mouseClick(window->StartButton(), Qt::LeftButton);
        QVERIFY(RunOver(*window));
        const int points = window->History()->Points();
        // 26 rounds and the starting point at round 0.
        QCOMPARE(points, 27);
        QTest::mouseClick(window->StartButton(), Qt::LeftButton);
        QVERIFY(RunOver(*window));
        // The same seed and settings make the same run, so the number of points must be the same
        // again; a history that went on from the last run would hold twice as many.
        QCOMPARE(window->History()->Points(), points);
        QCOMPARE(window->History()->Rounds().front(), 0);
    }

    void theKeyShowsEveryGroupAndEmptyCells_data() {
        QTest::addColumn<int>("groups");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<int>("palette");
        QTest::addRow("three") << 3 << false << int(PaletteName::Panel);
        QTest::addRow("four and empty cells, clear") << 4 << true << int(PaletteName::Clear);
        QTest::addRow("ten and empty cells") << 10 << true << int(PaletteName::Panel);
    }

    // Each entry's swatch lies inside the key as shown, in its group's colour.
    void theKeyShowsEveryGroupAndEmptyCells() {
        QFETCH(int, groups);
        QFETCH(bool, empty);
        QFETCH(int, palette);
        QWidget parent;
        ColourKey key(&parent);
        key.SetPalette(PaletteName(palette));
        key.Show(groups, empty);
        // grab() draws the widget into an image though it was never shown. Its pixels match the
        // coordinates of SwatchRect at a device pixel ratio of 1.
        const QImage shown = key.grab().toImage();
        for (int entry = 0; entry < groups + (empty ? 1 : 0); ++entry) {
            const QRect swatch = ColourKey::SwatchRect(entry);
            QVERIFY(key.rect().contains(swatch));
            // The groups come first and the empty cells last. With four groups, entries 0 to 3 are
            // groups 1 to 4 and entry 4 is group 0, the number of an empty cell.
            const int group = entry < groups ? entry + 1 : 0;
            QCOMPARE(shown.pixel(swatch.center()), ToRgb(GroupColour(uint8_t(group), PaletteName(palette))));
        }
    }

    // A scenario file of six groups and empty cells: a new world shows all of them in the key.
    void theKeyFollowsAScenarioFile() {
        const testing::TempDir dir;
        const std::string path = (dir / "six.toml").string();
        // The stream is a temporary, closed and flushed at the end of the statement, so the file
        // is complete before the window reads it. Its six shares add up to 100.
        std::ofstream(path) << "shares = [20, 20, 15, 15, 15, 15]\ndistance = [\n"
                               "  [0, 1, 2, 3, 4, 5],\n  [1, 0, 1, 2, 3, 4],\n  [2, 1, 0, 1, 2, 3],\n"
                               "  [3, 2, 1, 0, 1, 2],\n  [4, 3, 2, 1, 0, 1],\n  [5, 4, 3, 2, 1, 0],\n]\n";
        const auto window = ShownWindow({"--vacancy", "0.1", "--seed", "2"});
        QCOMPARE(window->Key()->GroupCount(), 4);
        QVERIFY(window->OpenScenarioFile(Text(path)));
        QTest::keyClick(window.get(), Qt::Key_F2);
        QTRY_COMPARE(window->Key()->GroupCount(), 6);
        QVERIFY(window->Key()->ShowsEmptyCells());
        QVERIFY(window->Key()->accessibleDescription().contains("group 6"));
        // Entries count from 0, so number 6 is the seventh: the empty cells' swatch after the six
        // groups.
        QVERIFY(window->Key()->rect().contains(ColourKey::SwatchRect(6)));
        QCOMPARE(window->RunMonitors()->Groups()->rowCount(), 7);
    }

    // Every control that takes input or shows the run says what it is for;
    // the panel's selections in the option table's words.
    void everyControlHasAToolTip() {
        const auto window = ShownWindow({"--seed", "3"});
        int controls = 0;
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            // A scroll bar is a slider to Qt as well, so it is taken out by name; it moves the
            // view and is no input of the model.
            const bool control =
                qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLineEdit*>(widget) ||
                qobject_cast<QComboBox*>(widget) || qobject_cast<QPlainTextEdit*>(widget) ||
                qobject_cast<QAbstractItemView*>(widget) || dynamic_cast<PaintBox*>(widget) ||
                (qobject_cast<QAbstractSlider*>(widget) && !qobject_cast<QScrollBar*>(widget));
            // A combo box's own line edit and a table's corner button belong to their control.
            if (!control || !widget->isVisibleTo(window.get()) ||
                qobject_cast<QComboBox*>(widget->parent()) ||
                qobject_cast<QAbstractItemView*>(widget->parent()))
                continue;
            ++controls;
            QVERIFY2(!widget->toolTip().isEmpty(),
                     qPrintable(widget->metaObject()->className() + QString(" ") + widget->objectName() +
                                " " + widget->accessibleName() + " " +
                                (qobject_cast<QAbstractButton*>(widget)
                                     ? qobject_cast<QAbstractButton*>(widget)->text()
                                     : QString())));
        }
        // Guards against a loop that found next to nothing and so had nothing to fail on.
        QVERIFY(controls > 30);
        // The field links a radio group to its entry in the option table, and from there to the
        // description expected. The first button's tool tip is taken as the group's.
        for (RadioGroup* group :
             {window->ConditionGroup(), window->PlayModeGroup(), window->ThresholdGroup(),
              window->DistanceParGroup(), window->ImpactGroup(), window->SearchDistGroup()})
            for (const runs::SelectionOption& selection : runs::SelectionOptions())
                if (selection.Field == group->Field())
                    QCOMPARE(group->findChildren<QRadioButton*>().front()->toolTip(),
                             Text(runs::FindModelOption(selection.Name)->Description));
    }

    // Help → About the model opens beside the window and explains every setting.
    void aboutTheModelExplainsEverySetting() {
        const auto window = ShownWindow({"--seed", "3"});
        QAction* about = nullptr;
        // The ampersand marks a menu entry's access key and is no part of its words. If no entry
        // matches, `about` stays null and the next check fails.
        for (QMenu* menu : window->Menus()->findChildren<QMenu*>())
            for (QAction* action : menu->actions())
                if (action->text().remove('&') == "About the model") about = action;
        QVERIFY(about);
        QCOMPARE(about->shortcut(), QKeySequence(QKeySequence::HelpContents));
        QTest::keySequence(window.get(), QKeySequence::HelpContents);
        QDialog* dialog = nullptr;
        // The assignment inside the condition is meant: each attempt looks for the dialog again,
        // and isVisible() is asked only once there is one.
        QTRY_VERIFY((dialog = window->findChild<QDialog*>()) && dialog->isVisible());
        QVERIFY(!dialog->isModal());
        dialog->close();

        const QString html = AboutTheModel();
        for (const runs::ModelOption& option : runs::ModelOptions()) {
            if (option.Description.empty()) continue;
            // Compared in escaped form, because the page is HTML and a character such as < stands
            // in it as an entity.
            QVERIFY2(html.contains(Text(option.Description).toHtmlEscaped()), option.Name.data());
            for (std::string_view caption : option.Captions)
                QVERIFY(html.contains(Text(caption).toHtmlEscaped()));
        }
        for (const Selection& selection : Selections()) QVERIFY(html.contains(Text(selection.Caption)));
    }
};

}  // namespace groupsim::ui

// Supplies main() with a QApplication, which widgets need. The moc file is included after it
// because a class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(groupsim::ui::FiguresTest)
#include "figures_test.moc"
