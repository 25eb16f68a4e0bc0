#pragma once

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/parameters.h"
#include "model/scenario.h"
#include "runs/options/model_options.h"
#include "runs/request/run_request.h"

namespace groupsim::ui {

// The settings beside the panel: a scenario file, a field for each model
// option that has one (the world, the empty cells, any threshold, the round
// limit, the search distance), the seed, the display speed and the pace. Each box's
// text is read by its option's row, so that the command's parsing, limits
// and messages apply; an empty box leaves the panel's value. A scenario file
// is kept as it was read when it was opened.
class SettingsPanel : public QWidget {
public:
    explicit SettingsPanel(QWidget* parent);

    // Fills the boxes with what `request` gives beyond the panel's selections.
    void Show(const runs::RunRequest& request);
    // Sets in `request`, which holds the panel's selections, the scenario
    // and what the boxes give; UsageError with the command's message for a
    // box's bad value.
    void ApplyTo(runs::RunRequest& request) const;

    void SetScenarioFile(std::shared_ptr<const Scenario> scenario);  // a null one drops the file
    bool HasScenarioFile() const { return scenario_ != nullptr; }
    // The panel chose one of its thresholds: the box gives way to it.
    void ClearThreshold() { thresholdBox_->clear(); }
    void SetSearchDist(int item) { SearchDistBox()->setCurrentIndex(item); }
    int DisplaySpeedIndex() const { return speedBox_->currentIndex(); }
    // From 0, the slowest, to FastestPace, the default.
    int PaceLevel() const { return paceSlider_->value(); }
    // Boxes that set the model take no input while a run lasts; the display speed and the pace always do.
    void SetModelEditable(bool editable);

    QPushButton* OpenButton() const { return openButton_; }
    QLineEdit* WorldBox() const { return Box("--world"); }
    QLineEdit* VacancyBox() const { return Box("--vacancy"); }
    QLineEdit* ThresholdBox() const { return thresholdBox_; }
    QSlider* ThresholdSlider() const { return thresholdSlider_; }
    QLineEdit* MaxRoundsBox() const { return Box("--max-rounds"); }
    QComboBox* SearchDistBox() const { return searchDistBox_; }
    // The box of the model option called `name`, or nullptr.
    QLineEdit* Box(std::string_view name) const;
    QLineEdit* SeedBox() const { return seedBox_; }
    QComboBox* SpeedBox() const { return speedBox_; }
    QSlider* PaceSlider() const { return paceSlider_; }

    // Called when the user changes a setting of the model; `typing` while a
    // box is being typed in or the threshold's slider dragged, when more is likely to follow.
    std::function<void(bool typing)> OnModelChanged;
    // Called when the user picks a search distance, with its item.
    std::function<void(int item)> OnSearchDistChosen;
    std::function<void(int index)> OnSpeedChosen;
    std::function<void(int level)> OnPaceChosen;

private:
    // The field of `option`, in the order of the fields.
    void AddField(const runs::ModelOption& option);
    QLineEdit* AddBox(const QString& label, const QString& toolTip);
    void AddThresholdSlider();

    std::shared_ptr<const Scenario> scenario_;
    QLabel* scenarioName_;
    QPushButton* openButton_;
    // The boxes of the options that take text, in the order of ModelOptions().
    std::vector<std::pair<const runs::ModelOption*, QLineEdit*>> boxes_;
    QLineEdit* thresholdBox_ = nullptr;  // the box of the selection that takes any value too
    QSlider* thresholdSlider_ = nullptr;
    QComboBox* searchDistBox_ = nullptr;
    QLineEdit* seedBox_;
    QComboBox* speedBox_;
    QSlider* paceSlider_;
    QFormLayout* form_;
};

}  // namespace groupsim::ui
