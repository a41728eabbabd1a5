// Dialogs in a running game, answered by the scripted player (CORVANE_DIALOG_SCRIPT): asynchronous
// dialogs are shown one at a time and answered through event 63, and the error dialog's Ignore
// lets the game go on while Abort stops it.
#include <algorithm>
#include <fstream>
#include <string>

#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"

namespace fs = std::filesystem;

namespace {

using namespace game_text;

class Dialogs : public E2ETest {
protected:
    // The scripted dialog back end answers from these lines, one per button press.
    RunResult RunAnswering(const std::string& text, const std::string& answers) {
        const fs::path script = dir() / "answers.txt";
        std::ofstream(script) << answers;
        return RunWindowed(WritePackage(text), {}, {"CORVANE_DIALOG_SCRIPT=" + script.string()});
    }
};

std::string AsyncValue(const char* key) { return Call("ds_map_find_value", {"pushbltn.v async_load\n", Str(key)}); }


// The game: its one instance queues two messages and a number input; each answer prints its map;
// after the third, two errors: the first ignored, the second aborted.
std::string DialogGame() {
    const std::string create =
        SetGlobal("n", Int(0)) + Show(Call("show_message_async", {Str("first")})) +
        Show(Call("show_message_async", {Str("second")})) +
        Show(Call("get_integer_async", {Str("Number?"), Int(10)})) + Show(Str("queued"));
    const std::string answer =
        Show(Str("event")) + Show(AsyncValue("id")) + Show(AsyncValue("status")) + Show(AsyncValue("result")) +
        Show(AsyncValue("value")) + Increment("n") + "push.v global.n\npushi.e 3\nset.i.v eq\nbf done\n" +
        Drop(Call("show_error", {Str("oops"), Int(0)})) + Show(Str("after ignore")) +
        Drop(Call("show_error", {Str("again"), Int(0)})) + "done:\n";
    return MiniPackage("Dialogs").Display("Dialog Game").Rooms("r0").Variables({"async_load"}).Text() + "OBJT\n object oAsk\n  event create\n" +
           create + "exit.i\n  end\n  event other 63\n" + answer +
           "exit.i\n  end\n end\nend\n"
           "ROOM\n room r0\n  instance 0 0 oAsk\n end\nend\n";
}

// Where each wanted line first appears after the previous one; npos when it does not.
std::vector<size_t> Positions(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
    std::vector<size_t> at;
    auto from = lines.begin();
    for (const std::string& w : wanted) {
        from = std::find(from, lines.end(), w);
        at.push_back(from == lines.end() ? std::string::npos : static_cast<size_t>(from - lines.begin()));
        if (from != lines.end()) ++from;
    }
    return at;
}

TEST_F(Dialogs, AnswersArriveOneDialogAtATimeAndTheErrorDialogButtonsAreObeyed) {
    const RunResult r = RunAnswering(DialogGame(), "ok\nok\nok 42abc\ncopy\nignore\nabort\n");
    const std::vector<std::string>& out = r.outputLines;
    // Request ids: the three printed at creation.
    const std::vector<size_t> created = Positions(out, {"dialog: message \"Dialog Game\" \"first\"", "queued"});
    ASSERT_NE(created[1], std::string::npos) << r.Describe();
    const std::string first = out[created[1] - 3];
    const std::string second = out[created[1] - 2];
    const std::string number = out[created[1] - 1];

    const std::vector<std::string> expected = {
        "dialog: message \"Dialog Game\" \"first\"",
        first,
        second,
        number,
        "queued",
        "dialog: message \"Dialog Game\" \"second\"",  // only once the first is answered
        "event", first, "1", "undefined", "undefined",
        "dialog: input \"Dialog Game\" \"Number?\"",
        "event", second, "1", "undefined", "undefined",
        "event", number, "1", "42abc", "42",
        "after ignore",
    };
    const std::vector<size_t> at = Positions(out, expected);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NE(at[i], std::string::npos) << expected[i] << "\n" << r.Describe();
    EXPECT_EQ(std::count(out.begin(), out.end(), "dialog: message \"Dialog Game\" \"second\""), 1);

    // Two error dialogs (the first shown twice: Copy keeps it open), and their reports.
    const auto errorDialogs = std::count_if(out.begin(), out.end(), [](const std::string& line) {
        return line.rfind("dialog: error \"Code Error\"", 0) == 0;
    });
    EXPECT_EQ(errorDialogs, 3) << r.Describe();
    const auto reports = std::count_if(out.begin(), out.end(), [](const std::string& line) {
        return line.rfind("ERROR!!! :: ", 0) == 0;
    });
    EXPECT_EQ(reports, 2) << r.Describe();
    EXPECT_FALSE(r.timedOut) << "Abort stops the game";
    EXPECT_EQ(r.signal, 0) << r.Describe();
}

}  // namespace
