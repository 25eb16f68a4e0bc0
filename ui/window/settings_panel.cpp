/*
 * Builds a form of text boxes, a slider and two combo boxes and converts it both ways: Show fills
 * it from run arguments, and Arguments reads it back as command-line options with their values.
 * The text is handed on unchecked, so judging a value is left to the reader of that list. Changes
 * go out through callbacks that may be unset. They hang on signals Qt sends for the user's own
 * actions, so filling the form from code calls none of them.
 */
#include "ui/window/settings_panel.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <cmath>

#include "runs/model_options.h"

namespace groupsim::ui {
namespace {

// The slider covers the panel's thresholds in hundredths; the box takes any.
constexpr int SliderSteps = 300;
// Slider steps per unit of threshold: step 125 is written to the box as 1.25, and the last step,
// 300, as 3.00.
constexpr double SliderScale = 100.0;

QString Text(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The lookup result is dereferenced unchecked, so `name` must be an option that FindModelOption
// knows; AddBox tests this before calling.
QString OptionDefault(const char* name) { return Text(runs::FindModelOption(name)->Default); }

}  // namespace

SettingsPanel::SettingsPanel(QWidget* parent) : QWidget(parent), form_(new QFormLayout(this)) {
    form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    scenarioName_ = new QLabel(tr("(none: the panel's condition)"), this);
    scenarioName_->setWordWrap(true);
    openButton_ = new QPushButton(tr("&Open scenario…"), this);
    openButton_->setToolTip(tr("A scenario file in place of the panel's condition (Ctrl+O)"));
    form_->addRow(tr("Scenario:"), scenarioName_);
    form_->addRow(QString(), openButton_);

    worldBox_ = AddBox("&World:", "--world", "Width x height in cells");
    vacancyBox_ =
        AddBox("&Empty cells:", "--vacancy", "The share of cells left empty, at least 0 and below 1");

    thresholdBox_ = AddBox("&Threshold:", "--threshold", "Any threshold in 0..1000; empty: the panel's");
    // Replaces any default put there by AddBox, because an empty box here means that no
    // --threshold is passed on.
    thresholdBox_->setPlaceholderText(tr("the panel's"));
    thresholdSlider_ = new QSlider(Qt::Horizontal, this);
    thresholdSlider_->setRange(0, SliderSteps);
    thresholdSlider_->setAccessibleName(tr("Threshold slider"));
    form_->addRow(QString(), thresholdSlider_);
    // setText does not send textEdited, so the handler that AddBox connected stays silent and the
    // change has to be reported here.
    connect(thresholdSlider_, &QSlider::sliderMoved, this, [this](int step) {
        thresholdBox_->setText(QString::number(step / SliderScale, 'f', 2));
        if (OnModelChanged) OnModelChanged();
    });
    // Only moves the slider, as AddBox's handler already reports the edit. The typed text is not
    // rewritten: 1.234 stays in the box while the slider goes to 123. Text that is not a number
    // leaves the slider where it is.
    connect(thresholdBox_, &QLineEdit::textEdited, this, [this](const QString& text) {
        bool number = false;
        const double value = text.toDouble(&number);
        // Limited before rounding, so a threshold of 1000 gives step 300 instead of 100000.
        if (number)
            thresholdSlider_->setValue(int(std::lround(std::min(value * SliderScale, double(SliderSteps)))));
    });

    maxRoundsBox_ = AddBox("&Round limit:", "--max-rounds", "The most rounds of each phase");

    searchDistBox_ = new QComboBox(this);
    // The order of the captions matters: an item's index serves as the SearchDist value, both in
    // Show and in the callback.
    for (std::string_view caption : runs::FindModelOption("--search-dist")->Captions)
        searchDistBox_->addItem(Text(caption));
    form_->addRow(tr("Searc&h distance:"), searchDistBox_);
    connect(searchDistBox_, &QComboBox::activated, this, [this](int item) {
        if (OnSearchDistChosen) OnSearchDistChosen(item);
        if (OnModelChanged) OnModelChanged();
    });

    seedBox_ =
        AddBox("Se&ed:", "--seed", "A seed repeats a run; empty: a new seed from the clock each Start");
    seedBox_->setPlaceholderText(tr("from the clock"));

    speedBox_ = new QComboBox(this);
    speedBox_->addItems({tr("Agent by agent"), tr("Round by round"), tr("At the end")});
    form_->addRow(tr("&Display:"), speedBox_);
    // Does not call OnModelChanged, since the choice of display is no part of the arguments this
    // panel gives.
    connect(speedBox_, &QComboBox::activated, this, [this](int index) {
        if (OnSpeedChosen) OnSpeedChosen(index);
    });
}

QLineEdit* SettingsPanel::AddBox(const char* label, const char* option, const char* whatsThis) {
    auto* box = new QLineEdit(this);
    // An option unknown to FindModelOption has no default to show and starts without a
    // placeholder.
    if (runs::FindModelOption(option)) box->setPlaceholderText(OptionDefault(option));
    box->setToolTip(tr(whatsThis) + " (" + option + ")");
    // Drops the mnemonic mark and the colon, so "&Round limit:" is announced as "Round limit".
    box->setAccessibleName(QString(label).remove('&').remove(':'));
    form_->addRow(tr(label), box);
    connect(box, &QLineEdit::textEdited, this, [this] {
        if (OnModelChanged) OnModelChanged();
    });
    return box;
}

void SettingsPanel::Show(const runs::RunArguments& arguments) {
    const WorldParams& params = arguments.Model.Params;
    // An option with nothing to describe for these parameters gives an empty string, which clears
    // its box.
    const auto describe = [&params](const char* name) {
        const std::optional<std::string> text = runs::FindModelOption(name)->Describe(params);
        return text ? QString::fromStdString(*text) : QString();
    };
    SetScenarioFile(describe("--scenario"));
    // Without a threshold of its own the run leaves the box empty, and Arguments then omits the
    // option.
    thresholdBox_->setText(params.Threshold ? describe("--threshold") : QString());
    worldBox_->setText(describe("--world"));
    vacancyBox_->setText(describe("--vacancy"));
    maxRoundsBox_->setText(describe("--max-rounds"));
    searchDistBox_->setCurrentIndex(params.SearchDist);
    seedBox_->setText(arguments.Seed ? QString::number(*arguments.Seed) : QString());
}

// An empty box adds nothing: with only 1.25 as threshold and 7 as seed, the list is --threshold,
// 1.25, --seed, 7. The search distance is not in the list; a choice of it leaves the panel through
// OnSearchDistChosen.
std::vector<std::string> SettingsPanel::Arguments() const {
    std::vector<std::string> arguments;
    const auto add = [&arguments](const char* option, const QString& text) {
        if (text.isEmpty()) return;
        arguments.emplace_back(option);
        arguments.push_back(text.toStdString());
    };
    add("--scenario", scenarioPath_);
    add("--threshold", thresholdBox_->text());
    add("--world", worldBox_->text());
    add("--vacancy", vacancyBox_->text());
    add("--max-rounds", maxRoundsBox_->text());
    add("--seed", seedBox_->text());
    return arguments;
}

// The full path is kept for Arguments, while the label shows just the file name and the tooltip
// the whole path. An empty path takes the scenario away.
void SettingsPanel::SetScenarioFile(const QString& path) {
    scenarioPath_ = path;
    scenarioName_->setText(path.isEmpty() ? tr("(none: the panel's condition)") : QFileInfo(path).fileName());
    scenarioName_->setToolTip(path);
}

// speedBox_ is left out on purpose of this list, so the display can still be changed while the
// model settings are locked.
void SettingsPanel::SetModelEditable(bool editable) {
    for (QWidget* box :
         std::initializer_list<QWidget*>{openButton_, worldBox_, vacancyBox_, thresholdBox_, thresholdSlider_,
                                         maxRoundsBox_, searchDistBox_, seedBox_})
        box->setEnabled(editable);
}

}  // namespace groupsim::ui
