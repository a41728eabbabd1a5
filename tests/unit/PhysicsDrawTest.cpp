// Physics debug drawing: what the world and one body hand the batcher, in room units.
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "BatchRecorder.h"
#include "Files/Graphics/Primitives.h"
#include "Files/Physics/PhysicsLibrary.h"
#include "Files/Sprite/Sprite.h"
#include "GraphicsWorldFixture.h"

namespace {

struct Segment {
    float x1, y1, x2, y2;
    uint32_t colour;
    float Length() const { return std::hypot(x2 - x1, y2 - y1); }
};

// The bounds of every vertex drawn, whatever the primitive.
struct Bounds {
    // The bounds start inside out, so the first vertex replaces all four sides. If nothing was
    // drawn they stay that way and the width comes out negative.
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    float CentreX() const { return (left + right) / 2; }
    float CentreY() const { return (top + bottom) / 2; }
};

class PhysicsDrawTest : public GraphicsWorldTest {
protected:
    void SetUp() override {
        GraphicsWorldTest::SetUp();
        ASSERT_TRUE(OpenWorld(64, 64, "GEN8\n version 15\n major 2\nend\nSTRG\nend\n"));
        ASSERT_TRUE(Start_Frame());
        // The draw state is global: it is reset here and again in TearDown, so settings such as
        // the circle precision do not carry over between tests.
        g_DrawState = DrawState{};
        GR_Draw_SetCirclePrecision(24);
        m_world = std::make_unique<CPhysicsWorld>(0.1f, 60);
    }
    void TearDown() override {
        VertexBuilderM_SetDevice(nullptr);
        // The world goes while the frame is still open, before the base fixture takes down what
        // SetUp built on.
        m_world.reset();
        End_Frame(false);
        g_DrawState = DrawState{};
        GraphicsWorldTest::TearDown();
    }
    // A body at (x, y) metres with one shape.
    b2Body* Body(float x, float y, const b2Shape& shape) {
        b2BodyDef d;
        d.position = {x, y};
        b2Body* body = m_world->Library().CreateBody(&d);
        // The library copies the shape, so a local one will do. With a default definition and
        // density 0 the body is static and stays where it was put.
        body->CreateFixture(&shape, 0);
        return body;
    }
    template <typename Draw>
    void Record(Draw draw) {
        BatchRecorder_Record(draw);
    }
    static std::vector<Segment> Lines() {
        std::vector<Segment> lines;
        for (const RecordedDraw& d : g_RecordedDraws) {
            // The stride check must come before the cast below: other draws hold vertices of a
            // different layout.
            if (d.kind != kPrimLineList || d.stride != sizeof(ColourVertex)) continue;
            const auto* v = reinterpret_cast<const ColourVertex*>(d.bytes.data());
            // Two vertices make one segment, which takes the colour of its first end. An odd
            // vertex left at the end is dropped.
            for (int32_t i = 0; i + 1 < d.count; i += 2) lines.push_back({v[i].x, v[i].y, v[i + 1].x, v[i + 1].y, v[i].colour});
        }
        return lines;
    }
    static Bounds Drawn() {
        Bounds b;
        for (const RecordedDraw& d : g_RecordedDraws) {
            for (int32_t i = 0; i < d.count; ++i) {
                float x, y;
                // The position starts at byte 0 of a ColourVertex and at byte 12 of the other
                // layout, so a new vertex format needs its own case here. Copying the bytes avoids
                // relying on their alignment.
                std::memcpy(&x, d.bytes.data() + i * d.stride + (d.stride == sizeof(ColourVertex) ? 0 : 12), 4);
                std::memcpy(&y, d.bytes.data() + i * d.stride + (d.stride == sizeof(ColourVertex) ? 4 : 16), 4);
                b = {std::min(b.left, x), std::min(b.top, y), std::max(b.right, x), std::max(b.bottom, y)};
            }
        }
        return b;
    }

    std::unique_ptr<CPhysicsWorld> m_world;
};

TEST_F(PhysicsDrawTest, BoundingBoxesOfOtherLibrariesDrawNothing) {
    b2PolygonShape box;
    box.SetAsBox(1, 1);
    Body(5, 3, box);
    Record([&] {
        m_world->DrawDebug(16);
        m_world->DrawDebug(32);
    });
    EXPECT_TRUE(g_RecordedDraws.empty());
    Record([&] { m_world->DrawDebug(1); });
    const Bounds b = Drawn();
    // Half a size of 1 metre is 2 metres across, or 20 pixels. The centre at (5, 3) metres lands
    // at (50, 30), with a pixel of leeway.
    EXPECT_NEAR(b.right - b.left, 20, 0.01) << "the box, in pixels";
    EXPECT_NEAR(b.CentreX(), 50, 1.01);
    EXPECT_NEAR(b.CentreY(), 30, 1.01);
}

// One body's own drawing: a turned polygon's outline about its body, a circle about the body's
// origin whatever its own centre.
TEST_F(PhysicsDrawTest, ABodyOutlinesItsFixturesAtItsPosition) {
    b2PolygonShape box;
    box.SetAsBox(1, 0.5f);
    CPhysicsObject object;
    object.body = Body(5, 3, box);
    // The box is 20 by 10 pixels before the turn, so swapped extents show that the body's angle is
    // applied.
    object.body->SetTransform({5, 3}, kPhysicsPi / 2);
    Record([&] { object.DrawDebug(10); });
    const std::vector<Segment> lines = Lines();
    ASSERT_EQ(lines.size(), 4u);
    const Bounds b = Drawn();
    EXPECT_NEAR(b.right - b.left, 10, 0.01) << "turned a quarter: 10 wide, 20 high";
    EXPECT_NEAR(b.bottom - b.top, 20, 0.01);

    b2CircleShape circle;
    circle.m_radius = 1;
    // The offset of 2 metres would move the drawing 20 pixels to the right if the shape's own
    // centre were used.
    circle.m_p = {2, 0};
    object.body = Body(5, 3, circle);
    Record([&] { object.DrawDebug(10); });
    const Bounds c = Drawn();
    EXPECT_NEAR(c.CentreX() - b.CentreX(), 0, 0.5) << "about the origin, not 20 px to the side";
    EXPECT_NEAR(c.right - c.left, 20, 0.5);
}

TEST_F(PhysicsDrawTest, ATransformsAxesAreFourTenthsOfAMetre) {
    b2PolygonShape box;
    box.SetAsBox(1, 1);
    Body(5, 3, box);
    Record([&] { m_world->DrawDebug(4); });
    const std::vector<Segment> lines = Lines();
    // Exactly two lines: flag 4 draws the axes without the box outline. Each is 0.4 metres, which
    // is 4 pixels at this scale.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NEAR(lines[0].Length(), 4, 1e-4);
    EXPECT_NEAR(lines[1].Length(), 4, 1e-4);
    // The mask drops the top byte, so the alpha is left out of the comparison.
    EXPECT_EQ(lines[0].colour & 0xFFFFFF, 0x0000FFu) << "x in red";
    EXPECT_EQ(lines[1].colour & 0xFFFFFF, 0xFF0000u) << "y in blue";
}

}  // namespace

// Particles drawn with a sprite frame: one quad each in the particle's colour, filtered by type
// and category, sent in batch blocks; a sprite without frames draws nothing.
class PhysicsParticleDrawTest : public PhysicsDrawTest {
protected:
    void SetUp() override {
        PhysicsDrawTest::SetUp();
        CSprite made;
        made.width = 4, made.height = 2;
        // The origin is the middle of the 4 by 2 image, so a quad begins 2 pixels left of its
        // particle and 1 above.
        made.xOrigin = 2, made.yOrigin = 1;
        made.frameCount = 1;
        made.bitmaps.assign(1, std::vector<uint8_t>(4 * 2 * 4, 0xFF));
        ASSERT_TRUE(Sprite_Define(kSprite, made, "sprDrop"));
        // Defined but without frames, so that drawing gets a valid sprite index and still has
        // nothing to draw.
        CSprite empty;
        ASSERT_TRUE(Sprite_Define(kEmpty, empty, "sprNothing"));
    }
    static int32_t Vertices() {
        int32_t n = 0;
        for (const RecordedDraw& d : g_RecordedDraws) n += d.count;
        return n;
    }
    static constexpr int32_t kSprite = 10;
    static constexpr int32_t kEmpty = 11;
};

TEST_F(PhysicsParticleDrawTest, CategoriesFilterAndColoursFollowTheParticles) {
    m_world->CreateParticle(0, 100, 50, 0, 0, 0x332211, 0.5f, 0);
    m_world->CreateParticle(0, 200, 50, 0, 0, 0x332211, 0.5f, 3);
    m_world->CreateParticle(0, 300, 50, 0, 0, 0x332211, 0.5f, 5);
    m_world->CreateParticle(8, 400, 50, 0, 0, 0x332211, 0.5f, 3);  // a type outside the mask
    Record([&] { m_world->DrawParticles(1, 3, kSprite, 0); });
    // One quad is two triangles, 6 vertices: just the particle with category 3 and type 0 passes.
    ASSERT_EQ(Vertices(), 6);
    const TexturedVertex* v = g_RecordedDraws[0].Textured();
    EXPECT_EQ(g_RecordedDraws[0].kind, kPrimTriangleList);
    EXPECT_NEAR(v[0].x, 198.0f, 1e-3) << "the origin taken off";
    EXPECT_NEAR(v[0].y, 49.0f, 1e-3);
    EXPECT_NEAR(v[2].x, 202.0f, 1e-3);
    // Alpha 0.5 of 255 is 127.5, cut to 0x7F, above the particle's own colour.
    EXPECT_EQ(v[0].colour, 0x7F332211u);
    Record([&] { m_world->DrawParticles(1, 0, kSprite, 0); });
    // Category 0 lets all categories through, so the three particles of type 0 give 18 vertices.
    // Type 8 still fails the type mask 1.
    EXPECT_EQ(Vertices(), 18);
    // The mask 0xFF admits type 8 as well, making 24 vertices. Colour and alpha now come from the
    // call, and scale 2 doubles the corner offset: 100 - 2 * 2 = 96.
    Record([&] { m_world->DrawParticlesExt(0xFF, 0, kSprite, 3, 2, 2, 0, 0x0000FF, 1); });
    ASSERT_EQ(Vertices(), 24);
    EXPECT_EQ(g_RecordedDraws[0].Textured()[0].colour, 0xFF0000FFu);
    EXPECT_NEAR(g_RecordedDraws[0].Textured()[0].x, 96.0f, 1e-3) << "scaled corner offsets";
    Record([&] { m_world->DrawParticles(0xFF, 0, kEmpty, 0); });
    EXPECT_EQ(Vertices(), 0);
}

TEST_F(PhysicsParticleDrawTest, ManyParticlesGoOutInBlocksTheBatchHolds) {
    // 3000 quads need 18000 vertices, more than the 16384 allowed in one draw, so at least two
    // draws must come out.
    for (int32_t i = 0; i < 3000; ++i) m_world->CreateParticle(0, static_cast<float>(i), 10, 0, 0, 0xFFFFFF, 1, 0);
    Record([&] { m_world->DrawParticles(0, 0, kSprite, 0); });
    EXPECT_EQ(Vertices(), 18000);
    ASSERT_GE(g_RecordedDraws.size(), 2u);
    for (const RecordedDraw& d : g_RecordedDraws) EXPECT_LE(d.count, 16384);
}

// A frame whose crop has no width draws one pixel wide, and its page entry stays as it was.
TEST_F(PhysicsParticleDrawTest, AnEmptyCropDrawsOnePixelWide) {
    TexturePageEntry* entry = Sprite_Get(kSprite)->GetPageEntry(0);
    ASSERT_NE(entry, nullptr);
    // The width is cleared in the sprite's live page entry. The final check would catch drawing
    // code that wrote its substitute width of 1 back into it.
    entry->Set(kTpeTargetWidth, 0);
    m_world->CreateParticle(0, 100, 50, 0, 0, 0xFFFFFF, 1, 0);
    Record([&] { m_world->DrawParticles(0, 0, kSprite, 0); });
    ASSERT_EQ(Vertices(), 6);
    const TexturedVertex* v = g_RecordedDraws[0].Textured();
    EXPECT_NEAR(v[1].x - v[0].x, 1.0f, 1e-4);
    EXPECT_EQ(entry->Get(kTpeTargetWidth), 0);
}
