#include "group_grid.h"

namespace groupsim {

void CopyGroups(const World& world, GroupGrid& grid) {
    grid.Width = grid.Height = WorldSize;
    grid.Groups.resize(size_t(WorldSize) * WorldSize);
    for (int x = 1; x <= WorldSize; ++x)
        for (int y = 1; y <= WorldSize; ++y)
            grid.Groups[size_t(x - 1) * WorldSize + (y - 1)] = world.Grid[x][y].Group;
}

}  // namespace groupsim
