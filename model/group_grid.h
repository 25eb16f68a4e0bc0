#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/world.h"

namespace groupsim {

// The group of every cell of a world, column after column: the layout that
// the spatial measures and the world's CSV read.
struct GroupGrid {
    int Width = 0;
    int Height = 0;
    std::vector<int32_t> Groups;  // [(x - 1) * Height + (y - 1)], 0 for an empty cell

    int32_t At(int x, int y) const { return Groups[size_t(x - 1) * Height + (y - 1)]; }
};

// Fills `grid` from the world's cells, reusing its storage.
void CopyGroups(const World& world, GroupGrid& grid);

}  // namespace groupsim
