#pragma once

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <memory>
#include <optional>

#include "display.h"
#include "evolution_chart.h"
#include "map_view.h"
#include "paint_box.h"
#include "parameters.h"
#include "radio_group.h"
#include "random_generator.h"
#include "world.h"

namespace groupsim::ui {

// The program's one window: the map, the evolution chart, the round and
// position boxes, the log, the parameter panel and the Start and End
// buttons. A run executes inside the Start button's click handler, on the
// one thread, and shows itself through the model's display operations.
class TForm1 : public QWidget, public Display {
public:
    // Without a seed every set-up and every Start reseeds from the clock.
    explicit TForm1(std::optional<uint32_t> fixedSeed = std::nullopt);
    ~TForm1() override;

    void FormCreate();
    void PaintB1();
    void BitBtn1Click();
    void BitBtn2Click();

    // The panel's current selections.
    WorldParams Params() const;
    const World& CurrentWorld() const { return *world_; }
    const QImage& MapImage() const { return map_.Image(); }
    const QImage& ChartImage() const { return chart_.Image(); }

    QLabel* StaticText2;
    PaintBox* MapBox;
    QLabel* Label2;
    QLineEdit* Edit1;
    QLabel* Label3;
    QLineEdit* Edit2;
    PaintBox* ProcessBox;
    QPlainTextEdit* Memo1;
    QFrame* Panel1;
    RadioGroup* RadioGroup1;
    RadioGroup* RadioGroup3;
    RadioGroup* RadioGroup7;
    RadioGroup* RadioGroup5;
    RadioGroup* RadioGroup6;
    RadioGroup* RadioGroup9;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

    // The model's display: each operation is on the screen when it returns.
    void DrawCell(int X, int Y) override;
    void StrategyMap() override;
    void DrawMap() override;
    void ProcessFrame() override;
    void DrawProcess(int iRound) override;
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

    bool handlingExposure_ = false;
    std::unique_ptr<World> world_;
    RandomGenerator random_;
    MapView map_;
    EvolutionChart chart_;
};

}  // namespace groupsim::ui
