#pragma once

#include <fstream>
#include <string>

namespace groupsim::cli {

// A file written under a temporary name beside its final one and renamed
// only when complete, so that a failed run leaves no partial file behind.
// An interrupting signal (SIGINT, SIGTERM, SIGHUP) removes the temporary
// files before it ends the program.
class OutputFile {
public:
    // Throws std::runtime_error when the file cannot be created.
    explicit OutputFile(std::string path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    std::ostream& Stream() { return stream_; }

    // Flushes and renames into place; throws std::runtime_error on failure.
    void Commit();

private:
    std::string path_;
    std::string temporaryPath_;
    std::ofstream stream_;
    bool committed_ = false;
    int pendingSlot_ = -1;
};

}  // namespace groupsim::cli
