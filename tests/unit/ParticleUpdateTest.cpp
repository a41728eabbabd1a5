// The particles' step, in process and seeded through the game's generator: death and step spawns,
// chances, regions, motion, alpha over life, destroyed types, the limit a system holds, and a
// golden run that pins the order of the random draws.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "Files/Particle/Particle.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/Random.h"
#include "ScriptErrorCatcher.h"

namespace {

// Steps one particle system with ParticleSystem_Update and reads the particles straight from its
// vector, with no script and no drawing. A test makes types, sets the properties it is about,
// creates particles directly or through an emitter, then checks age, motion, alpha or count. The
// type table, the system and the random generator are globals, so the fixture builds and seeds
// them anew for each test, and tests that compare whole runs seed again just before the part that
// matters. The last test puts types, emitters and chances together and compares the run with a
// stored file.
class ParticleUpdateTest : public ::testing::Test {
protected:
    // The header is replaced before the system is created, because it decides whether systems have
    // layers, and Particle_Init has to come before anything is put in the tables.
    void SetUp() override {
        m_header = g_GameHeader;
        g_GameHeader = GameHeader{};  // an older game: systems have no layers
        Particle_Init();
        Random_SetSeed(1234);
        system = ParticleSystem_Create(-1, true);
    }
    // The system is freed under the header it was made with; the saved one goes back afterwards.
    void TearDown() override {
        Particle_FreeAll();
        g_GameHeader = m_header;
    }

    // Fetches the vector anew at each call. Creating or updating particles can grow it and move
    // its elements, so don't keep a reference to a particle across either.
    std::vector<CParticle>& Particles() { return ParticleSystem_Get(system)->particles; }
    int32_t Count() { return ParticleSystem_GetParticleCount(system); }
    // A type that lives life steps and moves at the given speed to the right.
    static int32_t Type(int32_t life, float speed = 0) {
        const int32_t t = ParticleType_Create();
        // Equal minimum and maximum leave nothing to chance, so a test can count on the exact life
        // and speed.
        ParticleType_SetLife(t, life, life);
        ParticleType_SetSpeed(t, speed, speed, 0, 0);
        return t;
    }

    int32_t system = -1;

private:
    GameHeader m_header;
};

TEST_F(ParticleUpdateTest, DeathSpawnsAreAgedAndMovedInTheStepTheirParentDies) {
    // The parent reaches its life of 1 in the first update and leaves three children at (10, 20).
    // The same pass goes on to them, so they end it at age 1 and x = 10 + 1 = 11. The count is 3
    // because the parent is gone.
    const int32_t child = Type(10, 1.0f), parent = Type(1);
    ParticleType_SetDeath(parent, 3, child);
    ParticleSystem_CreateParticles(system, 10, 20, parent, 1);
    ParticleSystem_Update(system);
    ASSERT_EQ(Count(), 3);
    for (const CParticle& p : Particles()) {
        EXPECT_EQ(p.type, child);
        EXPECT_EQ(p.age, 1);
        EXPECT_FLOAT_EQ(p.x, 11.0f);
        EXPECT_FLOAT_EQ(p.y, 20.0f);
    }
}

// Negative numbers are chances of one particle in their magnitude; the seed fixes the outcome, and
// the bound is three standard deviations about the mean.
TEST_F(ParticleUpdateTest, NegativeNumbersAreChancesOfOneParticle) {
    const int32_t child = Type(100);
    const int32_t dying = Type(1), stepping = Type(100);
    ParticleType_SetDeath(dying, -4, child);
    ParticleType_SetStep(stepping, -10, child);
    // With 4000 trials a chance of 1 in 4 has mean 1000 and deviation sqrt(4000 * 0.25 * 0.75) =
    // 27.4, three of which are 82. For 1 in 10 the mean is 400 and the deviation sqrt(4000 * 0.1 *
    // 0.9) = 19, giving 57.
    const struct Case {
        const char* what;
        int32_t type;
        double expected, bound;
    } cases[] = {
        {"death number -4", dying, 1000, 82},
        {"step number -10", stepping, 400, 57},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t spawned[2] = {};
        for (int32_t& n : spawned) {
            // Seeding comes before the particles are created, so draws made at creation repeat as
            // well and both runs must spawn the same number.
            Random_SetSeed(99);
            ParticleSystem_ClearParticles(system);
            ParticleSystem_CreateParticles(system, 0, 0, c.type, 4000);
            ParticleSystem_Update(system);
            // Counts by type, because in the step case the 4000 parents are still alive beside
            // their children.
            for (const CParticle& p : Particles()) n += p.type == child;
        }
        EXPECT_EQ(spawned[0], spawned[1]);
        EXPECT_NEAR(spawned[0], c.expected, c.bound);
    }

    const int32_t e = ParticleEmitter_Create(system);
    ParticleEmitter_SetRegion(system, e, 0, 10, 0, 10, kEmitterRectangle, kDistributionLinear);
    ParticleSystem_ClearParticles(system);
    // A chance of 1 in 1 is certain, so 50 bursts give exactly 50. A burst creates its particles
    // at once, without an update.
    for (int i = 0; i < 50; ++i) ParticleEmitter_Burst(system, e, child, -1);
    EXPECT_EQ(Count(), 50);
    ParticleSystem_ClearParticles(system);
    for (int i = 0; i < 4000; ++i) ParticleEmitter_Burst(system, e, child, -4);
    EXPECT_NEAR(Count(), 1000, 82);
}

TEST_F(ParticleUpdateTest, ATypeCannotSpawnItself) {
    const int32_t t = Type(100);
    ParticleType_SetStep(t, 1, t);
    ParticleSystem_CreateParticles(system, 0, 0, t, 3);
    ScriptErrorCatcher catcher;
    ParticleSystem_Update(system);
    ParticleSystem_Update(system);
    EXPECT_EQ(Count(), 3);
    // Three particles try once in each of two updates, and each refused attempt is reported, so 3
    // * 2 = 6. The particles themselves live on.
    ASSERT_EQ(ScriptErrorCatcher::Reports().size(), 6u);
    for (const std::string& r : ScriptErrorCatcher::Reports())
        EXPECT_NE(r.find("Error: a particle cannot spawn another of the same type"), std::string::npos);
}

TEST_F(ParticleUpdateTest, RegionsHoldEveryParticleInTheirShape) {
    const int32_t t = Type(100);
    const struct Case {
        int32_t shape, distribution;
    } cases[] = {
        {kEmitterEllipse, kDistributionLinear},   {kEmitterEllipse, kDistributionGaussian},
        {kEmitterEllipse, kDistributionInvGaussian}, {kEmitterDiamond, kDistributionInvGaussian},
        {kEmitterLine, kDistributionLinear},      {kEmitterLine, kDistributionInvGaussian},
    };
    const int32_t e = ParticleEmitter_Create(system);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shape " << c.shape << " distribution " << c.distribution);
        ParticleSystem_ClearParticles(system);
        ParticleEmitter_SetRegion(system, e, 0, 100, 0, 100, c.shape, c.distribution);
        ParticleEmitter_Burst(system, e, t, 500);
        // Also keeps the loop below from passing with nothing to check.
        ASSERT_EQ(Count(), 500);
        for (const CParticle& p : Particles()) {
            // The region from 0 to 100 has its centre at 50 and a half width of 50, so the ellipse
            // is a circle with 50 * 50 = 2500 as the limit of the squared distance; the small
            // excess allows for rounding. The line runs from corner to corner, where x and y must
            // agree exactly.
            const float dx = p.x - 50, dy = p.y - 50;
            if (c.shape == kEmitterEllipse) EXPECT_LE(dx * dx + dy * dy, 2500.01f);
            if (c.shape == kEmitterDiamond) EXPECT_LE(std::fabs(dx) + std::fabs(dy), 50.001f);
            if (c.shape == kEmitterLine) EXPECT_EQ(p.x, p.y);
        }
    }
}

TEST_F(ParticleUpdateTest, SpeedIncrementAndGravity) {
    const int32_t slowing = Type(100, 2.0f);
    ParticleType_SetSpeed(slowing, 2, 2, -1, 0);
    ParticleSystem_CreateParticles(system, 0, 0, slowing, 1);
    // The increment of -1 takes the speed from 2 to 1 to 0 and there it stays: a negative speed
    // would send the particle backwards.
    for (const float expected : {1.0f, 0.0f, 0.0f}) {
        ParticleSystem_Update(system);
        EXPECT_EQ(Particles()[0].speed, expected);
    }

    const int32_t falling = Type(100);
    // Gravity is added as a vector and turned back into speed and direction, hence the tolerances
    // below. It acts before the move, so a particle at rest has already fallen by 1 after one
    // update.
    ParticleType_SetGravity(falling, 1, 270);
    ParticleSystem_ClearParticles(system);
    ParticleSystem_CreateParticles(system, 0, 0, falling, 1);
    ParticleSystem_Update(system);
    EXPECT_NEAR(Particles()[0].speed, 1.0f, 1e-5);
    EXPECT_NEAR(Particles()[0].direction, 270.0f, 1e-3);
    EXPECT_NEAR(Particles()[0].y, 1.0f, 1e-5);  // down the screen

    // Starting values that no zero vector would produce, so a direction left alone can be told
    // from one reset to 0.
    float direction = 123, speed = 5;
    Particle_VectorToMotion(0, 0, direction, speed);
    EXPECT_EQ(direction, 123.0f);  // a velocity of nothing keeps its direction
    EXPECT_EQ(speed, 0.0f);
}

TEST_F(ParticleUpdateTest, AlphaRunsThroughItsThreeValuesOverLife) {
    const int32_t t = Type(10);
    ParticleType_SetAlpha3(t, 1, 0, 1);
    ParticleSystem_CreateParticles(system, 0, 0, t, 1);
    // Life 10 is split at age 5: age 2 gives 1 - 2 / 5 = 0.6 on the way down, and age 7 gives (7 -
    // 5) / 5 = 0.4 on the way up. Entry 0 just fills the index, as the first update already makes
    // the age 1.
    const float expected[10] = {0, 0.8f, 0.6f, 0.4f, 0.2f, 0, 0.2f, 0.4f, 0.6f, 0.8f};  // by age
    for (int32_t age = 1; age <= 9; ++age) {
        ParticleSystem_Update(system);
        ASSERT_EQ(Particles()[0].age, age);
        EXPECT_NEAR(Particles()[0].alpha, expected[age], 1e-6) << "age " << age;
    }
    // The tenth update brings the age to the life of 10, and the particle is removed.
    ParticleSystem_Update(system);
    EXPECT_EQ(Count(), 0);
}

TEST_F(ParticleUpdateTest, ADestroyedTypesParticlesAgeAndDieButNeitherMoveNorSpawn) {
    const int32_t child = Type(100), t = Type(3, 5.0f);
    ParticleType_SetStep(t, 1, child);
    ParticleSystem_CreateParticles(system, 7, 8, t, 2);
    // Destroyed while two of its particles live. Their life of 3 still ends them in the third
    // update, but without the type they stay at x = 7 instead of moving on to 12, and no step
    // spawn raises the count.
    ParticleType_Destroy(t);
    ParticleSystem_Update(system);
    ASSERT_EQ(Count(), 2);
    EXPECT_EQ(Particles()[0].x, 7.0f);
    EXPECT_EQ(Particles()[0].age, 1);
    ParticleSystem_Update(system);
    ParticleSystem_Update(system);
    EXPECT_EQ(Count(), 0);

    // A life of 0 is accepted at creation and ends at the first update.
    const int32_t stillborn = Type(0);
    ParticleSystem_CreateParticles(system, 0, 0, stillborn, 4);
    ParticleSystem_Update(system);
    EXPECT_EQ(Count(), 0);
}

// A runaway (death spawns among one-step lives, or a billion asked for at once) stops at the limit
// with one report, and the game goes on.
TEST_F(ParticleUpdateTest, ASystemHoldsAtMostAMillionParticles) {
    ScriptErrorCatcher catcher;
    const int32_t t = Type(100);
    ParticleSystem_CreateParticles(system, 0, 0, t, 1000000000);
    EXPECT_EQ(Count(), kParticleSystemLimit);
    EXPECT_TRUE(ScriptErrorCatcher::ReportedOnce("cannot hold more than 1000000 particles"));

    // Drops the first report and the million particles, so the second case is judged by its own
    // single report.
    ScriptErrorCatcher::Clear();
    ParticleSystem_ClearParticles(system);
    const int32_t chain = Type(1);
    // A death may spawn the dying type itself, unlike a step. Each particle visited adds two
    // behind it in the same pass, so without the limit the pass would never reach the end.
    ParticleType_SetDeath(chain, 2, chain);
    ParticleSystem_CreateParticles(system, 0, 0, chain, 1);
    ParticleSystem_Update(system);
    EXPECT_EQ(Count(), 0);  // every one of them died in the pass
    EXPECT_TRUE(ScriptErrorCatcher::ReportedOnce("cannot hold more than 1000000 particles"));
}

// Two types streamed from two emitters with every source of chance in play; the printed run is
// golden: the number and order of the generator's draws is part of the behaviour.
TEST_F(ParticleUpdateTest, ASeededStreamRepeatsItsGoldenRun) {
    const int32_t spark = Type(0);
    ParticleType_SetLife(spark, 5, 15);
    ParticleType_SetSpeed(spark, 1, 3, -0.05f, 0.5f);
    ParticleType_SetDirection(spark, 0, 360, 1, 10);
    ParticleType_SetColourRGB(spark, 10, 250, 0, 100, 30, 40);
    ParticleType_SetAlpha3(spark, 1, 0.5f, 0);
    ParticleType_SetSprite(spark, -1, true, false, true);
    const int32_t smoke = Type(0);
    ParticleType_SetLife(smoke, 8, 12);
    ParticleType_SetGravity(smoke, 0.2f, 90);
    ParticleType_SetColourHSV(smoke, 0, 255, 100, 200, 50, 250);
    ParticleType_SetSize(smoke, 0.5f, 1.5f, 0.01f, 0.1f);
    ParticleType_SetDeath(smoke, -3, spark);
    const int32_t mix = Type(0);
    ParticleType_SetLife(mix, 3, 6);
    ParticleType_SetColourMix(mix, 0x0000FF, 0xFF0000);
    // Set after mix exists, since the spawn needs its index. Each step of a smoke particle has a
    // chance of 1 in 5 of leaving one.
    ParticleType_SetStep(smoke, -5, mix);

    const int32_t a = ParticleEmitter_Create(system), b = ParticleEmitter_Create(system);
    ParticleEmitter_SetRegion(system, a, 0, 100, 0, 50, kEmitterEllipse, kDistributionGaussian);
    ParticleEmitter_SetRegion(system, b, 50, 150, 20, 80, kEmitterDiamond, kDistributionInvGaussian);
    ParticleEmitter_Stream(system, a, spark, 3);
    // One smoke particle with a chance of 1 in 2 each step, against three sparks every step from
    // the other emitter.
    ParticleEmitter_Stream(system, b, smoke, -2);
    // Seeded after the setup, so the run starts from a known state whatever the calls above may
    // have drawn.
    Random_SetSeed(20240601);

    std::ostringstream run;
    char line[160];
    for (int step = 0; step < 20; ++step) {
        ParticleSystem_Update(system);
        const std::vector<CParticle>& ps = Particles();
        std::snprintf(line, sizeof line, "%d %zu", step, ps.size());
        run << line;
        // An empty step prints just its number and a count of 0, as front() and back() need an
        // element. With one particle both are the same, and it is printed twice.
        if (!ps.empty())
            for (const CParticle* p : {&ps.front(), &ps.back()}) {
                // Four decimals hide the smallest rounding differences, while an added, dropped or
                // reordered draw shifts the values that follow and shows up here.
                std::snprintf(line, sizeof line, " | %.4f %.4f %06X %.4f", p->x, p->y, unsigned(p->colour), p->alpha);
                run << line;
            }
        run << "\n";
    }
    const std::string path = std::string(CORVANE_FIXTURES) + "/particle_stream.txt";
    std::ifstream golden(path);
    // If the file can't be opened, the failure message carries the whole run, so the output can
    // still be read.
    ASSERT_TRUE(golden.good()) << "no golden file " << path << "; this run printed:\n" << run.str();
    std::stringstream expected;
    expected << golden.rdbuf();
    EXPECT_EQ(run.str(), expected.str());
}

}  // namespace
