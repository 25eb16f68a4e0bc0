/*
 * Turns each reported action into a CSV row on the caller's stream at once; the object keeps only
 * a reference to that stream, which must outlive it.
 */
#include "runs/records/agent_events.h"

#include "runs/records/counts_table.h"

namespace groupsim::runs {

AgentEvents::AgentEvents(std::ostream& out, const std::string& comment) : out_(out) {
    if (!comment.empty()) out_ << "# " << comment << '\n';
    out_ << "phase,round,position,agent,x_before,y_before,x_after,y_after,group_before,group_after\n";
}

void AgentEvents::AgentActed(const RunState& run, const World&, const AgentAction& action) {
    out_ << PhaseName(run.Phase) << ',' << run.Round << ',' << run.Position << ',' << action.Agent << ','
         << action.Before.X << ',' << action.Before.Y << ',' << action.After.X << ',' << action.After.Y << ','
         << action.GroupBefore << ',' << action.GroupAfter << '\n';
}

// One intervention may convert several agents, so a single call writes a row for each, and none
// when Converted is empty. The literal takes the position's place, which keeps both kinds of row
// at the header's ten fields.
void AgentEvents::Intervened(const RunState& run, const World&, const Intervention& intervention) {
    for (const AgentAction& action : intervention.Converted)
        out_ << PhaseName(run.Phase) << ',' << run.Round << ",intervention," << action.Agent << ','
             << action.Before.X << ',' << action.Before.Y << ',' << action.After.X << ',' << action.After.Y
             << ',' << action.GroupBefore << ',' << action.GroupAfter << '\n';
}

}  // namespace groupsim::runs
