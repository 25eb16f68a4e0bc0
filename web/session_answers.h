#pragma once

#include <exception>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>

namespace groupsim::web {

// What a session hands back to the page's script: text that stays valid until
// its next call, and the message of the last call that failed. The script
// reads both through the module's C functions, which cannot throw.
class SessionAnswers {
public:
    const char* Message() const { return message_.c_str(); }

protected:
    // Runs `action`; false, its exception's message kept, where it throws.
    template <class Action>
    bool Try(Action action) {
        try {
            action();
            message_.clear();
            return true;
        } catch (const std::exception& error) {
            message_ = error.what();
            return false;
        }
    }

    // What `write` writes to a stream, kept as the session's text.
    template <class Write>
    const char* Text(Write write) {
        std::ostringstream out;
        write(out);
        return Text(std::move(out).str());
    }

    const char* Text(std::string text) {
        text_ = std::move(text);
        return text_.c_str();
    }

private:
    std::string text_;
    std::string message_;
};

}  // namespace groupsim::web
