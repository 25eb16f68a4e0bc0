// The real window under an X server, driven as a person drives it: clicks
// and keys sent through the server from a thread of its own, the screen read
// back while a run goes on, paused, resumed and stopped, and what the window
// shows and saves compared with groupsim-cli. Usage: window_e2e [screenshot.png]

#include <X11/keysym.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/shell_words.h"
#include "runs/request/run_arguments.h"
#include "runs/request/run_request.h"
#include "tests/support/process.h"
#include "tests/ui/window/x_screen.h"
#include "ui/window/main_window.h"

using groupsim::ui::LiveRun;
using groupsim::ui::MainWindow;
using Clock = std::chrono::steady_clock;

namespace {

int failures = 0;

void Check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    std::fflush(stdout);
    failures += !ok;
}

// A run of a dozen rounds or more on the panel's world.
const std::vector<std::string> RunOptions = {"--condition", "5:skewed", "--threshold", "0.1",
                                             "--impact",    "d^1/4",    "--seed",      "7"};

QImage Region(const QImage& screen, QRect global) { return screen.copy(global); }

// Every cell a one-pixel black ring round a 6 x 6 square of one group colour.
bool IsMapOfCells(const QImage& map) {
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
    return true;
}

// Key presses of F9, which the window does not use, timed from the moment the
// X server was asked for them to the moment the window handled them.
class InputTimer : public QObject {
public:
    explicit InputTimer(const MainWindow& window) : window_(window) {}

    void Sent() {
        const std::lock_guard lock(mutex_);
        sent_.push_back(Clock::now());
    }
    // The delays of the presses handled so far, in ms, and whether each came while a run was going on.
    std::vector<std::pair<double, bool>> Delays() {
        const std::lock_guard lock(mutex_);
        std::vector<std::pair<double, bool>> delays;
        for (size_t i = 0; i < handled_.size() && i < sent_.size(); ++i)
            delays.emplace_back(
                std::chrono::duration<double, std::milli>(handled_[i].first - sent_[i]).count(),
                handled_[i].second);
        return delays;
    }
    void Clear() {
        const std::lock_guard lock(mutex_);
        sent_.clear();
        handled_.clear();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A key press goes to the focus widget and up to the window: count it once, at the window.
        if (watched == &window_ && event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent*>(event)->key() == Qt::Key_F9) {
            const bool running =
                window_.ShownRun() && window_.ShownRun()->CurrentState() == LiveRun::State::Running;
            const std::lock_guard lock(mutex_);
            handled_.emplace_back(Clock::now(), running);
        }
        return false;
    }

private:
    const MainWindow& window_;
    std::mutex mutex_;
    std::vector<Clock::time_point> sent_;
    std::vector<std::pair<Clock::time_point, bool>> handled_;
};

// Runs `read` on the window's thread and returns what it gives: the window
// answers, or this waits.
template <class Read>
auto OnWindowThread(QObject& window, Read read) {
    decltype(read()) value{};
    QMetaObject::invokeMethod(
        &window, [&] { value = read(); }, Qt::BlockingQueuedConnection);
    return value;
}

bool WaitFor(const std::function<bool()>& condition, int seconds = 60) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    MainWindow window(groupsim::runs::MakeRunRequest(groupsim::runs::ParseRunArguments(RunOptions)));
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::puts("FAILED: the window was never exposed");
        return 1;
    }
    window.activateWindow();
    QTest::qWait(200);
    XScreen screen;
    const QRect map(window.MapBox()->mapToGlobal(QPoint(0, 0)), window.MapImage().size());
    const QRect chart(window.ChartBox()->mapToGlobal(QPoint(0, 0)), window.ChartImage().size());
    const QRect position(window.PositionBox()->mapToGlobal(QPoint(0, 0)), window.PositionBox()->size());
    const QRect whole(window.mapToGlobal(QPoint(0, 0)), window.size());
    const QImage before = screen.Grab();
    Check(Region(before, map) == window.MapImage(), "the first paint shows the world on the map");

    // The command's map picture of the same run.
    const groupsim::testing::TempDir dir;
    std::vector<std::string> withPicture = RunOptions;
    withPicture.insert(withPicture.end(), {"--map-png", (dir / "map.png").string()});
    Check(groupsim::testing::CliRun(withPicture, dir).Status == 0, "groupsim-cli draws the map of the run");
    const QImage commandMap = QImage((dir / "map.png").c_str()).convertToFormat(QImage::Format_RGB32);

    InputTimer inputs(window);
    window.installEventFilter(&inputs);
    const auto state = [&window] {
        return OnWindowThread(
            window, [&window] { return window.ShownRun() ? int(window.ShownRun()->CurrentState()) : -1; });
    };
    const auto runIs = [&state](LiveRun::State wanted) {
        return WaitFor([&] { return state() == int(wanted); });
    };
    QImage during, paused, stillPaused, after;
    bool duringWhileRunning = false;
    std::vector<std::pair<const char*, std::vector<std::pair<double, bool>>>> delaysBySpeed;

    std::thread person([&] {
        XScreen user;
        // Start with a click; look as soon as round 1 stands on the chart.
        user.Click(window.StartButton()->mapToGlobal(window.StartButton()->rect().center()));
        const QPoint roundOne = chart.topLeft() + QPoint(14, 320);
        WaitFor([&] { return user.Pixel(roundOne) != qRgb(255, 255, 255); });
        during = user.Grab();
        duringWhileRunning = state() == int(LiveRun::State::Running);

        // F6 pauses: the map and the Iteration box stand still while the window answers.
        user.Key(XK_F6);
        Check(runIs(LiveRun::State::Paused), "F6 pauses the run");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        paused = user.Grab();
        for (int i = 0; i < 5; ++i) {
            inputs.Sent();
            user.Key(XK_F9);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        stillPaused = user.Grab();
        Check(WaitFor([&] { return inputs.Delays().size() == 5; }, 5), "paused, the window takes every key");
        inputs.Clear();

        // F5 resumes to the end; Ctrl+Shift+C copies the command line.
        user.Key(XK_F5);
        Check(runIs(LiveRun::State::Done), "F5 resumes the run to its end");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        after = user.Grab();
        user.Key(XK_C, true, true);
        OnWindowThread(window, [&] {
            window.SaveRunFile("--counts", (dir / "saved-counts.csv").string());
            return true;
        });

        // At each display speed a run answers input as it goes; Esc stops it and the program goes on.
        for (const auto& [speed, name] :
             {std::pair{groupsim::ui::DisplaySpeed::AgentByAgent, "agent by agent"},
              std::pair{groupsim::ui::DisplaySpeed::RoundByRound, "round by round"},
              std::pair{groupsim::ui::DisplaySpeed::AtTheEnd, "at the end"}}) {
            OnWindowThread(window, [&window, speed = speed] {
                window.Settings()->SpeedBox()->setCurrentIndex(int(speed));
                window.Settings()->WorldBox()->setText("400x400");
                return true;
            });
            user.Key(XK_F5);
            runIs(LiveRun::State::Running);
            for (int i = 0; i < 10; ++i) {
                inputs.Sent();
                user.Key(XK_F9);
                std::this_thread::sleep_for(std::chrono::milliseconds(37));
            }
            WaitFor([&] { return inputs.Delays().size() == 10; }, 30);
            delaysBySpeed.emplace_back(name, inputs.Delays());
            inputs.Clear();
            user.Key(XK_Escape);
            Check(runIs(LiveRun::State::Stopped), "Esc stops the run");
        }
        Check(OnWindowThread(window, [&window] { return window.isVisible(); }), "after Esc the window stays");
        // Not quit(), which closes the window: a stopped run never saved would be asked about.
        QMetaObject::invokeMethod(
            &application, [&] { application.exit(0); }, Qt::QueuedConnection);
    });
    QTimer::singleShot(300000, &application, [&] {
        std::puts("FAILED: the person did not finish within five minutes");
        application.exit(1);
    });
    const int status = application.exec();
    person.join();
    if (status != 0) return 1;

    Check(duringWhileRunning, "the screenshot during the run was taken while it went on");
    Check(IsMapOfCells(Region(during, map)), "during the run the map shows a full world, cell by cell");
    Check(Region(during, map) != Region(before, map), "during the run the map shows the world moving on");
    Check(Region(during, chart).copy(0, 0, chart.width(), 30) ==
              window.ChartImage().copy(0, 0, chart.width(), 30),
          "during the run the chart shows its title");
    Check(Region(paused, map) == Region(stillPaused, map) &&
              Region(paused, position) == Region(stillPaused, position),
          "paused, the map and the Iteration box stand still");
    Check(Region(after, map) == commandMap, "the run's map on the screen is groupsim-cli's map picture");

    // The copied command line repeats the run: its log, and the counts the window saves.
    const std::string copied = QGuiApplication::clipboard()->text().toStdString();
    std::vector<std::string> words = groupsim::cli::SplitShellWords(copied);
    Check(!words.empty() && words[0] == "groupsim-cli", "Ctrl+Shift+C copies a groupsim-cli command");
    if (!words.empty()) words.erase(words.begin());
    words.insert(words.end(), {"--counts", (dir / "counts.csv").string()});
    const groupsim::testing::CliResult again = groupsim::testing::CliRun(words, dir);
    Check(again.Status == 0 && again.Out.find("Normal End of Job") != std::string::npos,
          "the copied command runs");
    // The window's log holds the stopped runs after the first: compare its start.
    const std::string log = window.RunLog()->toPlainText().toStdString() + "\n";
    Check(log.starts_with(again.Out), "the copied command repeats the run's log");
    Check(groupsim::testing::ReadFile(dir / "saved-counts.csv") ==
              groupsim::testing::ReadFile(dir / "counts.csv"),
          "the counts saved are the copied command's");

    for (const auto& [name, delays] : delaysBySpeed) {
        double most = 0;
        bool allWhileRunning = delays.size() == 10;
        for (const auto& [ms, running] : delays) {
            most = std::max(most, ms);
            allWhileRunning = allWhileRunning && running;
        }
        std::printf("%s: %zu keys handled during the run, the slowest after %.1f ms\n", name, delays.size(),
                    most);
        Check(allWhileRunning, "every key is handled while the run goes on");
    }
    Check(window.RunLog()->toPlainText().contains("Stopped"), "the log says where the run stopped");
    if (argc > 1) paused.copy(whole).save(argv[1]);
    return failures == 0 ? 0 : 1;
}
