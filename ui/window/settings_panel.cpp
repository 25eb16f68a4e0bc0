/*
 * Builds the form in which a run is set up and carries its values to and from a run request. The
 * table of model options decides the rows: AddField turns each option into a text box or a list,
 * and boxes_ pairs each text box with its option. Show fills the form from a request and ApplyTo
 * writes the form's entries into one. What the user changes goes out through callbacks, each
 * tested before it is called, so an owner may leave some unset.
 */
#include "ui/window/settings_panel.h"

#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "runs/options/model_options.h"
#include "runs/options/selection_options.h"
#include "ui/window/live_run.h"

namespace groupsim::ui {
namespace {

// The slider covers the panel's thresholds in hundredths; the box takes any.
constexpr int SliderSteps = 300;
// Steps to one unit of threshold: step 125 is 1.25, and the slider ends at 300, which is 3.00.
constexpr double SliderScale = 100.0;

// The length is passed along because a string_view need not end in a null character.
QString Text(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

QString ToolTip(const runs::ModelOption& option) {
    return Text(option.Description) + " (" + Text(option.Name) + ")";
}

}  // namespace

SettingsPanel::SettingsPanel(QWidget* parent) : QWidget(parent), form_(new QFormLayout(this)) {
    form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    scenarioName_ = new QLabel(tr("(none: the panel's condition)"), this);
    scenarioName_->setWordWrap(true);
    openButton_ = new QPushButton(tr("&Open scenario…"), this);
    openButton_->setToolTip(tr("A scenario file in place of the panel's condition (Ctrl+O)"));
    form_->addRow(tr("Scenario:"), scenarioName_);
    form_->addRow(QString(), openButton_);

    // boxes_ keeps the addresses of the options, so these must outlive the panel. Show and
    // SetModelEditable use the list and the slider without a test, so the fields must hold one
    // option without limits and one with both limits and captions.
    for (const runs::ModelOption* option : runs::ModelFields()) AddField(*option);
    // The rows stand in one vector: the boxes in its order give the options in a command line's order.
    std::sort(boxes_.begin(), boxes_.end(),
              [](const auto& a, const auto& b) { return std::less<>()(a.first, b.first); });

    // The seed is no model option and stays out of boxes_, which is why Show, ApplyTo and
    // SetModelEditable each treat it apart.
    seedBox_ = AddBox(tr("Se&ed:"),
                      tr("A seed repeats a run; empty: a new seed from the clock each Start (--seed)"));
    seedBox_->setPlaceholderText(tr("from the clock"));

    speedBox_ = new QComboBox(this);
    speedBox_->addItems({tr("Agent by agent"), tr("Round by round"), tr("At the end")});
    form_->addRow(tr("&Display:"), speedBox_);
    speedBox_->setToolTip(tr("How much of a run the window shows as it goes; the run itself stays the same"));
    // activated comes from the user's choice only; setting the index in code does not call back.
    connect(speedBox_, &QComboBox::activated, this, [this](int index) {
        if (OnSpeedChosen) OnSpeedChosen(index);
    });

    paceSlider_ = new QSlider(Qt::Horizontal, this);
    paceSlider_->setRange(0, FastestPace);
    paceSlider_->setPageStep(2);
    // Set before the signal is connected, so building the panel reports no pace.
    paceSlider_->setValue(FastestPace);
    paceSlider_->setTickPosition(QSlider::TicksBelow);
    paceSlider_->setAccessibleName(tr("Speed"));
    paceSlider_->setToolTip(
        tr("How fast a run goes on the screen: to the left slow enough to follow single "
           "agents, to the right as fast as it goes (Ctrl+- slower, Ctrl++ faster)"));
    auto* pace = new QHBoxLayout;
    pace->addWidget(new QLabel(tr("slow"), this));
    pace->addWidget(paceSlider_, 1);
    pace->addWidget(new QLabel(tr("fast"), this));
    auto* paceLabel = new QLabel(tr("S&peed:"), this);
    // The row's field is a layout, for which the form sets no buddy, so the label's shortcut key
    // needs this to reach the slider.
    paceLabel->setBuddy(paceSlider_);
    form_->addRow(paceLabel, pace);
    // Unlike activated, valueChanged also reports a value set in code, so moving the slider by
    // setValue changes the pace too.
    connect(paceSlider_, &QSlider::valueChanged, this, [this](int level) {
        if (OnPaceChosen) OnPaceChosen(level);
    });
}

void SettingsPanel::AddField(const runs::ModelOption& option) {
    const QString label = Text(option.Label) + ":";
    // An option with limits is typed into a box; one without is chosen from its captions in a
    // list. Captions on an option with limits mark the threshold, which also gets a slider.
    if (option.Limits) {
        QLineEdit* box = AddBox(label, ToolTip(option));
        boxes_.emplace_back(&option, box);
        if (option.Captions.empty()) {
            box->setPlaceholderText(Text(option.Default));
            return;
        }
        // A selection that takes any value besides its items gives way to the panel's item.
        box->setPlaceholderText(tr("the panel's"));
        // Must be set before AddThresholdSlider, which takes the tooltip from this box and
        // connects to it.
        thresholdBox_ = box;
        AddThresholdSlider();
        return;
    }
    searchDistBox_ = new QComboBox(this);
    for (std::string_view caption : option.Captions) searchDistBox_->addItem(Text(caption));
    searchDistBox_->setToolTip(ToolTip(option));
    form_->addRow(label, searchDistBox_);
    // The chosen item is handed over first, so that it is known by the time OnModelChanged runs.
    // The flag is false here and true for typed text and slider moves.
    connect(searchDistBox_, &QComboBox::activated, this, [this](int item) {
        if (OnSearchDistChosen) OnSearchDistChosen(item);
        if (OnModelChanged) OnModelChanged(false);
    });
}

void SettingsPanel::AddThresholdSlider() {
    thresholdSlider_ = new QSlider(Qt::Horizontal, this);
    thresholdSlider_->setRange(0, SliderSteps);
    thresholdSlider_->setAccessibleName(tr("Threshold slider"));
    thresholdSlider_->setToolTip(thresholdBox_->toolTip());
    form_->addRow(QString(), thresholdSlider_);
    // setText does not emit textEdited, so the change has to be reported here. Step 125 writes
    // "1.25".
    connect(thresholdSlider_, &QSlider::sliderMoved, this, [this](int step) {
        thresholdBox_->setText(QString::number(step / SliderScale, 'f', 2));
        if (OnModelChanged) OnModelChanged(true);
    });
    // The slider follows the typed text and leaves the box alone: 7 puts it at its end, 300, while
    // the box still says 7. Text that is no number leaves it where it was. Rounding matters, since
    // 0.29 * 100 falls just below 29 and would be cut to 28. The limit is applied before the
    // conversion, so a huge value cannot overflow the int.
    connect(thresholdBox_, &QLineEdit::textEdited, this, [this](const QString& text) {
        bool number = false;
        const double value = text.toDouble(&number);
        if (number)
            thresholdSlider_->setValue(int(std::lround(std::min(value * SliderScale, double(SliderSteps)))));
    });
}

QLineEdit* SettingsPanel::AddBox(const QString& label, const QString& toolTip) {
    auto* box = new QLineEdit(this);
    box->setToolTip(toolTip);
    // The label without its shortcut mark and colon: "Se&ed:" is read out as "Seed".
    box->setAccessibleName(QString(label).remove('&').remove(':'));
    form_->addRow(label, box);
    connect(box, &QLineEdit::textEdited, this, [this] {
        if (OnModelChanged) OnModelChanged(true);
    });
    return box;
}

// Finds only options that have a text box; for any other name, the list's option included, the
// result is null and the caller has to test for it.
QLineEdit* SettingsPanel::Box(std::string_view name) const {
    for (const auto& [option, box] : boxes_)
        if (option->Name == name) return box;
    return nullptr;
}

// Values set in code emit neither textEdited nor activated, so filling the form does not report a
// change of the model.
void SettingsPanel::Show(const runs::RunRequest& request) {
    const WorldParams& params = request.Params;
    const auto describe = [&params](const runs::ModelOption& option) {
        const std::optional<std::string> text = option.Describe(params);
        return text ? QString::fromStdString(*text) : QString();
    };
    SetScenarioFile(request.ScenarioFile);
    for (const auto& [option, box] : boxes_) {
        // A selection's box shows only a value that is none of its items.
        const QString text = describe(*option);
        // A value equal to one of the captions leaves the box empty, so that its placeholder shows
        // and ApplyTo passes over it. Options without captions show their value as it is.
        const bool item = std::find(option->Captions.begin(), option->Captions.end(), text.toStdString()) !=
                          option->Captions.end();
        box->setText(item ? QString() : text);
    }
    searchDistBox_->setCurrentIndex(params.SearchDist);
    seedBox_->setText(request.Seed ? QString::number(*request.Seed) : QString());
}

// The scenario goes in first, so that the boxes' values are applied on top of it. Empty boxes, an
// empty seed and a missing scenario leave the request's own values in place. The list is not read
// here: its choice goes out through OnSearchDistChosen.
void SettingsPanel::ApplyTo(runs::RunRequest& request) const {
    if (scenario_) request.SetScenario(scenario_);
    for (const auto& [option, box] : boxes_)
        if (!box->text().isEmpty()) option->Parse(box->text().toStdString()).Apply(request.Params);
    if (!seedBox_->text().isEmpty()) request.Seed = runs::ParseSeed(seedBox_->text().toStdString());
}

// Null takes the scenario away. The label shows only the file's name and the tooltip its whole
// path; a scenario with an empty path reads like none.
void SettingsPanel::SetScenarioFile(std::shared_ptr<const Scenario> scenario) {
    scenario_ = std::move(scenario);
    const QString path = scenario_ ? QString::fromStdString(scenario_->Path) : QString();
    scenarioName_->setText(path.isEmpty() ? tr("(none: the panel's condition)") : QFileInfo(path).fileName());
    scenarioName_->setToolTip(path);
}

void SettingsPanel::SetModelEditable(bool editable) {
    // The threshold's box is among boxes_ and is switched below. Display and speed are left out,
    // so they can be changed at any time.
    for (QWidget* widget :
         std::initializer_list<QWidget*>{openButton_, thresholdSlider_, searchDistBox_, seedBox_})
        widget->setEnabled(editable);
    for (const auto& [option, box] : boxes_) box->setEnabled(editable);
}

}  // namespace groupsim::ui
