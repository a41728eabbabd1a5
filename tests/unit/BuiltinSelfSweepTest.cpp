// Every built-in called from code that runs on no instance: the global initialisation code runs
// for the global object, object-mode code for a script object. The call hands a handler only the
// instances among self and other (VM_BuiltinInstance), so each handler runs with neither, in a
// running room and before any room exists (the global initialisation runs before the first room),
// with every argument 0 and then every argument undefined, at each count it takes. Under the
// sanitizers: no handler reads or writes through the self it was not given. And no handler
// refuses a count its row says it takes: the pack tool lets such a call through, and the runner
// then stops the game on it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "EveryBuiltinFixture.h"
#include "Files/Code/VM_Engine.h"
#include "Files/Context/RunState.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Variable/ObjectBase.h"
#include "ScratchRun.h"

namespace {

// Built-ins left out, and why: in a running game each waits for the player (a modal dialog, an
// input wait, a sleep) or hands the call to another program (a browser, a shell).
const std::set<std::string> kLeftOut = {
    // Modal dialogs, the input waits and the sleeps block until the player answers or time passes.
    "show_message", "show_message_async", "show_question", "show_question_async", "get_string", "get_string_async",
    "get_integer", "get_integer_async", "get_login_async", "show_error", "get_open_filename", "get_save_filename",
    "get_open_filename_ext", "get_save_filename_ext", "keyboard_wait", "mouse_wait", "highscore_show",
    "highscore_show_ext", "action_message", "action_highscore_show", "action_sleep", "sleep", "show_menu",
    "show_menu_pos", "get_color",
    // Another program: a browser, a shell.
    "url_open", "url_open_ext", "url_open_full", "execute_shell", "execute_program",
};

// The counts a handler takes, at most 16 arguments.
std::vector<int32_t> CountsTaken(const BuiltinFunction& entry) {
    std::vector<int32_t> counts;
    for (int32_t n = 0; n <= 16; ++n)
        if (entry.takes.Holds(n)) counts.push_back(n);
    return counts;
}

// Built-ins whose count report also answers what the filler values cannot give: external_define's
// count must agree with its fifth argument, and winphone_tile_cycle_images reports a first argument
// that is not a text as a wrong count.
const std::set<std::string> kCountHangsOnValues = {"external_define", "winphone_tile_cycle_images"};

// The handlers' own words for a call with a count they do not take.
bool RefusesTheCount(const std::string& report) {
    static const std::regex kCountWords(R"(argument count|number of (arguments|parameters)|takes (\d+|one|a single|no) arguments?)",
                                        std::regex::icase);
    return std::regex_search(report, kCountWords);
}

// Every registered built-in, each count, each filler, the reports caught; the name of the one
// about to run is left in the file last, so that a run that dies names it. A count refused
// that the row says the handler takes is added to refused.
void CallEvery(CInstance* self, CInstance* other, const std::filesystem::path& last, std::set<std::string>& refused) {
    for (int32_t i = 0; i < Code_FunctionCount(); ++i) {
        BuiltinFunction* entry = Code_GetFunction(i);
        if (entry->handler == nullptr || kLeftOut.count(entry->name) != 0) continue;
        std::ofstream(last, std::ios::trunc) << entry->name << (Run_CurrentRoom != nullptr ? "" : ", no room");
        for (int32_t count : CountsTaken(*entry))
            for (const bool undefined : {false, true}) {
                ScriptErrorCatcher catcher;
                std::vector<RValue> args(static_cast<size_t>(count),
                                         undefined ? RValue_MakeUndefined() : RValue_MakeReal(0.0));
                Builtin_CallEntry(entry, count, args.data(), self, other);
                Run_NewRoom = -1;  // a room change or an end asked for is not applied here
                for (const std::string& report : ScriptErrorCatcher::Reports())
                    if (RefusesTheCount(report) && kCountHangsOnValues.count(entry->name) == 0)
                        refused.insert(std::string(entry->name) + " with " + std::to_string(count) + ": " + report);
            }
    }
}

// Both formats' tables, family by family, in the room and without one (the global initialisation
// runs before the first room exists); then the process ends, taking what the calls changed with
// it.
[[noreturn]] void SweepAndExit(const std::filesystem::path& last, const std::filesystem::path& refusedFile) {
    std::set<std::string> refused;
    ZVObjectBase* global = ZVObjectBase::Alloc(0, VALUE_UNSET, false);
    ZVObjectBase* script = ZVObjectBase::Alloc(0, VALUE_UNSET, false);
    // What a call hands a handler for each: no instance.
    CInstance* self = VM_BuiltinInstance(global);
    CInstance* other = VM_BuiltinInstance(script);
    if (self != nullptr || other != nullptr) _exit(2);
    for (const int32_t major : {1, 2}) {
        g_GameHeader.majorVersion = major;
        for (const BuiltinFamilyInit& family : kBuiltinFamilyInits) {
            Code_Function_Free();
            family.init();
            CallEvery(self, other, last, refused);
            CRoom* room = Run_CurrentRoom;
            Run_CurrentRoom = nullptr;
            CallEvery(self, other, last, refused);
            Run_CurrentRoom = room;
        }
    }
    std::ofstream out(refusedFile, std::ios::trunc);
    for (const std::string& line : refused) out << line << "\n";
    out.close();
    _exit(0);
}

// The sweep runs in a child process: the settings the calls change (precision, epsilon, lights,
// physics...) stay out of the other tests, and a crash fails this test with its report.
class BuiltinSelfSweepDeathTest : public EveryBuiltinTest {};

TEST_F(BuiltinSelfSweepDeathTest, EveryBuiltinRunsForTheGlobalObjectAndAScriptObject) {
    // The files the calls write (named "0") land in a scratch folder, the save area among them.
    ScratchRun scratch("sweep");
    const std::filesystem::path last = scratch.Dir() / "last-builtin.txt";
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::vector<std::pair<const char*, std::optional<std::string>>> savedEnv;
    for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
        const char* value = getenv(name);
        savedEnv.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        setenv(name, scratch.Dir().c_str(), 1);
    }
    std::filesystem::current_path(scratch.Dir());
    const std::filesystem::path refused = scratch.Dir() / "count-refused.txt";
    EXPECT_EXIT(SweepAndExit(last, refused), ::testing::ExitedWithCode(0), "") << "the last built-in called: " << scratch.Read("last-builtin.txt");
    EXPECT_EQ(scratch.Read("count-refused.txt"), "") << "handlers that refuse a count their row gives (fix the row's counts)";
    std::filesystem::current_path(cwd);
    for (const auto& [name, value] : savedEnv) {
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
}

}  // namespace
