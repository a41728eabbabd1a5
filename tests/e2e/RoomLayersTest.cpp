// Room layers through the real runner: a camera-mode game whose first room has an instance layer
// (with a background, a tile and an asset layer beside it) and whose second room has no layer
// records, entered by room_goto.
#include "GameText.h"
#include "Harness.h"
#include "MiniPackage.h"

namespace {

using RoomLayers = E2ETest;
using namespace game_text;

// Prints the instance's id, depth and layer.
const std::string kShowPlace = Show("push.v self.id\n") + Show("push.v self.depth\n") + Show("push.v self.layer\n");

std::string LayersGame() {
    return MiniPackage("Layers").Header("major 2").Rooms("r0 r1").Variables({"id", "depth", "layer"}).Text() +
           "OBJT\n"
           " object oShow depth 40\n  event create\n" + kShowPlace + "exit.i\n  end\n end\n"
           " object oGo\n  event step\n" + Drop(Call("room_goto", {Int(1)})) + "exit.i\n  end\n end\n"
           "end\n"
           "ROOM\n"
           " room r0 record-version 2\n"
           "  instance 0 0 oShow id 100001\n  instance 0 0 oShow id 100002\n  instance 0 0 oShow id 100003\n"
           "  instance 0 0 oGo id 100004\n"
           "  layer Instances instances 100 ids 100001 100002 100003\n"
           "  layer Backdrop background 300 colour 0xFF000000 anim 1 1\n"
           "  layer Ground tiles 200 tileset 0 cells 2 1 1 2\n"
           "  layer Assets assets 50\n"
           "  layer-tile 0 0 0 0 0 16 16 0\n"
           "  layer-sprite sTree 0 8 8\n"
           " end\n"
           " room r1 record-version 2\n"
           "  code\n" + Drop(Call("game_end")) + "exit.i\n  end\n"
           "  instance 0 0 oShow id 100010\n  instance 5 0 oShow id 100011\n"
           " end\n"
           "end\n";
}

TEST_F(RoomLayers, InstancesJoinTheirLayerOrAnAutoLayerAtTheirDepth) {
    const RunResult r = RunUntilQuit(WritePackage(LayersGame()), 10000);
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    // Room 0: the instance layer (id 1) gives them its depth. Room 1 has no layer records: the
    // instances stay at their object's depth on an auto-created layer, which `layer` does not
    // name.
    EXPECT_EQ(r.outputLines, (std::vector<std::string>{"100001", "100", "1", "100002", "100", "1", "100003", "100", "1",
                                                       "100010", "40", "-1", "100011", "40", "-1"}))
        << r.Describe();
}

// The layers let go of their instances before the room-end events: there an instance reads layer
// -1 while its layer stays in the room, found by name. Leaving for another room and ending the
// game leave it the same way.
TEST_F(RoomLayers, InTheRoomEndEventAnInstanceIsOnNoLayer) {
    const std::string layer = "push.v self.layer\n";
    const std::string leaving = Show(Str("end")) + Show(layer) + Show(Call("layer_get_id", {Str("Instances")}));
    const std::string objects = "OBJT\n object oShow\n" + Event("create", Show(layer)) + Event("other 5", leaving) +
                                " end\n object oGo\n" + Event("step", Drop(Call("room_goto", {Int(1)}))) +
                                " end\nend\n";
    const std::string rooms =
        "ROOM\n"
        " room r0 record-version 2\n"
        "  instance 0 0 oShow id 100001\n  instance 0 0 oGo id 100002\n"
        "  layer Instances instances 100 id 7 ids 100001 100002\n"
        " end\n"
        " room r1 record-version 2\n"
        "  code\n" +
        Drop(Call("game_end")) +
        "exit.i\n  end\n"
        "  instance 0 0 oShow id 100010\n"
        "  layer Instances instances 100 id 8 ids 100010\n"
        " end\n"
        "end\n";
    const std::string game =
        MiniPackage("LayerEnd").Header("major 2").Rooms("r0 r1").Variables({"layer"}).Text() + objects + rooms;
    const RunResult r = RunWindowed(WritePackage(game));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines), (std::vector<std::string>{"7", "end", "-1", "7", "8", "end", "-1", "8"}))
        << r.Describe();
}

// The persistent oP (on layer 7 of r0) visits r1, where it arrives on an automatic layer, and comes
// back to r0, made anew with its own oP: the carried state goes into that instance, which stays on
// the layer the room gave it. Destroyed there, it leaves the layer with oW's element alone.
TEST_F(RoomLayers, ACarriedInstanceTakingItsPlaceInTheRoomKeepsThatLayer) {
    const std::string objects =
        "OBJT\n object oP persistent on\n" + Event("other 4", Show("push.v self.layer\n")) +
        Event("step", Increment("t") + When("t", 1, "away", Drop(Call("room_goto", {Int(1)}))) +
                          When("t", 2, "back", Drop(Call("room_goto", {Int(0)}))) +
                          When("t", 3, "gone", Drop(Call("instance_destroy")))) +
        " end\n object oW\n" +
        Event("step",
              Increment("w") + When("w", 2, "count",
                                    Show(Call("array_length_1d", {Call("layer_get_all_elements", {Str("Inst")})})) +
                                        Drop(Call("game_end")))) +
        " end\nend\n";
    const std::string rooms =
        "ROOM\n"
        " room r0 speed 60 record-version 2\n"
        "  instance 0 0 oP id 100001\n  instance 0 0 oW id 100002\n"
        "  layer Inst instances 100 id 7 ids 100001 100002\n"
        " end\n"
        " room r1 speed 60 record-version 2\n  layer Other instances 50 id 9\n end\n"
        "end\n";
    const std::string game =
        MiniPackage("Carried")
            .Header("major 2")
            .Rooms("r0 r1")
            .Variables({"layer"})
            .Code(MiniPackage_Entry(kGlobalInitEntry, SetGlobal("t", Int(0)) + SetGlobal("w", Int(0))))
            .GlobalInit(kGlobalInitEntry)
            .Text() +
        objects + rooms;
    const RunResult r = RunWindowed(WritePackage(game));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines), (std::vector<std::string>{"7", "-1", "7", "1"})) << r.Describe();
}

// A layer changed while it is being drawn: the instance on layer B destroys B, or moves it to the
// front or the back, in its draw event; in the last room B's begin script destroys B. Each room
// draws twice. No layer is skipped or drawn twice in the frame of the change, and the next frame
// draws the new order. oA's pre-draw event ("pre") shows the pre-draw pass walking every layer
// too. Run end to end: the room drawing, its passes and the layer scripts are the runner's frame.
TEST_F(RoomLayers, ALayerChangedWhileItIsDrawnNeitherSkipsNorRepeatsLayers) {
    const std::string actions = When("act", 1, "kill", Drop(Call("layer_destroy", {"push.v self.layer\n"}))) +
                                When("act", 2, "front", Drop(Call("layer_depth", {"push.v self.layer\n", Int(50)}))) +
                                When("act", 3, "back", Drop(Call("layer_depth", {"push.v self.layer\n", Int(400)})));
    const std::string objects =
        "OBJT\n object oA\n" + Event("draw", Show(Str("A"))) + Event("draw 76", Show(Str("pre"))) +
        " end\n object oB\n" + Event("draw", Show(Str("B")) + actions) + " end\n object oC\n" +
        Event("draw", Show(Str("C"))) + " end\n object oRun\n" +
        Event("step", Increment("s") + When("s", 3, "next",
                                            SetGlobal("s", Int(0)) + Increment("act") +
                                                When("act", 2, "r2", Drop(Call("room_goto_next"))) +
                                                When("act", 3, "r3", Drop(Call("room_goto_next"))) +
                                                When("act", 4, "r4", Drop(Call("room_goto_next"))) +
                                                When("act", 5, "done", Drop(Call("game_end"))))) +
        " end\nend\n";
    std::string rooms = "ROOM\n";
    for (int k = 1; k <= 4; ++k) {
        const auto id = [k](int n) { return std::to_string(100000 + 10 * k + n); };
        rooms += " room r" + std::to_string(k) + " record-version 2\n";
        if (k == 4)
            rooms += "  code\n" + Drop(Call("layer_script_begin", {Call("layer_get_id", {Str("B")}), Int(0)})) +
                     "exit.i\n  end\n";
        rooms += "  instance 0 0 oA id " + id(1) + "\n  instance 0 0 oB id " + id(2) + "\n  instance 0 0 oC id " +
                 id(3) + "\n  instance 0 0 oRun id " + id(4) + "\n" + "  layer A instances 100 ids " + id(1) + " " +
                 id(4) + "\n  layer B instances 200 ids " + id(2) + "\n  layer C instances 300 ids " + id(3) + "\n end\n";
    }
    rooms += "end\n";
    const std::string kill = Drop(Call("layer_destroy", {Call("layer_get_id", {Str("B")})}));
    const std::string game = MiniPackage("Redrawn")
                                 .Header("major 2")
                                 .Rooms("r1 r2 r3 r4")
                                 .Variables({"layer"})
                                 .Scripts(" script scrKill zv_Script_scrKill\n")
                                 .Code(MiniPackage_Entry("zv_Script_scrKill", kill) +
                                       MiniPackage_Entry(kGlobalInitEntry, SetGlobal("s", Int(0)) + SetGlobal("act", Int(1))))
                                 .GlobalInit(kGlobalInitEntry)
                                 .Text() +
                             objects + rooms;
    const RunResult r = RunWindowed(WritePackage(game));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines), (std::vector<std::string>{
                                            // destroyed in its own draw event
                                            "pre", "C", "B", "A", "pre", "C", "A",
                                            // moved to the front
                                            "pre", "C", "B", "A", "pre", "C", "A", "B",
                                            // moved to the back
                                            "pre", "C", "B", "A", "pre", "B", "C", "A",
                                            // destroyed by its begin script in the pre-draw pass
                                            "pre", "C", "A", "pre", "C", "A"}))
        << r.Describe();
}

// Instances moved between layers while those layers are drawn. Three layers, Back, Mid and Front,
// drawn in that order; Mid holds three instances. In the first frame the first of them puts
// itself on Front (not drawn yet), the one after it on Back (drawn already) and Front's instance
// on Back too, before its turn, and makes two new instances, on Front and on Back. Each draws
// exactly once in that frame, where it stood when the pass began; the new one on Front draws at
// the end of Front's turn and the one on Back waits for the next frame, which draws the new
// order. Room r1 moves them in the draw event, room r2 in the draw-end pass; each instance prints
// its id in the pass of its room.
TEST_F(RoomLayers, AnInstanceMovedBetweenLayersWhileTheyAreDrawnDrawsOnceAFrame) {
    const std::string mid = Call("layer_get_id", {Str("Mid")});
    const auto onto = [](const char* name, const std::string& id) {
        return Drop(Call("layer_add_instance", {Call("layer_get_id", {Str(name)}), id}));
    };
    const std::string act = "push.v global.acted\npushi.e 0\nset.i.v eq\nbf acted\npush.v self.layer\n" + mid +
                            "set.v.v eq\nbf acted\n" + SetGlobal("acted", Int(1)) + onto("Front", "push.v self.id\n") +
                            onto("Back", Global("next")) + onto("Back", Global("far")) +
                            Drop(Call("instance_create_layer", {Int(0), Int(0), Str("Front"), Int(0)})) +
                            Drop(Call("instance_create_layer", {Int(0), Int(0), Str("Back"), Int(0)})) + "acted:\n";
    const auto drawIn = [&](int pass) {
        return When("pass", pass, "mine", Show("push.v self.id\n") + When("s", 1, "first", act));
    };
    const std::string objects =
        "OBJT\n object oD\n" + Event("draw", drawIn(0)) + Event("draw 73", drawIn(1)) + " end\n object oRun\n" +
        Event("step", Increment("s") + When("s", 1, "f1", Show(Str("frame 1"))) +
                          When("s", 2, "f2", Show(Str("frame 2"))) +
                          When("s", 3, "next",
                               SetGlobal("s", Int(0)) + SetGlobal("acted", Int(0)) + Increment("pass") +
                                   When("pass", 1, "r2", Drop(Call("room_goto_next"))) +
                                   When("pass", 2, "done", Drop(Call("game_end"))))) +
        " end\nend\n";
    std::string rooms = "ROOM\n";
    for (int k = 1; k <= 2; ++k) {
        const auto id = [k](int n) { return std::to_string(100000 + 10 * k + n); };
        rooms += " room r" + std::to_string(k) + " record-version 2\n  code\n" +
                 SetGlobal("next", Int(100000 + 10 * k + 3)) + SetGlobal("far", Int(100000 + 10 * k + 5)) +
                 "exit.i\n  end\n";
        for (int n = 1; n <= 6; ++n)
            rooms += "  instance 0 0 " + std::string(n == 6 ? "oRun" : "oD") + " id " + id(n) + "\n";
        rooms += "  layer Back instances 300 ids " + id(1) + " " + id(6) + "\n  layer Mid instances 200 ids " + id(2) +
                 " " + id(3) + " " + id(4) + "\n  layer Front instances 100 ids " + id(5) + "\n end\n";
    }
    rooms += "end\n";
    const std::string game =
        MiniPackage("Moved")
            .Header("major 2")
            .Rooms("r1 r2")
            .Variables({"id", "layer"})
            .Code(MiniPackage_Entry(kGlobalInitEntry,
                                    SetGlobal("s", Int(0)) + SetGlobal("pass", Int(0)) + SetGlobal("acted", Int(0))))
            .GlobalInit(kGlobalInitEntry)
            .Text() +
        objects + rooms;
    const RunResult r = RunWindowed(WritePackage(game));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    // Back holds 100011, Mid 100012 to 100014, Front 100015 (and 100021 to 100025 in r2). 100012
    // moves itself to Front, 100013 and 100015 to Back, and makes a on Front and b on Back (the
    // ids after the rooms' own: 100027 and 100028 in r1, 100029 and 100030 in r2).
    const std::vector<std::string> frames = {"frame 1", "1", "2", "3", "4", "5", "a",
                                             "frame 2", "b", "5", "3", "1", "4", "a", "2"};
    std::vector<std::string> expected;
    for (int k = 1; k <= 2; ++k)
        for (const std::string& line : frames) {
            if (line.size() > 1)
                expected.push_back(line);
            else if (line[0] >= 'a')
                expected.push_back(std::to_string(100027 + 2 * (k - 1) + (line[0] - 'a')));
            else
                expected.push_back(std::to_string(100000 + 10 * k + (line[0] - '0')));
        }
    EXPECT_EQ(GameLines(r.outputLines), expected) << r.Describe();
}

}  // namespace
