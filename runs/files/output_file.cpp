#include "runs/files/output_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <streambuf>
#include <vector>

#include "runs/options/quoted.h"

namespace groupsim::runs {
namespace {

bool standardOutputClosed = false;

// Every catchable signal whose default action ends the program.
constexpr std::array<int, 9> EndingSignals = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGPIPE,
                                              SIGXFSZ, SIGALRM, SIGUSR1, SIGUSR2};

// Temporary files not renamed yet: a fixed table of plain strings, all that
// a signal handler may touch, shared by the threads that make outputs. A slot
// is taken before its file is made, so that a full table refuses an output
// before anything is created; its path is published only once written in
// full, and a slot that a handler has claimed is never handed out again, so
// the handler reads no path while it is written.
constexpr int MaxPending = 64;
// A file published as kept is moved to its kept path rather than removed.
enum PendingState : int { Free, Taken, Published, PublishedKept, Removing };
constexpr size_t LongestPendingPath = PATH_MAX + NAME_MAX + 2;
char pendingPaths[MaxPending][LongestPendingPath];
char pendingKeptPaths[MaxPending][LongestPendingPath];
bool pendingKeptReplaces[MaxPending];              // written before the state is published
std::atomic<bool> pendingKeptInPlace[MaxPending];  // by the handler, for its report
std::atomic<int> pendingStates[MaxPending];
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free atomics");

// What the handler says once it has kept the files: before, the count, and
// what follows where the reported slot's file reached its kept path or not.
char reportBefore[512];
char reportAfterKept[3 * PATH_MAX];
char reportAfterLeft[3 * PATH_MAX];
std::atomic<int> reportSlot = -1;
std::atomic<uint64_t> reportCount = 0;

void WriteText(const char* text) { (void)!write(STDERR_FILENO, text, std::strlen(text)); }

// Only what a signal handler may call: no allocation, no stdio.
void WriteReport() {
    const int slot = reportSlot.load(std::memory_order_acquire);
    if (slot < 0) return;
    char digits[24];
    char* start = digits + sizeof digits;
    *--start = '\0';
    uint64_t count = reportCount.load();
    do *--start = char('0' + count % 10), count /= 10;
    while (count > 0);
    WriteText(reportBefore);
    WriteText(start);
    WriteText(pendingKeptInPlace[slot] ? reportAfterKept : reportAfterLeft);
}

// Moves `from` to `to` unless a file is there; a hard link, which never
// replaces one, stands in for the rename. Only calls a signal handler may make.
bool MoveWithoutReplacing(const char* from, const char* to) {
    if (link(from, to) != 0) return false;
    unlink(from);
    return true;
}

bool MoveToKept(const char* from, const char* to, bool replace) {
    return replace ? rename(from, to) == 0 : MoveWithoutReplacing(from, to);
}

void RemovePendingAndDie(int signal) {
    for (int i = 0; i < MaxPending; ++i) {
        int published = Published, kept = PublishedKept;
        if (pendingStates[i].compare_exchange_strong(published, Removing)) unlink(pendingPaths[i]);
        if (pendingStates[i].compare_exchange_strong(kept, Removing))
            pendingKeptInPlace[i] = MoveToKept(pendingPaths[i], pendingKeptPaths[i], pendingKeptReplaces[i]);
    }
    WriteReport();
    // The signal is blocked until the handler returns; then its default action ends the program.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigaction(signal, &action, nullptr);
    raise(signal);
}

std::atomic<bool> leaveSignalHandlers = false;

void InstallHandlers() {
    if (leaveSignalHandlers) return;
    static const bool installed = [] {
        for (int signal : EndingSignals) {
            struct sigaction previous {};
            sigaction(signal, nullptr, &previous);
            // A signal ignored on entry (nohup, a background job's SIGINT) stays ignored.
            if (previous.sa_handler == SIG_IGN) continue;
            struct sigaction action {};
            action.sa_handler = RemovePendingAndDie;
            sigemptyset(&action.sa_mask);
            sigaction(signal, &action, nullptr);
        }
        return true;
    }();
    (void)installed;
}

// Blocks the ending signals for its lifetime, so that a temporary file and
// its entry in the table come and go together.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int signal : EndingSignals) sigaddset(&set, signal);
        pthread_sigmask(SIG_BLOCK, &set, &saved_);
    }
    ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t saved_;
};

// A free slot, now taken; -1 when every slot is taken.
int TakePendingSlot() {
    for (int i = 0; i < MaxPending; ++i) {
        int free = Free;
        if (pendingStates[i].compare_exchange_strong(free, Taken)) return i;
    }
    return -1;
}

void PublishPending(int slot, const std::string& path) {
    std::memcpy(pendingPaths[slot], path.c_str(), path.size() + 1);
    pendingKeptInPlace[slot] = false;
    pendingStates[slot].store(Published, std::memory_order_release);
}

// A slot that a handler has claimed stays claimed: the program is ending.
void ReleasePendingSlot(int slot) {
    int state = pendingStates[slot].load();
    if (state != Removing) pendingStates[slot].compare_exchange_strong(state, Free);
}

mode_t CurrentUmask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

std::string Directory(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace

// A dangling link gives the file it would create.
std::string FollowLinks(std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat status;
        if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
        std::vector<char> target(size_t(status.st_size) + PATH_MAX + 1);
        const ssize_t length = readlink(path.c_str(), target.data(), target.size() - 1);
        if (length < 0) return path;
        std::string link(target.data(), size_t(length));
        const size_t slash = path.rfind('/');
        if (!link.starts_with('/') && slash != std::string::npos) link.insert(0, path, 0, slash + 1);
        path = std::move(link);
    }
    errno = ELOOP;
    return {};
}

std::string NameBeside(const std::string& name, std::string_view suffix) {
    size_t length = name.size();
    if (length + suffix.size() > LongestName) {
        length = LongestName - suffix.size();
        // A UTF-8 character is cut before its first byte, not inside it.
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
    }
    return name.substr(0, length).append(suffix);
}

// A stream buffer over a file descriptor that keeps the first write error.
class OutputFile::DescriptorBuffer : public std::streambuf {
public:
    explicit DescriptorBuffer(int fd) : fd_(fd), buffer_(1 << 16) {
        setp(buffer_.data(), buffer_.data() + buffer_.size());
    }
    int Error() const { return error_; }

    // Writes out what is buffered; false once a write has failed.
    bool Drain() {
        const char* data = pbase();
        size_t size = size_t(pptr() - pbase());
        while (size > 0 && error_ == 0) {
            const ssize_t written = write(fd_, data, size);
            if (written < 0 && errno == EINTR) continue;
            if (written < 0) error_ = errno;
            if (written > 0) data += written, size -= size_t(written);
        }
        setp(buffer_.data(), buffer_.data() + buffer_.size());
        return error_ == 0;
    }

protected:
    int_type overflow(int_type c) override {
        if (!Drain()) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) sputc(traits_type::to_char_type(c));
        return traits_type::not_eof(c);
    }
    int sync() override { return Drain() ? 0 : -1; }

private:
    int fd_;
    int error_ = 0;
    std::vector<char> buffer_;
};

OutputFile::OutputFile(std::string label, std::string path)
    : label_(std::move(label)), path_(std::move(path)), stream_(nullptr) {
    InstallHandlers();
    if (IsStandardOutput()) {
        OpenStandardOutput();
    } else {
        // The kernel follows every link here, those of /proc (/dev/stdout) too.
        struct stat status;
        exists_ = stat(path_.c_str(), &status) == 0;
        if (!exists_ && errno != ENOENT) Fail("write", errno);
        if (exists_) {
            device_ = status.st_dev;
            inode_ = status.st_ino;
            isCharacterDevice_ = S_ISCHR(status.st_mode);
            if (S_ISDIR(status.st_mode)) Fail("write", EISDIR);
            if (!S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode) && !isCharacterDevice_)
                throw std::runtime_error(label_ + ": " + Quoted(path_) +
                                         " is not a regular file, a FIFO or a character device");
            if (faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) != 0) Fail("write", errno);
        }
        if (exists_ && !S_ISREG(status.st_mode)) {
            fd_ = open(path_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (fd_ < 0) Fail("open", errno);
        } else {
            const std::string directory = ResolveFinalPath();
            if (faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
                Fail("create files in the directory of", errno);
            OpenTemporary(directory, BaseName(finalPath_),
                          exists_ ? status.st_mode & 07777 : 0666 & ~CurrentUmask(),
                          exists_ ? &status : nullptr);
        }
    }
    buffer_ = std::make_unique<DescriptorBuffer>(fd_);
    stream_.rdbuf(buffer_.get());
}

std::string OutputFile::ResolveFinalPath() {
    followedPath_ = FollowLinks(path_);
    if (followedPath_.empty()) Fail("write", errno);
    finalPath_ = followedPath_;
    const std::string name = BaseName(finalPath_);
    if (name.empty() || name == "." || name == "..") Fail("write", EISDIR);
    char directory[PATH_MAX];
    if (!realpath(Directory(finalPath_).c_str(), directory)) Fail("find the directory of", errno);
    finalPath_ = std::string(directory) + (directory == std::string("/") ? "" : "/") + name;
    // A link's text names a file by its path; one into /proc may name what
    // no path reaches (a deleted file), and the file would be replaced elsewhere.
    struct stat status;
    if (exists_ &&
        (stat(finalPath_.c_str(), &status) != 0 || status.st_dev != device_ || status.st_ino != inode_))
        throw std::runtime_error(label_ + ": " + Quoted(path_) + " leads to a file that no path names");
    return directory;
}

void OutputFile::OpenStandardOutput() {
    if (standardOutputClosed) throw std::runtime_error(label_ + ": standard output is closed");
    const int flags = fcntl(STDOUT_FILENO, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
        throw std::runtime_error(label_ + ": standard output is not open for writing");
    struct stat status;
    if (fstat(STDOUT_FILENO, &status) == 0) {
        exists_ = true;
        device_ = status.st_dev;
        inode_ = status.st_ino;
        isCharacterDevice_ = S_ISCHR(status.st_mode);
    }
    fd_ = STDOUT_FILENO;
}

void OutputFile::OpenTemporary(const std::string& directory, const std::string& name, mode_t mode,
                               const struct stat* existing) {
    std::string temporary = directory + (directory == "/" ? "" : "/") + NameBeside(name, ".tmp-XXXXXX");
    {
        const SignalsHeld held;
        // Left to its front end's own handlers, a temporary file goes only when
        // its output is dropped, and needs no slot.
        if (!leaveSignalHandlers) {
            pendingSlot_ = TakePendingSlot();
            if (pendingSlot_ < 0)
                throw std::runtime_error(label_ + ": cannot create a temporary file beside " + Target() +
                                         ": more than " + std::to_string(MaxPending) +
                                         " outputs are open at once");
        }
        fd_ = mkostemp(temporary.data(), O_CLOEXEC);
        if (fd_ < 0) {
            const int error = errno;
            Discard();
            Fail("create a temporary file beside", error);
        }
        temporaryPath_ = temporary;
        discardTemporary_ = true;
        if (pendingSlot_ >= 0) PublishPending(pendingSlot_, temporaryPath_);
    }
    // Nobody else knows the new file yet, so the lock is ours; a file system
    // without locks only loses the warning to a program that would finish it.
    (void)flock(fd_, LOCK_EX | LOCK_NB);
    // Keep the old file's owner where we may (root may; others keep their own), then its mode.
    if (existing && (existing->st_uid != geteuid() || existing->st_gid != getegid()))
        (void)!fchown(fd_, existing->st_uid, existing->st_gid);
    if (fchmod(fd_, mode) != 0) {
        const int error = errno;
        Discard();
        Fail("set the mode of", error);
    }
}

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
    // Standard output was there before us and stays for what comes after.
    if (fd_ >= 0 && !IsStandardOutput()) close(fd_);
    fd_ = -1;
    // Removed before its slot is given back: a signal in between removes nothing that stays.
    if (discardTemporary_) unlink(temporaryPath_.c_str());
    discardTemporary_ = false;
    DropReport();
    if (pendingSlot_ >= 0) ReleasePendingSlot(pendingSlot_);
    pendingSlot_ = -1;
}

std::string OutputFile::Target() const { return IsStandardOutput() ? "standard output" : Quoted(path_); }

void OutputFile::Fail(const std::string& what, int error) const {
    throw std::runtime_error(label_ + ": cannot " + what + " " + Target() + ": " + std::strerror(error));
}

bool OutputFile::SameTarget(const OutputFile& other) const {
    if (IsStandardOutput() && other.IsStandardOutput()) return true;
    if (exists_ && other.exists_)
        return device_ == other.device_ && inode_ == other.inode_ && !isCharacterDevice_;
    return !finalPath_.empty() && finalPath_ == other.finalPath_;
}

std::string OutputFile::BesideTarget(const std::string& name) const {
    const size_t slash = followedPath_.rfind('/');
    return slash == std::string::npos ? name : followedPath_.substr(0, slash + 1) + name;
}

std::string OutputFile::ReplacedPath() const {
    return IsStreamed() ? "" : BesideTarget(BaseName(finalPath_));
}

std::string OutputFile::KeptPath(std::string_view suffix) const {
    return IsStreamed() ? "" : BesideTarget(NameBeside(BaseName(finalPath_), suffix));
}

std::string OutputFile::TemporaryPath() const {
    return IsStreamed() ? "" : BesideTarget(BaseName(temporaryPath_));
}

std::string OutputFile::HandOverTemporary() {
    if (IsStreamed())
        throw std::runtime_error(label_ + ": " + Quoted(path_) +
                                 " is not a regular file, which this output must be written to");
    (void)flock(fd_, LOCK_UN);
    return TemporaryPath();
}

void OutputFile::KeepIfInterrupted(std::string_view suffix, bool replace) {
    if (IsStreamed()) return;
    keptName_ = NameBeside(BaseName(finalPath_), suffix);
    keptReplaces_ = replace;
    const std::string kept = Directory(finalPath_) + "/" + keptName_;
    if (pendingSlot_ < 0 || kept.size() >= LongestPendingPath) return;
    // Hidden from a handler while the path is written; a signal in between
    // leaves the temporary file as it is, which is kept too.
    int published = Published;
    if (!pendingStates[pendingSlot_].compare_exchange_strong(published, Taken)) return;
    std::memcpy(pendingKeptPaths[pendingSlot_], kept.c_str(), kept.size() + 1);
    pendingKeptReplaces[pendingSlot_] = replace;
    pendingStates[pendingSlot_].store(PublishedKept, std::memory_order_release);
}

void OutputFile::ReportIfInterrupted(const std::string& before, const std::string& afterKept,
                                     const std::string& afterLeft) {
    if (pendingSlot_ < 0) return;
    std::snprintf(reportBefore, sizeof reportBefore, "%s", before.c_str());
    std::snprintf(reportAfterKept, sizeof reportAfterKept, "%s", afterKept.c_str());
    std::snprintf(reportAfterLeft, sizeof reportAfterLeft, "%s", afterLeft.c_str());
    reportSlot.store(pendingSlot_, std::memory_order_release);
}

void OutputFile::DropReport() {
    int slot = pendingSlot_;
    if (slot >= 0) reportSlot.compare_exchange_strong(slot, -1);
}

std::string OutputFile::KeepUnfinished() {
    if (IsStreamed() || keptName_.empty()) return "";
    stream_.flush();  // as much as the file still takes
    const SignalsHeld held;
    close(fd_);
    fd_ = -1;
    // Where the move fails the file stays under its temporary name, which resumes as well.
    const std::string kept = Directory(finalPath_) + "/" + keptName_;
    const bool moved = MoveToKept(temporaryPath_.c_str(), kept.c_str(), keptReplaces_);
    discardTemporary_ = false;
    DropReport();
    if (pendingSlot_ >= 0) ReleasePendingSlot(pendingSlot_);
    pendingSlot_ = -1;
    return moved ? BesideTarget(keptName_) : TemporaryPath();
}

bool OutputFile::Overwrites(const std::string& inputPath) const {
    struct stat input;
    // An output that does not exist yet cannot be an input that does.
    if (!exists_ || stat(inputPath.c_str(), &input) != 0 || S_ISCHR(input.st_mode)) return false;
    return input.st_dev == device_ && input.st_ino == inode_;
}

void OutputFile::Flush() { stream_.flush(); }

void OutputFile::CheckWrites() const {
    if (buffer_->Error() != 0) Fail("write", buffer_->Error());
}

void OutputFile::Finish() {
    stream_.flush();
    CheckWrites();
    if (!IsStreamed() && fsync(fd_) != 0) Fail("write", errno);
    // Some file systems report a failed write only when the file is closed.
    // Standard output stays open: a duplicate of it is closed instead, which
    // reports the same.
    const int fd = IsStandardOutput() ? fcntl(fd_, F_DUPFD_CLOEXEC, 0) : fd_;
    fd_ = -1;
    if (fd < 0 || close(fd) != 0) Fail("write", errno);
}

void OutputFile::Commit() {
    if (IsStreamed()) return;
    const SignalsHeld held;
    const int error = rename(temporaryPath_.c_str(), finalPath_.c_str()) == 0 ? 0 : errno;
    discardTemporary_ = false;
    DropReport();
    if (pendingSlot_ >= 0) ReleasePendingSlot(pendingSlot_);
    pendingSlot_ = -1;
    if (error != 0)
        throw std::runtime_error(label_ + ": cannot put the finished file in place of " + Target() + ": " +
                                 std::strerror(error) + "; it is kept as " + Quoted(temporaryPath_, 4096));
}

const char* const OutputFilesHelp =
    "\nOutput files (FILE):\n"
    "  - is standard output; one output at most may take it, and it then carries\n"
    "  nothing else. A FIFO or a character device is written directly. Any other\n"
    "  FILE is written to FILE.tmp-XXXXXX beside the file (beside the file a\n"
    "  symbolic link points to, which is the one replaced), synced, and renamed\n"
    "  over it once every output is complete: it keeps the old file's mode, and\n"
    "  other hard links to the old file keep the old content. A FILE that cannot\n"
    "  be written is refused before any run, and so are two outputs on one file.\n"
    "  A signal that ends the program removes the temporary files first.\n";

void LeaveSignalHandlers() { leaveSignalHandlers = true; }

void SetInterruptionCount(uint64_t count) { reportCount.store(count); }

void ReserveStandardDescriptors() {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        if (fd == STDOUT_FILENO) standardOutputClosed = true;
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0 && null != fd) {
            dup2(null, fd);
            close(null);
        }
    }
}

}  // namespace groupsim::runs
