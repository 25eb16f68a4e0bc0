// The reader of a sweep's files, on any content: as --resume reads an
// unfinished file, run by run until it ends, and as merge reads a whole one.

#include <sys/mman.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/shard_merge.h"
#include "cli/sweep_file.h"
#include "tests/fuzz/fuzz_arguments.h"

namespace {

// The input as a regular file in memory, at a path that the reader opens.
class MemoryFile {
public:
    MemoryFile(const uint8_t* data, size_t size) : fd_(memfd_create("sweep-file", MFD_CLOEXEC)) {
        if (fd_ < 0) std::abort();
        for (size_t written = 0; written < size;) {
            const ssize_t got = write(fd_, data + written, size - written);
            if (got <= 0) std::abort();
            written += size_t(got);
        }
    }
    ~MemoryFile() { close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_;
};

void ReadAsResumeDoes(const std::string& path) {
    groupsim::cli::SweepFile file(path, true);
    groupsim::runs::RunNumbers numbers = groupsim::runs::SelectedRunNumbers(file.Runs(), file.Plan().Size());
    std::ostringstream copied;
    for (std::optional<uint64_t> number = numbers.Next(); number; number = numbers.Next()) {
        try {
            file.CopyRun(*number, &copied);
        } catch (const groupsim::cli::SweepFile::CutShort&) {
            return;
        }
    }
    file.ExpectEnd();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const MemoryFile file(data, size);
    const std::string path = file.Path();
    for (const auto& read : {+[](const std::string& p) { ReadAsResumeDoes(p); },
                             +[](const std::string& p) {
                                 std::ostringstream merged;
                                 groupsim::cli::MergeShards({p}, &merged);
                             },
                             +[](const std::string& p) {
                                 std::ostringstream missing;
                                 groupsim::cli::ListMissingRuns({p}, missing);
                             }}) {
        try {
            read(path);
        } catch (const std::runtime_error& error) {
            groupsim::fuzz::CheckMessage(error.what(), size);
        }
    }
    return 0;
}
