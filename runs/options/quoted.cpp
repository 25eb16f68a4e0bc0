#include "runs/options/quoted.h"

#include <cstdio>

namespace groupsim::runs {
namespace {

// The length of the UTF-8 sequence of a printable character at the start of
// `text`, or 0 when its first byte must be escaped.
size_t PrintableLength(std::string_view text) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead >= 0x20 && lead < 0x7f) return 1;
    size_t length = lead >= 0xc2 && lead <= 0xdf   ? 2
                    : lead >= 0xe0 && lead <= 0xef ? 3
                    : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                   : 0;
    if (length == 0 || text.size() < length) return 0;
    for (size_t i = 1; i < length; ++i)
        if ((byte(i) & 0xc0) != 0x80) return 0;
    const unsigned second = byte(1);
    const bool overlong = (lead == 0xe0 && second < 0xa0) || (lead == 0xf0 && second < 0x90);
    const bool surrogateOrTooHigh = (lead == 0xed && second >= 0xa0) || (lead == 0xf4 && second >= 0x90);
    // U+0080..U+009F are control characters that some terminals act on.
    const bool c1Control = lead == 0xc2 && second < 0xa0;
    return overlong || surrogateOrTooHigh || c1Control ? 0 : length;
}

std::string Escaped(unsigned char byte) {
    switch (byte) {
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        case '"':
            return "\\\"";
        case '\\':
            return "\\\\";
    }
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02x", byte);
    return hex;
}

// Appends the character that starts `text`, escaped when it is not printable
// or is one of `alsoEscaped`; returns the number of bytes it took.
size_t AppendCharacter(std::string& out, std::string_view text, std::string_view alsoEscaped) {
    const size_t length = PrintableLength(text);
    if (length > 0 && alsoEscaped.find(text[0]) == std::string_view::npos) {
        out += text.substr(0, length);
        return length;
    }
    out += Escaped(static_cast<unsigned char>(text[0]));
    return 1;
}

}  // namespace

std::string Quoted(std::string_view text, size_t maxCharacters) {
    std::string quoted = "\"";
    for (size_t characters = 0; !text.empty(); ++characters) {
        if (characters == maxCharacters) return quoted + "\"…";
        text.remove_prefix(AppendCharacter(quoted, text, "\"\\"));
    }
    return quoted + "\"";
}

std::string Printable(std::string_view text) {
    std::string printable;
    while (!text.empty()) text.remove_prefix(AppendCharacter(printable, text, ""));
    return printable;
}

}  // namespace groupsim::runs
