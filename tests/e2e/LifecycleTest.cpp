// The life of a whole game through the real runner: each way a game ends, restarts, changes room,
// loads a saved game, starts another game or destroys an instance, called from each place where a
// game's code runs. One game (below) holds an instance, oT, with a handler for every event; each
// handler prints its event and, when the driver has armed that place, makes the call. Rows that go
// on share a process (one per call); rows that end the game are passes of one chained process,
// each pass starting the next with zvg_player_run or returning to the first with game_end.
//
// From the printed lines the table checks, per row, what followed the call (rooms entered,
// restarts and loads seen through `score`, the game's end, the pass's end), and over every line of
// every run that no event reaches an instance after its destroy event but its one clean-up. Only the
// real runner has the main loop that applies the requests and the restart loop that chains games.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"

namespace {

using namespace game_text;
namespace fs = std::filesystem;

// Runs the game in a window on the offscreen driver, without audio, as RunWindowed does, with time
// for the chain's passes.
class Lifecycle : public E2ETest {
protected:
    RunResult RunLife(const std::string& text) {
        const fs::path package = WritePackage(text, "life.win");
        fs::remove(dir() / "out.txt");
        RunOptions options;
        options.env = {"SDL_VIDEODRIVER=offscreen", "MESA_SHADER_CACHE_DISABLE=true", "LP_NUM_THREADS=2"};
        options.timeoutSeconds = 120;
        return RunRaw({"-game", package.string(), "-noaudio", "-output", (dir() / "out.txt").string()}, options);
    }
};

// The calls, by the number the game dispatches on.
enum Request : int {
    kGameEnd,
    kGameRestart,
    kRoomGotoNext,
    kRoomRestart,
    kGameLoad,
    kPlayerRun,
    kDestroySelf,
    kNoCall
};
const char* const kCallNames[] = {"game_end",  "game_restart",   "room_goto_next",  "room_restart",
                                  "game_load", "zvg_player_run", "instance_destroy"};

// The places, by the number the driver arms.
enum Place : int {
    kGlobalInit,
    kRoomCode,
    kInstanceCode,
    kCreate,
    kBeginStep,
    kStep,
    kEndStep,
    kAlarm,
    kTimeLine,
    kCollision,
    kAnimationEnd,
    kRoomStart,
    kRoomEnd,
    kGameStart,
    kGameEndEvent,
    kOutsideRoom,
    kDraw,
    kPreDraw,
    kPostDraw,
    kDrawGui,
    kDestroy,
    kCleanUp,
    kAsync,
    kPlaces
};
const char* const kPlaceNames[] = {"global init",
                                   "room creation code",
                                   "instance creation code",
                                   "create",
                                   "begin step",
                                   "step",
                                   "end step",
                                   "alarm",
                                   "time line",
                                   "collision",
                                   "animation end",
                                   "room start",
                                   "room end",
                                   "game start",
                                   "game end",
                                   "outside room",
                                   "draw",
                                   "pre-draw",
                                   "post-draw",
                                   "draw GUI",
                                   "destroy",
                                   "clean-up",
                                   "async"};

// Rooms, by index in the room order: oT lives in the first three; the fourth holds the saved game.
constexpr int kRoomA = 0;
constexpr int kRoomS = 3;
// The driver's steps in one row: the row's room change at 0, the armed one at 2, the row's end.
constexpr int kArmStep = 2;
constexpr int kRowSteps = 9;
// The score the driver keeps: a restart sets 0, the saved game holds 777.
constexpr int kScore = 5;
constexpr int kSavedScore = 777;

// --- The game ---------------------------------------------------------------------------------

// The driver's state lives in the first ds_map of the run, which no restart, room change or load
// touches: the row (the place armed next), the armed place, whether its call was made, the call.
std::string MapGet(const std::string& key) { return Call("ds_map_find_value", {Global("m"), Str(key)}); }
std::string MapSet(const std::string& key, const std::string& value) {
    return Drop(Call("ds_map_set", {Global("m"), Str(key), value}));
}
std::string Text(const std::string& head, const std::string& value) {
    return Str(head) + Call("string", {value}) + "add.v.v\n";
}
std::string IfMap(const std::string& key, int value, const std::string& label, const std::string& body) {
    return MapGet(key) + "pushi.e " + std::to_string(value) + "\nset.i.v eq\nbf " + label + "\n" + body + label + ":\n";
}

// The call the map names (the row's, or under key "fallback" the pass's own way out).
std::string Dispatch(const std::string& key, const std::string& tag) {
    const std::string calls[] = {
        Drop(Call("game_end")),
        Drop(Call("game_restart")),
        Drop(Call("room_goto_next")),
        Drop(Call("room_restart")),
        Drop(Call("game_load", {Str("life.sav")})),
        Drop(Call("zvg_player_run", {Str("life.win"), Str("")})),
        Drop(Call("instance_destroy")),
    };
    std::string code;
    for (int c = 0; c < kNoCall; ++c) code += IfMap(key, c, tag + "_c" + std::to_string(c), calls[c]);
    return code;
}

// The call of the row, once, where the armed place is this one.
std::string Maybe(int place) {
    const std::string tag = "p" + std::to_string(place);
    return IfMap("place", place, tag,
                 IfMap("fired", 0, tag + "_f", MapSet("fired", Int(1)) + Show(Str("call")) + Dispatch("call", tag)));
}

// oT's line for an event: the event and the instance's id.
std::string Trace(const std::string& event) { return Show(Text(event + " ", "push.v self.id\n")); }
std::string Traced(const std::string& event, int place) { return Trace(event) + Maybe(place); }

std::string TracedObject() {
    const std::string create = Trace("create") + "pushi.e 0\npush.i 1\npop.i.i self.alarm[]\n" + Int(0) +
                               "pop.v.v self.timeline_index\n" + Int(2) + "pop.v.v self.timeline_speed\n" + Int(1) +
                               "pop.v.v self.timeline_running\n" + Maybe(kCreate);
    return " object oT mask 0\n" + Event("create", create) + Event("step_begin", Traced("bstep", kBeginStep)) +
           Event("step", Traced("step", kStep)) + Event("step_end", Traced("estep", kEndStep)) +
           Event("alarm 0", Traced("alarm", kAlarm)) + Event("collision oO", Traced("coll", kCollision)) +
           Event("other 7", Traced("anim", kAnimationEnd)) + Event("other 4", Traced("rstart", kRoomStart)) +
           Event("other 5", Traced("rend", kRoomEnd)) + Event("other 2", Traced("gstart", kGameStart)) +
           Event("other 3", Traced("gend", kGameEndEvent)) + Event("other 0", Traced("out", kOutsideRoom)) +
           Event("draw", Traced("draw", kDraw)) + Event("draw 76", Traced("pre", kPreDraw)) +
           Event("draw 77", Traced("post", kPostDraw)) + Event("draw 64", Traced("gui", kDrawGui)) +
           Event("destroy", Traced("destroy", kDestroy)) + Event("cleanup", Traced("clean", kCleanUp)) +
           Event("other 72", Traced("async", kAsync)) + " end\n";
}

// The driver, oD, first instance of every room. Its create names the room entered; its step counts
// the run's steps, reports a changed score and keeps the row's schedule; its game-end event marks
// the game's end.
std::string DriverObject(bool chained) {
    const std::string create =
        Show(Text("enter ", "push.v builtin.room\n")) +
        // The first entry of the run's first room goes by the saving room.
        IfMap("save", 1, "tosave", MapSet("save", Int(2)) + Drop(Call("room_goto", {Int(kRoomS)}))) +
        "push.v builtin.room\npushi.e " + std::to_string(kRoomS) + "\nset.i.v eq\nbf notsave\n" +
        IfMap("save", 2, "saving",
              MapSet("save", Int(0)) + Int(kSavedScore) + "pop.v.v builtin.score\n" +
                  Drop(Call("game_save", {Str("life.sav")})) + Int(kScore) + "pop.v.v builtin.score\n" +
                  Drop(Call("room_goto", {Int(kRoomA)}))) +
        "notsave:\n";
    const std::string step = MapSet("f", MapGet("f") + Int(1) + "add.v.v\n") +
                             // A changed score is reported once.
                             "push.v builtin.score\npushi.e " + std::to_string(kScore) +
                             "\nset.i.v eq\nbt samescore\n" + Show(Text("score ", "push.v builtin.score\n")) +
                             Int(kScore) + "pop.v.v builtin.score\n" + "samescore:\n" +
                             MapSet("r", MapGet("f") + MapGet("rs") + "sub.v.v\n");
    // Armed: the row's place, an asynchronous save for the async place, and the room change that
    // leaves and enters again (a restart for the game's own start and end).
    const std::string arm =
        MapSet("place", MapGet("row")) + MapSet("fired", Int(0)) + Show(Str("armed")) +
        Drop(Call("buffer_save_async",
                  {Call("buffer_create", {Int(4), Int(1), Int(1)}), Str("async.bin"), Int(0), Int(4)})) +
        MapGet("row") + "pushi.e " + std::to_string(kGameStart) + "\nset.i.v eq\nbt byrestart\n" + MapGet("row") +
        "pushi.e " + std::to_string(kGameEndEvent) + "\nset.i.v eq\nbt byrestart\n" +
        Drop(Call("room_goto", {Int(kRoomA)})) + "b armed\nbyrestart:\n" + Drop(Call("game_restart")) + "armed:\n";
    const std::string destroy = IfMap("place", kDestroy, "todestroy", Drop(Call("instance_destroy", {Int(1)})));
    // A process of rows goes on to the next row; a pass of the chain leaves by its own way out.
    const std::string rowEnd =
        chained ? Show(Str("fallback")) + Dispatch("fallback", "fb")
                : MapSet("row", MapGet("row") + Int(1) + "add.v.v\n") + MapSet("rs", MapGet("f")) +
                      MapSet("place", Int(-1)) + Show(Text("row ", MapGet("row"))) + MapGet("row") + "pushi.e " +
                      std::to_string(kPlaces) + "\nset.i.v lt\nbt more\n" + Drop(Call("game_end")) +
                      "b rowgoes\nmore:\n" + Drop(Call("room_goto", {Int(kRoomA)}));
    const std::string schedule =
        IfMap("r", kArmStep, "arm", IfMap("row", kGlobalInit, "armnot", "b noarm\n") + arm + "noarm:\n") +
        IfMap("r", kArmStep + 1, "kill", destroy) + MapGet("r") + "pushi.e " + std::to_string(kRowSteps) +
        "\nset.i.v lt\nbt rowgoes\n" + rowEnd + "rowgoes:\n";
    return " object oD\n" + Event("create", create) + Event("step", step + schedule) +
           Event("other 3", Show(Str("game end"))) + " end\n";
}

// The room creation code of the rooms oT lives in.
std::string RoomCode() { return Show(Str("rc")) + Maybe(kRoomCode); }

// A process of rows for one call (chained false), or one pass of the chain, whose global
// initialisation reads its number from the save area and takes its row from the table.
struct Pass {
    Request call;
    Place place;
    Request fallback;  // the pass's way out when the row's call does not end it
};

// The chain's first pass that enters a room before its call makes the saved game the load rows
// read: on its way to the first room it goes by the saving room.
size_t FirstRoomPass(const std::vector<Pass>& passes) {
    size_t p = 0;
    while (p < passes.size() && passes[p].place == kGlobalInit) ++p;
    return p;
}

std::string GlobalInit(bool chained, Request call, const std::vector<Pass>& passes) {
    std::string code = SetGlobal("m", Call("ds_map_create")) + MapSet("f", Int(0)) + MapSet("fired", Int(0)) +
                       MapSet("place", Int(-1));
    if (!chained) {
        // The first row begins with the first step.
        return code + MapSet("call", Int(call)) + MapSet("row", Int(kGlobalInit)) + MapSet("rs", Int(-kRowSteps)) +
               MapSet("save", Int(1)) + Int(kScore) + "pop.v.v builtin.score\n";
    }
    code += Drop(Call("ini_open", {Str("life.ini")})) +
            SetGlobal("pass", Call("ini_read_real", {Str("chain"), Str("pass"), Int(0)})) +
            Drop(Call("ini_write_real", {Str("chain"), Str("pass"), Global("pass") + Int(1) + "add.v.v\n"})) +
            Drop(Call("ini_close")) + Show(Text("pass ", Global("pass"))) + MapSet("rs", Int(0)) + Int(kScore) +
            "pop.v.v builtin.score\n";
    const size_t saving = FirstRoomPass(passes);
    for (size_t p = 0; p < passes.size(); ++p) {
        const Pass& pass = passes[p];
        code += When("pass", static_cast<int>(p), "pass" + std::to_string(p),
                     MapSet("call", Int(pass.call)) + MapSet("row", Int(pass.place)) +
                         MapSet("fallback", Int(pass.fallback)) + MapSet("save", Int(p == saving ? 1 : 0)));
    }
    // A row of the global initialisation is armed at once.
    return code + IfMap("row", kGlobalInit, "atinit", MapSet("place", Int(kGlobalInit))) + Maybe(kGlobalInit);
}

std::string LifeGame(bool chained, Request call, const std::vector<Pass>& passes = {}) {
    std::string rooms = "ROOM\n";
    for (const char* name : {"rA", "rB", "rC"}) {
        rooms += std::string(" room ") + name + " size 64 64\n  code\n" + RoomCode() + "exit.i\n  end\n" +
                 "  instance 8 8 oD\n  instance -40 -40 oT code\n" + Show(Text("cc ", "push.v self.id\n")) +
                 Maybe(kInstanceCode) + "exit.i\n  end\n  instance -40 -40 oO\n end\n";
    }
    rooms += " room rS size 64 64\n  instance 8 8 oD\n end\nend\n";
    return MiniPackage("Life")
               .Header("major 2")
               .Header("speed 0")
               .Header("size 64 64")
               .Rooms("rA rB rC rS")
               .Variables({"alarm", "timeline_index", "timeline_speed", "timeline_running", "id", "score", "room"})
               .Code(MiniPackage_Entry(kGlobalInitEntry, GlobalInit(chained, call, passes)))
               .GlobalInit(kGlobalInitEntry)
               .Text() +
           "SPRT\n sprite sBox size 16 16 bbox 0 0 15 15 frames 1\nend\n"
           "TMLN\n timeline tl\n  moment 0\n" +
           Traced("tl", kTimeLine) + "exit.i\n  end\n  moment 1\n" + Trace("tl1") + "exit.i\n  end\n end\nend\nOBJT\n" +
           DriverObject(chained) + TracedObject() + " object oO mask 0\n end\nend\n" + rooms;
}

// --- Reading the runs --------------------------------------------------------------------------

// What followed each row's call, by row (or pass): the rooms entered, the scores seen, the game's
// end, the destroy and clean-up events (of the instance that made the call, "self", or another),
// the driver's own way out, a fatal report.
using Signatures = std::map<int, std::vector<std::string>>;

bool IsNumber(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

Signatures ReadRows(const std::vector<std::string>& lines, const std::string& head) {
    Signatures rows;
    std::vector<std::string>* row = nullptr;
    bool called = false;
    std::string caller;
    std::string previous;
    for (const std::string& line : lines) {
        if (line.rfind(head, 0) == 0 && IsNumber(line.substr(head.size()))) {
            row = &rows[std::stoi(line.substr(head.size()))];
            called = false;
            caller.clear();
        } else if (row != nullptr && line == "call") {
            called = true;
            const size_t space = previous.rfind(' ');
            if (space != std::string::npos) caller = previous.substr(space + 1);
            row->push_back("call");
        } else if (row != nullptr && called) {
            const size_t space = line.rfind(' ');
            const std::string word = line.substr(0, space == std::string::npos ? line.size() : space);
            const std::string last = space == std::string::npos ? "" : line.substr(space + 1);
            if (word == "enter" || word == "score" || line == "game end" || line == "fallback")
                row->push_back(line);
            else if ((word == "destroy" || word == "clean") && IsNumber(last))
                row->push_back(word + (last == caller ? " self" : " other"));
            else if (line.find("Unexisting room number: -1") != std::string::npos)
                row->push_back("no room -1");
        }
        previous = line;
    }
    return rows;
}

// Over every line of a run: after an instance's destroy event only its one clean-up reaches it, and
// nothing after its clean-up. A room entered anew (its driver's "enter" line) or a new pass makes
// its instances anew, under the ids of the room's definitions.
std::vector<std::string> LifeViolations(const std::vector<std::string>& lines) {
    static const std::set<std::string> kEvents = {
        "create", "cc",     "bstep", "step", "estep", "alarm", "tl",   "tl1", "coll",    "anim",  "rstart",
        "rend",   "gstart", "gend",  "out",  "draw",  "pre",   "post", "gui", "destroy", "clean", "async"};
    enum class State { kLive, kDestroyed, kCleanedUp };
    std::map<std::string, State> instances;
    std::vector<std::string> faults;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        if (line.rfind("enter ", 0) == 0 || line.rfind("pass ", 0) == 0) {
            instances.clear();
            continue;
        }
        const size_t space = line.find(' ');
        if (space == std::string::npos || !kEvents.count(line.substr(0, space))) continue;
        const std::string event = line.substr(0, space);
        const std::string id = line.substr(space + 1);
        State& state = instances.try_emplace(id, State::kLive).first->second;
        const auto fault = [&](const char* what) {
            faults.push_back("line " + std::to_string(n + 1) + ": " + line + ": " + what);
        };
        if (state == State::kCleanedUp)
            fault("after the instance's clean-up");
        else if (state == State::kDestroyed && event != "clean")
            fault("after the instance's destroy event");
        if (event == "destroy" && state == State::kLive) state = State::kDestroyed;
        if (event == "clean") state = State::kCleanedUp;
    }
    return faults;
}

// A chain: the first game (pass 0, and every pass that a game_end or a fatal report returned to)
// makes a zvg_player_run row and starts the next pass; a started game makes a game_end row and
// returns; so for each place of the range. The rows of the global initialisation given follow, the
// last of them in the first game, whose way out ends the process. Two chains share the places.
std::vector<Pass> ChainPasses(int from, int to, const std::vector<Pass>& tail) {
    std::vector<Pass> passes;
    for (int place = from; place < to; ++place) {
        passes.push_back({kPlayerRun, Place(place), kPlayerRun});
        passes.push_back({kGameEnd, Place(place), kGameEnd});
    }
    passes.insert(passes.end(), tail.begin(), tail.end());
    return passes;
}

constexpr int kHalfOfThePlaces = kPlaces / 2;

// --- What the rows must show ----------------------------------------------------------------------

using Lines = std::vector<std::string>;

Lines operator+(Lines a, const Lines& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The clean-up of the instance that made the call, when the room it is in is cleared; the room's
// creation code and the global initialisation run on no instance of the room, so there the cleared
// instance is another.
Lines Cleared(Place place) { return {place == kRoomCode || place == kGlobalInit ? "clean other" : "clean self"}; }

// A row of a process that goes on: what follows the call. The calls made while a room is left (its
// end event and the clean-up of its instances) are dropped with the room change under way, and so
// is a room change asked for in the game-end event of a restart; the room entered is then the one
// the driver asked for.
Lines GoesOn(Request call, Place place) {
    const Lines leaving = place == kRoomEnd ? Lines{"clean self", "enter 0"} : Lines{"enter 0"};
    switch (call) {
        case kGameRestart:
            if (place == kRoomEnd || place == kCleanUp) return leaving;
            if (place == kGameEndEvent) return {"clean self", "enter 0", "score 0"};
            if (place == kDestroy) return {"clean self", "game end", "enter 0", "score 0"};
            return Lines{"game end"} + Cleared(place) + Lines{"enter 0", "score 0"};
        case kRoomGotoNext:
        case kRoomRestart: {
            const std::string entered = call == kRoomGotoNext ? "enter 1" : "enter 0";
            if (place == kRoomEnd || place == kCleanUp) return leaving;
            if (place == kGameEndEvent) return {"clean self", "enter 0", "score 0"};
            // In the game's start the first room's request is followed at once.
            if (place == kGameStart) return {"clean self", entered, "score 0"};
            if (place == kDestroy) return {"clean self", entered};
            return Cleared(place) + Lines{entered};
        }
        case kGameLoad:
            // The load waits for the next step, whatever came between.
            if (place == kRoomEnd || place == kCleanUp) return leaving + Lines{"score 777"};
            if (place == kGameEndEvent) return {"clean self", "enter 0", "score 777"};
            if (place == kDestroy) return {"clean self", "score 777"};
            return {"score 777"};
        case kDestroySelf:
            if (place == kRoomCode) return {};             // the stand-in goes, unseen
            if (place == kDestroy) return {"clean self"};  // already being destroyed
            // Its end began with the clean-up: nothing more, and the room is left.
            if (place == kCleanUp) return {"enter 0"};
            if (place == kRoomEnd) return {"destroy self", "clean self", "enter 0"};
            if (place == kGameStart) return {"destroy self", "clean self", "score 0"};
            if (place == kGameEndEvent) return {"destroy self", "clean self", "enter 0", "score 0"};
            return {"destroy self", "clean self"};
        default: return {};
    }
}

// A pass of the chain: what follows its call up to the next pass. A pass ends with its game's end
// (the driver's game-end line, then the clean-up of the room's instances).
Lines EndsThePass(const Pass& pass) {
    const Place place = pass.place;
    const Lines end = Lines{"game end"} + Cleared(place);
    const Lines fallback = Lines{"fallback"} + end;
    switch (pass.call) {
        case kPlayerRun:
            // Another game asked for ends this one at the end of the frame, wherever it was asked.
            if (place == kGlobalInit) return Lines{"enter 0", "score 0"} + end;
            if (place == kRoomEnd) return Lines{"clean self", "enter 0"} + end;
            if (place == kCleanUp) return Lines{"enter 0"} + end;
            if (place == kGameStart) return Lines{"score 0"} + end;
            if (place == kGameEndEvent) return Lines{"clean self", "enter 0", "score 0"} + end;
            if (place == kDestroy) return {"clean self", "game end"};
            return end;
        case kGameEnd:
            if (place == kGlobalInit) return {};  // before any room
            if (place == kRoomEnd) return Lines{"clean self", "enter 0"} + fallback;
            if (place == kCleanUp) return Lines{"enter 0"} + fallback;
            if (place == kGameEndEvent) return Lines{"clean self", "enter 0", "score 0"} + fallback;
            if (place == kDestroy) return {"clean self", "game end"};
            return end;
        // The global initialisation: the first room is entered as the game starts (the score of the
        // game's start), so a restart or a room change asked for here is overwritten, and with no
        // room yet a room's neighbour or itself does not exist.
        case kGameLoad: return {"enter 0", "score 777", "fallback", "game end"};
        case kRoomGotoNext:
        case kRoomRestart: return {"no room -1"};
        case kGameRestart:
        case kDestroySelf: return Lines{"enter 0", "score 0"} + fallback;
        default: return {};
    }
}

std::string Describe(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += "[" + line + "] ";
    return text;
}

// Each process of rows that go on: every place armed in turn, each row's call made once and followed
// by what its row gives, no event after an instance's destroy or clean-up, the game ended by the
// driver after the last row with exit code 0.
TEST_F(Lifecycle, RowsThatGoOnShareAProcessPerCall) {
    for (Request call : {kGameRestart, kRoomGotoNext, kRoomRestart, kGameLoad, kDestroySelf}) {
        const RunResult r = RunLife(LifeGame(false, call));
        EXPECT_TRUE(r.ExitedWith(0)) << kCallNames[call] << "\n" << r.Describe();
        const Signatures rows = ReadRows(r.outputLines, "row ");
        for (int place = kRoomCode; place < kPlaces; ++place) {
            const auto row = rows.find(place);
            const Lines seen = row != rows.end() ? row->second : Lines{};
            EXPECT_EQ(Describe(seen), Describe(Lines{"call"} + GoesOn(call, Place(place))))
                << kCallNames[call] << " from " << kPlaceNames[place];
        }
        EXPECT_EQ(rows.count(kPlaces), 1u) << kCallNames[call] << ": the last row ended the game";
        for (const std::string& fault : LifeViolations(r.outputLines))
            ADD_FAILURE() << kCallNames[call] << ", " << fault;
    }
}

// A chain: each pass's call made once and followed by what its row gives, the pass ended by it or by
// the driver, no event after an instance's destroy or clean-up, and the first game's last pass
// ending the process with exit code 0.
void CheckChain(const std::vector<Pass>& passes, const RunResult& r) {
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    const Signatures rows = ReadRows(r.outputLines, "pass ");
    for (size_t p = 0; p < passes.size(); ++p) {
        const auto row = rows.find(static_cast<int>(p));
        const Lines seen = row != rows.end() ? row->second : Lines{};
        EXPECT_EQ(Describe(seen), Describe(Lines{"call"} + EndsThePass(passes[p])))
            << "pass " << p << ": " << kCallNames[passes[p].call] << " from " << kPlaceNames[passes[p].place];
    }
    EXPECT_EQ(rows.size(), passes.size()) << "no pass after the last";
    for (const std::string& fault : LifeViolations(r.outputLines)) ADD_FAILURE() << fault;
}

// The first places, a load from the global initialisation, a fatal room request there, and the
// first game's end asked for there: the process ends at once with exit code 0.
TEST_F(Lifecycle, RowsThatEndTheGameFromTheFirstPlacesArePassesOfAChain) {
    const std::vector<Pass> passes = ChainPasses(0, kHalfOfThePlaces, {{kGameLoad, kGlobalInit, kPlayerRun},
                                                                       {kRoomGotoNext, kGlobalInit, kGameEnd},
                                                                       {kGameEnd, kGlobalInit, kGameEnd}});
    CheckChain(passes, RunLife(LifeGame(true, kNoCall, passes)));
}

// The last places, the other calls of the global initialisation, and the first game's end asked
// for by its driver.
TEST_F(Lifecycle, RowsThatEndTheGameFromTheLastPlacesArePassesOfAChain) {
    const std::vector<Pass> passes = ChainPasses(kHalfOfThePlaces, kPlaces, {{kDestroySelf, kGlobalInit, kPlayerRun},
                                                                             {kRoomRestart, kGlobalInit, kGameEnd},
                                                                             {kGameRestart, kGlobalInit, kGameEnd}});
    CheckChain(passes, RunLife(LifeGame(true, kNoCall, passes)));
}

}  // namespace
