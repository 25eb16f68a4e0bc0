/*
 * Shows the figures of a simulation in a line of text and two read-only tables, one of groups and
 * one of the distances between them. ShowWorld counts and measures a world that has not run yet,
 * while ShowRound takes figures already made. Both hand them to ShowFigures, which fills the group
 * table and then has ShowDistances fill the matrix from the world. The table cells are made on
 * first use and rewritten after that, and the chosen palette is kept so that rows filled later get
 * the right swatches.
 */
#include "ui/window/monitors.h"

#include <QHeaderView>
#include <QVBoxLayout>
#include <algorithm>
#include <numeric>

#include "model/group_grid.h"
#include "model/run_driver.h"
#include "model/spatial_measures.h"

namespace groupsim::ui {
namespace {

QTableWidget* CreateTable(QWidget* parent, const QString& name) {
    auto* table = new QTableWidget(parent);
    table->setAccessibleName(name);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    table->verticalHeader()->setVisible(false);
    // The style's own minimum could otherwise hold the rows above the text height plus 4 pixels
    // set next.
    table->verticalHeader()->setMinimumSectionSize(1);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 4);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // FitHeight adds up header, rows and frame only, so a horizontal scroll bar would cover part
    // of the last row.
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return table;
}

QIcon Swatch(uint8_t group, PaletteName palette) {
    QPixmap swatch(12, 12);
    swatch.fill(QColor::fromRgb(ToRgb(GroupColour(group, palette))));
    return QIcon(swatch);
}

// As high as its rows need, up to `mostRows` of them; more scroll.
void FitHeight(QTableWidget* table, int mostRows) {
    // Reads the row count, so it must run after setRowCount. With 8 groups the group table has 9
    // rows: at a limit of 6 it gets the height of the header and six rows, and the other three
    // scroll. The frame counts twice, for top and bottom.
    const int rows = std::min(table->rowCount(), mostRows);
    table->setFixedHeight(table->horizontalHeader()->sizeHint().height() +
                          rows * table->verticalHeader()->defaultSectionSize() + 2 * table->frameWidth());
}

// Any phase but 1 reads as "change". The word is plain here and goes through tr in ShowRound.
const char* PhaseName(int phase) { return phase == 1 ? "move" : "change"; }

}  // namespace

// The tables have no rows until the first ShowWorld or ShowRound. Everything made here has this
// widget as its parent, which deletes it.
Monitors::Monitors(QWidget* parent)
    : QWidget(parent),
      roundLine_(new QLabel(this)),
      groups_(CreateTable(this, tr("Groups"))),
      distances_(CreateTable(this, tr("Distances between groups"))) {
    // As high as the tables need, the rest of the column left to the history chart.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(roundLine_);
    groups_->setColumnCount(4);
    // The labels stand in the order of the Column enum, which SetCell's callers use as column
    // numbers; a new column has to be added in both places and in the count above.
    groups_->setHorizontalHeaderLabels({tr("Group"), tr("Agents"), tr("Share"), tr("Like share")});
    groups_->setToolTip(
        tr("How many agents each group has and what share of all agents that is. The like share is "
           "how many of an agent's eight neighbours belong to its own group, out of those that hold an "
           "agent, averaged over the group's agents: it rises as like settles by like."));
    layout->addWidget(groups_);
    auto* distancesCaption = new QLabel(tr("Distances between groups:"), this);
    layout->addWidget(distancesCaption);
    distances_->setToolTip(
        tr("How far apart each pair of groups stands, as the log lists it at the end of a run: a row and a "
           "column for each group and for an empty cell. A neighbour of a group that stands closer than 2 "
           "adds to that group's pull, one at 2 adds nothing, and one further away takes from it."));
    layout->addWidget(distances_);
    roundLine_->setWordWrap(true);
    roundLine_->setToolTip(
        tr("The last round that is over, and how many agents moved or changed group in it."));
}

void Monitors::SetPalette(PaletteName palette) {
    palette_ = palette;
    // Row 0 is group 1, hence row + 1 for the colour. The last row, for all agents, is passed
    // over, and an empty table has nothing to recolour; ShowFigures uses the stored palette when
    // it fills the rows.
    for (int row = 0; row + 1 < groups_->rowCount(); ++row)
        groups_->item(row, GroupColumn)->setIcon(Swatch(uint8_t(row + 1), palette_));
}

// The share is a fraction: 0.3767 becomes "37.7 %".
QString Monitors::ShareText(double share) { return QString::number(100 * share, 'f', 1) + " %"; }

QString Monitors::LikeShareText(const std::optional<double>& likeShare) {
    return likeShare ? ShareText(*likeShare) : QStringLiteral("–");
}

void Monitors::ShowWorld(const World& world) {
    GroupGrid grid;
    CopyGroups(world, grid);
    RoundFigures figures;
    figures.Counts.Phase = 0;
    figures.Counts.Round = 0;
    // Negative means that no changes were counted, the same mark by which ShowRound tells a phase
    // start from a round with 0 changes.
    figures.Counts.Changes = -1;
    // A world just set up has counted nothing yet: its counts are its cells'.
    figures.Counts.Counts.assign(world.GroupCount, 0);
    // Cells hold 0 when empty and a group's number from 1 up otherwise, so group 3 is counted at
    // index 2.
    for (const int32_t group : grid.Groups)
        if (group > 0) ++figures.Counts.Counts[size_t(group - 1)];
    figures.Measures = MeasureSpace(grid.Width, grid.Height, world.GroupCount, grid.Groups);
    ShowFigures(figures, world);
    roundLine_->setText(tr("A new world, before its run"));
}

void Monitors::ShowRound(const RoundFigures& figures, const World& world) {
    ShowFigures(figures, world);
    // The last round over, which the Round box has already left behind while the next goes on.
    const QString phase = tr(PhaseName(figures.Counts.Phase));
    // Three cases: a negative count is the start of a phase and names no round, 1 takes the
    // singular, and 0 or more than 1 the plural, as in ": 0 changes".
    const int changes = figures.Counts.Changes;
    const QString round = tr("After round %1 of the %2 phase").arg(figures.Counts.Round).arg(phase);
    roundLine_->setText(changes < 0    ? tr("Start of the %1 phase").arg(phase)
                        : changes == 1 ? round + tr(": 1 change")
                                       : round + tr(": %1 changes").arg(changes));
}

// The number of rows follows the counts in the figures, whereas the size of the distance matrix
// follows the world, so both arguments should belong to the same run.
void Monitors::ShowFigures(const RoundFigures& figures, const World& world) {
    const std::vector<int>& counts = figures.Counts.Counts;
    const int groupCount = int(counts.size());
    const int population = std::accumulate(counts.begin(), counts.end(), 0);
    // Shrinking the table deletes the items of the rows cut off; rows added start without items,
    // which SetCell then makes.
    groups_->setRowCount(groupCount + 1);
    for (int g = 1; g <= groupCount; ++g) {
        SetCell(g - 1, GroupColumn, tr("group %1").arg(g));
        groups_->item(g - 1, GroupColumn)->setIcon(Swatch(uint8_t(g), palette_));
        SetCell(g - 1, AgentsColumn, QString::number(counts[g - 1]));
        // Counts of 30, 50 and 20 give a population of 100 and shares of 30.0 %, 50.0 % and 20.0
        // %. Without any agents each group gets 0.0 % instead of a division by zero.
        SetCell(g - 1, ShareColumn, ShareText(population ? double(counts[g - 1]) / population : 0.0));
        // at() throws if the measures cover fewer groups than the counts do.
        SetCell(g - 1, LikeShareColumn, LikeShareText(figures.Measures.GroupLikeShare.at(size_t(g - 1))));
    }
    SetCell(groupCount, GroupColumn, tr("all"));
    SetCell(groupCount, AgentsColumn, QString::number(population));
    SetCell(groupCount, ShareColumn, ShareText(1.0));
    SetCell(groupCount, LikeShareColumn, LikeShareText(figures.Measures.LikeShare));
    FitHeight(groups_, 6);
    ShowDistances(world);
}

// The log's matrix, entry for entry, with the labels it leaves out: row
// and column 0 stand for an empty cell.
void Monitors::ShowDistances(const World& world) {
    // One more than the groups, for the empty cell: 3 groups make a 4 by 4 matrix.
    const int size = world.GroupCount + 1;
    distances_->setRowCount(size);
    distances_->setColumnCount(size);
    QStringList rowLabels{tr("empty")}, columnLabels{tr("empty")};
    // Columns are as wide as their contents, header included, so the column labels carry the bare
    // number and only the rows spell out "group".
    for (int g = 1; g < size; ++g) {
        rowLabels << tr("group %1").arg(g);
        columnLabels << QString::number(g);
    }
    // Labels beyond the current number of columns or rows are dropped, so both counts must be set
    // before this.
    distances_->setHorizontalHeaderLabels(columnLabels);
    distances_->setVerticalHeaderLabels(rowLabels);
    // CreateTable hides the row header, which this table needs for its labels.
    distances_->verticalHeader()->setVisible(true);
    for (int a = 0; a < size; ++a)
        for (int b = 0; b < size; ++b) {
            auto* item = distances_->item(a, b);
            if (!item) {
                item = new QTableWidgetItem;
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                distances_->setItem(a, b, item);
            }
            item->setText(QString::fromStdString(FormatDistance(world.GroupDistance[a][b])));
        }
    // Room for the empty cell's row and four groups; more scroll.
    FitHeight(distances_, 5);
}

void Monitors::SetCell(int row, int column, const QString& text) {
    // Null for a cell not filled before. The table owns the item once it is set, and later calls
    // change only its text, so the swatch and the alignment stay.
    QTableWidgetItem* item = groups_->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        item->setTextAlignment(column == GroupColumn ? Qt::AlignLeft | Qt::AlignVCenter
                                                     : Qt::AlignRight | Qt::AlignVCenter);
        groups_->setItem(row, column, item);
    }
    item->setText(text);
}

}  // namespace groupsim::ui
