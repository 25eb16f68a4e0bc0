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

// A refusal is one short line, whatever the arguments were.
inline void CheckMessage(const char* message) {
    const std::string_view text(message);
    if (text.empty() || text.size() > 600 || text.find('\n') != std::string_view::npos ||
        text.find('\x1b') != std::string_view::npos)
        std::abort();
}

}  // namespace groupsim::fuzz
