#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "runs/files/input_file.h"
#include "runs/sweeps/sweep.h"
#include "runs/sweeps/sweep_lines.h"
#include "runs/sweeps/sweep_options.h"

namespace groupsim::cli {

// The files of a sweep: --out has a row per run, --rounds and --round-metrics a row per round.
enum class SweepFileKind { Runs, Rounds, RoundMetrics };

// A file that groupsim-cli sweep wrote, read back a run at a time. Its
// comment line tells the sweep and which of its runs the file holds; every
// row is checked against that sweep as it is read, so that a row that was
// changed, cut or left out does not go unnoticed. Nothing the file names is
// opened: its scenario files are known by the notes of its comment line. Only
// a regular file is read, and a line longer than a sweep writes is refused
// as it is read. Errors are
// std::runtime_error naming the file, and the line or the run.
class SweepFile {
public:
    // A file that ends before its runs do.
    class CutShort : public std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    // Reads the comment line and the header. A file that `mayEndEarly`, the
    // file of an interrupted sweep, may end anywhere after its header: a last
    // line without its line end is dropped, as if never written.
    explicit SweepFile(std::string path, bool mayEndEarly = false);
    SweepFile(const SweepFile&) = delete;
    SweepFile& operator=(const SweepFile&) = delete;

    const std::string& Path() const { return path_; }
    // The first line, without its line end.
    const std::string& CommentLine() const { return commentLine_; }
    SweepFileKind Kind() const { return kind_; }
    const runs::SweepPlan& Plan() const { return plan_; }
    // The sweep's options as its comment line gives them.
    const runs::SweepOptions& Options() const { return options_; }
    const runs::RunSelection& Runs() const { return options_.Runs; }
    // The header line, with its line end.
    const std::string& Header() const { return header_; }
    // The version of groupsim that wrote the file; empty for versions that did not say.
    const std::string& Version() const { return version_; }
    // The comment line of the whole sweep this file is part of, after
    // SweepCommentStart: its own without --shard or --runs.
    std::string WholeSweepArguments() const;

    // Reads the rows of run `number`, which must be the next of the file's
    // runs, and copies them to `out` unless it is null. Throws CutShort when
    // the file ends before the run does.
    void CopyRun(uint64_t number, std::ostream* out);
    // Throws unless the file ends after its last run.
    void ExpectEnd();
    // How the run that CopyRun read last ended, as its rows say.
    const runs::RunEnding& LastEnding() const { return lastEnding_; }

private:
    // Reads the comment line and the sweep's options from it.
    runs::SweepOptions ReadOptions();
    // Reads the next line into line_, of at most `longest` bytes; false at
    // the end of the file.
    bool ReadLine(size_t longest);
    bool ReadRow();
    [[noreturn]] void FailAtLine(const std::string& what) const;
    // Checks with `rows` and copies to `out` the lines that follow, as long as they are of its run.
    template <class RowsCheck>
    void CopyRowsOfRun(RowsCheck& rows, std::ostream* out);
    void CopyRoundRows(const runs::SweepRun& run, std::ostream* out);
    void CopyRoundMetricsRows(const runs::SweepRun& run, std::ostream* out);
    // The run number the line read ahead starts with, if any.
    std::optional<uint64_t> RunOfLine() const;

    std::string path_;
    bool mayEndEarly_;
    runs::RegularFile file_;
    std::vector<char> buffer_;
    size_t bufferStart_ = 0, bufferEnd_ = 0;
    std::string line_;  // read ahead, without its line end
    bool hasLine_ = false;
    uint64_t lineNumber_ = 0;
    std::string version_;
    std::string commentLine_;
    runs::SweepOptions options_;
    runs::SweepPlan plan_;  // refers to options_
    SweepFileKind kind_ = SweepFileKind::Runs;
    std::string header_;
    runs::RunEnding lastEnding_;
};

// Throws unless run `number`, the one read last from both, ended in the
// --rounds file `rounds` as its row in the --out file `runs` says; of a
// --round-metrics file, in the rounds its row names.
void CheckRoundsOfLastRun(const SweepFile& runs, const SweepFile& rounds, uint64_t number);

}  // namespace groupsim::cli
