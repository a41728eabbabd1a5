// What a quit signal means: one request however often it is delivered within the same-request
// window, a forced end only for a second request after it, and a game run next asked to quit first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/IO/Posix/PosixSignals.h"

namespace {

constexpr int64_t kWindowMs = 500;

// One step of a sequence: a signal at a time (ms), the main loop's end ("honoured") or the next
// game's run ("anew").
struct Step {
    const char* what;  // "signal", "honoured", "anew"
    int64_t atMs = 0;
    PosixQuitAction expected = PosixQuitAction::SameRequest;  // for a signal
};

constexpr auto kSame = PosixQuitAction::SameRequest;
constexpr auto kQuit = PosixQuitAction::Quit;
constexpr auto kForce = PosixQuitAction::ForceEnd;

const char* Name(PosixQuitAction action) {
    switch (action) {
        case PosixQuitAction::SameRequest: return "same request";
        case PosixQuitAction::Quit: return "quit";
        case PosixQuitAction::ForceEnd: return "force end";
    }
    return "?";
}

TEST(QuitRule, OneRequestHoweverDeliveredAndASecondOneLaterForcesTheEnd) {
    const struct {
        const char* label;
        std::vector<Step> steps;
    } cases[] = {
        {"process and group, the same millisecond", {{"signal", 1000, kQuit}, {"signal", 1000, kSame}}},
        {"three deliveries within the window", {{"signal", 0, kQuit}, {"signal", 1, kSame}, {"signal", 499, kSame}}},
        {"a person's second request", {{"signal", 0, kQuit}, {"signal", 500, kForce}}},
        {"a second request a second later", {{"signal", 0, kQuit}, {"signal", 1000, kForce}}},
        // However long the game takes to end, nothing but a second request forces it.
        {"a game quitting for a minute", {{"signal", 0, kQuit}, {"signal", 60000, kForce}}},
        {"a late delivery after the main loop ended",
         {{"signal", 0, kQuit}, {"honoured"}, {"signal", 100, kSame}, {"signal", 700, kForce}}},
        {"the game run next is asked to quit first",
         {{"signal", 0, kQuit}, {"honoured"}, {"anew"}, {"signal", 900, kQuit}, {"signal", 1500, kForce}}},
        {"a delivery of the last request does not ask the game run next",
         {{"signal", 0, kQuit}, {"honoured"}, {"anew"}, {"signal", 200, kSame}, {"signal", 800, kQuit}}},
        {"a request not yet honoured holds over a new run", {{"signal", 0, kQuit}, {"anew"}, {"signal", 800, kForce}}},
        {"a game that ended by itself is asked once", {{"honoured"}, {"anew"}, {"signal", 0, kQuit}}},
    };
    for (const auto& c : cases) {
        PosixQuitRule rule(kWindowMs);
        for (const Step& step : c.steps) {
            const std::string what = step.what;
            if (what == "honoured") {
                rule.Honoured();
            } else if (what == "anew") {
                rule.Anew();
            } else {
                const PosixQuitAction got = rule.OnSignal(step.atMs);
                EXPECT_EQ(got, step.expected) << c.label << ": the signal at " << step.atMs << " ms gave " << Name(got)
                                              << ", not " << Name(step.expected);
            }
        }
    }
}

}  // namespace
