/*
 * Collects a command's inputs and outputs in two lists and takes the outputs together through
 * writing to commit. Each new output is compared with what the lists hold at that moment, so an
 * input recorded later is not checked against it. Flushing, finishing and committing then follow
 * the order of adding.
 */
#include "runs/files/output_set.h"

#include <stdexcept>

#include "runs/options/quoted.h"

namespace groupsim::runs {
namespace {

std::string Description(const OutputFile& output) {
    if (!output.Label().starts_with("--")) return output.Label() + " on standard output";
    return output.Label() + " " + Quoted(output.Path());
}

}  // namespace

void OutputSet::AddInput(std::string label, std::string path) {
    inputs_.emplace_back(std::move(label), std::move(path));
}

OutputFile& OutputSet::Add(std::string label, const std::string& path) {
    // Constructed first because the comparisons are its methods; if one throws, dropping it
    // removes its temporary file and the set stays unchanged.
    auto output = std::make_unique<OutputFile>(std::move(label), path);
    for (const auto& [inputLabel, inputPath] : inputs_)
        if (output->Overwrites(inputPath))
            throw std::runtime_error(Description(*output) + " would overwrite " + inputLabel + " " +
                                     Quoted(inputPath) + ", which the command reads");
    for (const auto& earlier : outputs_)
        if (output->SameTarget(*earlier))
            throw std::runtime_error(Description(*earlier) + " and " + Description(*output) +
                                     (output->IsStandardOutput() && earlier->IsStandardOutput()
                                          ? " both write to standard output"
                                          : " are the same file"));
    outputs_.push_back(std::move(output));
    // The reference survives later additions: a growing vector moves the pointers, not the
    // outputs.
    return *outputs_.back();
}

bool OutputSet::UseStandardOutput() const {
    for (const auto& output : outputs_)
        if (output->IsStandardOutput()) return true;
    return false;
}

void OutputSet::EndRecord() {
    for (const auto& output : outputs_) {
        // Flushing first lets the check see a failure on this record's buffered bytes.
        output->Flush();
        output->CheckWrites();
    }
}

void OutputSet::FinishAndCommit() {
    // Two loops, so that a failed write or sync in the last output throws before the first rename.
    for (const auto& output : outputs_) output->Finish();
    for (const auto& output : outputs_) output->Commit();
}

}  // namespace groupsim::runs
