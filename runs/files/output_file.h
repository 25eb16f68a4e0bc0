#pragma once

#include <sys/stat.h>

#include <climits>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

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
// reason. A temporary file is locked (flock, exclusive) while it is written,
// so that a program that would finish it can tell it from one that a program
// which died left behind. The temporary file is removed when the output is dropped without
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
    // The file that Commit replaces (symbolic links followed), as a path from
    // the working directory; empty when streamed.
    std::string ReplacedPath() const;
    // Where KeepIfInterrupted(suffix) keeps the file: beside the file that is
    // replaced (symbolic links followed), named after it with `suffix` (see
    // NameBeside), as a path from the working directory; empty when streamed.
    std::string KeptPath(std::string_view suffix) const;
    // The temporary file, as a path from the working directory; empty when streamed.
    std::string TemporaryPath() const;
    // For a library that writes the file by its name and locks it itself
    // (NetCDF, through HDF5): drops this output's lock on its temporary file
    // and returns the temporary file's path. Throws std::runtime_error for a
    // streamed output, which has no file of its own to name.
    std::string HandOverTemporary();
    // For an output worth keeping unfinished (a sweep's rows): a signal that
    // ends the program, or KeepUnfinished, moves the temporary file to
    // KeptPath(suffix) instead of removing it. A file already there is
    // replaced only where `replace` says so (the one a resumed sweep
    // finishes); otherwise the temporary file stays under its own name.
    void KeepIfInterrupted(std::string_view suffix, bool replace);
    // What a signal that ends the program says on standard error once it has
    // kept the files: `before`, the count last set (SetInterruptionCount),
    // then `afterKept` where this output reached its kept path, or
    // `afterLeft` where it stayed under its temporary name (each ends the
    // line). Set it before any thread starts; it is dropped once the output
    // is committed or kept.
    void ReportIfInterrupted(const std::string& before, const std::string& afterKept,
                             const std::string& afterLeft);
    // After a failure: moves what was written to its kept path, as a signal
    // would, and returns where it is; empty for a streamed output, or one not
    // to be kept.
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
    // replaced, in finalPath_ and followedPath_; returns its directory.
    std::string ResolveFinalPath();
    // `name` in the directory of the replaced file, as followedPath_ names it.
    std::string BesideTarget(const std::string& name) const;
    // Drops the report of ReportIfInterrupted, if it is this output's.
    void DropReport();
    void OpenTemporary(const std::string& directory, const std::string& name, mode_t mode,
                       const struct stat* existing);

    std::string label_;
    std::string path_;
    std::string finalPath_;      // symbolic links resolved
    std::string followedPath_;   // symbolic links followed, as a path from the working directory
    std::string temporaryPath_;  // empty when streamed
    dev_t device_ = 0;           // of an existing target
    ino_t inode_ = 0;
    bool exists_ = false;
    bool isCharacterDevice_ = false;
    int fd_ = -1;
    int pendingSlot_ = -1;
    bool discardTemporary_ = false;  // made and not yet renamed: removed when dropped
    std::string keptName_;           // what an unfinished file is kept as; empty: not kept
    bool keptReplaces_ = false;
    std::unique_ptr<DescriptorBuffer> buffer_;
    std::ostream stream_;
};

// How outputs are written, for the commands' help.
extern const char* const OutputFilesHelp;

// For a front end inside another program, such as Python, whose signal
// handlers must stay: no handler is installed from then on, and a temporary
// file is removed when its output is dropped, not when a signal ends the program.
void LeaveSignalHandlers();

// The count that the report of OutputFile::ReportIfInterrupted gives.
void SetInterruptionCount(uint64_t count);

// The name of a file beside a target named `name` that is `name` followed by
// `suffix` (".partial", or ".tmp-XXXXXX" for a temporary file), with `name`
// cut short, at a character's boundary, where the whole would be longer than
// a directory takes.
std::string NameBeside(const std::string& name, std::string_view suffix);
// The longest name a directory takes: a name this long may be cut short.
inline constexpr size_t LongestName = NAME_MAX;

// The file that writing `path` replaces: `path` with a symbolic link as its
// last component followed, link by link, as a path from the working
// directory; empty (errno set) where the links go round.
std::string FollowLinks(std::string path);

// Call first in main: a standard descriptor closed on entry is taken by
// the null device (read-only), so that no file opened later becomes standard
// output or standard error by accident, and writing to a closed standard
// output is refused like any other unwritable target.
void ReserveStandardDescriptors();

}  // namespace groupsim::runs
