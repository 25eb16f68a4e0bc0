#include "output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace groupsim::cli {

namespace {

std::runtime_error FileError(const std::string& path, const char* what) {
    return std::runtime_error("cannot " + std::string(what) + " \"" + path + "\": " + std::strerror(errno));
}

// Temporary files not renamed yet, so that an interrupted run removes them:
// a fixed table of plain strings, all a signal handler may touch.
constexpr int MaxPending = 8;
char pendingPaths[MaxPending][PATH_MAX];
volatile std::sig_atomic_t pendingInUse[MaxPending];

void RemovePendingAndStop(int signal) {
    for (int i = 0; i < MaxPending; ++i)
        if (pendingInUse[i]) unlink(pendingPaths[i]);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// The slot of a newly pending file, or -1 when there is none to spare.
int AddPending(const std::string& path) {
    static const bool handlersInstalled = [] {
        // A signal ignored on entry (a background job's SIGINT) stays ignored.
        for (int signal : {SIGINT, SIGTERM, SIGHUP})
            if (std::signal(signal, RemovePendingAndStop) == SIG_IGN) std::signal(signal, SIG_IGN);
        return true;
    }();
    (void)handlersInstalled;
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < MaxPending; ++i) {
        if (pendingInUse[i]) continue;
        std::memcpy(pendingPaths[i], path.c_str(), path.size() + 1);
        pendingInUse[i] = 1;
        return i;
    }
    return -1;
}

void RemovePending(int slot) {
    if (slot >= 0) pendingInUse[slot] = 0;
}

}  // namespace

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
    // The rename at the end would fail on a directory; say so before the run.
    if (std::filesystem::is_directory(path_)) {
        errno = EISDIR;
        throw FileError(path_, "write");
    }
    std::string pattern = path_ + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) throw FileError(path_, "write");
    close(fd);
    temporaryPath_ = name.data();
    pendingSlot_ = AddPending(temporaryPath_);
    stream_.open(temporaryPath_, std::ios::binary | std::ios::trunc);
    if (!stream_) {
        RemovePending(pendingSlot_);
        std::remove(temporaryPath_.c_str());
        throw FileError(path_, "write");
    }
}

OutputFile::~OutputFile() {
    RemovePending(pendingSlot_);
    if (!committed_) std::remove(temporaryPath_.c_str());
}

void OutputFile::Commit() {
    stream_.close();
    if (stream_.fail()) throw FileError(path_, "write");
    // mkstemp creates the file readable by its owner only; give it the usual mode.
    const mode_t mask = umask(0);
    umask(mask);
    chmod(temporaryPath_.c_str(), 0666 & ~mask);
    if (std::rename(temporaryPath_.c_str(), path_.c_str()) != 0) throw FileError(path_, "write");
    committed_ = true;
    RemovePending(pendingSlot_);
}

}  // namespace groupsim::cli
