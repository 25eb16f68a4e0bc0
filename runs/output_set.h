#pragma once

#include <memory>
#include <string>
#include <vector>

#include "output_file.h"

namespace groupsim::runs {

// The outputs of one command. Each is opened before any work is done, and
// none is put in place until every one of them has been written in full.
class OutputSet {
public:
    // Opens an output (see OutputFile); throws std::runtime_error when its
    // target is that of an output already added, standard output included.
    OutputFile& Add(std::string label, const std::string& path);
    bool UseStandardOutput() const;

    // After each record: streamed outputs pass it on, and a failed write
    // ends the command now rather than at the end.
    void EndRecord();
    // Finishes every output, then commits them: a failure leaves every
    // file as it was.
    void FinishAndCommit();

private:
    std::vector<std::unique_ptr<OutputFile>> outputs_;
};

}  // namespace groupsim::runs
