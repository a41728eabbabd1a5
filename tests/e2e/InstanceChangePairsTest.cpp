// Two changes made to one instance in one step, by a controller or inside the instance's own step
// event, end as the same two changes made in successive steps: every ordered pair of move, scale,
// change mask, deactivate, activate, destroy, change object, change depth, leave the persistent
// room, and its object's collisions off and on.
//
// A game holds each pair three times over, each copy in a region of its own with its own probe
// instance and its own objects (the probe's, the one it may change into, and its sensors'): the
// reference copy makes the first change in one step and the second in the next; the other two
// copies make both in one step, one from the controller and one inside the probe's step event.
// Every region then gets the same line of answers (counts, point, shape and place queries through
// the list scans and the collision tree, the collision events of four stationary sensors, and the
// probe's state), and each copy's line must equal the reference's. Each game runs once without
// and once with the collision tree, and the two must agree: the queries answer alike whether the
// probe's object ends with its collisions on or off, and so do the sensors' collision events
// wherever it ends on (an object whose collisions are off takes part in every pass without the
// tree, and with it only through its own search). A unit test could not put the step's passes,
// the change lists, the room switch and the collision pass together as the frame does.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"

namespace {

using namespace game_text;

enum Change {
    kMove,
    kScale,
    kMask,
    kDeactivate,
    kActivate,
    kDestroy,
    kChangeObject,
    kDepth,
    kLeave,
    kOff,
    kOn,
    kChanges
};
const char* const kChangeNames[kChanges] = {"move",       "scale",          "mask",          "deactivate",
                                            "activate",   "destroy",        "change object", "depth",
                                            "leave room", "collisions off", "collisions on"};

enum Variant { kReference, kSameStep, kOwnEvent };
const char* const kVariantNames[] = {"successive steps", "one step", "one step, inside its own event"};

struct Region {
    Change first;
    Change second;
    Variant variant;
    int slot = 0;  // the step (counted in r0) of the first change; the reference's second comes next
};

bool Has(const Region& r, Change c) { return r.first == c || r.second == c; }
// The probe starts deactivated when only its activation is asked for, and its object starts with
// collisions off when only switching them on is: otherwise the change would do nothing.
bool StartsDeactivated(const Region& r) { return Has(r, kActivate) && !Has(r, kDeactivate); }
bool StartsOff(const Region& r) { return Has(r, kOn) && !Has(r, kOff); }
bool EndsOff(const Region& r) {
    if (Has(r, kOn) && Has(r, kOff)) return r.second == kOff;
    return Has(r, kOff);
}

// A deactivated instance runs no events, so it cannot activate itself; an instance that deactivated
// itself can still change its own object in the rest of its event, which no other instance can do
// to it a step later (a with-statement passes deactivated instances by): that pair has no
// successive-step form to compare with.
//
// Taking the room back enters every instance in the collision tree afresh, which would hide what a
// step did to the tree; and a room change asked for stops the step's remaining events for every
// instance. So the pairs with a room change run in a game of their own, where the controller's
// pairs change in one step and each probe's pair (made in its own event) in a step of its own.
constexpr int kFirstSlot = 2;
std::vector<Region> Regions(bool leaving) {
    std::vector<Region> regions;
    int ownLeaving = 0;
    for (const Variant v : {kReference, kSameStep, kOwnEvent})
        for (int a = 0; a < kChanges; ++a)
            for (int b = 0; b < kChanges; ++b) {
                Region r{Change(a), Change(b), v};
                const bool ownOnly =
                    v == kOwnEvent && (StartsDeactivated(r) || (a == kDeactivate && b == kChangeObject));
                if (a == b || ownOnly || Has(r, kLeave) != leaving) continue;
                r.slot = leaving && v == kOwnEvent ? kFirstSlot + 2 + ownLeaving++ : kFirstSlot;
                regions.push_back(r);
            }
    return regions;
}

std::string Label(const Region& r) {
    return std::string(kChangeNames[r.first]) + ", then " + kChangeNames[r.second] + " (" + kVariantNames[r.variant] +
           ")";
}

// Sprites: the probe's box, the larger box (a mask and the other object's sprite), a dot (the
// sensors, and the controller's mask for its place tests).
constexpr int kBox = 0, kBig = 1;
// Objects: the controller, the sensors' parent, then each region's three: its sensors' (so that a
// collision pair of the list way walks only the region's instances), the probe's, and the one it
// may change into.
constexpr int kSensors = 4, kSensorParent = 1;
int ProbeObject(int k) { return 3 + 3 * k; }
int ChangedObject(int k) { return 4 + 3 * k; }
// Ids: the probe of region k, then its four sensors; written as +N below (the instance 100000 + N).
int ProbeRef(int k) { return 10 + 5 * k; }
int SensorRef(int k, int s) { return 11 + 5 * k + s; }
int ProbeId(int k) { return 100000 + ProbeRef(k); }
// Regions lie in rows of 20, 200 by 120 pixels each; the probe's box is (40, 40) - (55, 55) in it.
constexpr int kColumns = 20, kRegionWidth = 200, kRegionHeight = 120;
int RegionX(int k) { return (k % kColumns) * kRegionWidth; }
int RegionY(int k) { return 100 + (k / kColumns) * kRegionHeight; }
struct Point {
    int x, y;
};
// Sensor dots inside the probe's box where it starts, where it moves, where scaling widens it and
// where the larger mask lowers it.
const Point kSensorAt[kSensors] = {{50, 50}, {110, 50}, {66, 50}, {50, 66}};
// Points of the same four places that no sensor covers.
const Point kProbeAt[kSensors] = {{44, 44}, {104, 44}, {64, 44}, {44, 64}};

std::string Assign(const std::string& target, const std::string& variable, const std::string& value) {
    return value + "pop.v.v " + target + "." + variable + "\n";
}
// A with-block over the instances of target (pushed by the caller).
std::string With(const std::string& target, const std::string& label, const std::string& body) {
    return target + "pushenv " + label + "_end\n" + label + ":\n" + body + label + "_end:\npopenv " + label + "\n";
}

// The change made by the controller (through the probe's id, as an object pool does) or by the
// probe itself.
std::string Make(Change c, int k, bool own) {
    const std::string target = own ? "self" : "+" + std::to_string(ProbeRef(k));
    const std::string probe = own ? Int(-1) : Int(ProbeId(k));
    const std::string tag = "c" + std::to_string(k) + "_" + std::to_string(int(c));
    switch (c) {
        case kMove: return Assign(target, "x", Int(RegionX(k) + 100));
        case kScale: return Assign(target, "image_xscale", Int(2));
        case kMask: return Assign(target, "mask_index", Int(kBig));
        case kDeactivate: return Act("instance_deactivate_object", {probe});
        case kActivate: return Act("instance_activate_object", {probe});
        case kDestroy:
            return Int(1) + "push.i " + std::to_string(k) + "\npop.v.v global.gone[]\n" +
                   (own ? Act("instance_destroy") : Act("instance_destroy", {probe}));
        case kChangeObject: {
            const std::string change = Act("instance_change", {Int(ChangedObject(k)), Int(0)});
            return own ? change : With("push.i " + std::to_string(ProbeId(k)) + "\n", tag, change);
        }
        case kDepth: return Assign(target, "depth", Int(-10 - k));
        case kLeave: return Act("room_goto", {Int(1)});
        case kOff: return Act("object_set_collisions", {Int(ProbeObject(k)), Int(0)});
        case kOn: return Act("object_set_collisions", {Int(ProbeObject(k)), Int(1)});
        default: return "";
    }
}

// Appends the value's text and a space to global.line.
std::string Append(const std::string& value) {
    return Global("line") + value + "call.i string 1\nadd.v.v\n" + Str(" ") + "add.v.v\npop.v.v global.line\n";
}
// global.name + n.
std::string Plus(const std::string& name, int n) { return Global(name) + Int(n) + "add.v.v\n"; }
// The instance whose id is global.name + n, as the target of the next variable reference.
std::string Target(const std::string& name, int n) { return Plus(name, n) + "conv.v.i\n"; }

// The answers about every region, one line each, walked by a loop: global.k counts the regions,
// global.x and global.y stand at the region's corner, global.p is its probe's id, global.w and
// global.b its two objects. A line per region written out would make the package too large to
// build quickly.
std::string AnswersOfEveryRegion(int count) {
    std::string code = SetGlobal("k", Int(0)) + SetGlobal("x", Int(0)) + SetGlobal("y", Int(RegionY(0))) +
                       SetGlobal("p", Int(ProbeId(0))) + SetGlobal("w", Int(ProbeObject(0))) +
                       SetGlobal("b", Int(ChangedObject(0)));
    code += "each:\n" + Global("k") + "push.i " + std::to_string(count) + "\nset.i.v lt\nbf every\n";
    code += SetGlobal("line", Global("k") + "call.i string 1\n" + Str(" ") + "add.v.v\n");
    const std::string probe = Global("w"), changed = Global("b");
    code += Append(Call("instance_exists", {Global("p")}));
    code += Append(Call("instance_number", {probe}));
    code += Append(Call("instance_number", {changed}));
    for (const Point& at : kProbeAt) {
        const std::string px = Plus("x", at.x), py = Plus("y", at.y);
        for (const std::string& object : {probe, changed, Int(-3)})
            code += Append(Call("position_meeting", {px, py, object}));
        code += Append(Call("instance_position", {px, py, Int(-3)}));
        code += Append(Call("place_empty", {px, py}));
        code += Append(Call("place_meeting", {px, py, probe}));
        code += Append(Call("instance_place", {px, py, Int(-3)}));
        code += Append(Call("collision_circle", {px, py, Int(3), Int(-3), Int(0), Int(0)}));
    }
    for (const std::string& object : {probe, changed}) {
        code += Append(Call("collision_rectangle",
                            {Plus("x", 30), Plus("y", 30), Plus("x", 120), Plus("y", 80), object, Int(0), Int(0)}));
        code += Append(Call("collision_point", {Plus("x", 44), Plus("y", 44), object, Int(0), Int(0)}));
    }
    for (const std::string& object : {probe, changed, Int(-3)})
        code += Append(Call("collision_line",
                            {Plus("x", 30), Plus("y", 44), Plus("x", 120), Plus("y", 44), object, Int(0), Int(0)}));
    for (int s = 1; s <= kSensors; ++s)
        code += Append(Target("p", s) + "push.v stack.hw\n") + Append(Target("p", s) + "push.v stack.hb\n");
    // The probe's state, when it was never destroyed (a destroyed one has no variables to read).
    code += Global("k") + "conv.v.i\npush.v global.gone[]\npushi.e 0\nset.i.v eq\nbf kept\n";
    code += Append(Str("|"));
    code += Append(Target("p", 0) + "push.v stack.x\n" + Global("x") + "sub.v.v\n");
    for (const char* variable : {"image_xscale", "mask_index", "depth", "object_index"})
        code += Append(Target("p", 0) + "push.v stack." + variable + "\n");
    code += "kept:\n" + Show(Global("line"));
    // The next region: along the row, or at the start of the next one.
    code += Increment("k") + SetGlobal("x", Plus("x", 200)) + SetGlobal("p", Plus("p", 5)) +
            SetGlobal("w", Plus("w", 3)) + SetGlobal("b", Plus("b", 3));
    code += Global("x") + "push.i " + std::to_string(kColumns * kRegionWidth) + "\nset.i.v lt\nbt each\n" +
            SetGlobal("x", Int(0)) + SetGlobal("y", Plus("y", kRegionHeight)) + "b each\nevery:\n";
    return code;
}

std::string Game(const std::vector<Region>& regions, bool tree) {
    const int count = static_cast<int>(regions.size());
    std::string init = SetGlobal("slot", Int(0)) + SetGlobal("phase", Int(0));
    // gone[k]: region k's probe was destroyed.
    for (int k = count - 1; k >= 0; --k) init += Int(0) + "push.i " + std::to_string(k) + "\npop.v.v global.gone[]\n";
    std::string text = MiniPackage("ChangePairs")
                           .Rooms("r0 r1")
                           .Variables({"x", "depth", "image_xscale", "mask_index", "object_index", "id"})
                           .Code(MiniPackage_Entry(kGlobalInitEntry, init))
                           .GlobalInit(kGlobalInitEntry)
                           .Options(tree ? " fast-collision on\n" : "")
                           .Text();
    text +=
        "SPRT\n sprite sBox size 16 16 bbox 0 0 15 15 bboxmode 2 frames 1\n"
        " sprite sBig size 32 32 bbox 0 0 31 31 bboxmode 2 frames 1\n"
        " sprite sDot size 2 2 bbox 0 0 1 1 bboxmode 2 frames 1\nend\n";

    // The controller: counts the steps it spends in r0 (a trip to r1 comes straight back), makes
    // the changes, zeroes the sensors' counts two steps before the answers, and ends the game.
    std::string setUp;
    std::map<int, std::string> bySlot;
    int last = 0;
    for (int k = 0; k < count; ++k) {
        const Region& r = regions[size_t(k)];
        last = std::max(last, r.slot + 1);
        if (StartsDeactivated(r)) setUp += Make(kDeactivate, k, false);
        if (StartsOff(r)) setUp += Make(kOff, k, false);
        if (r.variant == kOwnEvent) continue;
        bySlot[r.slot] += Make(r.first, k, false);
        // A destroyed instance's variables cannot be set through its id, in the same step or later
        // ("Unable to find any instance"): the built-ins that take the id find nothing instead.
        const bool byVariable = r.second == kMove || r.second == kScale || r.second == kMask || r.second == kDepth;
        if (r.first == kDestroy && byVariable) continue;
        bySlot[r.variant == kSameStep ? r.slot : r.slot + 1] += Make(r.second, k, false);
    }
    // A step to settle, then the sensors count for two steps.
    const int zeroSlot = last + 2, answerSlot = last + 3;
    std::string changes = When("phase", 1, "setup", setUp);
    for (const auto& [slot, code] : bySlot) changes += When("phase", slot, "slot" + std::to_string(slot), code);
    const std::string zero = With("push.i " + std::to_string(kSensorParent) + "\n", "sensors",
                                  Assign("self", "hw", Int(0)) + Assign("self", "hb", Int(0)));
    std::string answers = AnswersOfEveryRegion(count);
    // Every instance in the order with(all) walks them, with its depth.
    answers += With("push.i -3\n", "order",
                    Show(Str("o ") + "push.v self.id\ncall.i string 1\nadd.v.v\n" + Str(" ") +
                         "add.v.v\npush.v self.depth\ncall.i string 1\nadd.v.v\n"));
    const std::string inR1 = "pushbltn.v room\npushi.e 1\nset.i.v eq\n";
    const std::string beginStep = inR1 + "bf in_r0\n" + Act("room_goto", {Int(0)}) + SetGlobal("phase", Int(0)) +
                                  "b begun\nin_r0:\n" + Increment("slot") + SetGlobal("phase", Global("slot")) +
                                  When("phase", zeroSlot, "zero", zero) + "begun:\n";
    text += "OBJT\n object oC persistent on depth -1 mask sDot\n" + Event("step_begin", beginStep) +
            Event("step", changes) +
            Event("step_end", When("phase", answerSlot, "answers", answers + Act("game_end"))) + " end\n" +
            " object oSensor\n end\n";
    // The probe's object and the one it may change into count their meetings with each sensor.
    const auto counting = [](int k, const char* variable) {
        return Event("collision oS" + std::to_string(k), std::string("push.v other.") + variable +
                                                             "\npushi.e 1\nadd.i.v\npop.v.v other." + variable + "\n");
    };
    for (int k = 0; k < count; ++k) {
        const Region& r = regions[size_t(k)];
        std::string own;
        if (r.variant == kOwnEvent)
            own = Event("step", When("phase", r.slot, "own", Make(r.first, k, true) + Make(r.second, k, true)));
        text += " object oS" + std::to_string(k) + " sprite sDot depth 100000 parent oSensor visible off\n" +
                Event("create", Assign("self", "hw", Int(0)) + Assign("self", "hb", Int(0))) + " end\n";
        text += " object oW" + std::to_string(k) + " sprite sBox visible off depth " + std::to_string(10 + k) + "\n" +
                own + counting(k, "hw") + " end\n";
        text += " object oB" + std::to_string(k) + " sprite sBig visible off depth " + std::to_string(5000 + k) + "\n" +
                counting(k, "hb") + " end\n";
    }
    const int columns = 20;
    const int rows = (count + columns - 1) / columns;
    text += "end\nROOM\n room r0 size " + std::to_string(columns * 200) + " " + std::to_string(100 + rows * 120) +
            " speed 120 persistent on views on\n  view 0 visible on view 0 0 320 240 port 0 0 320 240\n"
            "  instance 0 0 oC id 100001\n";
    for (int k = 0; k < count; ++k) {
        const int x = RegionX(k), y = RegionY(k);
        text += "  instance " + std::to_string(x + 40) + " " + std::to_string(y + 40) + " oW" + std::to_string(k) +
                " id " + std::to_string(ProbeId(k)) + "\n";
        for (int s = 0; s < kSensors; ++s)
            text += "  instance " + std::to_string(x + kSensorAt[s].x) + " " + std::to_string(y + kSensorAt[s].y) +
                    " oS" + std::to_string(k) + " id " + std::to_string(100000 + SensorRef(k, s)) + "\n";
    }
    text += " end\n room r1 speed 120\n end\nend\n";
    return text;
}

struct GameAnswers {
    std::map<int, std::string> regions;  // region index: its answers
    std::vector<std::string> order;      // "id depth" in with(all) order
};

// A region's answers in its own terms: its probe's id as "P", its depth and object as which of
// the region's own they are (its x the game gives from the region's left). Anything else (another region's instance,
// say) stays as printed, and differs.
std::string InRegionTerms(int k, const std::string& answers) {
    std::vector<std::string> tokens;
    for (size_t at = 0, end; at < answers.size(); at = end + 1) {
        end = answers.find(' ', at);
        if (end == std::string::npos) end = answers.size();
        if (end > at) tokens.push_back(answers.substr(at, end - at));
    }
    for (std::string& token : tokens)
        if (token == std::to_string(ProbeId(k))) token = "P";
    // x, image_xscale, mask_index, depth, object_index close the line after "|" when the probe was
    // kept.
    const auto bar = std::find(tokens.begin(), tokens.end(), "|");
    if (tokens.end() - bar == 6) {
        const size_t x = size_t(bar - tokens.begin()) + 1;
        const std::map<std::string, std::string> depths = {
            {std::to_string(10 + k), "own"}, {std::to_string(-10 - k), "set"}, {std::to_string(5000 + k), "changed"}};
        const std::map<std::string, std::string> objects = {{std::to_string(ProbeObject(k)), "W"},
                                                            {std::to_string(ChangedObject(k)), "B"}};
        if (depths.count(tokens[x + 3]) != 0) tokens[x + 3] = depths.at(tokens[x + 3]);
        if (objects.count(tokens[x + 4]) != 0) tokens[x + 4] = objects.at(tokens[x + 4]);
    }
    std::string joined;
    for (const std::string& token : tokens) joined += token + " ";
    return joined;
}

// The answers with the sensors' collision counts (the eight after the counts, points, shapes and
// lines) left out.
std::string WithoutSensorCounts(const std::string& answers) {
    constexpr size_t kFirstCount = 3 + 8 * kSensors + 4 + 3;
    std::string out;
    size_t index = 0;
    for (size_t at = 0, end; at < answers.size(); at = end + 1, ++index) {
        end = answers.find(' ', at);
        if (end == std::string::npos) end = answers.size();
        out += index >= kFirstCount && index < kFirstCount + 2 * kSensors ? "?" : answers.substr(at, end - at);
        out += ' ';
    }
    return out;
}

GameAnswers Read(const std::vector<std::string>& lines) {
    GameAnswers answers;
    for (const std::string& line : lines) {
        if (line.rfind("o ", 0) == 0) {
            answers.order.push_back(line.substr(2));
            continue;
        }
        const size_t space = line.find(' ');
        if (space == std::string::npos || line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
        const int k = std::stoi(line.substr(0, space));
        answers.regions[k] = InRegionTerms(k, line.substr(space + 1));
    }
    return answers;
}

class InstanceChangePairs : public E2ETest {};

TEST_F(InstanceChangePairs, TwoChangesInOneStepEndAsInSuccessiveSteps) {
    for (const bool leaving : {false, true}) {
        SCOPED_TRACE(leaving ? "pairs that leave the room" : "the other pairs");
        const std::vector<Region> regions = Regions(leaving);
        std::map<std::pair<int, int>, int> reference;  // (first, second): region
        for (size_t k = 0; k < regions.size(); ++k)
            if (regions[k].variant == kReference) reference[{regions[k].first, regions[k].second}] = int(k);
        std::map<bool, GameAnswers> byMode;
        for (const bool tree : {false, true}) {
            SCOPED_TRACE(tree ? "collision tree" : "list scans");
            std::filesystem::remove(dir() / "out.txt");  // the last game's lines
            const RunResult r = RunUntilQuit(WritePackage(Game(regions, tree)), 60000);
            ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
            const GameAnswers answers = Read(GameLines(r.outputLines));
            ASSERT_EQ(answers.regions.size(), regions.size()) << r.Describe();
            for (size_t k = 0; k < regions.size(); ++k) {
                const Region& region = regions[k];
                if (region.variant == kReference) continue;
                const int ref = reference.at({region.first, region.second});
                EXPECT_EQ(answers.regions.at(int(k)), answers.regions.at(ref)) << Label(region);
            }
            // The room's list keeps its depth order (greatest first) through every change.
            const auto depthOf = [](const std::string& entry) { return std::stod(entry.substr(entry.find(' ') + 1)); };
            for (size_t i = 1; i < answers.order.size(); ++i)
                EXPECT_GE(depthOf(answers.order[i - 1]), depthOf(answers.order[i]))
                    << answers.order[i - 1] << " before " << answers.order[i];
            byMode[tree] = answers;
        }
        // Scans and tree searches agree; the sensors' counts only where the probe's object ends
        // with its collisions on.
        for (const auto& [pair, k] : reference) {
            std::string list = byMode[false].regions.at(k), tree = byMode[true].regions.at(k);
            if (EndsOff(regions[size_t(k)])) {
                list = WithoutSensorCounts(list);
                tree = WithoutSensorCounts(tree);
            }
            EXPECT_EQ(list, tree) << "scans against the tree: " << Label(regions[size_t(k)]);
        }
    }
}

}  // namespace
