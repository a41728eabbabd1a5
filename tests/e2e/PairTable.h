// Tables of two changes made to one thing in the same step and a step apart: a game's code laid
// out by frame, rows printed as "LABEL : VALUES" lines, and the comparison of each pair's two
// passes ("same" and "apart").
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "GameText.h"

namespace pair_table {

// A game's step event as code by frame: each frame's code runs when global t reaches it (set t to 0
// before the first step). Code given for one frame runs in the order given.
class Timeline {
public:
    void At(int frame, const std::string& code) { m_frames[frame] += code; }
    std::string StepCode() const {
        std::string code = game_text::Increment("t");
        for (const auto& [frame, body] : m_frames)
            code += game_text::When("t", frame, "at" + std::to_string(frame), body);
        return code;
    }
    int Last() const { return m_frames.empty() ? 0 : m_frames.rbegin()->first; }

private:
    std::map<int, std::string> m_frames;
};

// Shows one line: the label, then each value's text after a space.
inline std::string ShowRow(const std::string& label, const std::vector<std::string>& values) {
    using namespace game_text;
    std::string code = Str(label);
    for (const std::string& value : values) code += Str(" ") + "add.v.v\n" + Call("string", {value}) + "add.v.v\n";
    return Show(code);
}

constexpr const char* kPasses[] = {"same", "apart"};

// The rows printed: label (before " : ") to values, for the lines that start with mark.
inline std::map<std::string, std::string> RowsOf(const std::vector<std::string>& lines, const std::string& mark) {
    std::map<std::string, std::string> rows;
    for (const std::string& line : lines) {
        const size_t colon = line.find(" : ");
        if (line.rfind(mark, 0) != 0 || colon == std::string::npos) continue;
        rows[line.substr(0, colon)] = line.substr(colon + 3);
    }
    return rows;
}

// Each pair's row made in one step ("PAIR same") must read as the pair made a step apart ("PAIR
// apart"), unless expected names what it reads instead (a rule that makes the two differ).
inline void ExpectPairsEndAlike(const std::map<std::string, std::string>& rows, const std::vector<std::string>& pairs,
                                const std::map<std::string, std::string>& expected = {}) {
    for (const std::string& pair : pairs) {
        const auto same = rows.find(pair + " same"), apart = rows.find(pair + " apart");
        if (same == rows.end() || apart == rows.end()) {
            ADD_FAILURE() << pair << ": not printed";
            continue;
        }
        const auto rule = expected.find(pair);
        if (rule != expected.end())
            EXPECT_EQ(same->second, rule->second) << pair << ": in one step (a step apart: " << apart->second << ")";
        else
            EXPECT_EQ(same->second, apart->second) << pair << ": in one step, then a step apart";
    }
}

}  // namespace pair_table
