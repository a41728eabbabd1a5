// A persistent room that waits while the game is elsewhere keeps its instances as the room's last
// step left them. Each row makes one change to one probe instance of the waiting room: in the
// room's last step (the reference), inside the room's room-end event (by the controller, or by the
// probe itself), or from the other room by id while the room waits (which finds nothing there).
// When the game comes back, every row prints the same line of answers twice: once as the room is
// entered again, and once more after every probe has been activated by id (counts, searches, the
// with-statement, queries through the list scans and the collision tree, the collision events with
// the probe's player, and the probe's own state). A row made in the room-end event must read as
// the same change made in the last step; one made from the other room as no change at all.
//
// The saving process saves while the room waits, prints both lines, loads its save and prints them
// again; a second process loads the same save at its first step and prints them once more. All
// three must agree, in list and tree mode and in legacy and object mode (each a package of its
// own). The other room holds a catcher covering it, with a collision event for every probe: no
// instance of the waiting room may meet it, or be found there.
//
// A real runner is needed: room changes, the frame's passes, a save and a new process are the point.
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"
#include "PairTable.h"

namespace {

using namespace game_text;

enum Change {
    kNothing,
    kDeactivate,
    kActivate,
    kDestroy,
    kChangeObject,
    kMove,
    kDepth,
    kLayer,
    kSprite,
    kOff,
    kOn,
    kWrite,
    kChanges
};
const char* const kChangeNames[kChanges] = {"nothing",       "deactivate",     "activate",      "destroy",
                                            "change object", "move",           "depth",         "layer",
                                            "sprite",        "collisions off", "collisions on", "variable write"};

enum Way { kNever, kLastStep, kRoomEnd, kOwnRoomEnd, kFromAnotherRoom };
const char* const kWayNames[] = {"never", "in the last step", "in the room-end event", "in its own room-end event",
                                 "from another room"};

struct Row {
    Change change;
    Way way;
    Way deactivated = kNever;  // a probe activated from the other room was deactivated this way
};

std::vector<Row> Rows() {
    std::vector<Row> rows = {{kNothing, kLastStep}};
    for (int c = kDeactivate; c < kChanges; ++c)
        for (const Way way : {kLastStep, kRoomEnd, kOwnRoomEnd})
            // A deactivated instance runs no events: it cannot activate itself.
            if (!(c == kActivate && way == kOwnRoomEnd)) rows.push_back({Change(c), way});
    rows.push_back({kActivate, kFromAnotherRoom, kLastStep});
    rows.push_back({kActivate, kFromAnotherRoom, kRoomEnd});
    rows.push_back({kDestroy, kFromAnotherRoom});
    rows.push_back({kWrite, kFromAnotherRoom});
    return rows;
}

std::string Label(const Row& r) {
    std::string label = std::string(kChangeNames[r.change]) + " " + kWayNames[r.way];
    if (r.deactivated != kNever) label += std::string(", deactivated ") + kWayNames[r.deactivated];
    return label;
}

// The row whose answers a row must give: the same change in the last step; from the other room,
// the probe as the room left it.
Row Reference(const Row& r) {
    if (r.way != kFromAnotherRoom) return {r.change, kLastStep};
    return {r.deactivated != kNever ? kDeactivate : kNothing, kLastStep};
}

// Objects: the controller, the probes' parent, the other room's catcher, then each row's probe
// object, the object it may change into and its player's.
constexpr int kProbeParent = 1;
int ProbeObject(int k) { return 3 + 3 * k; }
int ChangedObject(int k) { return 4 + 3 * k; }
constexpr int kBig = 1;  // sprites: sBox 0, sBig 1
// Ids: the probe and its player, written as +N in references (the instance 100000 + N).
int ProbeRef(int k) { return 100 + 2 * k; }
int PlayerRef(int k) { return 101 + 2 * k; }
int ProbeId(int k) { return 100000 + ProbeRef(k); }
int PlayerId(int k) { return 100000 + PlayerRef(k); }
// Rows stand in lines of 10, 200 by 120 pixels each; the probe's box is (40, 40) - (55, 55) in
// it, its player's (48, 48) - (63, 63).
constexpr int kColumns = 10;
int RowX(int k) { return (k % kColumns) * 200; }
int RowY(int k) { return 100 + (k / kColumns) * 120; }
constexpr char kSaved[] = "w.sav";

int s_labels = 0;
std::string Unique(const std::string& stem) { return stem + std::to_string(++s_labels); }

std::string With(const std::string& target, const std::string& body) {
    const std::string l = Unique("with");
    return target + "pushenv " + l + "_end\n" + l + ":\n" + body + l + "_end:\npopenv " + l + "\n";
}
// body with self each instance of target (an object, an instance id, all).
std::string WithTarget(int target, const std::string& body) {
    return With("push.i " + std::to_string(target) + "\n", body);
}
std::string Assign(const std::string& target, const std::string& variable, const std::string& value) {
    return value + "pop.v.v " + target + "." + variable + "\n";
}
std::string Element(const std::string& array, int k) {
    return "push.i " + std::to_string(k) + "\npush.v global." + array + "[]\n";
}
std::string SetElement(const std::string& array, int k, const std::string& value) {
    return value + "push.i " + std::to_string(k) + "\npop.v.v global." + array + "[]\n";
}
std::string IncrementElement(const std::string& array, int k) {
    return SetElement(array, k, Element(array, k) + Int(1) + "add.v.v\n");
}
std::string Exists(const std::string& file) { return Call("file_exists", {Str(file)}); }
std::string Touch(const std::string& file) {
    return Act("file_text_close", {Call("file_text_open_write", {Str(file)})});
}
std::string IfElse(const std::string& test, const std::string& then, const std::string& otherwise) {
    const std::string l = Unique("if");
    return test + "pushi.e 1\nset.i.v eq\nbf " + l + "_else\n" + then + "b " + l + "_end\n" + l + "_else:\n" +
           otherwise + l + "_end:\n";
}
// The change, made by the controller through the probe's id (own: by the probe on itself).
std::string Make(Change c, int k, bool own) {
    const std::string target = own ? "self" : "+" + std::to_string(ProbeRef(k));
    const std::string probe = own ? Int(-1) : Int(ProbeId(k));
    switch (c) {
        case kDeactivate: return Act("instance_deactivate_object", {probe});
        case kActivate: return Act("instance_activate_object", {probe});
        case kDestroy: return own ? Act("instance_destroy") : Act("instance_destroy", {probe});
        case kChangeObject: {
            const std::string change = Act("instance_change", {Int(ChangedObject(k)), Int(0)});
            return own ? change : WithTarget(ProbeId(k), change);
        }
        case kMove: return Assign(target, "x", Int(RowX(k) + 140));
        case kDepth: return Assign(target, "depth", Int(-10));
        case kLayer: return Assign(target, "layer", Call("layer_get_id", {Str("Other")}));
        case kSprite: return Assign(target, "sprite_index", Int(kBig));
        case kOff: return Act("object_set_collisions", {Int(ProbeObject(k)), Int(0)});
        case kOn: return Act("object_set_collisions", {Int(ProbeObject(k)), Int(1)});
        case kWrite: return Assign(target, "v", Int(7));
        default: return "";
    }
}

// From the other room: the with-statement and the variable functions write by id.
std::string MakeFromAnotherRoom(Change c, int k) {
    if (c != kWrite) return Make(c, k, false);
    return WithTarget(ProbeId(k), Assign("self", "v", Int(7))) +
           Act("variable_instance_set", {Int(ProbeId(k)), Str("v"), Int(8)});
}

// One line of answers about row k, "L k ...".
std::string AnswerLine(const std::string& line, int k) {
    const int x = RowX(k), y = RowY(k);
    const std::string probe = Int(ProbeObject(k));
    std::string code = SetGlobal("n1", Int(0)) + WithTarget(ProbeObject(k), Increment("n1")) + SetGlobal("n2", Int(0)) +
                       WithTarget(ProbeId(k), Increment("n2"));
    code += WithTarget(PlayerId(k),
                       SetGlobal("q1", Call("place_meeting", {"push.v self.x\n", "push.v self.y\n", probe})) +
                           SetGlobal("q2", Call("instance_place", {"push.v self.x\n", "push.v self.y\n", Int(-3)})) +
                           SetGlobal("q3", Call("place_empty", {"push.v self.x\n", "push.v self.y\n"})));
    // The probe's state: where it stands in its row, depth, sprite, which of the row's objects,
    // its variable and whether it stands on the layer "Main" or "Other".
    const std::string self = "push.v self.id\n";
    code +=
        SetGlobal("s", Str("-")) +
        WithTarget(ProbeId(k), SetGlobal("s", Join({"push.v self.x\n" + Int(x) + "sub.v.v\n", "push.v self.depth\n",
                                                    "push.v self.sprite_index\n",
                                                    "push.v self.object_index\n" + Int(ProbeObject(k)) + "sub.v.v\n",
                                                    "push.v self.v\n", Call("layer_has_instance", {Str("Main"), self}),
                                                    Call("layer_has_instance", {Str("Other"), self})})));
    return code +
           pair_table::ShowRow(
               line + " " + std::to_string(k) + " :",
               {Call("instance_exists", {Int(ProbeId(k))}), Call("instance_number", {probe}),
                Call("instance_number", {Int(ChangedObject(k))}), Call("instance_find", {probe, Int(0)}),
                Call("instance_find", {probe, Int(1)}), Global("n1"), Global("n2"),
                Call("position_meeting", {Int(x + 44), Int(y + 44), probe}),
                Call("instance_position", {Int(x + 44), Int(y + 44), probe}),
                Call("collision_rectangle",
                     {Int(x + 30), Int(y + 30), Int(x + 60), Int(y + 60), probe, Int(0), Int(0)}),
                Call("collision_line", {Int(x + 30), Int(y + 44), Int(x + 70), Int(y + 44), probe, Int(0), Int(0)}),
                Global("q1"), Global("q2"), Global("q3"), Element("hw", k), Element("hb", k), Element("gone", k),
                Str("|"), Global("s")});
}

// Legacy or object mode (each a package of its own), run without and with the collision tree.
struct Format {
    const char* name;
    bool object;
};
void PrintTo(const Format& format, std::ostream* out) { *out << format.name; }

std::string Game(const Format& format, bool tree, const std::vector<Row>& rows) {
    const int count = static_cast<int>(rows.size());
    std::string init = SetGlobal("t", Int(0)) + SetGlobal("caught", Int(0));
    std::string setup, lastStep, roomEnd, fromAnotherRoom, settings, zero, lineA, lineB, activate;
    for (int k = 0; k < count; ++k) {
        const Row& r = rows[size_t(k)];
        init += SetElement("hw", k, Int(0)) + SetElement("hb", k, Int(0)) + SetElement("gone", k, Int(0));
        zero += SetElement("hw", k, Int(0)) + SetElement("hb", k, Int(0));
        if (r.change == kActivate && r.way != kFromAnotherRoom) setup += Make(kDeactivate, k, false);
        if (r.change == kOn) setup += Make(kOff, k, false);
        if (r.change == kOff) settings += Make(kOff, k, false);
        if (r.way == kLastStep) lastStep += Make(r.change, k, false);
        if (r.way == kRoomEnd) roomEnd += Make(r.change, k, false);
        if (r.deactivated == kLastStep) lastStep += Make(kDeactivate, k, false);
        if (r.deactivated == kRoomEnd) roomEnd += Make(kDeactivate, k, false);
        if (r.way == kFromAnotherRoom) fromAnotherRoom += MakeFromAnotherRoom(r.change, k);
        lineA += AnswerLine("A", k);
        lineB += AnswerLine("B", k);
        // Back in the room every probe is activated by its id.
        activate += Make(kActivate, k, false);
    }
    // The instances of the room as with(all) walks them (the room's depth order), "id:depth" each.
    const std::string order =
        SetGlobal("ord", Str("")) +
        WithTarget(-3, SetGlobal("ord", Global("ord") + Call("string", {"push.v self.id\n"}) + "add.v.v\n" + Str(":") +
                                            "add.v.v\n" + Call("string", {"push.v self.depth\n"}) + "add.v.v\n" +
                                            Str(" ") + "add.v.v\n")) +
        pair_table::ShowRow("order :", {Global("ord")});
    std::string exists = Int(0);
    for (int k = 0; k < count; ++k) exists += Call("instance_exists", {Int(ProbeId(k))}) + "add.v.v\n";
    const std::string inOtherRoom =
        pair_table::ShowRow("away :", {Global("caught"), exists, Call("instance_number", {Int(kProbeParent)})});

    // Step 1 (the waiting room): the saving process sets up, a loading one loads. Step 2: the
    // last step's changes, and the room is left (the room-end event's changes). Step 3 (the other
    // room): the changes by id, then the save. Step 4: what the other room finds, then back; a
    // saved game holds no object's settings, so the game switches collisions off again (as a game
    // does after a load; where nothing was loaded this changes nothing). Steps 5 and 6: the two
    // lines, every probe activated in between; then the saving process loads its save once.
    const std::string step = When("t", 1, "t1", IfElse(Exists(kSaved), Act("game_load", {Str(kSaved)}), setup)) +
                             When("t", 2, "t2", lastStep + Act("room_goto", {Int(1)})) +
                             When("t", 3, "t3", fromAnotherRoom) +
                             When("t", 4, "t4", inOtherRoom + settings + Act("room_goto", {Int(0)})) +
                             When("t", 5, "t5", zero) + When("t", 6, "t6", zero);
    const std::string stepEnd =
        When("t", 3, "e3", Act("game_save", {Str(kSaved)})) + When("t", 5, "e5", lineA + activate) +
        When("t", 6, "e6",
             lineB + order +
                 IfElse(Exists("reloaded"), Act("game_end"), Touch("reloaded") + Act("game_load", {Str(kSaved)})));

    MiniPackage package(format.object ? "WaitingObject" : "Waiting");
    package.Header("major 2");
    if (format.object) package.Header("flags 0x8000");
    std::string text = package.Rooms("rW rO")
                           .Variables({"x", "y", "depth", "sprite_index", "object_index", "layer", "id"})
                           .Options(tree ? " fast-collision on\n" : "")
                           .Text();
    text +=
        "SPRT\n sprite sBox size 16 16 bbox 0 0 15 15 bboxmode 2 frames 1\n"
        " sprite sBig size 32 32 bbox 0 0 31 31 bboxmode 2 frames 1\nend\n";
    text += "OBJT\n object oC persistent on depth -100\n" + Event("create", init) +
            Event("step_begin", Increment("t")) + Event("step", step) + Event("step_end", stepEnd) +
            Event("other 5", When("t", 2, "end2", roomEnd)) +
            " end\n object oProbe\n end\n object oCatcher sprite sBox\n" +
            Event("collision oProbe", Increment("caught")) + " end\n";
    for (int k = 0; k < count; ++k) {
        const Row& r = rows[size_t(k)];
        const std::string player = "oP" + std::to_string(k);
        std::string own;
        if (r.way == kOwnRoomEnd) own = Event("other 5", When("t", 2, "own", Make(r.change, k, true)));
        text += " object oW" + std::to_string(k) + " sprite sBox parent oProbe\n" +
                Event("create", Assign("self", "v", Int(0))) + own + Event("destroy", IncrementElement("gone", k)) +
                Event("collision " + player, IncrementElement("hw", k)) + " end\n";
        text += " object oB" + std::to_string(k) + " sprite sBig parent oProbe\n" +
                Event("collision " + player, IncrementElement("hb", k)) + " end\n";
        text += " object " + player + " sprite sBox\n end\n";
    }
    std::string ids;
    text +=
        "end\nROOM\n room rW size 2000 600 speed 120 persistent on record-version 2\n"
        "  instance 0 0 oC id 100001\n";
    for (int k = 0; k < count; ++k) {
        const int x = RowX(k), y = RowY(k);
        text += "  instance " + std::to_string(x + 40) + " " + std::to_string(y + 40) + " oW" + std::to_string(k) +
                " id " + std::to_string(ProbeId(k)) + "\n";
        text += "  instance " + std::to_string(x + 48) + " " + std::to_string(y + 48) + " oP" + std::to_string(k) +
                " id " + std::to_string(PlayerId(k)) + "\n";
        ids += " " + std::to_string(ProbeId(k)) + " " + std::to_string(PlayerId(k));
    }
    text += "  layer Main instances 0 ids" + ids + "\n  layer Other instances -50\n end\n";
    text +=
        " room rO size 2000 600 speed 120 record-version 2\n  instance 0 0 oCatcher id 100002 scale 125 40\n"
        " end\nend\n";
    return text;
}

// The printed lines by label ("A 3", "away", "order"), in the order printed.
using Printed = std::map<std::string, std::vector<std::string>>;
Printed Lines(const std::vector<std::string>& lines) {
    Printed byLabel;
    for (const std::string& line : lines) {
        const size_t colon = line.find(" : ");
        if (colon != std::string::npos) byLabel[line.substr(0, colon)].push_back(line.substr(colon + 3));
    }
    return byLabel;
}

// A row's answers in its own terms: its probe's id reads "W" (the reference row has another).
std::string InRowTerms(int k, const std::string& answers) {
    std::string out;
    for (size_t at = 0;;) {
        const size_t end = answers.find(' ', at);
        const std::string token = answers.substr(at, end == std::string::npos ? std::string::npos : end - at);
        out += token == std::to_string(ProbeId(k)) ? "W" : token;
        if (end == std::string::npos) return out;
        out += ' ';
        at = end + 1;
    }
}

// The token of the answers at index (counted from 0, split at single spaces) replaced.
std::string Without(const std::string& answers, std::initializer_list<size_t> indices) {
    std::vector<std::string> tokens(1);
    for (const char c : answers) {
        if (c == ' ')
            tokens.emplace_back();
        else
            tokens.back().push_back(c);
    }
    for (const size_t i : indices)
        if (i < tokens.size()) tokens[i] = "?";
    std::string out;
    for (const std::string& token : tokens) out += (out.empty() ? "" : " ") + token;
    return out;
}
// Where the hits of the probe's object and of the object it may change into stand.
constexpr size_t kProbeHits = 14, kChangedHits = 15;

// Each row's "A" and "B" answers in its own terms, as the saving process first printed them.
using Answers = std::map<std::string, std::string>;

class WaitingRoom : public E2ETest, public ::testing::WithParamInterface<Format> {
protected:
    // Runs the saving process and the loading one; checks that the three passes (the saving
    // process's, its own load's, the new process's) agree, and that nothing of the waiting room
    // was found in the other room.
    Answers Run(bool tree, const std::vector<Row>& rows) {
        // Each mode's saving process starts without the other mode's saved game and marker.
        const auto [saving, loading] = RunSavingThenLoading(WritePackage(Game(GetParam(), tree, rows)), 30000);
        EXPECT_TRUE(saving.ExitedWith(0)) << saving.Describe();
        EXPECT_TRUE(loading.ExitedWith(0)) << loading.Describe();
        const Printed saved = Lines(GameLines(saving.outputLines));
        const Printed loaded = Lines(GameLines(loading.outputLines));
        Answers answers;
        const auto passes = [&](const std::string& label) {
            std::vector<std::string> all;
            if (saved.count(label) != 0) all = saved.at(label);
            if (loaded.count(label) != 0) all.insert(all.end(), loaded.at(label).begin(), loaded.at(label).end());
            EXPECT_EQ(all.size(), 3u) << label << ": printed by the saving process (twice) and the loading one";
            return all;
        };
        for (const std::string& away : passes("away"))
            EXPECT_EQ(away, "0 0 0") << "the other room met, found or counted an instance of the waiting room";
        const std::vector<std::string> orders = passes("order");
        for (const std::string& order : orders) {
            EXPECT_EQ(order, orders.front()) << "the room's order after a load";
            double previous = 1e9;
            for (size_t at = order.find(':'); at != std::string::npos; at = order.find(':', at + 1)) {
                const double depth = std::stod(order.substr(at + 1));
                EXPECT_LE(depth, previous) << "the room's list leaves its depth order: " << order;
                previous = depth;
            }
        }
        for (size_t k = 0; k < rows.size(); ++k)
            for (const char* line : {"A ", "B "}) {
                const std::string label = line + std::to_string(k);
                const std::vector<std::string> all = passes(label);
                if (all.size() != 3) continue;
                EXPECT_EQ(all[1], all[0]) << Label(rows[k]) << " (" << line << "): after a load in the same process";
                EXPECT_EQ(all[2], all[0]) << Label(rows[k]) << " (" << line << "): after a load in a new process";
                answers[label] = InRowTerms(int(k), all[0]);
            }
        return answers;
    }
};

TEST_P(WaitingRoom, AChangeInTheRoomEndEventReadsAsInTheLastStepAndOneFromAnotherRoomAsNone) {
    const std::vector<Row> rows = Rows();
    const auto rowOf = [&](const Row& wanted) {
        for (size_t k = 0; k < rows.size(); ++k)
            if (rows[k].change == wanted.change && rows[k].way == wanted.way &&
                rows[k].deactivated == wanted.deactivated)
                return k;
        return rows.size();
    };
    // The untouched probe, back in its room (with each probe activated, line B): every query finds
    // it once, and it meets its player once a step.
    const std::string untouched = GetParam().object ? "1 1 0  null 1 1 1  W W 1  0 1 0 0 | 40 0 0 0 0 1 0"
                                                    : "1 1 0 W -4 1 1 1 W W W 1 W 0 1 0 0 | 40 0 0 0 0 1 0";
    std::map<bool, Answers> byMode;
    for (const bool tree : {false, true}) {
        SCOPED_TRACE(tree ? "collision tree" : "list scans");
        const Answers answers = Run(tree, rows);
        if (answers.size() != 2 * rows.size()) continue;
        for (size_t k = 0; k < rows.size(); ++k) {
            const size_t ref = rowOf(Reference(rows[k]));
            ASSERT_LT(ref, rows.size());
            for (const char* line : {"A ", "B "})
                EXPECT_EQ(answers.at(line + std::to_string(k)), answers.at(line + std::to_string(ref)))
                    << Label(rows[k]) << " (" << line << "), against " << Label(rows[ref]);
            // Deactivated, or activated, and activated again by id: as if nothing had happened.
            if (rows[k].change == kDeactivate || rows[k].change == kActivate) {
                EXPECT_EQ(answers.at("B " + std::to_string(k)), untouched) << Label(rows[k]);
            }
        }
        EXPECT_EQ(answers.at("B 0"), untouched);
        byMode[tree] = answers;
    }
    // The scans and the tree agree. An object whose collisions are off still takes part in every
    // pass without the tree; with it, only through its own search, which its room's taking it back
    // asks for once (line A), whichever instance the pass searches first.
    if (byMode.size() != 2) return;
    for (size_t k = 0; k < rows.size(); ++k)
        for (const char* line : {"A ", "B "}) {
            std::string list = byMode[false].at(line + std::to_string(k)),
                        tree = byMode[true].at(line + std::to_string(k));
            if (rows[k].change == kOff && std::string(line) == "B ") {
                list = Without(list, {kProbeHits, kChangedHits});
                tree = Without(tree, {kProbeHits, kChangedHits});
            }
            EXPECT_EQ(list, tree) << Label(rows[k]) << " (" << line << "): list scans against the collision tree";
        }
}

INSTANTIATE_TEST_SUITE_P(Formats, WaitingRoom, ::testing::Values(Format{"Legacy", false}, Format{"Object", true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
