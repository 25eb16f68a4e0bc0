#pragma once

#include <QAction>
#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <string>

#include "model/parameters.h"
#include "model/random_generator.h"
#include "model/run_events.h"
#include "model/world.h"
#include "runs/request/run_request.h"
#include "ui/drawing/evolution_chart.h"
#include "ui/drawing/map_view.h"
#include "ui/window/animation_save.h"
#include "ui/window/colour_key.h"
#include "ui/window/history_chart.h"
#include "ui/window/live_run.h"
#include "ui/window/monitors.h"
#include "ui/window/paint_box.h"
#include "ui/window/radio_group.h"
#include "ui/window/settings_panel.h"

namespace groupsim::ui {

// The program's one window: the panel (the map, the evolution chart, the
// round and position boxes, the log, the parameter selections and the Start
// and End buttons) with a menu bar above it, the settings beyond the panel
// and a colour key beside it, and a status line below. The panel keeps its
// designed size; a screen too small for it all scrolls what is between the
// menus and the status line. A run goes on in slices between which the
// window keeps answering, and shows itself through the events of the
// model's run that a screen shows; once over, it stays on the screen until
// a selection changes, Start is pressed or a new world asked for. Closing
// while a run would be lost asks first.
class MainWindow : public QWidget, public RunEvents {
public:
    // Opens with the run that `request` gives set up on the panel and beside it.
    explicit MainWindow(runs::RunRequest request = {});
    ~MainWindow() override;

    // Sets up a new world from the settings and draws it with an empty chart
    // and empty boxes; runs at creation, for Setup, after a change of the
    // settings and at every paint the system asks the map for while no run is shown.
    void ShowNewWorld();
    // Start, Go (F5): a run with the settings, or the paused run resumed.
    void OnStart();
    // The End button: closes the window, asking first if a run would be lost.
    void OnEnd();
    void Pause();
    // Go once (F7): one more round of a paused run, or a new run that pauses after its first round.
    void GoOnce();
    void Stop();
    // Adds `part` to the column beside the settings, below the parts added before.
    void AddBesideThePanel(QWidget* part, int stretch = 0);
    // The map, the chart and the parts beside them in the panel's colours or the clear ones
    // (View > Clear colours, --palette), the map and the chart drawn again at once.
    void SetPalette(PaletteName palette);
    PaletteName CurrentPalette() const { return palette_; }

    // The panel's current selections.
    WorldParams Params() const;
    // The run that the panel and the settings give, read from the widgets;
    // UsageError with the command's message for a bad setting.
    runs::RunRequest SettingsRequest() const;
    // Reads the scenario file at `path`, which every run then takes as it
    // was read now, in place of the panel's condition; false, with the
    // message on the status line, when it cannot be read.
    bool OpenScenarioFile(const QString& path);
    // The run shown, going on or over; null before the first and after a new world.
    const LiveRun* ShownRun() const { return live_.get(); }
    uint32_t ShownSeed() const { return shownSeed_; }
    // The groupsim-cli command that repeats the run shown.
    std::string CommandLine() const;
    // Writes a file of the run shown, as groupsim-cli's option `option`
    // writes it ("--counts", "--map-png", …, all but the animation);
    // std::runtime_error when it cannot.
    void SaveRunFile(const std::string& option, const std::string& path);
    // The name a file of the run shown is offered under: "groupsim-4-polarized-seed7-map.png".
    QString SuggestedFileName(const std::string& option) const;
    // Whether closing now would lose a run: one going, paused, or over with none of its files saved.
    bool RunAtStake() const;
    // Starts saving the run shown as groupsim-cli's --animation writes it,
    // made again on a thread of its own while a dialog shows how far it has
    // come and can cancel it; the status line then says how it ended.
    // std::runtime_error when the file cannot be written.
    void SaveAnimation(const std::string& path);
    // The progress dialog of the animation being saved; null when none is.
    QProgressDialog* AnimationProgress() const { return animationProgress_; }

    // The world on the screen: the run's as shown, or the new world before a run.
    const World& CurrentWorld() const { return live_ ? live_->ShownWorld() : *world_; }
    const QImage& MapImage() const { return map_->Image(); }
    const QImage& ChartImage() const { return chart_->Image(); }

    PaintBox* MapBox() const { return mapBox_; }
    PaintBox* ChartBox() const { return chartBox_; }
    QLineEdit* RoundBox() const { return roundBox_; }
    QLineEdit* PositionBox() const { return positionBox_; }
    QPlainTextEdit* RunLog() const { return runLog_; }
    RadioGroup* ConditionGroup() const { return conditionGroup_; }
    RadioGroup* PlayModeGroup() const { return playModeGroup_; }
    RadioGroup* ThresholdGroup() const { return thresholdGroup_; }
    RadioGroup* DistanceParGroup() const { return distanceParGroup_; }
    RadioGroup* ImpactGroup() const { return impactGroup_; }
    RadioGroup* SearchDistGroup() const { return searchDistGroup_; }
    QPushButton* StartButton() const { return startButton_; }
    QPushButton* EndButton() const { return endButton_; }
    SettingsPanel* Settings() const { return settings_; }
    ColourKey* Key() const { return key_; }
    Monitors* RunMonitors() const { return monitors_; }
    HistoryChart* History() const { return history_; }
    QLabel* StatusLine() const { return statusLine_; }
    QMenuBar* Menus() const { return menus_; }
    QScrollArea* Content() const { return content_; }
    QWidget* Desk() const { return desk_; }

    // The model's display: each operation is on the screen when it returns.
    void DrawCell(int X, int Y) override;
    void ClearMap() override;
    void DrawMap() override;
    void DrawChartFrame() override;
    void DrawChartRound(int round) override;
    void ShowRound(int n) override;
    void ShowPosition(int n) override;
    void AppendLog(std::string_view text) override;
    // The monitors and the history chart take each phase start and round as the screen hears it.
    void PhaseStarted(const RunState& run, const World& world) override;
    void RoundFinished(const RunState& run, const World& world) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void CreateControls();
    void CreateMenus();
    QAction* AddAction(QMenu* menu, const QString& text, const QKeySequence& keys,
                       void (MainWindow::*slot)());
    RadioGroup* CreateRadioGroup(int WorldParams::*field, QRect geometry, int columns, Colour colour);
    void LayOut();
    // The window's size as the panel was designed, to which a new map and
    // chart are cleared: the pictures stay the same whatever the window's size.
    static QSize OuterSize();
    std::array<RadioGroup*, 6> RadioGroups() const;  // in the order of Selections()
    void ShowOnTheMap(const World& world);
    void ShowKey(const World& world);
    void ShowFigures(const World& world);
    // Whether the run shown stays on the screen at a repaint.
    bool RunShown() const { return live_ && runStays_; }
    // A selection or a setting changed: a run over gives way to a new world
    // at once, or shortly after while the user is `typing`.
    void SettingChanged(bool typing = false);
    void ShowScenarioOnThePanel();
    // Shows `n` in the round or the position box, widening the box to the
    // right where the panel's four digits are too few.
    static void ShowNumber(QLineEdit* box, int n);
    static void ClearNumber(QLineEdit* box);
    void ChangePace(int steps);
    void StartRun(LiveRun::Beginning beginning);
    void UpdateRunControls();
    void OpenScenario();
    void SaveAs(const std::string& option, const QString& caption, const QString& filter);
    // Asks where to save a file offered as `suggested`; the path with its
    // `extension` added when missing, or empty when the user cancels.
    QString AskSavePath(const QString& title, const QString& filter, const QString& suggested,
                        const QString& extension);
    // The question before a run is lost: true when the window may close.
    bool AskBeforeClosing();
    // Stops the run if it still goes and saves its files, all but the animation, in a folder asked for.
    bool SaveRunFiles();
    QString SaveFolder() const;
    void RememberSaveFolder(const QString& folder);
    void FollowAnimationSave();
    void EndAnimationSave(bool cancelled);
    void CopyCommandLine();
    void ShowMessage(const QString& message);
    bool PanelLocked() const { return live_ && !live_->Over(); }

    QLabel* titleLabel_;
    PaintBox* mapBox_;
    QLabel* roundLabel_;
    QLineEdit* roundBox_;
    QLabel* positionLabel_;
    QLineEdit* positionBox_;
    PaintBox* chartBox_;
    QPlainTextEdit* runLog_;
    QFrame* panel_;
    RadioGroup* conditionGroup_;
    RadioGroup* playModeGroup_;
    RadioGroup* thresholdGroup_;
    RadioGroup* distanceParGroup_;
    RadioGroup* impactGroup_;
    RadioGroup* searchDistGroup_;
    QPushButton* startButton_;
    QPushButton* endButton_;
    QWidget* desk_;  // the panel's controls, at their places of the panel's design
    QScrollArea* content_;
    QVBoxLayout* partsColumn_;
    QMenuBar* menus_;
    SettingsPanel* settings_;
    ColourKey* key_;
    Monitors* monitors_;
    HistoryChart* history_;
    QLabel* statusLine_;
    QAction* startAction_;
    QAction* pauseAction_;
    QAction* goOnceAction_;
    QAction* stopAction_;
    QAction* newWorldAction_;
    QAction* clearColoursAction_;
    std::vector<QAction*> saveActions_;
    QAction* saveAnimationAction_ = nullptr;
    bool handlingExposure_ = false;
    runs::RunRequest shownRequest_;  // of the world or run shown
    std::unique_ptr<World> world_;   // the world shown while no run is
    RandomGenerator random_;
    std::unique_ptr<MapView> map_;
    std::unique_ptr<EvolutionChart> chart_;
    const World* mapWorld_ = nullptr;  // the world the map and chart draw
    PaletteName palette_ = PaletteName::Panel;
    std::unique_ptr<LiveRun> live_;
    bool runStays_ = false;
    bool runSaved_ = false;  // a file of the run shown was saved
    int64_t runsStarted_ = 0;
    int64_t animationOfRun_ = 0;  // the number of the run whose animation is being saved
    QTimer* newWorldTimer_;
    uint32_t shownSeed_ = 0;
    std::unique_ptr<AnimationSave> animationSave_;  // of a run that may have given way to others
    QProgressDialog* animationProgress_ = nullptr;
    QTimer* animationTimer_;
};

}  // namespace groupsim::ui
