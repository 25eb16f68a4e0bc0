#pragma once

#include <QLabel>
#include <QTableWidget>
#include <QWidget>

#include "model/world.h"
#include "ui/drawing/colours.h"
#include "ui/window/live_run.h"

namespace groupsim::ui {

// The figures of the world shown, in numbers: the round and its changes,
// each group's agents, its share of them and how alike its agents'
// neighbourhoods are, the like share of all agents as the metrics table
// computes it, and the distances between the groups.
class Monitors : public QWidget {
public:
    enum Column { GroupColumn, AgentsColumn, ShareColumn, LikeShareColumn };

    explicit Monitors(QWidget* parent);

    // A world before its run: its groups' counts and measures at round 0.
    void ShowWorld(const World& world);
    // A phase start or a round of the run shown; `world` gives the distances.
    void ShowRound(const RoundFigures& figures, const World& world);

    // The groups' colours: the panel's or the clear palette.
    void SetPalette(PaletteName palette);

    // One row a group, then a row for all agents.
    QTableWidget* Groups() const { return groups_; }
    // "After round 12 of the change phase: 34 changes"
    QLabel* RoundLine() const { return roundLine_; }
    // The group distances, labelled by group on both sides.
    QTableWidget* Distances() const { return distances_; }

    // The texts the monitors give a share and a like share (as 0.376700 in the
    // metrics table): a percentage with one decimal, "–" when undefined.
    static QString ShareText(double share);
    static QString LikeShareText(const std::optional<double>& likeShare);

private:
    void ShowFigures(const RoundFigures& figures, const World& world);
    void ShowDistances(const World& world);
    void SetCell(int row, int column, const QString& text);

    QLabel* roundLine_;
    QTableWidget* groups_;
    QTableWidget* distances_;
    PaletteName palette_ = PaletteName::Panel;
};

}  // namespace groupsim::ui
