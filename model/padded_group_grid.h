#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/impact_field.h"
#include "model/world.h"

namespace groupsim {

// The group of every cell of a world, in a grid padded on every side with
// MaxRing cells' wrapped copies of the opposite edge, so that every cell
// within MaxRing rings of a cell lies a fixed offset from it and no ring
// wraps. Columns follow one another, Stride() cells apart.
class PaddedGroupGrid {
public:
    // The cells of rings 1..MaxRing.
    static constexpr int WalkLength = 2 * MaxRing * (MaxRing + 1);

    // Takes the groups of the world as it stands.
    void Attach(const World& world);

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Stride() const { return stride_; }
    int EmptyCells() const { return emptyCells_; }

    // Cell (x, y) in the grid, of which every cell within MaxRing rings lies
    // at one of the walk's offsets.
    const uint8_t* Cell(int x, int y) const { return &padded_[PaddedIndex(x, y)]; }
    int Group(int x, int y) const { return padded_[PaddedIndex(x, y)]; }
    // Writes the group of (x, y), in the cell and in each of its copies.
    void SetGroup(int x, int y, int group) {
        emptyCells_ += (group == 0) - (Group(x, y) == 0);
        CopyGroup(x, y, uint8_t(group));
    }

    // The walk of the reference's rings: its k-th cell lies WalkOffset(k)
    // from the centre in the grid, WalkDx(k), WalkDy(k) from it on the
    // torus. Ring i is walked from k = 2 i (i - 1) on, in the order of RingCells.
    int WalkOffset(int k) const { return walkOffset_[k]; }
    int WalkDx(int k) const { return walkDx_[k]; }
    int WalkDy(int k) const { return walkDy_[k]; }

    // The ring number of (fx, fy) seen from (x, y) on the torus.
    int RingDistance(int x, int y, int fx, int fy) const;

    // Calls visit(cell, ring) for every empty cell within `radius` rings of
    // (x, y), radius <= MaxRing, ring by ring in the order of RingCells.
    template <class Visit>
    void ForEmptyCellsWithin(int x, int y, int radius, Visit&& visit) const {
        // The walk's empty cells first, without a branch on each cell, which
        // no predictor could foresee in a world of scattered empty cells.
        const uint8_t* centre = Cell(x, y);
        const int cells = 2 * radius * (radius + 1);
        std::array<int16_t, WalkLength> empty;
        int found = 0;
        for (int k = 0; k < cells; ++k) {
            empty[found] = int16_t(k);
            found += centre[walkOffset_[k]] == 0;
        }
        for (int n = 0; n < found; ++n) {
            const int k = empty[n];
            visit(CellPos{Wrap(x + walkDx_[k], width_), Wrap(y + walkDy_[k], height_)}, walkRing_[k]);
        }
    }

private:
    static constexpr int Pad = MaxRing;

    int PaddedIndex(int x, int y) const { return (x - 1 + Pad) * stride_ + (y - 1 + Pad); }
    void BuildWalk();
    // In a header, so that a change's write inlines it.
    void CopyGroup(int x, int y, uint8_t group) {
        const int paddedWidth = width_ + 2 * Pad;
        for (int px = x - 1 + Pad - width_; px < paddedWidth; px += width_) {
            if (px < 0) continue;
            for (int py = y - 1 + Pad - height_; py < stride_; py += height_)
                if (py >= 0) padded_[size_t(px) * stride_ + py] = group;
        }
    }

    int width_ = 0, height_ = 0;
    int stride_ = 0;  // a padded column's length
    int emptyCells_ = 0;
    // In walk order: ring 1..MaxRing, sides 1..4, k = 1..i.
    std::array<int, WalkLength> walkOffset_{};
    std::array<int8_t, WalkLength> walkDx_{}, walkDy_{}, walkRing_{};
    std::vector<uint8_t> padded_;
};

}  // namespace groupsim
