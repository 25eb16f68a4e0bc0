#include "model/stop_rules.h"

namespace groupsim {

uint8_t StopRulesAfter(int64_t round, int64_t maxRounds, int64_t changes, int64_t previousChanges,
                       bool oneGroupHoldsAll) {
    uint8_t rules = 0;
    if (round >= maxRounds) rules |= RoundLimit;
    // The first round has no round before it to be quiet too.
    if (round >= 2 && changes + previousChanges == 0) rules |= NoChange;
    if (oneGroupHoldsAll) rules |= Consensus;
    return rules;
}

}  // namespace groupsim
