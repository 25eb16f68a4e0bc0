#include "model/padded_group_grid.h"

#include <cstdlib>

namespace groupsim {

void PaddedGroupGrid::Attach(const World& world) {
    width_ = world.Width();
    height_ = world.Height();
    stride_ = height_ + 2 * Pad;
    padded_.assign(size_t(width_ + 2 * Pad) * size_t(stride_), 0);
    BuildWalk();
    emptyCells_ = 0;
    for (int x = 1; x <= width_; ++x) {
        for (int y = 1; y <= height_; ++y) {
            CopyGroup(x, y, uint8_t(world.Grid[x][y].Group));
            emptyCells_ += world.Grid[x][y].Group == 0;
        }
    }
}

// Ring cells as offsets from the centre of a world just large enough that
// no coordinate wraps, so the walk order is the reference's own.
void PaddedGroupGrid::BuildWalk() {
    constexpr int c = MaxRing + 1, side = 2 * MaxRing + 1;
    int k = 0;
    for (int i = 1; i <= MaxRing; ++i) {
        for (CellPos cell : RingCells(c, c, i, side, side)) {
            walkDx_[k] = int8_t(cell.X - c);
            walkDy_[k] = int8_t(cell.Y - c);
            walkRing_[k] = int8_t(i);
            walkOffset_[k] = walkDx_[k] * stride_ + walkDy_[k];
            ++k;
        }
    }
}

int PaddedGroupGrid::RingDistance(int x, int y, int fx, int fy) const {
    return std::abs(TorusOffset(fx - x, width_)) + std::abs(TorusOffset(fy - y, height_));
}

}  // namespace groupsim
