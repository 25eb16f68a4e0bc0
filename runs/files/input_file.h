#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace groupsim::runs {

// Why an input file could not be read: "No such file or directory", "not a
// regular file" and the like, for the caller's message.
class InputFileError : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The regular file at `path`, open for reading a part at a time, and closed
// when dropped. Anything but a regular file is refused, and the file is
// opened so that nothing can block: a FIFO without a writer, or a device,
// would hold the reader forever.
class RegularFile {
public:
    explicit RegularFile(const std::string& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    // Reads up to `size` bytes into `data`; 0 at the end of the file.
    size_t Read(char* data, size_t size);

private:
    int fd_;
};

// The content of the regular file at `path`, at most `limit` + 1 bytes, which
// tells the caller that it is too large; opened as RegularFile opens it.
std::string ReadRegularFile(const std::string& path, size_t limit);

}  // namespace groupsim::runs
