#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "model/stop_rules.h"
#include "model/world.h"

namespace groupsim {

// The state of one run, from Start to the end of its last phase.
struct RunState {
    int32_t MaxRounds = 0;
    uint8_t Phase = 0;  // 1: a move phase comes first; 2: a change phase is next
    int32_t SearchRadius = 0;
    bool StopFlag = false;
    int32_t Round = 0;
    std::vector<int32_t> Order;  // Order[p]: agent visited at position p, 1..Population
    int32_t ChangeCount = 0;
    int32_t Position = 0;
    int32_t CurrentAgent = 0;
    CellPos FocalCell;             // move step: the visited agent's cell
    CellPos Destination;           // move step: where it goes
    int32_t CellX = 0, CellY = 0;  // change step: the visited agent's cell
    uint8_t StopRules = 0;         // the StopRule bits that held when StopFlag was set
};

}  // namespace groupsim
