/*
 * Checks a path's type before and after opening it, and turns failed system calls into exceptions
 * carrying their error text.
 */
#include "runs/files/input_file.h"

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

int OpenRegular(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) Fail(errno);
    RefuseIrregular(status);
    // If a FIFO takes the path's place after stat, O_NONBLOCK still lets open return at once.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) Fail(errno);
    // It may have been replaced since stat.
    if (fstat(fd, &status) != 0) {
        // Saved first, since close may overwrite errno.
        const int error = errno;
        close(fd);
        Fail(error);
    }
    if (!S_ISREG(status.st_mode)) {
        close(fd);
        // Always throws here, so the closed descriptor is never returned.
        RefuseIrregular(status);
    }
    return fd;
}

}  // namespace

RegularFile::RegularFile(const std::string& path) : fd_(OpenRegular(path)) {}

RegularFile::~RegularFile() { close(fd_); }

size_t RegularFile::Read(char* data, size_t size) {
    for (;;) {
        const ssize_t got = read(fd_, data, size);
        if (got >= 0) return size_t(got);
        if (errno != EINTR) Fail(errno);
    }
}

std::string ReadRegularFile(const std::string& path, size_t limit) {
    RegularFile file(path);
    std::string text(limit + 1, '\0');
    size_t size = 0;
    // A read may return less than asked, so this goes on until 0 or a full buffer: with limit 10,
    // a 25-byte file stops at 11 bytes.
    while (size < text.size()) {
        const size_t got = file.Read(text.data() + size, text.size() - size);
        if (got == 0) break;
        size += got;
    }
    text.resize(size);
    return text;
}

}  // namespace groupsim::runs
