// The particle family's built-ins over the tables, its registration, and the built-in effects'
// recipes at the game's pace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuiltinCall.h"
#include "DsTestSupport.h"
#include "Files/Code/Code_Function.h"
#include "Files/Context/RunState.h"
#include "Files/Function/Function_Families.h"
#include "Files/Particle/Effect.h"
#include "Files/Particle/Particle.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Room/Room.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/Common.h"
#include "Files/Support/Random.h"
#include "ScriptErrorCatcher.h"
#include "VMHarness.h"

namespace {

// Calls the particle built-ins by their script names and checks what they leave in the type,
// emitter and particle tables that the C++ side reads. The base fixture gives each test a default
// header, a function table freshly filled by this family and a fixed seed; these are globals, so
// TearDown empties the tables and puts the header back. EffectTest adds a current room and a
// measured frame rate, from which the effects take their pace and the rain its width. One test
// runs on VMHarness instead, to see a package refused at load for naming a built-in its version
// lacks.
class ParticleBuiltinsTest : public ::testing::Test {
protected:
    // The header is saved before it is overwritten, and reset before the family registers, because
    // registration reads isVersion2 from it. The function table is emptied first so that entries
    // left by an earlier test don't stand before this family's.
    void SetUp() override {
        m_header = g_GameHeader;
        g_GameHeader = GameHeader{};
        Code_Function_Free();
        InitParticleFunctions();
        Particle_Init();
        // The same seed for each test makes its random draws repeat from run to run, so the range
        // checks below can't pass one time and fail the next.
        Random_SetSeed(7);
    }
    void TearDown() override {
        Particle_FreeAll();
        Code_Function_Free();
        g_GameHeader = m_header;
    }
    // Results come back as double, as a script sees them; an index must be cast to int32_t before
    // it goes to the C++ lookups.
    static double N(const char* name, const std::vector<double>& args = {}) { return Builtin_Number(name, args); }

private:
    GameHeader m_header;
};

// Destroying type 0 while type 1 lives leaves a hole, so the next create returns 0 and the one
// after it goes to the end, 2. Slots aren't compacted: index 1 still means the same type for a
// script that kept it.
TEST_F(ParticleBuiltinsTest, SlotsAreReusedLowestFirst) {
    EXPECT_EQ(N("part_type_create"), 0);
    EXPECT_EQ(N("part_type_create"), 1);
    N("part_type_destroy", {0});
    EXPECT_EQ(N("part_type_exists", {0}), 0);
    EXPECT_EQ(N("part_type_create"), 0);
    EXPECT_EQ(N("part_type_create"), 2);

    const double s = N("part_system_create");
    for (const double expected : {0, 1, 2}) EXPECT_EQ(N("part_emitter_create", {s}), expected);
    // Fills emitter 1 with values that differ from a fresh one, so the reset on reuse can be seen
    // below: xmax goes from 10 to 0 and streamNumber from 3 to 0. Without that reset a new emitter
    // would inherit the old one's region and stream.
    N("part_emitter_region", {s, 1, 5, 10, 5, 10, kEmitterEllipse, kDistributionGaussian});
    N("part_emitter_stream", {s, 1, 0, 3});
    N("part_emitter_destroy", {s, 1});
    EXPECT_EQ(N("part_emitter_exists", {s, 1}), 0);
    EXPECT_EQ(N("part_emitter_create", {s}), 1);
    const CParticleEmitter& e = ParticleSystem_Get(int32_t(s))->emitters[1];
    EXPECT_TRUE(e.inUse);
    EXPECT_EQ(e.xmax, 0);
    EXPECT_EQ(e.shape, 0);
    EXPECT_EQ(e.streamNumber, 0);
    // With no such system the answer is -1, which can't be mistaken for a slot.
    EXPECT_EQ(N("part_emitter_create", {-1}), -1);
}

TEST_F(ParticleBuiltinsTest, TypeSettersStoreWhatTheyAreGiven) {
    const double t = N("part_type_create");
    // Two alphas are stored as three, the middle one being their mean: (1 + 0) / 2 = 0.5.
    N("part_type_alpha2", {t, 1, 0});
    // This pointer is used to the end of the test; the calls below change the type in place and
    // create no other.
    const CParticleType* type = ParticleType_Get(int32_t(t));
    EXPECT_EQ(type->alpha1, 1.0f);
    EXPECT_EQ(type->alpha2, 0.5f);
    EXPECT_EQ(type->alpha3, 0.0f);

    N("part_type_shape", {t, 4});
    // After the sprite index come animate, stretch and random start, here 0, 1 and 1. The test
    // loads no sprite, and index 3 is stored all the same.
    N("part_type_sprite", {t, 3, 0, 1, 1});
    EXPECT_EQ(type->sprite, 3);
    EXPECT_EQ(type->shape, 4);  // the sprite leaves the shape alone
    EXPECT_FALSE(type->animate);
    EXPECT_TRUE(type->stretch && type->randomStart);
    N("part_type_shape", {t, 7});
    EXPECT_EQ(type->sprite, -1);  // the shape takes the sprite away
    EXPECT_EQ(type->shape, 7);

    N("part_type_color", {t, 1, 2, 3});
    EXPECT_EQ(type->colourMode, kParticleColourThree);
    EXPECT_EQ(type->colour[2], 3);
    // Clearing resets the type but keeps its index. The defaults aren't all zero: a life of 100
    // steps and a gravity direction of 270, which is down the screen.
    N("part_type_clear", {t});
    EXPECT_EQ(type->colourMode, kParticleColourOne);
    EXPECT_EQ(type->lifeMin, 100);
    EXPECT_EQ(type->gravityDirection, 270.0f);
}

// Unknown indices are ignored quietly, but for the four runner-console lines (a misuse of the built-ins,
// not the game's output); none of them makes anything.
TEST_F(ParticleBuiltinsTest, UnknownIndicesAndTheFourConsoleLines) {
    ConsoleCapture output{RunnerConsole};
    // Script errors are caught apart from console text, so the empty check at the end shows that
    // these misuses are not raised as errors.
    ScriptErrorCatcher catcher;
    EXPECT_EQ(N("part_particles_count", {5}), 0);
    // Both indices are good, so each call below has a single wrong one: system 9, type 9, system
    // 9, then emitter 4.
    const double s = N("part_system_create"), t = N("part_type_create");
    N("part_particles_create", {9, 0, 0, t, 3});
    // The colour variant reports under the plain name, part_particles_create, as the expected text
    // shows.
    N("part_particles_create_color", {s, 0, 0, 9, 0xFF, 3});
    N("part_emitter_stream", {9, 0, t, 3});
    N("part_emitter_stream", {s, 4, t, 3});
    // Comparing the whole text also proves that the count of unknown system 5 printed nothing.
    EXPECT_EQ(output.console.text,
              "part_particles_create :: particle system does not exist!\n"
              "part_particles_create :: particle type does not exist!\n"
              "part_emitter_stream :: particle system does not exist!\n"
              "part_emitter_stream :: specified emitter does not exist\n");
    EXPECT_EQ(N("part_particles_count", {s}), 0);

    // A destroyed emitter takes a stream quietly and emits nothing.
    output.console.text.clear();
    const double e = N("part_emitter_create", {s});
    N("part_emitter_region", {s, e, 0, 10, 0, 10, 0, 0});
    N("part_emitter_destroy", {s, e});
    N("part_emitter_stream", {s, e, t, 5});
    // The destroyed slot 0 is still in the table, so the stream is stored there, unlike emitter 4
    // above, which was never made. The update then passes over the slot because it isn't in use.
    EXPECT_EQ(ParticleSystem_Get(int32_t(s))->emitters[0].streamNumber, 5);
    N("part_system_update", {s});
    EXPECT_EQ(N("part_particles_count", {s}), 0);
    EXPECT_EQ(output.console.text, "");
    EXPECT_TRUE(ScriptErrorCatcher::Reports().empty());
}

// One entry of the function table. The defaulted comparison covers name and argument count, so
// comparing two vectors checks the order of registration too.
struct Registered {
    std::string name;
    int32_t argc;
    bool operator==(const Registered&) const = default;
};

TEST_F(ParticleBuiltinsTest, TheFamilyRegistersInItsOrder) {
    // The colour and color spellings are separate entries, each with its own place in the order.
    const std::vector<Registered> all = {
        {"part_type_create", 0}, {"part_type_destroy", 1}, {"part_type_exists", 1}, {"part_type_clear", 1},
        {"part_type_shape", 2}, {"part_type_sprite", 5}, {"part_type_size", 5}, {"part_type_scale", 3},
        {"part_type_life", 3}, {"part_type_step", 3}, {"part_type_death", 3}, {"part_type_speed", 5},
        {"part_type_direction", 5}, {"part_type_orientation", 6}, {"part_type_gravity", 3},
        {"part_type_colour_mix", 3}, {"part_type_color_mix", 3}, {"part_type_colour_rgb", 7},
        {"part_type_color_rgb", 7}, {"part_type_colour_hsv", 7}, {"part_type_color_hsv", 7},
        {"part_type_colour1", 2}, {"part_type_color1", 2}, {"part_type_colour2", 3}, {"part_type_color2", 3},
        {"part_type_colour3", 4}, {"part_type_color3", 4}, {"part_type_colour", 4}, {"part_type_color", 4},
        {"part_type_alpha1", 2}, {"part_type_alpha2", 3}, {"part_type_alpha3", 4}, {"part_type_alpha", 4},
        {"part_type_blend", 2}, {"part_system_create", 0}, {"part_system_create_layer", 2},
        {"part_system_destroy", 1}, {"part_system_exists", 1}, {"part_system_clear", 1},
        {"part_system_draw_order", 2}, {"part_system_depth", 2}, {"part_system_position", 3},
        {"part_system_automatic_update", 2}, {"part_system_automatic_draw", 2}, {"part_system_update", 1},
        {"part_system_drawit", 1}, {"part_system_get_layer", 1}, {"part_system_layer", 2},
        {"part_particles_create", 5}, {"part_particles_create_colour", 6}, {"part_particles_create_color", 6},
        {"part_particles_clear", 1}, {"part_particles_count", 1}, {"part_emitter_create", 1},
        {"part_emitter_destroy", 2}, {"part_emitter_destroy_all", 1}, {"part_emitter_exists", 2},
        {"part_emitter_clear", 2}, {"part_emitter_region", 8}, {"part_emitter_burst", 4},
        {"part_emitter_stream", 4}, {"effect_create_above", 5}, {"effect_create_below", 5}, {"effect_clear", 0},
    };
    // These three are registered just for a game with isVersion2 set; leaving them out takes the
    // 64 entries to 61 and keeps the order of the rest.
    const std::vector<std::string> layerOnly = {"part_system_create_layer", "part_system_get_layer",
                                                "part_system_layer"};
    for (const bool newer : {true, false}) {
        SCOPED_TRACE(newer ? "newer game" : "older game");
        Code_Function_Free();
        // Must be set between emptying the table and registering, since the registration decides
        // by it which names to add.
        g_GameHeader.isVersion2 = newer;
        InitParticleFunctions();
        std::vector<Registered> expected;
        for (const Registered& r : all)
            if (newer || std::find(layerOnly.begin(), layerOnly.end(), r.name) == layerOnly.end()) expected.push_back(r);
        std::vector<Registered> registered;
        for (int32_t i = 0; i < Code_FunctionCount(); ++i) {
            const char* name = nullptr;
            TRoutine handler = nullptr;
            int32_t argc = 0;
            if (Code_GetFunctionEntry(i, name, handler, argc)) registered.push_back({name, argc});
        }
        EXPECT_EQ(registered.size(), newer ? 64u : 61u);
        EXPECT_EQ(registered, expected);

        // A call of none reads none.
        ScriptErrorCatcher catcher;
        Builtin_CallEveryWithNoArguments();
        EXPECT_TRUE(ScriptErrorCatcher::Reports().empty());
    }
}

// Needs a whole package loaded and its calls resolved by name, which the table fixture above
// doesn't do.
class ParticleLinkTest : public VMHarness {};

TEST_F(ParticleLinkTest, AnOlderGameHasNoLayerBuiltins) {
    EXPECT_FALSE(Load("GEN8\n version 15\nend\nSTRG\nend\nVARI\nend\nFUNC\nend\nCODE\n entry main\n"
                      "  call.i part_system_layer 0\n  popz.v\n end\nend\n"));
    // Stops the test here when nothing was reported, as reading s_errors[0] from an empty list is
    // undefined.
    ASSERT_FALSE(s_errors.empty());
    EXPECT_NE(s_errors[0].find("Unable to find function part_system_layer"), std::string::npos);
}

// --- Effects ------------------------------------------------------------------------------------

class EffectTest : public ParticleBuiltinsTest {
protected:
    // The base runs first. Speed and frame rate of 60 give a factor of 0.5, and the width of 300
    // sets the span of rain and snow.
    void SetUp() override {
        ParticleBuiltinsTest::SetUp();
        m_room.speed = 60;
        m_room.width = 300;
        m_room.height = 200;
        Run_CurrentRoom = &m_room;
        Run_Fps = 60;
    }
    // The global points into this fixture, so it is cleared before the room goes away with it.
    void TearDown() override {
        Run_CurrentRoom = nullptr;
        Run_Fps = 0;
        ParticleBuiltinsTest::TearDown();
    }
    // Looks the system up at each call, because a test may have destroyed it and had it made again
    // under another index.
    static std::vector<CParticle>& Above() { return ParticleSystem_Get(Effect_AboveSystem())->particles; }

    CRoom m_room;
};

TEST_F(EffectTest, SpeedsAndLivesFollowTheGamesPace) {
    EXPECT_EQ(Effect_SpeedFactor(), 0.5f);
    Effect_Create(false, 0, 50, 60, 0, 0x00FF00);
    ASSERT_EQ(Above().size(), 21u);
    // The first 20 particles share one type and the 21st has another, so the burst's type is read
    // from the particle instead of being written here as a number.
    const int32_t burst = Above()[0].type;
    for (size_t i = 0; i < 20; ++i) {
        const CParticle& p = Above()[i];
        EXPECT_EQ(p.type, burst);
        EXPECT_GE(p.life, 20);
        EXPECT_LE(p.life, 30);
        EXPECT_EQ(p.speed, 1.0f);
        EXPECT_EQ(p.colour, 0x00FF00);
        EXPECT_EQ(p.x, 50.0f);
    }
    EXPECT_NE(Above()[20].type, burst);
    EXPECT_EQ(Above()[20].colour, 0);  // the dark core

    // The five rows fit 30 divided by the smaller of room speed and measured rate, capped at 1: 30
    // / 40 = 0.75, 30 / 60 = 0.5 for a room of 90 measured at 60, and 30 / 20 = 1.5 held to 1.
    const struct Case {
        int32_t speed, measured;
        float f;
    } cases[] = {{60, 40, 0.75f}, {60, 60, 0.5f}, {30, 60, 1.0f}, {60, 20, 1.0f}, {90, 60, 0.5f}};
    for (const Case& c : cases) {
        m_room.speed = c.speed;
        Run_Fps = c.measured;
        EXPECT_FLOAT_EQ(Effect_SpeedFactor(), c.f) << c.speed << " " << c.measured;
    }
}

TEST_F(EffectTest, SizesKindsAndTheSystemsTheyNeed) {
    // Size 7 makes the same 150 particles as size 1, so a size out of range is taken as 1 for this
    // kind. The clear in each pass keeps the second count from adding to the first.
    for (const int32_t size : {1, 7}) {
        Effect_Clear();
        Effect_Create(false, 3, 0, 0, size, 0xFFFFFF);
        EXPECT_EQ(Above().size(), 150u) << "size " << size;
    }

    Particle_Init();
    // Kind 12 makes no particles, yet both systems and the 35 types are still set up by the call.
    Effect_Create(true, 12, 0, 0, 1, 0);
    EXPECT_TRUE(ParticleSystem_Exists(Effect_BelowSystem()));
    EXPECT_TRUE(ParticleSystem_Exists(Effect_AboveSystem()));
    EXPECT_EQ(ParticleType_Count(), 35);
    EXPECT_EQ(ParticleSystem_GetParticleCount(Effect_BelowSystem()) + ParticleSystem_GetParticleCount(Effect_AboveSystem()), 0);
    EXPECT_EQ(ParticleSystem_Get(Effect_BelowSystem())->depth, 100000.0f);
    EXPECT_EQ(ParticleSystem_Get(Effect_AboveSystem())->depth, -100000.0f);

    // A script destroys the above system: the next effect, above or below, makes it again.
    N("part_system_destroy", {double(Effect_AboveSystem())});
    N("effect_create_below", {1, 0, 0, 0, 0});
    EXPECT_TRUE(ParticleSystem_Exists(Effect_AboveSystem()));
    EXPECT_EQ(ParticleSystem_GetParticleCount(Effect_BelowSystem()), 1);

    // Freeing every type: the next effect makes its 35 again.
    ParticleType_FreeAll();
    N("effect_create_above", {6, 0, 0, 2, 0});
    EXPECT_EQ(ParticleType_Count(), 35);
    // The above system was remade empty for the effect below, so this single particle comes from
    // the call just made.
    EXPECT_EQ(Above().size(), 1u);
    N("effect_clear");
    EXPECT_EQ(Above().size(), 0u);
}

TEST_F(EffectTest, RainAndSnowFallFromAboveTheRoomWhereverAsked) {
    for (const double kind : {10, 11}) {
        // Twenty calls give 180 particles of rain, 9 a call, or 140 of snow, 7 a call. The
        // position asked for lies far outside the room, so using it would break the bounds below.
        for (int i = 0; i < 20; ++i) N("effect_create_above", {kind, 5000, -5000, 2, 0xFFFFFF});
        ASSERT_EQ(Above().size(), kind == 10 ? 180u : 140u);
        // Both spans are 360 wide in a room of 300: rain starts between 0 and 360, snow between
        // -60 and 300.
        const float left = kind == 10 ? 0.0f : -60.0f;
        for (const CParticle& p : Above()) {
            EXPECT_GE(p.y, -30.0f);
            EXPECT_LT(p.y, -10.0f);
            EXPECT_GE(p.x, left);
            EXPECT_LT(p.x, left + 360.0f);
        }
        N("effect_clear");
    }
}

}  // namespace
