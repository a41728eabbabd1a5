// A game's code as a table of steps, each with the line it shows (if it shows one): the body is
// the steps in order, the expectation their lines.
#pragma once
#include <string>
#include <vector>

#include "GameText.h"

namespace shown_steps {

struct Shown {
    std::string code;
    std::string expected;
    bool shows = false;
};

inline std::string Body(const std::vector<Shown>& steps) {
    std::string body;
    for (const Shown& s : steps) body += s.code;
    return body;
}

inline std::vector<std::string> Expected(const std::vector<Shown>& steps) {
    std::vector<std::string> lines;
    for (const Shown& s : steps)
        if (s.shows) lines.push_back(s.expected);
    return lines;
}

// A value shown as one line, and the line it must be.
inline Shown Line(const std::string& value, const std::string& expected) {
    return {game_text::Show(value), expected, true};
}
// A call whose value is dropped.
inline Shown Do(const std::string& value) { return {game_text::Drop(value), "", false}; }

}  // namespace shown_steps
