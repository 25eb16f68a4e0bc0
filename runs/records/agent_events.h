#pragma once

#include <ostream>

#include "model/run_events.h"

namespace groupsim::runs {

// Every agent's decision on record: a CSV row for each agent that moved or
// changed group, written as it happens, so that the memory stays flat.
// phase,round,position,agent,x_before,y_before,x_after,y_after,group_before,group_after,
// cells 1-based as the world's CSV has them. An agent converted between
// rounds from outside (an intervention) has a row of its own, with
// "intervention" for its position and the round last finished.
class AgentEvents : public RunEvents {
public:
    // Writes the header; `comment`, where given, first as a "# " line.
    AgentEvents(std::ostream& out, const std::string& comment);
    void AgentActed(const RunState& run, const World& world, const AgentAction& action) override;
    void Intervened(const RunState& run, const World& world, const Intervention& intervention) override;

private:
    std::ostream& out_;
};

}  // namespace groupsim::runs
