#pragma once

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QLineSeries>
#include <QValueAxis>
#include <QWidget>
#include <vector>

#include "ui/drawing/colours.h"
#include "ui/window/live_run.h"

namespace groupsim::ui {

// Every round of the run shown, from round 0, as lines: the agents of each
// group in its colour, and if asked for the like share of all agents on an
// axis of its own. A second phase goes on where the first ended, so the
// rounds count on across both. Nothing is ever wiped before the next run.
class HistoryChart : public QWidget {
public:
    explicit HistoryChart(QWidget* parent);

    // An empty chart for a world of `groupCount` groups and `population` agents.
    void Start(int groupCount, int population);
    // The next phase start or round of the run.
    void Add(const RoundFigures& figures);

    // The groups' colours: the panel's or the clear palette.
    void SetPalette(PaletteName palette);

    // Points each line holds: one a phase start and one a round.
    int Points() const { return int(rounds_.size()); }
    // The chart's round of each point: the round of its phase, after the rounds of the phases before.
    const std::vector<int>& Rounds() const { return rounds_; }
    QLineSeries* GroupLine(int group) const { return groupLines_.at(size_t(group - 1)); }
    QLineSeries* LikeShareLine() const { return likeShareLine_; }
    QValueAxis* RoundAxis() const { return roundAxis_; }
    QValueAxis* AgentsAxis() const { return agentsAxis_; }
    QValueAxis* LikeShareAxis() const { return likeShareAxis_; }
    QCheckBox* LikeShareBox() const { return likeShareBox_; }
    QChartView* View() const { return view_; }

private:
    void ShowLikeShare(bool shown);
    void FitRounds();
    void ColourLines();

    QChart* chart_;
    QChartView* view_;
    QCheckBox* likeShareBox_;
    QValueAxis* roundAxis_;
    QValueAxis* agentsAxis_;
    QValueAxis* likeShareAxis_;
    std::vector<QLineSeries*> groupLines_;
    QLineSeries* likeShareLine_ = nullptr;
    std::vector<int> rounds_;
    PaletteName palette_ = PaletteName::Panel;
    int lastPhase_ = 0;
    int phaseOffset_ = 0;  // rounds of the phases before the one going on
};

}  // namespace groupsim::ui
