#pragma once

#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "model/group_grid.h"
#include "model/initial_world.h"
#include "model/parameters.h"

namespace groupsim::runs {

// The world as a CSV of group numbers, as the map shows it: one line per row
// Y = 1..H, holding the groups at X = 1..W, 0 for an empty cell.
void WriteWorldCsv(std::ostream& out, const GroupGrid& grid);

// The world of a CSV as WriteWorldCsv writes it, `text` read from `path`.
// Throws std::runtime_error, saying what is wrong and where, for anything
// but a rectangle of whole numbers, W x H with each side in 35..2000.
InitialWorld ParseWorldCsv(std::string_view text, const std::string& path);
// The world of `rows`, width * height groups row after row (Y = 1..H, then
// X = 1..W; 0 for an empty cell), as an array handed over in memory gives it,
// without a path. Throws std::runtime_error for a side outside 35..2000 or
// a negative group.
InitialWorld InitialWorldOfRows(int width, int height, std::span<const int32_t> rows);
// The world CSV at `path`, read as ParseWorldCsv reads it.
InitialWorld ReadWorldCsv(const std::string& path);
// Throws UsageError where the initial world of `params` does not fit them:
// another size, a vacancy, a group beyond their scenario's (the first such cell named).
void CheckOwnWorld(const WorldParams& params);

}  // namespace groupsim::runs
