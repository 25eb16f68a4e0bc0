#include "pending_changes.h"

namespace groupsim {

void PendingChanges::Reset(int width, int height, int reach) {
    width_ = width;
    height_ = height;
    reach_ = reach;
    paddedHeight_ = size_t(height + 2 * reach);
    // Room for a whole word read from the last padded row's byte.
    columnBytes_ = (paddedHeight_ + 7) / 8 + 8;
    marks_.assign(size_t(width) * columnBytes_, 0);
    groups_.assign(size_t(width) * paddedHeight_, 0);
    count_ = 0;
    diamondColumns_.assign(size_t(2 * reach + 1), 0);
    for (int dx = -reach; dx <= reach; ++dx)
        for (int dy = -reach; dy <= reach; ++dy)
            if (int ring = std::abs(dx) + std::abs(dy); ring >= 1 && ring <= reach)
                diamondColumns_[size_t(dx + reach)] |= uint64_t(1) << (dy + reach);
}

void PendingChanges::Add(int x, int y, int before, int after) {
    const int column = x - 1;
    uint8_t* marks = &marks_[size_t(column) * columnBytes_];
    const size_t row = PaddedIndex(column, y) - size_t(column) * paddedHeight_;
    const bool pending = marks[row / 8] & (1u << (row % 8));
    if (!pending) ++count_;
    const uint8_t groups = uint8_t(pending ? (groups_[PaddedIndex(column, y)] & 0xF0) | after : before << 4 | after);
    // The row and its wrapped copy in the padding, if it has one.
    for (int copy : {y, y + height_, y - height_}) {
        if (copy < 1 - reach_ || copy > height_ + reach_) continue;
        const size_t bit = PaddedIndex(column, copy) - size_t(column) * paddedHeight_;
        marks[bit / 8] |= uint8_t(1u << (bit % 8));
        groups_[PaddedIndex(column, copy)] = groups;
    }
}

}  // namespace groupsim
