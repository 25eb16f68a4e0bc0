#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "model/group_grid.h"

namespace groupsim {

// A world given whole in place of the drawn one: its size is the world's,
// its groups and empty cells the start of the first set-up.
struct InitialWorld {
    std::string Path;    // the world CSV it was read from; empty for one handed over in memory
    std::string Sha256;  // of the file's bytes, where read from one
    GroupGrid Groups;

    int64_t Population() const {
        return int64_t(Groups.Groups.size()) - std::count(Groups.Groups.begin(), Groups.Groups.end(), 0);
    }
};

}  // namespace groupsim
