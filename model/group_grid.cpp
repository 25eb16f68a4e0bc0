/*
 * Flattens the world's cell columns, numbered from 1, into one array from index 0: at Height 10,
 * cell (2, 3) lands at 12.
 */
#include "model/group_grid.h"

namespace groupsim {

void CopyGroups(const World& world, GroupGrid& grid) {
    grid.Width = world.Width();
    grid.Height = world.Height();
    grid.Groups.resize(size_t(grid.Width) * size_t(grid.Height));
    for (int x = 1; x <= grid.Width; ++x) {
        const TCell* column = world.Grid[x];
        for (int y = 1; y <= grid.Height; ++y)
            grid.Groups[size_t(x - 1) * grid.Height + (y - 1)] = column[y].Group;
    }
}

}  // namespace groupsim
