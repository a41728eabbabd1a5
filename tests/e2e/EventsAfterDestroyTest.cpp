// An instance destroyed by another instance's event gets no event afterwards, whatever walk would
// have reached it next: for every event of a step (and the room-end and game-end events), A's
// handler destroys every B, and B has a handler for the same event. Two Bs stand on either side
// of A in every order (one made before A, one after), so whichever way a walk goes one of them is
// still to come when A's handler runs.
#include <map>
#include <string>
#include <vector>

#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"

namespace {

using namespace game_text;

struct Row {
    const char* label;
    std::string event;    // A's and B's event, "*" standing for the other object of a pair
    std::string create;   // run by A and B when made
    int x;                // where the row's instances stand (y is the row's own)
    bool target = false;  // the event is a collision with a third object C standing there too
};

// The row whose A and B run time lines: A's moment destroys, B's prints.
const std::string kTimeLine = "time line";
std::string RunTimeLine(int index) {
    return Int(index) + "pop.v.v self.timeline_index\n" + Int(1) + "pop.v.v self.timeline_running\n";
}
const std::string kAlarmIn1 = "pushi.e 0\npush.i 1\npop.i.i self.alarm[]\n";
const std::string kPath = Drop(Call("path_start", {Int(0), Int(100), Int(0), Int(0)}));
const std::string kAnimate = Int(1) + "pop.v.v self.image_speed\n";

const Row kRows[] = {
    {"begin step", "step_begin", "", 40},
    {"step", "step", "", 40},
    {"end step", "step_end", "", 40},
    {"alarm", "alarm 0", kAlarmIn1, 40},
    {"time line", kTimeLine, "", 40},
    {"outside the room", "other 0", "", -100},
    {"intersect the boundary", "other 1", "", -8},
    {"outside view 0", "other 40", "", 400},
    {"intersect view 0's boundary", "other 50", "", 312},
    {"animation end", "other 7", kAnimate, 40},
    {"end of path", "other 8", kPath, 40},
    {"collision with a third", "collision C", "", 40, true},
    {"collision of the pair", "collision *", "", 40},
    {"keyboard", "keyboard space", "", 40},
    {"key press", "keypress space", "", 40},
    {"draw", "draw", "", 40},
    {"room end", "other 5", "", 40},
    {"game end", "other 3", "", 40},
};

std::string Game() {
    std::string objects;
    std::string instances;
    std::string timeLines;
    int index = 0;
    for (size_t k = 0; k < std::size(kRows); ++k) {
        const Row& row = kRows[k];
        const std::string n = std::to_string(k);
        const int a = index++, b = index++;
        const int c = row.target ? index++ : -1;
        const auto eventOf = [&](const char* other) {
            std::string e = row.event;
            if (row.target)
                e = "collision c" + n;
            else if (e == "collision *")
                e = std::string("collision ") + other + n;
            return e;
        };
        const std::string destroy = Drop(Call("instance_destroy", {Int(b)}));
        const std::string show = Show(Str(n + " event"));
        std::string aEvents, bEvents;
        if (row.event == kTimeLine) {
            // Time lines 0 and 1.
            timeLines = " timeline ta\n  moment 0\n" + destroy + "exit.i\n  end\n end\n timeline tb\n  moment 0\n" +
                        show + "exit.i\n  end\n end\n";
            aEvents = Event("create", RunTimeLine(0));
            bEvents = Event("create", RunTimeLine(1));
        } else {
            const std::string create = row.create.empty() ? "" : Event("create", row.create);
            aEvents = create + Event(eventOf("b"), destroy);
            bEvents = create + Event(eventOf("a"), show);
        }
        objects += " object a" + n + " sprite 0\n" + aEvents + " end\n";
        objects += " object b" + n + " sprite 0\n" + bEvents + Event("destroy", Show(Str(n + " destroyed"))) + " end\n";
        if (row.target) objects += " object c" + n + " sprite 0\n end\n";
        const std::string at = std::to_string(row.x) + " " + std::to_string(20 + 14 * static_cast<int>(k));
        instances +=
            "  instance " + at + " b" + n + "\n  instance " + at + " a" + n + "\n  instance " + at + " b" + n + "\n";
        if (row.target) instances += "  instance " + at + " c" + n + "\n";
    }
    objects += " object oC\n" + Event("step_begin", Drop(Call("keyboard_key_press", {Int(32)}))) +
               Event("step_end", Increment("t") + When("t", 3, "stop", Drop(Call("game_end")))) + " end\n";
    instances += "  instance 600 460 oC\n";
    return MiniPackage("AfterDestroy")
               .Rooms("r0")
               .Variables({"alarm", "image_speed", "timeline_index", "timeline_running"})
               .Code(MiniPackage_Entry(kGlobalInitEntry, SetGlobal("t", Int(0))))
               .GlobalInit(kGlobalInitEntry)
               .Text() +
           "PATH\n path pLine\n  point 0 0\n  point 4 0\n end\nend\nTMLN\n" + timeLines +
           "end\n"
           "SPRT\n sprite sBox size 16 16 bbox 0 0 15 15 bboxmode 2 frames 1\nend\nOBJT\n" +
           objects + "end\nROOM\n room r0 speed 120 views on\n  view 0 visible on view 0 0 320 240 port 0 0 320 240\n" +
           instances + " end\nend\n";
}

class EventsAfterDestroy : public E2ETest, public ::testing::WithParamInterface<bool> {};

TEST_P(EventsAfterDestroy, ADestroyedInstanceGetsNoEventOfTheStepAfterItsDestroyEvent) {
    std::string text = Game();
    if (GetParam()) text.replace(text.find("OPTN\nend\n"), 9, "OPTN\n fast-collision on\nend\n");
    const RunResult r = RunWindowed(WritePackage(text));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    std::map<std::string, std::vector<std::string>> byRow;
    for (const std::string& line : GameLines(r.outputLines)) {
        const size_t space = line.find(' ');
        if (space != std::string::npos) byRow[line.substr(0, space)].push_back(line.substr(space + 1));
    }
    for (size_t k = 0; k < std::size(kRows); ++k) {
        SCOPED_TRACE(kRows[k].label);
        const std::vector<std::string>& lines = byRow[std::to_string(k)];
        // Both Bs are destroyed by A's first run of the event; a B that ran the event before A did
        // may have printed it first, none after.
        std::vector<std::string> expected;
        size_t firstDestroyed = lines.size();
        for (size_t i = 0; i < lines.size() && firstDestroyed == lines.size(); ++i)
            if (lines[i] == "destroyed") firstDestroyed = i;
        expected.assign(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(firstDestroyed));
        expected.insert(expected.end(), {"destroyed", "destroyed"});
        EXPECT_EQ(lines, expected) << r.Describe();
        EXPECT_LE(firstDestroyed, 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(ListAndTree, EventsAfterDestroy, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Tree" : "List"; });

}  // namespace
