// Particle systems in the real runner's rooms, read back from presented frames: a system on a
// layer between two sprite layers, systems across a room change, and a legacy room's systems among
// instances by depth. Only the real frame step and room drawing show where a system lands between
// what the room draws, and what a room change does to systems.
#include <gtest/gtest.h>

#include <algorithm>

#include "GameText.h"
#include "Harness.h"
#include "ImageFixtures.h"
#include "MiniPackage.h"

namespace fs = std::filesystem;

namespace {

using namespace game_text;

// Captured pixels are 0xAABBGGRR.
constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0xFF00FF00, kBlue = 0xFFFF0000, kBlack = 0xFF000000;

// Four solid 16 x 16 sprites centred on their origin: red 0, green 1, blue 2, yellow 3.
std::string Sprites() {
    const std::string page = image_fixtures::RgbaPngHex(64, 16, [](int x, int) -> uint32_t {
        return x < 16 ? 0xFF0000FF : x < 32 ? 0x00FF00FF : x < 48 ? 0x0000FFFF : 0xFFFF00FF;
    });
    return "TPAG\n page r 0 0 16 16 0 0 16 16 16 16 0\n page g 16 0 16 16 0 0 16 16 16 16 0\n"
           " page b 32 0 16 16 0 0 16 16 16 16 0\n page y 48 0 16 16 0 0 16 16 16 16 0\nend\n"
           "SPRT\n sprite sprRed size 16 16 origin 8 8 pages r\n sprite sprGreen size 16 16 origin 8 8 pages g\n"
           " sprite sprBlue size 16 16 origin 8 8 pages b\n sprite sprYellow size 16 16 origin 8 8 pages y\nend\n"
           "TXTR\n texture 0\n hex " + page + "\nend\n";
}

// A type drawn with that sprite, lasting 1000 steps, into the global t.
std::string SpriteType(int sprite) {
    return SetGlobal("t", Call("part_type_create")) +
           Drop(Call("part_type_sprite", {Global("t"), Int(sprite), Int(0), Int(0), Int(0)})) +
           Drop(Call("part_type_life", {Global("t"), Int(1000), Int(1000)}));
}
std::string Particle(const std::string& system, int x, int y) {
    return Drop(Call("part_particles_create", {system, Int(x), Int(y), Global("t"), Int(1)}));
}

class ParticleGame : public E2ETest {
protected:
    // Runs the game windowed; the fourth presented frame is read back.
    PamImage Run(const std::string& text, RunResult& r) {
        const fs::path frame = dir() / "frame.pam";
        r = RunWindowed(WritePackage(text), {}, {"CORVANE_TEST_CAPTURE=4:" + frame.string()});
        EXPECT_TRUE(r.ExitedWith(0)) << r.Describe();
        return Harness_ReadPam(frame);
    }
    // The controller: create runs create, the game ends on step 6.
    static std::string Controller(const std::string& create, const std::string& depth = "") {
        return " object oRun" + depth + "\n" +
               Event("create", "pushi.e 0\npush.i 6\npop.i.i self.alarm[]\n" + create) +
               Event("alarm 0", Drop(Call("game_end"))) + " end\n";
    }
};

// Between the red layer (depth 100) and the green one (300): over green at x 48, under red at 16.
// part_system_layer answers -1 even when it moves the system (to Far, below everything, and back).
TEST_F(ParticleGame, ALayerSystemDrawsBetweenTheLayersAroundIt) {
    const std::string create =
        SpriteType(2) + SetGlobal("ps", Call("part_system_create_layer", {Str("Mid"), Int(0)})) +
        Particle(Global("ps"), 16, 16) + Particle(Global("ps"), 48, 16) +
        Show(Call("part_system_create_layer", {Int(77), Int(1)})) + Show(Call("part_system_create")) +
        Show(Call("part_system_get_layer", {Global("ps")})) +
        Show(Call("part_system_layer", {Global("ps"), Str("Far")})) +
        Show(Call("part_system_get_layer", {Global("ps")})) +
        Show(Call("part_system_layer", {Global("ps"), Int(2)})) +
        Show(Call("part_system_get_layer", {Global("ps")}));
    const std::string text =
        MiniPackage("Particles").Header("major 2").Header("size 64 32").Rooms("r0").Variables({"alarm"}).Text() +
        Sprites() + "OBJT\n" + Controller(create) + "end\n" +
        "ROOM\n room r0 size 64 32 colour 0 record-version 2\n  instance 200 200 oRun id 100001\n"
        "  layer Top assets 100\n  layer-sprite upper 0 16 16\n"
        "  layer Mid assets 200\n"
        "  layer Bottom assets 300\n  layer-sprite lowerA 1 16 16\n  layer-sprite lowerB 1 48 16\n"
        "  layer Inst instances 400 ids 100001\n  layer Far assets 500\n end\nend\n";
    RunResult r;
    const PamImage image = Run(text, r);
    ASSERT_TRUE(image.ok) << r.Describe();
    EXPECT_EQ(image.At(16, 16), kRed);
    EXPECT_EQ(image.At(48, 16), kBlue);
    EXPECT_EQ(image.At(32, 16), kBlack);
    // A missing layer makes nothing (the next system is index 1). Mid is layer 2, Far 5: the system
    // moves there and back, by name and by id.
    EXPECT_EQ(GameLines(r.outputLines), (std::vector<std::string>{"-1", "1", "2", "-1", "5", "-1", "2"}))
        << r.Describe();
}

// A room change ends the non-persistent system; the persistent one keeps its particles and its
// layer, and draws in the new room.
TEST_F(ParticleGame, OnlyPersistentSystemsOutliveTheirRoom) {
    const std::string first = SpriteType(2) +
                              SetGlobal("gone", Call("part_system_create_layer", {Str("L"), Int(0)})) +
                              SetGlobal("kept", Call("part_system_create_layer", {Str("L"), Int(1)})) +
                              Particle(Global("gone"), 16, 16) + Particle(Global("kept"), 48, 16) +
                              Particle(Global("kept"), 48, 16) + Drop(Call("room_goto", {Int(1)}));
    const std::string second = Show(Call("part_system_exists", {Global("gone")})) +
                               Show(Call("part_system_exists", {Global("kept")})) +
                               Show(Call("part_particles_count", {Global("kept")})) +
                               Show(Call("part_system_get_layer", {Global("kept")}));
    const std::string text =
        MiniPackage("Rooms").Header("major 2").Header("size 64 32").Rooms("r0 r1").Variables({"alarm"}).Text() +
        Sprites() + "OBJT\n object oFirst\n" + Event("create", first) + " end\n" + Controller(second) + "end\n" +
        "ROOM\n room r0 size 64 32 record-version 2\n  instance 0 0 oFirst id 100001\n"
        "  layer L assets 100\n  layer I instances 200 ids 100001\n end\n"
        " room r1 size 64 32 colour 0 record-version 2\n  instance 0 0 oRun id 100002\n"
        "  layer L assets 100\n  layer I instances 200 ids 100002\n end\nend\n";
    RunResult r;
    const PamImage image = Run(text, r);
    ASSERT_TRUE(image.ok) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines), (std::vector<std::string>{"0", "1", "2", "1"})) << r.Describe();
    EXPECT_EQ(image.At(48, 16), kBlue);
    EXPECT_EQ(image.At(16, 16), kBlack);
}

// A legacy room: the system at depth 5 between the instances at 10 (red, under it) and 0 (green,
// over it); a system at -100000000 is never drawn.
TEST_F(ParticleGame, ALegacyRoomDrawsSystemsAmongInstancesByDepth) {
    const std::string create = SpriteType(2) + SetGlobal("ps", Call("part_system_create")) +
                               Drop(Call("part_system_depth", {Global("ps"), Int(5)})) +
                               Particle(Global("ps"), 16, 16) + Particle(Global("ps"), 48, 16) +
                               SetGlobal("deep", Call("part_system_create")) +
                               Drop(Call("part_system_depth", {Global("deep"), Int(-100000000)})) +
                               Particle(Global("deep"), 32, 24);
    const std::string text =
        MiniPackage("Legacy").Header("size 64 32").Rooms("r0").Variables({"alarm"}).Text() + Sprites() +
        "OBJT\n" + Controller(create, " depth 50") + " object oRed sprite 0 depth 10\n end\n" +
        " object oGreen sprite 1 depth 0\n end\nend\n" +
        "ROOM\n room r0 size 64 32 colour 0\n  instance 200 200 oRun\n  instance 16 16 oRed\n"
        "  instance 48 16 oGreen\n end\nend\n";
    RunResult r;
    const PamImage image = Run(text, r);
    ASSERT_TRUE(image.ok) << r.Describe();
    EXPECT_EQ(image.At(16, 16), kBlue);
    EXPECT_EQ(image.At(48, 16), kGreen);
    EXPECT_EQ(image.At(32, 28), kBlack);
}

// The effect built-ins in a legacy room at 30 steps a second (speed factor 1): the first effect
// makes the below system (0) and the above system (1); each row's recipe leaves its number of
// particles in its system, which effect_clear empties. Sizes other than 0 and 2 are medium; a
// kind past the last makes the systems and nothing more.
TEST_F(ParticleGame, EffectsFillTheSystemAboveOrBelow) {
    const struct {
        bool above;
        int kind, size, particles;
    } rows[] = {
        {false, 12, 1, 0},  {true, 0, 0, 21},  {false, 1, 1, 1},  {true, 2, 2, 1},    {true, 3, 0, 75},
        {false, 3, 1, 150}, {true, 3, 2, 250}, {false, 4, 2, 16}, {true, 5, 7, 11},   {true, 6, 0, 1},
        {false, 7, 1, 1},   {true, 8, 2, 1},   {true, 9, 0, 1},   {false, 10, 2, 9},  {true, 11, 1, 3},
    };
    std::string create = Show(Call("part_system_exists", {Int(0)})) + Show(Call("part_system_exists", {Int(1)}));
    std::vector<std::string> expected = {"0", "0"};
    for (const auto& row : rows) {
        const int system = row.above ? 1 : 0;
        create += Drop(Call(row.above ? "effect_create_above" : "effect_create_below",
                            {Int(row.kind), Int(40), Int(20), Int(row.size), Int(0xFFFFFF)})) +
                  Show(Call("part_particles_count", {Int(system)})) +
                  Show(Call("part_particles_count", {Int(1 - system)})) + Drop(Call("effect_clear"));
        expected.push_back(std::to_string(row.particles));
        expected.push_back("0");
    }
    create += Show(Call("part_system_exists", {Int(0)})) + Show(Call("part_system_exists", {Int(1)}));
    expected.insert(expected.end(), {"1", "1"});
    const std::string text = MiniPackage("Effects").Header("size 64 32").Rooms("r0").Variables({"alarm"}).Text() +
                             "OBJT\n" + Controller(create) + "end\nROOM\n room r0 size 64 32 speed 30\n"
                             "  instance 0 0 oRun\n end\nend\n";
    const RunResult r = RunGame(WritePackage(text));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    EXPECT_EQ(GameLines(r.outputLines), expected) << r.Describe();
}

}  // namespace

namespace {

// A system holds at most a million particles. Asked for more in a script's call, it reports once,
// naming the event that asked; a stream that overflows it reports once in each step's update, and
// the game goes on with the system full.
TEST_F(ParticleGame, ASystemStopsAtAMillionParticlesReportingOncePerCallOrStep) {
    const std::string create =
        SetGlobal("sys", Call("part_system_create")) + SetGlobal("t", Call("part_type_create")) +
        Drop(Call("part_type_life", {Global("t"), Int(1000), Int(1000)})) +
        Drop(Call("part_particles_create", {Global("sys"), Int(0), Int(0), Global("t"), Int(1500000)})) +
        Show(Call("part_particles_count", {Global("sys")})) + Drop(Call("part_particles_clear", {Global("sys")})) +
        SetGlobal("em", Call("part_emitter_create", {Global("sys")})) +
        Drop(Call("part_emitter_stream", {Global("sys"), Global("em"), Global("t"), Int(600000)}));
    const std::string text = MiniPackage("Cap").Rooms("r0").Variables({"alarm"}).Text() + "OBJT\n" +
                             " object oRun\n" +
                             Event("create", "pushi.e 0\npush.i 4\npop.i.i self.alarm[]\n" + create) +
                             Event("alarm 0", Show(Call("part_particles_count", {Global("sys")})) + Drop(Call("game_end"))) +
                             " end\nend\nROOM\n room r0 size 64 32 speed 30\n  instance 0 0 oRun\n end\nend\n";
    const RunResult r = RunGame(WritePackage(text));
    ASSERT_TRUE(r.ExitedWith(0)) << r.Describe();
    const std::vector<std::string> lines = GameLines(r.outputLines);
    const auto count = [&lines](const std::string& line) { return std::count(lines.begin(), lines.end(), line); };
    EXPECT_EQ(count("1000000"), 2) << r.Describe();
    // The script's call, then the updates of steps 2 and 3 (the first brings 600,000).
    EXPECT_EQ(count("Error: a particle system cannot hold more than 1000000 particles"), 3) << r.Describe();
    const auto first = std::find(lines.begin(), lines.end(), "ERROR in");
    ASSERT_GE(lines.end() - first, 4) << r.Describe();
    EXPECT_EQ(first[2], "of Create Event") << r.Describe();
    EXPECT_EQ(first[3], "for object oRun:") << r.Describe();
}

}  // namespace
