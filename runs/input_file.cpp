/*
 * Reads a regular file into a string, checking its type by path and again on the open descriptor,
 * and reports failures as InputFileError. A guard object owns the descriptor, so it is closed on
 * exceptions too.
 */
#include "runs/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace groupsim::runs {
namespace {

[[noreturn]] void Fail(int error) { throw InputFileError(std::strerror(error)); }

void RefuseIrregular(const struct stat& status) {
    if (S_ISDIR(status.st_mode)) Fail(EISDIR);
    if (!S_ISREG(status.st_mode)) throw InputFileError("not a regular file");
}

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { close(fd_); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::string ReadRegularFile(const std::string& path, size_t limit) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) Fail(errno);
    RefuseIrregular(status);
    // O_NONBLOCK keeps open from waiting should the path have become a FIFO by now, and O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) Fail(errno);
    const Descriptor file(fd);
    // It may have been replaced since stat.
    if (fstat(file.Get(), &status) != 0) Fail(errno);
    RefuseIrregular(status);
    // With a limit of 10, a file of 25 bytes comes back as 11, distinct from one of exactly 10.
    std::string text(limit + 1, '\0');
    size_t size = 0;
    while (size < text.size()) {
        const ssize_t got = read(file.Get(), text.data() + size, text.size() - size);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) Fail(errno);
        if (got == 0) break;
        size += size_t(got);
    }
    text.resize(size);
    return text;
}

}  // namespace groupsim::runs
