#pragma once

#include <cstdint>

namespace groupsim {

// Why a phase stopped; several rules can hold after the same round.
enum StopRule : uint8_t {
    RoundLimit = 1,
    NoChange = 2,
    Consensus = 4,
};

// The rules that hold after round `round` (1, 2, ...) of a phase, in their
// order: the round limit, no change in this round and the one before, one
// group holding every agent. The phase stops when any holds.
uint8_t StopRulesAfter(int64_t round, int64_t maxRounds, int64_t changes, int64_t previousChanges,
                       bool oneGroupHoldsAll);

}  // namespace groupsim
