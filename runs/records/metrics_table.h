#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "model/group_grid.h"
#include "model/run_events.h"
#include "model/spatial_measures.h"

namespace groupsim::runs {

// The spatial measures of the world at each phase start and after every
// round of a run, written down as the run goes.
class MetricsTable : public RunEvents {
public:
    struct Row {
        int Phase;  // 1: move, 2: change
        int Round;  // 0: the world at the phase start
        SpatialMeasures Measures;
    };

    void PhaseStarted(const RunState& run, const World& world) override;
    void RoundFinished(const RunState& run, const World& world) override;

    const std::vector<Row>& Rows() const { return rows_; }

    // The CSV of a single run: a comment line naming the run, the header, then the rows.
    void WriteCsv(std::ostream& out, const std::string& comment) const;

    // phase,round,like_share,interface, then like_share_g,clusters_g,largest_g
    // for each group, and the line's end.
    static void WriteHeader(std::ostream& out, int groupCount);
    // The row's fields as the header names them, with those of groups beyond
    // the row's own empty up to `groupColumns`, and the line's end.
    static void WriteRow(std::ostream& out, const Row& row, int groupColumns = 0);

private:
    void Record(const RunState& run, const World& world);

    std::vector<Row> rows_;
    int groupCount_ = 0;
    GroupGrid grid_;
    SpatialMeasurer measurer_;
};

// A share with six digits after a point whatever the locale; nothing when undefined.
void WriteShare(std::ostream& out, const std::optional<double>& share);

}  // namespace groupsim::runs
