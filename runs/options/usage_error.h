#pragma once

#include <stdexcept>

namespace groupsim::runs {

// A command line that cannot be run; the message names the option and what it accepts.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace groupsim::runs
