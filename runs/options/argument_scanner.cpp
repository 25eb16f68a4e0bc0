#include "runs/options/argument_scanner.h"

#include "runs/options/quoted.h"

namespace groupsim::runs {

bool ArgumentScanner::Next() {
    if (next_ >= args_.size()) return false;
    name_ = args_[next_++];
    const size_t eq = name_.find('=');
    hasInlineValue_ = name_.starts_with("--") && eq != std::string::npos;
    if (hasInlineValue_) {
        inlineValue_ = name_.substr(eq + 1);
        name_.resize(eq);
    }
    // Where an option given twice kept its last value, a mistyped command
    // line would run quietly with one of its values lost.
    if (name_.starts_with("--") && !seen_.insert(name_).second)
        throw UsageError(name_ + " is given twice; give each option once");
    return true;
}

std::string ArgumentScanner::Value() {
    if (hasInlineValue_) return inlineValue_;
    // An option in the value's place means the value was left out.
    if (next_ >= args_.size() || args_[next_].starts_with("--"))
        throw UsageError(name_ + " needs a value (one that starts with -- goes as " + name_ + "=VALUE)");
    return args_[next_++];
}

void ArgumentScanner::ExpectNoValue() const {
    if (hasInlineValue_) throw UsageError(name_ + " takes no value");
}

void ArgumentScanner::RejectUnknown() const {
    const std::string given = hasInlineValue_ ? name_ + "=" + inlineValue_ : name_;
    throw UsageError("unknown option " + Quoted(given) + " (see --help)");
}

}  // namespace groupsim::runs
