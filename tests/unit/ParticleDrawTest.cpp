// Particles drawn on a real offscreen device: the shape quads' corners and colour words as the
// batch receives them, blend switching, drawing order, stretched sprite frames, the package's
// embedded shape images, and the particles that cannot be drawn.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "BatchRecorder.h"
#include "Files/Graphics/BuiltinImages.h"
#include "Files/Graphics/Graphics.h"
#include "Files/Graphics/RenderStateCache.h"
#include "Files/Particle/Particle.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Sprite/Sprite.h"
#include "GraphicsWorldFixture.h"
#include "ImageFixtures.h"

namespace {

constexpr uint32_t kRed = 0xFF0000FF, kGreen = 0x00FF00FF, kBlue = 0x0000FFFF, kWhite = 0xFFFFFFFF;

// A 32 x 8 page of four 8 x 8 frames, red, green, blue and white, and a 64 x 64 yellow image that
// the package names as the square shape when asked.
std::string Package(bool embeddedSquare) {
    const std::string frames = image_fixtures::RgbaPngHex(32, 8, [](int x, int) {
        return x < 8 ? kRed : x < 16 ? kGreen : x < 24 ? kBlue : kWhite;
    });
    const std::string yellow = image_fixtures::RgbaPngHex(64, 64, [](int, int) { return 0xFFFF00FFu; });
    return "GEN8\n version 15\n major 2\nend\nSTRG\nend\n"
           "TPAG\n"
           "    page f0 0 0 8 8 0 0 8 8 8 8 0\n"
           "    page f1 8 0 8 8 0 0 8 8 8 8 0\n"
           "    page f2 16 0 8 8 0 0 8 8 8 8 0\n"
           "    page f3 24 0 8 8 0 0 8 8 8 8 0\n"
           "    page sq 0 0 64 64 0 0 64 64 64 64 1\n"
           "end\n"
           "SPRT\n"
           "    sprite sprFour size 8 8 origin 4 4 pages f0 f1 f2 f3\n"
           "end\n"
           "TXTR v2\n"
           "    texture 0\n"
           "    hex " + frames + "\n"
           "    texture 0\n"
           "    hex " + yellow + "\n"
           "end\n" +
           (embeddedSquare ? "EMBI\n    image pt_shape_square sq\nend\n" : "");
}

class ParticleDrawTest : public GraphicsWorldTest {
protected:
    void Open(bool embeddedSquare = false) {
        ASSERT_TRUE(OpenWorld(64, 64, Package(embeddedSquare)));
        BuiltinImages_Register();  // as start-up does before the window
        Particle_CreateDefaultTexture();
        system = ParticleSystem_Create(-1, true);
        BeginClearedFrame(0xFF000000u);
    }
    void TearDown() override {
        EndDrawnFrame();
        GR_D3D_SetBlendMode(0);
        GraphicsWorldTest::TearDown();
    }

    // A square type of size 0.25 (16 x 16 pixels) at rest.
    static int32_t Square(bool additive = false) {
        const int32_t t = ParticleType_Create();
        ParticleType_SetShape(t, 2);
        ParticleType_SetSize(t, 0.25f, 0.25f, 0, 0);
        ParticleType_SetBlend(t, additive);
        return t;
    }
    CParticle& Add(int32_t type, float x, float y) {
        ParticleSystem_CreateParticles(system, x, y, type, 1);
        return ParticleSystem_Get(system)->particles.back();
    }
    // The draws the batch was asked for while drawing the system.
    std::vector<RecordedDraw> Recorded() {
        VertexBuilderM_Flush();
        g_RecordedDraws.clear();
        VertexBuilderM_SetDevice(&kBatchRecorder);
        ParticleSystem_Draw(system);
        VertexBuilderM_Flush();
        VertexBuilderM_SetDevice(nullptr);
        return g_RecordedDraws;
    }
    static std::vector<TexturedVertex> Vertices(const std::vector<RecordedDraw>& draws) {
        std::vector<TexturedVertex> all;
        for (const RecordedDraw& d : draws) all.insert(all.end(), d.Textured(), d.Textured() + d.count);
        return all;
    }

    int32_t system = -1;
};

TEST_F(ParticleDrawTest, ShapeCornersSitAboutTheTruncatedCentre) {
    Open();
    const int32_t t = Square();
    Add(t, 20.7f, 30.9f).alpha = 0.5f;
    std::vector<TexturedVertex> v = Vertices(Recorded());
    ASSERT_EQ(v.size(), 6u);
    const float corners[6][2] = {{12, 22}, {28, 22}, {28, 38}, {28, 38}, {12, 38}, {12, 22}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(v[i].x, corners[i][0]) << i;
        EXPECT_EQ(v[i].y, corners[i][1]) << i;
    }
    EXPECT_EQ(v[0].colour, 0x7FFFFFFFu);  // alpha 0.5 is 127
    EXPECT_EQ(v[2].u, 1.0f);
    EXPECT_EQ(v[2].v, 1.0f);

    // Turned 45 degrees about the same centre; an alpha above 1 is clamped.
    ParticleType_SetOrientation(t, 45, 45, 0, 0, false);
    CParticle& p = ParticleSystem_Get(system)->particles[0];
    p.angle = 45;
    p.alpha = 3;
    v = Vertices(Recorded());
    ASSERT_EQ(v.size(), 6u);
    const float r = 8 * std::sqrt(2.0f);
    EXPECT_NEAR(v[0].x, 20 - r, 1e-4);  // (-8, -8) turned counter-clockwise on the screen
    EXPECT_NEAR(v[0].y, 30, 1e-4);
    EXPECT_NEAR(v[1].x, 20, 1e-4);
    EXPECT_NEAR(v[1].y, 30 - r, 1e-4);
    EXPECT_EQ(v[0].colour, 0xFFFFFFFFu);
}

TEST_F(ParticleDrawTest, BlendSwitchesAtEachChangeAndEndsNormal) {
    Open();
    const int32_t additive = Square(true), normal = Square(false);
    for (int i = 0; i < 4; ++i) Add(i % 2 == 0 ? additive : normal, 10.0f * i, 10);
    GR_D3D_SetBlendMode(1);  // the game's own, before drawing
    EXPECT_EQ(Recorded().size(), 4u);  // each switch draws the batch
    EXPECT_FALSE(GR_D3D_IsAdditiveBlend());

    // A system of normal particles drawn while the game blends additively: the first one switches.
    ParticleSystem_ClearParticles(system);
    Add(normal, 10, 10);
    Add(normal, 30, 10);
    GR_D3D_SetBlendMode(1);
    EXPECT_EQ(Recorded().size(), 1u);
    EXPECT_FALSE(GR_D3D_IsAdditiveBlend());
}

TEST_F(ParticleDrawTest, WithOldToNewOffTheOldestIsDrawnLast) {
    Open();
    const int32_t t = Square();
    Add(t, 10, 10);  // the oldest
    Add(t, 40, 10);
    ParticleSystem_SetDrawOrder(system, false);
    std::vector<TexturedVertex> v = Vertices(Recorded());
    ASSERT_EQ(v.size(), 12u);
    EXPECT_EQ(v[0].x, 32.0f);
    EXPECT_EQ(v[6].x, 2.0f);
    ParticleSystem_SetDrawOrder(system, true);
    EXPECT_EQ(Vertices(Recorded())[0].x, 2.0f);
}

// Particles that cannot be drawn are skipped, each alone: the one after them still draws.
TEST_F(ParticleDrawTest, AnUndrawableParticleSkipsOnlyItself) {
    Open();
    const int32_t good = Square(), badShape = Square(true);
    ParticleType_SetShape(badShape, 14);
    const int32_t frameless = Square(true);
    CSprite* empty = Sprite_GetMutable(Sprite_Find("sprFour"));
    ASSERT_NE(empty, nullptr);
    const struct Case {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a life of 0", [&] { Add(good, 5, 5).life = 0; }},
        {"a shape outside 0..13", [&] { Add(badShape, 5, 5); }},
        {"a sprite without frames", [&] {
             ParticleType_SetSprite(frameless, Sprite_Find("sprFour"), true, false, false);
             empty->frameCount = 0;
             Add(frameless, 5, 5);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParticleSystem_ClearParticles(system);
        c.make();
        Add(good, 40, 40);
        const std::vector<TexturedVertex> v = Vertices(Recorded());
        ASSERT_EQ(v.size(), 6u);
        EXPECT_EQ(v[0].x, 32.0f);
        EXPECT_FALSE(GR_D3D_IsAdditiveBlend());
    }
    empty->frameCount = 4;
}

TEST_F(ParticleDrawTest, AStretchedSpriteRunsItsFramesOverTheLife) {
    Open();
    const int32_t t = ParticleType_Create();
    ParticleType_SetSprite(t, Sprite_Find("sprFour"), true, true, false);
    ParticleType_SetLife(t, 100, 100);
    CParticle& p = Add(t, 20, 20);
    const struct Case {
        int32_t age;
        uint32_t colour;
    } cases[] = {{1, kRed}, {24, kRed}, {25, kGreen}, {50, kBlue}, {74, kBlue}, {75, kWhite}, {99, kWhite}};
    for (const Case& c : cases) {
        p.age = c.age;
        GR_Draw_Clear(0xFF000000u);
        ForgetScreen();
        ParticleSystem_Draw(system);
        EXPECT_EQ(At(20, 20), c.colour) << "age " << c.age;
    }
}

TEST_F(ParticleDrawTest, AnEmbeddedImageReplacesItsShape) {
    Open(true);
    const int32_t t = Square();
    ParticleType_SetSize(t, 0.5f, 0.5f, 0, 0);  // 32 x 32 about (30, 30)
    Add(t, 30, 30);
    ParticleSystem_Draw(system);
    EXPECT_EQ(At(30, 30), 0xFFFF00FFu);
    EXPECT_EQ(At(15, 15), 0xFFFF00FFu);
    EXPECT_EQ(At(13, 13), 0x000000FFu);

    // A type whose sprite was deleted falls back to its shape.
    ParticleType_SetSprite(t, Sprite_Find("sprFour"), false, false, false);
    ASSERT_TRUE(Sprite_Delete(Sprite_Find("sprFour")));
    GR_Draw_Clear(0xFF000000u);
    ForgetScreen();
    ParticleSystem_Draw(system);
    EXPECT_EQ(At(30, 30), 0xFFFF00FFu);
}

}  // namespace
