// Quit requests at each moment a game can be in, delivered as the world delivers them: one signal,
// two in the same millisecond (SIGTERM and SIGINT back to back, which the kernel never merges into
// one as it may two of a kind, and GNU timeout, which signals the process and then its process
// group), and a second request a second after the first. One request ends the
// game through its end, its game end event run and every file it holds written; a second, later
// request ends the process at once with 128 + the signal.
#include <signal.h>

#include <string>
#include <vector>

#include "DialogProcesses.h"
#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"
#include "SDL/Dialog.h"

namespace fs = std::filesystem;

namespace {

using namespace game_text;

// The moment the request comes in, as the game reads it from QUIT_AT; the game prints "ready" as it
// enters the moment, and the signal is sent as that line appears. The moment's work then takes
// QUIT_MS milliseconds.
enum Moment {
    kFirstCreate = 1,  // the first room's create event, before the main loop
    kLongEvent = 2,    // a step event that makes a level, busy all the while
    kRoomChange = 3,   // the next room's create event, in the room change
    kSaving = 4,       // a step event writing the saved game and a save file of its own in four parts
    kGameEnd = 5,      // the game end event of a game that called game_end()
    kDialog = 6,       // show_question open, then show_message in the game end event
};

// Code that spins for QUIT_MS milliseconds: a game at work, not pumping events.
std::string Work(const std::string& label) {
    return SetGlobal("until", Call("get_timer") + Global("ms") + Int(1000) + "mul.v.v\nadd.v.v\n") + label + ":\n" +
           Call("get_timer") + Global("until") + "set.v.v lt\nbt " + label + "\n";
}
// Code that waits QUIT_MS milliseconds, as sleep() does (the moments that are not the long event
// need not spin: only the request's arrival inside them counts).
std::string Wait() { return Drop(Call("sleep", {Global("ms")})); }
std::string EnvironmentNumber(const char* name) {
    return Call("real", {Call("environment_get_variable", {Str(name)})});
}

// The game holds an open INI document, an open text file and a changed high-score table from its
// first create event on, and saves asynchronously in its game end event; what it does at each
// moment is above.
std::string QuitGame() {
    const std::string create = SetGlobal("m", EnvironmentNumber("QUIT_AT")) +
                               SetGlobal("ms", EnvironmentNumber("QUIT_MS")) + SetGlobal("t", Int(0)) +
                               Drop(Call("ini_open", {Str("quit.ini")})) +
                               Drop(Call("ini_write_string", {Str("held"), Str("ini"), Str("kept")})) +
                               SetGlobal("f", Call("file_text_open_write", {Str("held.txt")})) +
                               Drop(Call("file_text_write_string", {Global("f"), Str("held text")})) +
                               Drop(Call("highscore_add", {Str("quitter"), Int(4321)})) +
                               SetGlobal("b", Call("buffer_create", {Int(16), Int(1), Int(1)})) +
                               Drop(Call("buffer_write", {Global("b"), Int(11), Str("bye")})) +
                               When("m", kFirstCreate, "first", Show(Str("ready")) + Wait() + Show(Str("create done")));
    std::string save = SetGlobal("s", Call("file_text_open_write", {Str("save.txt")}));
    for (int part = 0; part < 4; ++part)
        save += Drop(Call("file_text_write_string", {Global("s"), Str("part")})) +
                Drop(Call("file_text_writeln", {Global("s")})) + Wait();
    save += Drop(Call("file_text_write_string", {Global("s"), Str("end of save")})) +
            Drop(Call("file_text_close", {Global("s")}));
    const std::string question =
        Show(Str("answer ") + Call("string", {Call("show_question", {Str("Quit?")})}) + "add.v.v\n");
    const std::string step =
        Increment("t") +
        When("t", 2, "second",
             When("m", kLongEvent, "long", Show(Str("ready")) + Work("l") + Show(Str("level made"))) +
                 When("m", kRoomChange, "room", Drop(Call("room_goto", {Int(1)}))) +
                 When("m", kSaving, "saving",
                      Show(Str("ready")) + Drop(Call("game_save", {Str("game.sav")})) + save + Show(Str("saved"))) +
                 When("m", kGameEnd, "quitting", Drop(Call("game_end"))) +
                 When("m", kDialog, "ask", Show(Str("ready")) + question));
    // Every game end saves the game as it goes, asynchronously: the save is written, though no
    // asynchronous pass comes after the game end.
    const std::string gameEnd =
        Drop(Call("buffer_save_async", {Global("b"), Str("exit.sav"), Int(0), Int(4)})) +
        When("m", kGameEnd, "ending", Show(Str("ready")) + Wait()) +
        When("m", kDialog, "bye", Drop(Call("show_message", {Str("Bye")})) + Show(Str("message closed"))) +
        Show(Str("game end"));
    const std::string roomCreate = Show(Str("ready")) + Wait() + Show(Str("room entered"));
    return MiniPackage("Quit").Rooms("r0 r1").Text() + "OBJT\n object oGame persistent 1\n" + Event("create", create) +
           Event("step", step) + Event("other 3", gameEnd) + " end\n object oRoom\n" + Event("create", roomCreate) +
           " end\nend\nROOM\n room r0\n  instance 0 0 oGame\n end\n room r1\n  instance 0 0 oRoom\n end\nend\n";
}

enum class Delivery {
    Once,        // one signal
    Twice,       // the signal and the other one, back to back
    Supervised,  // one signal to GNU timeout, which passes it to the game and then to its group
    Apart,       // a second request (the other signal) a second after the first
};

struct Row {
    const char* moment;
    Moment at;
    int workMs;  // how long the moment's work takes
    Delivery delivery;
    int signal;
    int exitCode;
    std::vector<std::string> lines;  // what the game printed
};

// SIGINT for SIGTERM and the other way round: a second signal of another kind, which the kernel
// never merges with the first.
int Other(int signal) { return signal == SIGTERM ? SIGINT : SIGTERM; }

// What a run left: the files the game held, as written at its end ("" when not written).
struct Held {
    std::string ini, text, scores, exitSave;
};

class QuitRequests : public E2ETest {
protected:
    Held HeldFiles() const {
        const fs::path area = saveRoot() / "Quit";
        return {Harness_ReadFile(area / "quit.ini"), Harness_ReadFile(area / "held.txt"),
                Harness_ReadFile(area / "hiscore.dat"), Harness_ReadFile(area / "default" / "exit.sav")};
    }
    void Clear() {
        fs::remove_all(saveRoot());
        fs::remove(dir() / "out.txt");
    }
    // The one line the runner writes on standard error when it takes a request.
    static constexpr char kSaid[] = "Quit requested (";
    static std::string QuitLine(int signal) {
        return "Quit requested (signal " + std::to_string(signal) +
               "): the game is ending. Another request from 0.5 s on ends it at once.\n";
    }
    // A row's game ended through its end (the held files written) or was ended by force (none).
    void ExpectRow(const std::string& what, const RunResult& r, const Row& row) {
        EXPECT_TRUE(r.ExitedWith(row.exitCode)) << what << "\n" << r.Describe();
        EXPECT_EQ(GameLines(r.outputLines), row.lines) << what << "\n" << r.Describe();
        const Held held = HeldFiles();
        if (row.exitCode == 0) {
            EXPECT_EQ(held.ini, "[held]\r\nini=\"kept\"\r\n") << what;
            EXPECT_EQ(held.text, "held text") << what;
            EXPECT_NE(held.scores.find("quitter"), std::string::npos) << what << ": the high scores were not written";
            EXPECT_EQ(held.exitSave, std::string("bye", 4)) << what << ": the save made in the game end event";
        } else {
            EXPECT_EQ(held.ini, "") << what << ": a forced end writes nothing";
            EXPECT_EQ(held.scores, "") << what << ": a forced end writes nothing";
        }
        // Said once for the request, however often it was delivered. Two signals sent back to back
        // are handled on any two of the game's threads, in either order.
        size_t said = 0;
        for (size_t at = r.stderrText.find(kSaid); at != std::string::npos; at = r.stderrText.find(kSaid, at + 1))
            ++said;
        const bool named =
            r.stderrText.find(QuitLine(row.signal)) != std::string::npos ||
            (row.delivery == Delivery::Twice && r.stderrText.find(QuitLine(Other(row.signal))) != std::string::npos);
        EXPECT_TRUE(said == 1 && named) << what << "\n" << r.Describe();
    }
};

const char* DeliveryName(Delivery d) {
    switch (d) {
        case Delivery::Once: return "once";
        case Delivery::Twice: return "twice in the same millisecond";
        case Delivery::Supervised: return "through timeout (process and group)";
        case Delivery::Apart: return "twice a second apart";
    }
    return "?";
}

TEST_F(QuitRequests, OneRequestEndsTheGameThroughItsEndAtEveryMoment) {
    const fs::path game = WritePackage(QuitGame());
    const std::vector<std::string> ended = {"game end"};
    const auto lines = [&](std::vector<std::string> before) {
        before.insert(before.end(), ended.begin(), ended.end());
        return before;
    };
    // A long event outlasts the 2 s after which a game used to be ended by force; one that a second
    // request ends outlasts that second.
    const Row rows[] = {
        {"the first create event", kFirstCreate, 300, Delivery::Supervised, SIGINT, 0, lines({"ready", "create done"})},
        {"a long event", kLongEvent, 2300, Delivery::Once, SIGTERM, 0, lines({"ready", "level made"})},
        {"a long event", kLongEvent, 1400, Delivery::Apart, SIGTERM, 128 + SIGINT, {"ready"}},
        {"a room change", kRoomChange, 300, Delivery::Twice, SIGINT, 0, lines({"ready", "room entered"})},
        {"a save being written", kSaving, 100, Delivery::Supervised, SIGTERM, 0, lines({"ready", "saved"})},
        {"the game end event", kGameEnd, 300, Delivery::Twice, SIGTERM, 0, {"ready", "game end"}},
    };
    for (const Row& row : rows) {
        Clear();
        const std::string what = std::string(row.moment) + ", " + DeliveryName(row.delivery);
        RunOptions options;
        options.env = {"QUIT_AT=" + std::to_string(row.at), "QUIT_MS=" + std::to_string(row.workMs)};
        options.timeoutSeconds = 60;
        options.signalAfterFile = dir() / "out.txt";
        options.signalAfterText = "ready";
        options.signalAfterMs = 0;
        options.signalNumber = row.signal;
        if (row.delivery == Delivery::Twice || row.delivery == Delivery::Apart)
            options.secondSignal = Other(row.signal);
        if (row.delivery == Delivery::Apart) options.secondSignalAfterMs = 1000;
        if (row.delivery == Delivery::Supervised) options.supervisor = {"/usr/bin/timeout", "-s", "KILL", "60"};
        const RunResult r =
            RunRaw({"-game", game.string(), "-headless", "-output", (dir() / "out.txt").string()}, options);
        ExpectRow(what, r, row);
        if (row.at == kSaving) {
            const std::string saved = Harness_ReadFile(saveRoot() / "Quit" / "save.txt");
            EXPECT_EQ(saved.substr(saved.rfind('\n') + 1), "end of save") << what << ": " << saved;
            EXPECT_FALSE(Harness_ReadFile(saveRoot() / "Quit" / "game.sav").empty()) << what;
        }
    }
}

// A dialog open when the request comes closes as if closed without a choice: the question answers
// No, the message shown in the game end event closes at once, and the game ends through its end.
// The request comes twice in the same millisecond (SIGTERM, then SIGINT). The dialogs are
// the real ones, in processes of their own on a display of the test's own.
TEST_F(QuitRequests, ADialogOpenWhenTheRequestComesClosesWithoutAChoice) {
    using namespace dialog_processes;
    const Xvfb display;
    if (!display.available()) GTEST_SKIP() << "no Xvfb";
    const fs::path game = WritePackage(QuitGame());
    SignalOnDialog quit(kMessageBoxOption, {SIGTERM, SIGINT});
    RunOptions options;
    options.env = {"QUIT_AT=" + std::to_string(kDialog), "QUIT_MS=0", "SDL_VIDEODRIVER=offscreen",
                   "DISPLAY=" + display.name(), "MESA_SHADER_CACHE_DISABLE=true"};
    options.timeoutSeconds = 60;
    const RunResult r = RunRaw({"-game", game.string(), "-noaudio", "-output", (dir() / "out.txt").string()}, options);
    quit.wait();
    ASSERT_NE(quit.box(), 0) << "the question's process was not seen\n" << r.Describe();
    const Row row = {
        "a dialog", kDialog, 0, Delivery::Twice, SIGTERM, 0, {"ready", "answer 0", "message closed", "game end"}};
    ExpectRow("a dialog, twice in the same millisecond", r, row);
    EXPECT_TRUE(GoneSoon(quit.box())) << "the question's process " << quit.box() << " outlived its dialog";
}

}  // namespace
