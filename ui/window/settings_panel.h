#pragma once

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "model/parameters.h"
#include "runs/run_arguments.h"

namespace groupsim::ui {

// The settings beside the panel: a scenario file, the world, the empty
// cells, any threshold, the round limit, the search distance, the seed and
// the display speed. Each is kept as the text of groupsim-cli's option, so
// that the command's parsing, limits and messages apply; an empty box
// leaves the panel's value.
class SettingsPanel : public QWidget {
public:
    explicit SettingsPanel(QWidget* parent);

    // Fills the boxes with what `arguments` give beyond the panel's selections.
    void Show(const runs::RunArguments& arguments);
    // The options the boxes give, as a command line would give them.
    std::vector<std::string> Arguments() const;

    void SetScenarioFile(const QString& path);  // an empty path drops the file
    bool HasScenarioFile() const { return !scenarioPath_.isEmpty(); }
    // The panel chose one of its thresholds: the box gives way to it.
    void ClearThreshold() { thresholdBox_->clear(); }
    void SetSearchDist(int item) { searchDistBox_->setCurrentIndex(item); }
    int DisplaySpeedIndex() const { return speedBox_->currentIndex(); }
    // Boxes that set the model take no input while a run lasts; the display speed always does.
    void SetModelEditable(bool editable);

    QPushButton* OpenButton() const { return openButton_; }
    QLineEdit* WorldBox() const { return worldBox_; }
    QLineEdit* VacancyBox() const { return vacancyBox_; }
    QLineEdit* ThresholdBox() const { return thresholdBox_; }
    QSlider* ThresholdSlider() const { return thresholdSlider_; }
    QLineEdit* MaxRoundsBox() const { return maxRoundsBox_; }
    QComboBox* SearchDistBox() const { return searchDistBox_; }
    QLineEdit* SeedBox() const { return seedBox_; }
    QComboBox* SpeedBox() const { return speedBox_; }

    // Called when the user changes a setting of the model.
    std::function<void()> OnModelChanged;
    // Called when the user picks a search distance, with its item.
    std::function<void(int item)> OnSearchDistChosen;
    std::function<void(int index)> OnSpeedChosen;

private:
    QLineEdit* AddBox(const char* label, const char* option, const char* whatsThis);

    QString scenarioPath_;
    QLabel* scenarioName_;
    QPushButton* openButton_;
    QLineEdit* worldBox_;
    QLineEdit* vacancyBox_;
    QLineEdit* thresholdBox_;
    QSlider* thresholdSlider_;
    QLineEdit* maxRoundsBox_;
    QComboBox* searchDistBox_;
    QLineEdit* seedBox_;
    QComboBox* speedBox_;
    QFormLayout* form_;
};

}  // namespace groupsim::ui
