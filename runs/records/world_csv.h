#pragma once

#include <ostream>

#include "model/group_grid.h"

namespace groupsim::runs {

// The world as a CSV of group numbers, as the map shows it: one line per row
// Y = 1..H, holding the groups at X = 1..W, 0 for an empty cell.
void WriteWorldCsv(std::ostream& out, const GroupGrid& grid);

}  // namespace groupsim::runs
