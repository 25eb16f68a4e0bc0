#pragma once

#include <array>
#include <cstdint>

namespace groupsim {

inline constexpr int WorldSize = 50;
inline constexpr int AgentCount = WorldSize * WorldSize;
inline constexpr int MaxRounds = 500;
inline constexpr int MaxGroups = 10;

struct TCell {
    int32_t Agent = 0;  // 0: no agent
    int32_t Group = 0;  // 0: the cell is empty
};

struct TAgent {
    int32_t X = 0;
    int32_t Y = 0;
    int32_t Group = 0;
};

struct CellPos {
    int32_t X = 0;
    int32_t Y = 0;
    friend bool operator==(CellPos, CellPos) = default;
};

// The one world a run works on. Tables keep 1-based indices with index 0
// unused, except GroupDistance, whose index 0 stands for an empty cell.
struct World {
    std::array<std::array<TCell, WorldSize + 1>, WorldSize + 1> Grid{};  // Grid[X][Y]
    std::array<TAgent, AgentCount + 1> Agents{};
    uint8_t GroupCount = 0;
    std::array<std::array<double, MaxGroups + 1>, MaxGroups + 1> GroupDistance{};
    double Threshold = 0.0;
    // Row 1: current count per group; row 2: the count at the end of the previous round.
    std::array<std::array<int32_t, 101>, 3> GroupStats{};
    // Entry 1: changes of the latest finished round, entry 2 the round before, ...
    std::array<int32_t, 6> ChangeHistory{};

    TCell& CellAt(CellPos p) { return Grid[p.X][p.Y]; }
    const TCell& CellAt(CellPos p) const { return Grid[p.X][p.Y]; }
};

}  // namespace groupsim
