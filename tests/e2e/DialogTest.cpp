// Dialogs in a running game, answered by the scripted player (CORVANE_DIALOG_SCRIPT): asynchronous
// dialogs are shown one at a time and answered through event 63, and the error dialog's Ignore
// lets the game go on while Abort stops it. The real error dialog closes when the game is asked to
// quit.
#include <signal.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "DialogProcesses.h"
#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"
#include "SDL/Dialog.h"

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

// Where no dialog can be shown (no display here) the error dialog answers at once: a game that
// reports an error every frame keeps its frame rate. Frame pacing and the dialog's waits belong
// to the real main loop, which only the real binary runs.
TEST_F(Dialogs, WithoutADisplayAnErrorEveryFrameCostsNoFrames) {
    // The game counts its frames over 2 s and keeps the longest time one draw took (current_time,
    // milliseconds); the count starts at the first step (the clock is not read before it).
    auto game = [](const std::string& draw) {
        const std::string create = SetGlobal("n", Int(0)) + SetGlobal("longest", Int(0));
        const std::string step = Increment("n") + When("n", 1, "first", SetGlobal("start", "pushbltn.v current_time\n")) +
                                 "pushbltn.v current_time\n" + Global("start") +
                                 "sub.v.v\npush.i 2000\nconv.i.v\nset.v.v ge\nbf running\n" + Show(Str("frames")) +
                                 Show(Global("n")) + Show(Global("longest")) + Drop(Call("game_end")) + "running:\n";
        const std::string now = "pushbltn.v current_time\n";
        const std::string timed = SetGlobal("t0", now) + draw + SetGlobal("took", now + Global("t0") + "sub.v.v\n") + Global("took") +
                                  Global("longest") + "set.v.v gt\nbf kept\n" + SetGlobal("longest", Global("took")) +
                                  "kept:\n";
        return MiniPackage("Rate").Rooms("r0").Variables({"current_time"}).Text() + "OBJT\n object oCount\n" +
               Event("create", create) + Event("step", step) + Event("draw", timed) +
               " end\nend\nROOM\n room r0 speed 30\n  instance 0 0 oCount\n end\nend\n";
    };
    struct Rate {
        int frames = 0;
        double longestDrawMs = 0;
    };
    auto measure = [&](const std::string& draw) {
        const RunResult r = RunWindowed(WritePackage(game(draw)), {}, {"DISPLAY=", "WAYLAND_DISPLAY="});
        EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
        const auto label = std::find(r.outputLines.begin(), r.outputLines.end(), "frames");
        if (label == r.outputLines.end() || r.outputLines.end() - label < 3) {
            ADD_FAILURE() << "no frame count\n" << r.Describe();
            return Rate{};
        }
        return Rate{std::stoi(label[1]), std::stod(label[2])};
    };
    const Rate plain = measure("");
    const Rate failing = measure(Drop(Call("draw_sprite", {Int(5), Int(0), Int(0), Int(0)})));
    // Each error used to wait 0.2 s for a dialog that could not be shown.
    EXPECT_LT(failing.longestDrawMs, 150) << "a draw that reports an error took " << failing.longestDrawMs << " ms";
    // The waits would leave at most 10 frames in the 2 s, however fast the machine. Writing the
    // error reports costs frames of its own on a loaded machine (15 of 30 under a load of 20), so
    // the count is held only to that bound, and only when the plain game kept 20 a second.
    if (plain.frames >= 20)
        EXPECT_GT(failing.frames, 10) << "plain " << plain.frames << ", with an error every frame " << failing.frames;
}

// An error dialog on screen when the game is asked to quit by Ctrl+C: the dialog closes without
// a choice (the error is ignored) and the game ends through its end, its dialog process with it
// instead of staying on screen, adopted by init. A display is needed for the dialog to be shown at
// all (Xvfb here), and the processes are the real binary's own.
TEST_F(Dialogs, TheErrorDialogsProcessEndsWithTheGame) {
    using namespace dialog_processes;
    const Xvfb display;
    if (!display.available()) GTEST_SKIP() << "no Xvfb";

    const std::string create =
        Show(Str("showing")) + Drop(Call("show_error", {Str("stuck"), Int(0)})) + Show(Str("after the error"));
    const fs::path package = WritePackage(MiniPackage("Stuck").Rooms("r0").Text() + "OBJT\n object o\n" +
                                          Event("create", create) + Event("other 3", Show(Str("game end"))) +
                                          " end\nend\nROOM\n room r0\n  instance 0 0 o\n end\nend\n");
    SignalOnDialog quit(kMessageBoxOption, {SIGINT});
    RunOptions options;
    options.env = {"SDL_VIDEODRIVER=offscreen", "DISPLAY=" + display.name(), "MESA_SHADER_CACHE_DISABLE=true"};
    options.timeoutSeconds = 60;
    const RunResult r = RunRaw({"-game", package.string(), "-noaudio", "-output", (dir() / "out.txt").string()}, options);
    quit.wait();
    ASSERT_NE(quit.box(), 0) << "the dialog's process was not seen\n" << r.Describe();
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    // The error's report, then the rest of the event and the game's end.
    const std::vector<std::string> lines = GameLines(r.outputLines);
    ASSERT_GE(lines.size(), 3u) << r.Describe();
    EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
              (std::vector<std::string>{"after the error", "game end"}))
        << r.Describe();
    EXPECT_TRUE(GoneSoon(quit.box())) << "the dialog's process " << quit.box() << " outlived the game";
}

}  // namespace
