#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "model/large_array.h"

namespace groupsim {

// The panel's world: 50 x 50 cells, all occupied.
inline constexpr int WorldSize = 50;
inline constexpr int AgentCount = WorldSize * WorldSize;
inline constexpr int MaxRounds = 500;
inline constexpr int MaxGroups = 10;
// The smallest side on which the largest diamond of rings (17) reaches no cell twice.
inline constexpr int MinWorldSide = 35;
inline constexpr int MaxWorldSide = 2000;

// Brings a coordinate that lies at most one side outside 1..side back into it.
constexpr int Wrap(int c, int side) { return c <= 0 ? c + side : c > side ? c - side : c; }

// An offset between two coordinates on a circle of `side`, taken into -side/2..side/2.
constexpr int TorusOffset(int d, int side) {
    return d > side / 2 ? d - side : d < -(side / 2) ? d + side : d;
}

struct TCell {
    int32_t Agent = 0;  // 0: no agent
    int32_t Group = 0;  // 0: the cell is empty
    friend bool operator==(TCell, TCell) = default;
};

struct TAgent {
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Group = 0;
    friend bool operator==(TAgent, TAgent) = default;
};

struct CellPos {
    int32_t X = 0;
    int32_t Y = 0;
    friend bool operator==(CellPos, CellPos) = default;
};

// The cells of a Width x Height world, addressed Grid[X][Y] with X in
// 1..Width and Y in 1..Height. A column of Y values is contiguous.
class CellGrid {
public:
    CellGrid() { Resize(WorldSize, WorldSize); }

    // Every cell empty, on fresh zeroed memory: a set-up then writes each
    // cell it fills once, and no cell it leaves empty.
    void Resize(int width, int height) {
        width_ = width;
        height_ = height;
        // Entry 0 is unused so that column x starts at entry (x - 1) * height.
        cells_.Reset(size_t(width) * size_t(height) + 1);
    }
    int Width() const { return width_; }
    int Height() const { return height_; }

    TCell* operator[](int x) { return cells_.data() + ptrdiff_t(x - 1) * height_; }
    const TCell* operator[](int x) const { return cells_.data() + ptrdiff_t(x - 1) * height_; }

    friend bool operator==(const CellGrid&, const CellGrid&) = default;

private:
    int width_ = 0;
    int height_ = 0;
    ZeroedArray<TCell> cells_;
};

// The one world a run works on. Tables keep 1-based indices with index 0
// unused, except GroupDistance, whose index 0 stands for an empty cell.
// A default world is the panel's: 50 x 50 cells for 2500 agents.
struct World {
    CellGrid Grid;
    ZeroedArray<TAgent> Agents = ZeroedArray<TAgent>(AgentCount + 1);  // Agents[1..Population]
    int32_t Population = AgentCount;
    uint8_t GroupCount = 0;
    std::array<std::array<double, MaxGroups + 1>, MaxGroups + 1> GroupDistance{};
    double Threshold = 0.0;
    // Row 1: current count per group; row 2: the count at the end of the previous round.
    std::array<std::array<int32_t, 101>, 3> GroupStats{};
    // Entry 1: changes of the latest finished round, entry 2 the round before, ...
    std::array<int32_t, 6> ChangeHistory{};

    int Width() const { return Grid.Width(); }
    int Height() const { return Grid.Height(); }
    TCell& CellAt(CellPos p) { return Grid[p.X][p.Y]; }
    const TCell& CellAt(CellPos p) const { return Grid[p.X][p.Y]; }
};

}  // namespace groupsim
