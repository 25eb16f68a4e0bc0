/*
 * Splits a line into words by shell quoting in one pass over the characters. The loop in
 * SplitShellLine keeps one word open and appends plain and quoted pieces to it until a blank, a
 * comment or the end closes it. Escapes inside $'...' are handed to AppendDollarEscape, which
 * reports how far it read.
 */
#include "cli/shell_words.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <stdexcept>

namespace groupsim::cli {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// Inside double quotes a backslash escapes only these.
bool EscapableInDoubleQuotes(char c) { return c == '"' || c == '\\' || c == '$' || c == '`'; }

// Appends the character of the escape at text[i] (just after its backslash)
// inside $'...'; returns the index of its last character.
size_t AppendDollarEscape(std::string& word, std::string_view text, size_t i) {
    switch (text[i]) {
        case 'n':
            word += '\n';
            return i;
        case 't':
            word += '\t';
            return i;
        case 'r':
            word += '\r';
            return i;
        case 'x': {
            // Takes one or two hex digits: \x41 gives A, and \x414 gives A followed by a plain 4.
            // With no digit the escape is kept as written.
            unsigned value = 0;
            const char* start = text.data() + i + 1;
            const char* end =
                std::from_chars(start, start + std::min<size_t>(2, text.size() - i - 1), value, 16).ptr;
            if (end == start) break;
            word += char(value);
            return i + size_t(end - start);
        }
        case '\\':
        case '\'':
        case '"':
            word += text[i];
            return i;
    }
    // Any other escape stays as it was written, as bash leaves it.
    word += '\\';
    word += text[i];
    return i;
}

}  // namespace

ShellLine SplitShellLine(std::string_view text) {
    ShellLine line;
    // Unset means no word is open, which differs from an open but empty word: '' yields an empty
    // word, while repeated blanks yield none.
    std::optional<std::string> word;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (IsBlank(c)) {
            if (word) line.Words.push_back(std::move(*word));
            word.reset();
            continue;
        }
        // Only a # with no word open starts a comment; a#b stays one word. Comment is a view into
        // text, so it is valid only as long as the caller's characters are.
        if (!word && c == '#') {
            line.Comment = text.substr(i + 1);
            return line;
        }
        if (!word) word.emplace();
        if (c == '\'') {
            const size_t close = text.find('\'', i + 1);
            if (close == std::string_view::npos) throw std::invalid_argument("a ' is not closed");
            *word += text.substr(i + 1, close - i - 1);
            // Stops on the closing quote, which the loop then steps over. The word stays open, so
            // 'a'"b"c becomes the single word abc.
            i = close;
        } else if (c == '$' && i + 1 < text.size() && text[i + 1] == '\'') {
            for (i += 2; i < text.size() && text[i] != '\''; ++i) {
                // Consuming the escape as a whole keeps an escaped quote from ending the string.
                if (text[i] == '\\' && i + 1 < text.size())
                    i = AppendDollarEscape(*word, text, i + 1);
                else
                    *word += text[i];
            }
            if (i == text.size()) throw std::invalid_argument("a $' is not closed");
        } else if (c == '"') {
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                // Before other characters the backslash is itself part of the word.
                if (text[i] == '\\' && i + 1 < text.size() && EscapableInDoubleQuotes(text[i + 1])) ++i;
                *word += text[i];
            }
            if (i == text.size()) throw std::invalid_argument("a \" is not closed");
        } else if (c == '\\' && i + 1 < text.size()) {
            *word += text[++i];
        } else {
            *word += c;
        }
    }
    if (word) line.Words.push_back(std::move(*word));
    return line;
}

std::vector<std::string> SplitShellWords(std::string_view text) { return SplitShellLine(text).Words; }

}  // namespace groupsim::cli
