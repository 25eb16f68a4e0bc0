#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runs/files/output_file.h"

namespace groupsim::runs {

// The outputs of one command. Each is opened before any work is done, and
// none is put in place until every one of them has been written in full.
class OutputSet {
public:
    // A file the command reads, which no output may overwrite; add the inputs
    // before the outputs.
    void AddInput(std::string label, std::string path);
    // Opens an output (see OutputFile); throws std::runtime_error when its
    // target is that of an output already added, standard output included,
    // or an input.
    OutputFile& Add(std::string label, const std::string& path);
    bool UseStandardOutput() const;

    // After each record: every output passes it on, to its reader or to the
    // disk, so that an interruption keeps it, and a failed write ends the
    // command now rather than at the end.
    void EndRecord();
    // Finishes every output, then commits them: a failure leaves every
    // file as it was.
    void FinishAndCommit();

private:
    std::vector<std::unique_ptr<OutputFile>> outputs_;
    std::vector<std::pair<std::string, std::string>> inputs_;  // label, path
};

}  // namespace groupsim::runs
