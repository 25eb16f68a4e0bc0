/*
 * Walks a command line one option at a time: Next takes an argument and splits off any "=value",
 * and the caller then asks for the value or insists there is none.
 */
#include "argument_scanner.h"

namespace groupsim::cli {

bool ArgumentScanner::Next() {
    if (next_ >= args_.size()) return false;
    name_ = args_[next_++];
    const size_t eq = name_.find('=');
    // Only a "--" name is split, so a file called a=b.csv stays whole.
    hasInlineValue_ = name_.starts_with("--") && eq != std::string::npos;
    if (hasInlineValue_) {
        inlineValue_ = name_.substr(eq + 1);
        name_.resize(eq);
    }
    return true;
}

std::string ArgumentScanner::Value() {
    if (hasInlineValue_) return inlineValue_;
    if (next_ >= args_.size()) throw UsageError(name_ + " needs a value");
    return args_[next_++];
}

void ArgumentScanner::ExpectNoValue() const {
    if (hasInlineValue_) throw UsageError(name_ + " takes no value");
}

void ArgumentScanner::RejectUnknown() const {
    const std::string given = hasInlineValue_ ? name_ + "=" + inlineValue_ : name_;
    throw UsageError("unknown option \"" + given + "\" (see --help)");
}

}  // namespace groupsim::cli
