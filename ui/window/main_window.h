#pragma once

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <memory>
#include <optional>

#include "model/display.h"
#include "model/parameters.h"
#include "model/random_generator.h"
#include "model/world.h"
#include "ui/drawing/evolution_chart.h"
#include "ui/drawing/map_view.h"
#include "ui/window/paint_box.h"
#include "ui/window/radio_group.h"

namespace groupsim::ui {

// The program's one window: the map, the evolution chart, the round and
// position boxes, the log, the parameter panel and the Start and End
// buttons. A run executes inside the Start button's click handler, on the
// one thread, and shows itself through the model's display operations.
class MainWindow : public QWidget, public Display {
public:
    // Without a seed every set-up and every Start reseeds from the clock.
    explicit MainWindow(std::optional<uint32_t> fixedSeed = std::nullopt);
    ~MainWindow() override;

    // Sets up a new world from the panel and draws it with an empty chart;
    // runs at creation and at every paint the system asks the map for.
    void ShowNewWorld();
    // The Start button: one run with the panel's selections.
    void OnStart();
    // The End button: closes the window.
    void OnEnd();

    // The panel's current selections.
    WorldParams Params() const;
    const World& CurrentWorld() const { return *world_; }
    const QImage& MapImage() const { return map_.Image(); }
    const QImage& ChartImage() const { return chart_.Image(); }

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

    // The model's display: each operation is on the screen when it returns.
    void DrawCell(int X, int Y) override;
    void ClearMap() override;
    void DrawMap() override;
    void DrawChartFrame() override;
    void DrawChartRound(int round) override;
    void ShowRound(int n) override;
    void ShowPosition(int n) override;
    void AppendLog(std::string_view text) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void CreateControls();
    RadioGroup* CreateRadioGroup(int WorldParams::*field, QRect geometry, int columns, Colour colour);
    QSize OuterSize() const { return frameGeometry().size(); }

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
    bool handlingExposure_ = false;
    std::unique_ptr<World> world_;
    RandomGenerator random_;
    MapView map_;
    EvolutionChart chart_;
};

}  // namespace groupsim::ui
