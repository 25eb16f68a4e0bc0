#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace groupsim::fuzz {

// A command line from fuzz data: the arguments separated by NUL bytes.
inline std::vector<std::string> Arguments(const uint8_t* data, size_t size) {
    std::vector<std::string> args;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (!rest.empty()) {
        const size_t end = rest.find('\0');
        args.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    return args;
}

// A refusal is one line with no raw control character, whatever the
// arguments were. A file name is shown whole, each byte of it at most four
// characters once escaped, so the line may grow with the input, but only so.
inline void CheckMessage(const char* message, size_t inputSize) {
    const std::string_view text(message);
    const size_t longest = 300 + 4 * inputSize;
    if (text.empty() || text.size() > longest || text.find('\n') != std::string_view::npos ||
        text.find('\x1b') != std::string_view::npos)
        std::abort();
}

}  // namespace groupsim::fuzz
