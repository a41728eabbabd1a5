// The Misc family as a game sees it: dates, the game speed, globals by name and the error
// channels, printed through -output by the global initialisation code.
#include <algorithm>

#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"
#include "PairTable.h"

namespace fs = std::filesystem;

namespace {

using namespace game_text;

// Serves the two date tests, which need only global code; the event test builds its own package
// because it needs objects and a room.
std::string Game(const std::string& body) { return GlobalInitGame("MiscTest", body); }

class MiscBuiltins : public E2ETest {
protected:
    // The fixed zone keeps the date values the same on every machine, and the C locale keeps the
    // day and month names English. The named-zone test bypasses this helper to pass its own TZ.
    RunResult Run(const fs::path& game) { return RunUntilQuit(game, 3000, {"TZ=UTC", "LC_ALL=C"}); }
};

TEST_F(MiscBuiltins, DatesSpeedGlobalsAndTheirErrors) {
    // 1 January 2001 is day 36892 counted from 30 December 1899, and a Monday, hence the weekday 1
    // expected below.
    const std::string date = Call("date_create_datetime", {Int(2001), Int(1), Int(1), Int(0), Int(0), Int(0)});
    std::string body = Drop(Call("date_set_timezone", {Int(1)}));
    body += date + "        pop.v.v global.d\n";
    body += Show("        pushglb.v d\n");
    body += Show("        pushglb.v d\n        call.i date_get_weekday 1\n");
    body += Show("        pushglb.v d\n        call.i date_datetime_string 1\n");
    body += Drop(Call("game_set_speed", {Int(30), Int(0)}));
    body += Show(Call("game_get_speed", {Int(0), Int(0)}));
    // The same speed read as microseconds per frame: 1000000 / 30 = 33333.33.
    body += Show(Call("game_get_speed", {Int(1), Int(0)}));
    body += Drop(Call("variable_global_set", {Str("total"), Int(7)}));
    body += Show("        pushglb.v total\n");
    body += Show(Call("variable_global_exists", {Str("total")}));
    body += Show(Call("variable_global_get", {Str("nothing")}));
    // No instance has this id while the global code runs; the read answers undefined and the
    // script goes on.
    body += Show(Call("variable_instance_get", {Int(100000), Str("x")}));
    body += Show(Call("alarm_get", {Int(0)}));
    // A refused speed is reported as a line of the output and changes nothing, so the read after
    // it still gives 30.
    body += Drop(Call("game_set_speed", {Int(-1), Int(0)}));
    body += Show(Call("game_get_speed", {Int(0), Int(0)}));
    body += Drop(Call("debug_event", {Str("DumpMemory")}));
    // This must stay the last call before the marker: a date before 1970 writes its message and
    // ends the game with exit code 1, so anything placed after it would never print.
    body += Drop(Call("date_create_date", {Int(1969), Int(1), Int(1)}));
    body += Show(Str("not reached"));

    const fs::path game = WritePackage(Game(body));
    const RunResult r = Run(game);
    EXPECT_TRUE(r.ExitedWith(1)) << r.Describe();

    const std::vector<std::string> expected = {
        "36892.00", "1", "Mon Jan  1 00:00:00 2001", "30", "33333.33", "7", "1", "undefined", "undefined", "-1",
        "ERROR!!! :: game_set_speed() - game time can't run backwards", "30",
    };
    // Checked first because the range below would run past the end of a shorter output. Only the
    // leading lines are compared, since the fatal date error may add more after them.
    ASSERT_GE(r.outputLines.size(), expected.size()) << r.Describe();
    EXPECT_EQ(std::vector<std::string>(r.outputLines.begin(), r.outputLines.begin() + expected.size()), expected)
        << r.Describe();
    const std::string out = Harness_ReadOutputFile(dir() / "out.txt");
    EXPECT_NE(out.find("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect\n"), std::string::npos)
        << out;
    EXPECT_EQ(out.find("not reached"), std::string::npos);
    // Only the start of the line is matched, as the amount of memory differs between runs.
    EXPECT_TRUE(std::any_of(r.debugLines.begin(), r.debugLines.end(),
                            [](const std::string& line) { return line.rfind("Total memory used = ", 0) == 0; }))
        << r.Describe();
}

// Each field stepped in local mode in a zone as a player's system names it: the calendar fields
// keep the local clock time (a time the clocks skip reads past the change, one they show twice is
// the earlier), the clock fields step elapsed time. New York: 12 March 02:00 -> 03:00 and 5 November
// 02:00 -> 01:00.
TEST_F(MiscBuiltins, DatesStepLocalFieldsInANamedZone) {
    // Year crosses 29 February 2024, so adding 365 days would fall a day short. 31 January plus a
    // month is 31 February, which reads as 3 March. The week lands on the skipped 02:30 and reads
    // 03:30. The day keeps noon although 25 hours pass. Sixty minutes from the first 01:30 give
    // the second 01:30.
    const struct {
        const char* field;
        int from[6];
        int by;
    } steps[] = {
        {"year", {2023, 3, 1, 0, 0, 0}, 1},        {"month", {2023, 1, 31, 8, 0, 0}, 1},
        {"week", {2023, 3, 5, 2, 30, 0}, 1},       {"day", {2023, 11, 4, 12, 0, 0}, 1},
        {"hour", {2023, 3, 12, 1, 0, 0}, 1},       {"minute", {2023, 11, 5, 1, 30, 0}, 60},
        {"second", {2023, 12, 31, 23, 59, 59}, 1},
    };
    std::string body;
    for (const auto& step : steps) {
        std::vector<std::string> from;
        for (const int field : step.from) from.push_back(Int(field));
        // Every row reuses the global d, so its fields must be printed before the next row
        // overwrites it.
        body += SetGlobal(
            "d", Call("date_inc_" + std::string(step.field), {Call("date_create_datetime", from), Int(step.by)}));
        std::vector<std::string> fields;
        for (const char* get : {"year", "month", "day", "hour", "minute", "second"})
            fields.push_back(Call(std::string("date_get_") + get, {Global("d")}));
        body += pair_table::ShowRow(step.field, fields);
    }
    const RunResult r =
        RunUntilQuit(WritePackage(Game(body + Drop(Call("game_end")))), 3000, {"TZ=America/New_York", "LC_ALL=C"});
    EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.outputLines,
              (std::vector<std::string>{"year 2024 3 1 0 0 0", "month 2023 3 3 8 0 0", "week 2023 3 12 3 30 0",
                                        "day 2023 11 5 12 0 0", "hour 2023 3 12 3 0 0", "minute 2023 11 5 1 30 0",
                                        "second 2024 1 1 0 0 0"}))
        << r.Describe();
}

// Events asked for by a script run at once, nested in the asking event, and find their handler
// through the parent chain; alarm numbers outside 0..11 read as -1 and are never set.
TEST_F(MiscBuiltins, AskedEventsRunAtOnceThroughTheParentChainAndAlarmsStayInRange) {
    const auto say = [](const std::string& text) { return Show(Str(text)); };
    // "events done" comes after all four handlers' lines only if each call finishes its event
    // before returning. oChild has no "other 10", so event_user(0) reaches oBase's. Alarm 0 reads
    // back 7 because no step has passed to count it down.
    const std::string create =
        say("child create") + Drop(Call("event_inherited")) + Drop(Call("event_user", {Int(0)})) +
        Drop(Call("event_perform", {Int(7), Int(11)})) + Drop(Call("event_perform_object", {Int(2), Int(7), Int(10)})) +
        say("events done") + Drop(Call("alarm_set", {Int(0), Int(7)})) + Show(Call("alarm_get", {Int(0)})) +
        Drop(Call("alarm_set", {Int(12), Int(5)})) + Show(Call("alarm_get", {Int(12)})) + Drop(Call("game_end"));
    // Declaration order gives the object indices: oBase 0, oChild 1, oOther 2. The
    // event_perform_object call above relies on that 2, so a new object belongs at the end.
    const std::string objects = "OBJT\n object oBase\n" + Event("create", say("base create")) +
                                Event("other 10", say("base user 0")) + " end\n object oChild parent oBase\n" +
                                Event("create", create) + Event("other 11", say("child user 1")) +
                                " end\n object oOther\n" + Event("other 10", say("other user 0")) + " end\nend\n";
    // oChild is the only instance, so oOther's handler can only be running on it, and each line is
    // printed once.
    const std::string rooms = "ROOM\n room r0\n  instance 10 10 oChild\n end\nend\n";
    const RunResult r = Run(WritePackage(MiniPackage("Events").Rooms("r0").Text() + objects + rooms));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(r.outputLines, (std::vector<std::string>{"child create", "base create", "base user 0", "child user 1",
                                                       "other user 0", "events done", "7", "-1"}))
        << r.Describe();
}

}  // namespace
