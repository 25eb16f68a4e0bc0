#pragma once

#include <sys/stat.h>

#include <memory>
#include <ostream>
#include <string>

namespace groupsim::runs {

// One output of a command, its target decided before any work is done:
// - "-" is standard output, written directly as the data comes;
// - an existing FIFO or character device is opened and written directly;
// - a regular file, new or existing, is written to a temporary file in the
//   directory of its final target (symbolic links followed, so that a link
//   stays and the file it points to is replaced), with the existing file's
//   mode (a new one gets 0666 less the umask), synced to disk and renamed
//   over the target by Commit. The rename replaces the directory entry, so
//   other hard links to the old file keep the old content.
// Anything else, or a target the user may not write, is refused with the
// reason. The temporary file is removed when the output is dropped without
// Commit, and when a signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE,
// SIGXFSZ, SIGALRM, SIGUSR1, SIGUSR2) ends the program: the program then dies
// of that signal. A signal ignored on entry stays ignored.
class OutputFile {
public:
    // `label` names the output in messages ("--counts", "the log").
    // Throws std::runtime_error, naming the label and the path, on a target
    // that cannot be written.
    OutputFile(std::string label, std::string path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::ostream& Stream() { return stream_; }
    const std::string& Label() const { return label_; }
    const std::string& Path() const { return path_; }
    bool IsStandardOutput() const { return path_ == "-"; }
    // Whether the data goes straight to its target (standard output, a FIFO, a device).
    bool IsStreamed() const { return temporaryPath_.empty(); }
    // Whether both outputs would write the same file. Outputs to one
    // character device (a terminal, the null device) may share it.
    bool SameTarget(const OutputFile& other) const;
    // Whether writing this output would overwrite the file that `inputPath`
    // names (by path, link or the same inode). A character device may be
    // read and written at once.
    bool Overwrites(const std::string& inputPath) const;

    // Hands what is buffered to the target, or to the temporary file, so that
    // a reader gets it now and an interruption keeps it.
    void Flush();
    // For an output worth keeping unfinished (a sweep's rows): a signal that
    // ends the program renames the temporary file to `keptPath`, in the same
    // directory as the target, instead of removing it.
    void KeepIfInterrupted(const std::string& keptPath);
    // After a failure: puts what was written in place of the kept path and
    // returns where it is (the temporary file where the rename failed);
    // empty for a streamed output, or one not to be kept.
    std::string KeepUnfinished();
    // Throws std::runtime_error when a write has failed.
    void CheckWrites() const;
    // Writes out the rest, syncs and closes; throws std::runtime_error on any failure.
    void Finish();
    // Puts a temporary file in place of its target. When the rename fails the
    // file stays under its temporary name, which the error message gives.
    void Commit();

private:
    class DescriptorBuffer;

    [[noreturn]] void Fail(const std::string& what, int error) const;
    // Closes the target and removes a temporary file not yet committed.
    void Discard();
    std::string Target() const;
    void OpenStandardOutput();
    // Follows the links of a regular or new target to the file that is
    // replaced, in finalPath_; returns its directory.
    std::string ResolveFinalPath();
    void OpenTemporary(const std::string& directory, const std::string& name, mode_t mode,
                       const struct stat* existing);

    std::string label_;
    std::string path_;
    std::string finalPath_;      // symbolic links resolved
    std::string temporaryPath_;  // empty when streamed
    dev_t device_ = 0;           // of an existing target
    ino_t inode_ = 0;
    bool exists_ = false;
    bool isCharacterDevice_ = false;
    int fd_ = -1;
    int pendingSlot_ = -1;
    bool discardTemporary_ = false;  // made and not yet renamed: removed when dropped
    std::string keptPath_;           // where an unfinished file is kept; empty: nowhere
    std::unique_ptr<DescriptorBuffer> buffer_;
    std::ostream stream_;
};

// How outputs are written, for the commands' help.
extern const char* const OutputFilesHelp;

// For a front end inside another program, such as Python, whose signal
// handlers must stay: no handler is installed from then on, and a temporary
// file is removed when its output is dropped, not when a signal ends the program.
void LeaveSignalHandlers();

// What a signal that ends the program says on standard error once it has
// kept the files that KeepIfInterrupted asked for: `before`, the count last
// set, `after` (which ends the line). Set it before any thread starts.
void SetInterruptionReport(const std::string& before, const std::string& after);
void SetInterruptionCount(uint64_t count);

// Call first in main: a standard descriptor closed on entry is taken by
// the null device (read-only), so that no file opened later becomes standard
// output or standard error by accident, and writing to a closed standard
// output is refused like any other unwritable target.
void ReserveStandardDescriptors();

}  // namespace groupsim::runs
