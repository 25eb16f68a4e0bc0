/*
 * Draws a run's group sizes as lines over one continuous count of rounds, with the like share as
 * an optional line on a second axis. Start drops the old lines and makes new ones for a world,
 * then each Add appends one point per group and widens the round axis. The axes live as long as
 * the chart, while the lines last only until the next Start. Whether the like share shows is read
 * from its box, so the choice carries over from run to run.
 */
#include "ui/window/history_chart.h"

#include <QGraphicsLayout>
#include <QLegendMarker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace groupsim::ui {
namespace {

// A step of 1, 2 or 5 times a power of ten that cuts 0..most into at most `ticks` whole parts.
double TickStep(double most, int ticks) {
    // Tries 1, 2, 5, 10, 20, 50 and so on, and the first that fits wins. For 130 and 5 ticks, 20
    // gives 6.5 parts and 50 gives 2.6, so the step is 50. Starting at 1 keeps the steps whole for
    // the "%d" labels.
    for (double power = 1;; power *= 10)
        for (const double factor : {1.0, 2.0, 5.0})
            if (most / (factor * power) <= ticks) return factor * power;
}

void SetWholeRange(QValueAxis* axis, int most, int ticks) {
    // At least 1, so that a count of zero still gives an axis with some length.
    const double step = TickStep(std::max(most, 1), ticks);
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0);
    axis->setTickInterval(step);
    // The end is rounded up to a whole step: 130 with a step of 50 ends the axis at 150.
    axis->setRange(0, std::ceil(std::max(most, 1) / step) * step);
}

QValueAxis* CreateAxis(const QString& title, const QString& format) {
    auto* axis = new QValueAxis;
    axis->setTitleText(title);
    axis->setLabelFormat(format);
    QFont labels = axis->labelsFont();
    labels.setPointSizeF(labels.pointSizeF() * 0.85);
    axis->setLabelsFont(labels);
    return axis;
}

}  // namespace

HistoryChart::HistoryChart(QWidget* parent)
    : QWidget(parent),
      chart_(new QChart),
      view_(new QChartView(chart_, this)),
      likeShareBox_(new QCheckBox(tr("Show the &like share"), this)),
      roundAxis_(CreateAxis(tr("round"), "%d")),
      agentsAxis_(CreateAxis(tr("agents"), "%d")),
      likeShareAxis_(CreateAxis(tr("like share (%)"), "%d")) {
    setAccessibleName(tr("History chart"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(likeShareBox_);
    layout->addWidget(view_, 1);
    // Where the window scrolls on a laptop's screen, the chart still ends above its bottom edge.
    setMaximumHeight(420);
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setToolTip(
        tr("Every round of the run from its start: how many agents each group has, in the group's colour "
           "as on the map. A move phase and then a change phase follow one another, the rounds counting "
           "on. Unlike the chart beside the map it keeps the whole run."));
    likeShareBox_->setToolTip(
        tr("Adds the like share of all agents, on the right-hand axis: how many of an agent's neighbours "
           "belong to its own group, out of those that hold an agent, on average."));
    chart_->setTitle(tr("Agents per group, by number"));
    chart_->legend()->setAlignment(Qt::AlignBottom);
    // The column beside the settings is narrow: the chart gives its room to the axes' numbers.
    chart_->setMargins(QMargins(0, 0, 0, 0));
    chart_->layout()->setContentsMargins(0, 0, 0, 0);
    chart_->setBackgroundRoundness(0);
    chart_->addAxis(roundAxis_, Qt::AlignBottom);
    chart_->addAxis(agentsAxis_, Qt::AlignLeft);
    chart_->addAxis(likeShareAxis_, Qt::AlignRight);
    likeShareAxis_->setRange(0, 100);
    // Six ticks on 0 to 100 stand at every 20 percent.
    likeShareAxis_->setTickCount(6);
    likeShareAxis_->setVisible(false);
    connect(likeShareBox_, &QCheckBox::toggled, this, [this](bool shown) { ShowLikeShare(shown); });
    // Gives the chart its like share line before the box can be toggled, as ShowLikeShare uses
    // that line unchecked. The axes must be on the chart by now, because Start attaches lines to
    // them.
    Start(0, 1);
}

void HistoryChart::Start(int groupCount, int population) {
    // This also deletes the lines, so the pointers in groupLines_ and likeShareLine_ are stale
    // until they are replaced below.
    chart_->removeAllSeries();
    groupLines_.clear();
    rounds_.clear();
    lastPhase_ = 0;
    phaseOffset_ = 0;
    for (int g = 1; g <= groupCount; ++g) {
        auto* line = new QLineSeries;
        line->setName(QString::number(g));
        // A line has to be on the chart before it can be attached to the chart's axes.
        chart_->addSeries(line);
        line->attachAxis(roundAxis_);
        line->attachAxis(agentsAxis_);
        groupLines_.push_back(line);
    }
    ColourLines();
    likeShareLine_ = new QLineSeries;
    likeShareLine_->setName(tr("like share"));
    QPen pen(Qt::black, 2, Qt::DashLine);
    likeShareLine_->setPen(pen);
    chart_->addSeries(likeShareLine_);
    likeShareLine_->attachAxis(roundAxis_);
    likeShareLine_->attachAxis(likeShareAxis_);
    SetWholeRange(agentsAxis_, population, 5);
    FitRounds();
    ShowLikeShare(likeShareBox_->isChecked());
}

void HistoryChart::Add(const RoundFigures& figures) {
    const runs::CountsTable::Row& row = figures.Counts;
    // A new phase counts its rounds from its own start, so the last round drawn becomes its
    // offset. If one phase ended at 12, round 0 of the next is also drawn at 12 and its round 1 at
    // 13. The first event of a run finds rounds_ empty and keeps the offset at 0.
    if (row.Phase != lastPhase_ && !rounds_.empty()) phaseOffset_ = rounds_.back();
    lastPhase_ = row.Phase;
    const int round = phaseOffset_ + row.Round;
    rounds_.push_back(round);
    for (size_t g = 0; g < groupLines_.size() && g < row.Counts.size(); ++g)
        groupLines_[g]->append(round, row.Counts[g]);
    // A round without a like share adds no point, so this line can hold fewer points than the
    // groups' lines. Points are added while the line is hidden too, so ticking the box later shows
    // the run from its start.
    if (figures.Measures.LikeShare) likeShareLine_->append(round, 100 * *figures.Measures.LikeShare);
    FitRounds();
}

void HistoryChart::SetPalette(PaletteName palette) {
    palette_ = palette;
    ColourLines();
}

void HistoryChart::ColourLines() {
    for (size_t g = 0; g < groupLines_.size(); ++g) {
        // Index 0 holds group 1, hence the + 1; colour 0 is the empty cell's.
        QPen pen(QColor::fromRgb(ToRgb(GroupColour(uint8_t(g + 1), palette_))));
        pen.setWidthF(2);
        groupLines_[g]->setPen(pen);
    }
}

void HistoryChart::ShowLikeShare(bool shown) {
    likeShareLine_->setVisible(shown);
    likeShareAxis_->setVisible(shown);
    // A hidden series keeps its legend's marker unless told.
    for (QLegendMarker* marker : chart_->legend()->markers(likeShareLine_)) marker->setVisible(shown);
}

void HistoryChart::FitRounds() {
    // The axis covers at least 10 rounds, so a run's first points don't stretch across the whole
    // width.
    SetWholeRange(roundAxis_, rounds_.empty() ? 10 : std::max(rounds_.back(), 10), 5);
}

}  // namespace groupsim::ui
