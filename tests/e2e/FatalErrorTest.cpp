// A fatal error ends the run as a failure: exit code 1 whichever code reported it (a report the
// runner shows and stops the main loop on, or a script error that ends the process at once), 255
// after an interpreter error, headless and in a window alike. The process's exit code is what is
// tested, so these run the real binary.
#include <string>
#include <vector>

#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"

namespace {

using namespace game_text;

struct FatalCase {
    const char* what;
    std::string options;   // OPTN lines
    std::string objects;   // OBJT lines
    std::string room;      // the room's keys and instances
    std::string creation;  // the room's creation code
    int exitCode;
    const char* report;  // a part of the report's text
};

std::vector<FatalCase> FatalCases() {
    const std::string box = " object oBox sprite 0 physics on shape 1 density 1\n end\n";
    return {
        {"a physics fixture without points", "", box, " physics on\n  instance 10 10 oBox\n", "", 1,
         "Too few vertices in polygon shape fixture for oBox"},
        {"a saved game of a physics room", "", "", " physics on\n", Drop(Call("game_save", {Str("x.sav")})), 1,
         "ERROR: game_save unavailable for rooms using physics"},
        {"show_error asked to abort", "", "", "\n", Drop(Call("show_error", {Str("given up"), Int(1)})), 1, "given up"},
        {"a report the options make fatal", "errors-fatal on\n", "", "\n", Drop(Call("ds_map_destroy", {Int(99)})), 1,
         "Data structure with index does not exist."},
        {"a wrong argument kind", "", "", "\n", Drop(Call("draw_set_alpha", {Str("x")})), 1, "FATAL ERROR"},
        {"an interpreter error", "", "", "\n", "call.i 100099 0\npopz.v\n", 255, "call to non-existent script"},
    };
}

std::string FatalGame(const FatalCase& c) {
    const std::string sprites = "SPRT\n sprite sBox size 32 32 bbox 0 0 31 31 bboxmode 2 frames 1\nend\n";
    const std::string code = c.creation + Drop(Call("game_end")) + "exit.i\n";
    return MiniPackage("Fatal").Rooms("r0").Options(c.options).Text() + sprites + "OBJT\n" + c.objects + "end\n" +
           "ROOM\n room r0" + c.room + "  code\n" + code + "  end\n end\nend\n";
}

class FatalErrors : public E2ETest {
protected:
    template <typename Run>
    void Check(Run run) {
        for (const FatalCase& c : FatalCases()) {
            const RunResult r = run(WritePackage(FatalGame(c)));
            EXPECT_TRUE(r.ExitedWith(c.exitCode)) << c.what << "\n" << r.Describe();
            EXPECT_NE(r.stderrText.find(c.report), std::string::npos) << c.what << "\n" << r.Describe();
        }
    }
};

TEST_F(FatalErrors, EndAHeadlessRunWithAFailure) {
    Check([&](const std::filesystem::path& game) { return RunGame(game); });
}

TEST_F(FatalErrors, EndAWindowedRunWithAFailure) {
    Check([&](const std::filesystem::path& game) { return RunWindowed(game); });
}

// A game that started another is run again when that one stops on a fatal error, in its events or in
// its end after the main loop, and runs its steps: its own fatal error, raised in a step, is
// reported and ends the process with a failure in turn.
TEST_F(FatalErrors, AGameReturnedToAfterAnothersFatalErrorReportsItsOwn) {
    const auto game = [](const std::string& name, const std::string& events) {
        return MiniPackage(name).Rooms("r0").Text() + "OBJT\n object oMain\n" + events +
               " end\nend\nROOM\n room r0\n  instance 0 0 oMain\n end\nend\n";
    };
    const std::string a =
        Event("create", SetGlobal("r", Call("zvg_player_restarted")) +
                            When("r", 0, "first", Drop(Call("zvg_player_run", {Str("b.win"), Str("")})))) +
        Event("step", When("r", 1, "again", Drop(Call("show_error", {Str("a gave up"), Int(1)}))));
    const std::string fail = Drop(Call("show_error", {Str("b gave up"), Int(1)}));
    const struct {
        const char* where;
        std::string events;
    } cases[] = {
        {"its create event", Event("create", fail)},
        {"its game-end event", Event("create", Drop(Call("game_end"))) + Event("other 3", fail)},
    };
    for (const auto& c : cases) {
        WritePackage(game("B", c.events), "b.win");
        const RunResult r = RunWindowed(WritePackage(game("A", a), "a.win"));
        EXPECT_TRUE(r.ExitedWith(1)) << c.where << "\n" << r.Describe();
        const size_t b = r.stderrText.find("b gave up");
        EXPECT_NE(b, std::string::npos) << c.where << "\n" << r.Describe();
        EXPECT_NE(r.stderrText.find("a gave up", b), std::string::npos) << c.where << "\n" << r.Describe();
    }
}

// A built-in reads its arguments in order, argument 0 first, whatever order the compiler gives
// the operands of the calls it makes: with two bad arguments the report names the first.
TEST_F(FatalErrors, ABuiltinGivenTwoBadArgumentsNamesTheFirst) {
    const std::string bad = Call("array_create", {Int(1)});
    const std::string zero = Int(0);
    struct Case {
        std::string before;  // code run first (its values dropped)
        std::string call;
        const char* report;
    };
    const std::vector<Case> cases = {
        {"", Call("draw_rectangle_colour", {bad, zero, zero, zero, zero, zero, zero, zero, bad}),
         "draw_rectangle_colour argument 1 incorrect type (array) expecting a Number (ZVGF)"},
        {"", Call("draw_text_transformed", {bad, zero, Str("x"), Int(1), Int(1), bad}),
         "draw_text_transformed argument 1 incorrect type (array) expecting a Number (ZVGF)"},
        {"", Call("point_distance", {bad, zero, zero, bad}),
         "point_distance argument 1 incorrect type (array) expecting a Number"},
        {"", Call("power", {bad, bad}), "power argument 1 incorrect type (array) expecting a Number (ZVGR)"},
        {"", Call("instance_create_depth", {bad, zero, zero, bad}),
         "instance_create_depth argument 1 incorrect type (array) expecting a Number"},
        {"", Call("instance_position", {bad, zero, bad}),
         "instance_position argument 1 incorrect type (array) expecting a Number"},
        {"", Call("string_width_ext", {Str("x"), bad, bad}),
         "string_width_ext argument 2 incorrect type (array) expecting a Number"},
        {"", Call("ds_grid_create", {bad, bad}),
         "ds_grid_create argument 1 incorrect type (array) expecting a Number (ZVGI32)"},
        {"", Call("date_create_datetime", {bad, Int(1), Int(1), zero, zero, bad}),
         "date_create_datetime argument 1 incorrect type (array) expecting a Number"},
        {Drop(Call("ini_open", {Str("order.ini")})), Call("ini_write_real", {bad, Str("k"), bad}),
         "ini_write_real argument 1 incorrect type (array) expecting a String (ZVGS)"},
        {SetGlobal("b", Call("buffer_create", {Int(8), Int(1), Int(1)})),
         Call("buffer_save_ext", {Global("b"), bad, zero, bad}),
         "buffer_save_ext argument 2 incorrect type (array) expecting a String (ZVGS)"},
    };
    for (const Case& c : cases) {
        const RunResult r = RunGame(WritePackage(GlobalInitGame("Order", c.before + Drop(c.call))));
        EXPECT_TRUE(r.ExitedWith(1)) << c.report << "\n" << r.Describe();
        EXPECT_NE(r.stderrText.find(c.report), std::string::npos) << c.report << "\n" << r.Describe();
    }
}

}  // namespace
