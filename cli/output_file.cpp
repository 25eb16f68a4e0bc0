#include "output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
    stream_.open(temporaryPath_, std::ios::binary | std::ios::trunc);
    if (!stream_) {
        std::remove(temporaryPath_.c_str());
        throw FileError(path_, "write");
    }
}

OutputFile::~OutputFile() {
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
}

}  // namespace groupsim::cli
