#pragma once

#include <set>
#include <string>
#include <vector>

#include "runs/options/usage_error.h"

namespace groupsim::runs {

// Walks a command line of "--name value" and "--name=value" options.
class ArgumentScanner {
public:
    explicit ArgumentScanner(const std::vector<std::string>& args) : args_(args) {}

    // Moves to the next option; false when none is left. UsageError when
    // the option was given before.
    bool Next();
    const std::string& Name() const { return name_; }
    // The option's value, inline or the next argument; UsageError when
    // missing, or when the next argument is an option (starts with --).
    std::string Value();
    // A flag: UsageError when it was given a value.
    void ExpectNoValue() const;
    [[noreturn]] void RejectUnknown() const;

private:
    const std::vector<std::string>& args_;
    size_t next_ = 0;
    std::string name_;
    std::string inlineValue_;
    bool hasInlineValue_ = false;
    std::set<std::string> seen_;
};

}  // namespace groupsim::runs
