#include "model/pending_changes.h"

#include <stdexcept>

namespace groupsim {

void PendingChanges::Reset(int width, int height, int reach) {
    if (reach < 1 || reach > MaxReach)
        throw std::invalid_argument("pending changes reach from 1 ring to a word of marks");
    width_ = width;
    height_ = height;
    reach_ = reach;
    paddedHeight_ = size_t(height) + 2 * size_t(reach);
    // Room for a whole word read from the last padded row's byte.
    columnBytes_ = (paddedHeight_ + 7) / 8 + 8;
    marks_.assign(size_t(width) * columnBytes_, 0);
    groups_.assign(size_t(width) * paddedHeight_, 0);
    cells_.clear();
    diamondColumns_.assign(2 * size_t(reach) + 1, 0);
    for (int dx = -reach; dx <= reach; ++dx)
        for (int dy = -reach; dy <= reach; ++dy)
            if (int ring = std::abs(dx) + std::abs(dy); ring >= 1 && ring <= reach)
                diamondColumns_[size_t(ptrdiff_t(dx) + reach)] |= uint64_t(1) << (dy + reach);
}

void PendingChanges::Add(int x, int y, int before, int after) {
    const int column = x - 1;
    const size_t bit = PaddedRow(y);
    const bool pending = marks_[size_t(column) * columnBytes_ + bit / 8] & (1u << (bit % 8));
    const uint8_t groups = Packed(pending ? Before(groups_[PaddedIndex(column, y)]) : before, after);
    if (!pending) cells_.push_back({x, y});
    ForEachCopy(column, y, [&](uint8_t& byte, uint8_t mark, uint8_t& copy) {
        byte |= mark;
        copy = groups;
    });
}

}  // namespace groupsim
