// Skeleton sprites drawn on a real offscreen device and tested for collisions, from a package
// holding the banner skeleton and a precise 4 x 4 ring: texels where the pose puts them (mirrored
// by a negative x scale), slot colours in the batch's vertex words, the whole skeleton in one draw,
// the bounds drawn as lines for an instance that asks, and the bounding polygons against points,
// lines, rectangles, ellipses, other skeletons and sprite masks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BannerSkeleton.h"
#include "BatchRecorder.h"
#include "Files/Animation/Runtime/Skeleton.h"
#include "Files/Animation/SkeletonInstance.h"
#include "Files/Animation/SkeletonSprite.h"
#include "Files/Graphics/Primitives.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Variable/Instance.h"
#include "GraphicsWorldFixture.h"
#include "SkeletonFixtures.h"

namespace fs = std::filesystem;

namespace {

namespace bs = banner_skeleton;
namespace sf = skeleton_fixtures;

constexpr uint32_t kClear = 0xFF000000u;  // opaque black
constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0x00FF00FFu, kBlack = 0x000000FFu, kBlue = 0x0000FFFFu;
constexpr int32_t kBanner = 0, kRing = 1, kBlock = 2;

class SkeletonDrawTest : public GraphicsWorldTest {
protected:
    void SetUp() override {
        GraphicsWorldTest::SetUp();
        std::string pattern = (fs::temp_directory_path() / "corvane-skeldraw-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        sf::WriteFile(m_dir / "banner.json", std::string(bs::kJson));
        sf::WriteFile(m_dir / "banner.atlas", std::string(bs::kAtlas));
        sf::WriteFile(m_dir / "hero.png", sf::HeroPng());
        const std::string package =
            "GEN8\n version 15\n major 2\nend\nSTRG\nend\nSPRT v2\n"
            "    sprite sprBanner size 1 1 extended 2 skeleton " +
            (m_dir / "banner.json").string() + " " + (m_dir / "banner.atlas").string() + " " +
            (m_dir / "hero.png").string() +
            " 16 8\n"
            "    sprite sprRing size 4 4 bbox 0 0 3 3 precise on frames 1 masks 1 maskrows 1111 1001 1001 1111\n"
            "    sprite sprBlock size 4 4 bbox 0 0 3 3 frames 1 masks 1\n"
            "end\n";
        ASSERT_TRUE(OpenWorld(64, 64, package));
        ASSERT_TRUE(Sprite_Get(kBanner)->skeleton->IsValid());
    }
    void TearDown() override {
        g_InstanceBeingDrawn = nullptr;
        GraphicsWorldTest::TearDown();
        fs::remove_all(m_dir);
    }

    static const CSkeletonSprite& Banner() { return *Sprite_Get(kBanner)->skeleton; }

    // The vertices the batch was asked for while draw ran, and how many draws it took.
    template <typename Draw>
    static std::vector<TexturedVertex> Recorded(Draw draw, size_t* draws = nullptr) {
        const std::vector<RecordedDraw> recorded = BatchRecorder_Record(draw);
        std::vector<TexturedVertex> all;
        for (const RecordedDraw& d : recorded) all.insert(all.end(), d.Textured(), d.Textured() + d.count);
        if (draws != nullptr) *draws = recorded.size();
        return all;
    }

    fs::path m_dir;
};

// The flag's left half is the page's red, its right half green, the mesh below it red; an x scale
// of -1 mirrors them about the skeleton's position.
TEST_F(SkeletonDrawTest, AttachmentsDrawTheirTexelsWhereThePosePutsThem) {
    struct Case {
        float xscale;
        uint32_t left, right;
    };
    for (const Case c : {Case{1.0f, kRed, kGreen}, Case{-1.0f, kGreen, kRed}}) {
        BeginClearedFrame(kClear);
        SpriteDraw(Sprite_Get(kBanner), 0, 32, 32, c.xscale, 1, 0, 0xFFFFFF, 1);
        EXPECT_EQ(At(26, 30), c.left) << "xscale " << c.xscale;
        EXPECT_EQ(At(37, 33), c.right) << "xscale " << c.xscale;
        EXPECT_EQ(At(32, 39), kRed) << "the mesh, xscale " << c.xscale;
        EXPECT_EQ(At(32, 25), kBlack) << "above the flag";
        EXPECT_EQ(At(20, 30), kBlack) << "left of the flag";
        ForgetScreen();
        EndDrawnFrame();
    }
}

// Corners 0..3 of the flag (bottom-left, top-left, top-right, bottom-right before the flip to screen
// space) as triangles (1, 2, 3) and (3, 0, 1), then the mesh's triangle, all on the page in one draw.
TEST_F(SkeletonDrawTest, RegionsAndMeshesAreTriangleListsOfOneBatch) {
    BeginClearedFrame(kClear);
    size_t draws = 0;
    const std::vector<TexturedVertex> v =
        Recorded([] { SpriteDraw(Sprite_Get(kBanner), 0, 32, 32, 1, 1, 0, 0xFFFFFF, 1); }, &draws);
    EndDrawnFrame();
    EXPECT_EQ(draws, 1u) << "nothing breaks the batch";
    ASSERT_EQ(v.size(), 9u);
    const float corners[9][2] = {{24, 28}, {40, 28}, {40, 36}, {40, 36}, {24, 36},
                                 {24, 28}, {28, 38}, {36, 38}, {32, 42}};
    for (size_t i = 0; i < v.size(); ++i) {
        EXPECT_EQ(v[i].x, corners[i][0]) << i;
        EXPECT_EQ(v[i].y, corners[i][1]) << i;
    }
    EXPECT_FLOAT_EQ(v[0].u, 0.0f);  // the top-left corner shows the page's top-left
    EXPECT_FLOAT_EQ(v[0].v, 0.0f);
    EXPECT_FLOAT_EQ(v[2].u, 1.0f);
    EXPECT_FLOAT_EQ(v[2].v, 1.0f);
    EXPECT_FLOAT_EQ(v[8].u, 0.2f);
}

// Each channel is slot x skeleton x tint, red in the low byte as in every batch vertex; the alpha
// is slot x skeleton x the draw's alpha.
TEST_F(SkeletonDrawTest, SlotColoursMultiplyTheTintChannelByChannel) {
    struct Case {
        const char* what;
        skel::Color slot;
        uint32_t tint;
        float alpha;
        uint32_t word;
    };
    const Case cases[] = {
        {"pure red slot, white", {1, 0, 0, 1}, 0xFFFFFF, 1.0f, 0xFF0000FFu},
        {"white slot, orange half alpha", {1, 1, 1, 1}, 0x0080FF, 0.5f, 0x7F0080FFu},
        {"half green slot, white, alpha above 1", {0, 0.5f, 0, 0.5f}, 0xFFFFFF, 3.0f, 0x7F007F00u},
        {"blue slot, red tint", {0, 0, 1, 1}, 0x0000FF, 1.0f, 0xFF000000u},
    };
    BeginClearedFrame(kClear);
    for (const Case& c : cases) {
        CSkeletonInstance skeleton(Banner());
        skeleton.GetSkeleton()->slots[0].color = c.slot;
        const std::vector<TexturedVertex> v = Recorded([&] {
            skeleton.Pose(0, 32, 32, 1, 1, 0, nullptr);
            skeleton.DrawSkeleton(c.tint, c.alpha);
        });
        ASSERT_EQ(v.size(), 9u) << c.what;
        EXPECT_EQ(v[0].colour, c.word) << c.what;
        EXPECT_EQ(v[8].colour, GR_ColourWithAlphaF(c.tint, std::min(c.alpha, 1.0f))) << "the mesh's slot is white";
    }
    EndDrawnFrame();
}

// Drawn for an instance whose skeleton has the draw-bounds flag, the bounds box and polygon are
// lines in the drawing colour; without the flag there are none.
TEST_F(SkeletonDrawTest, AnInstanceAskingForItsBoundsShowsThemAsLines) {
    CInstance instance(32.5f, 32.5f, 100001, -1, false);
    instance.SetSpriteIndex(kBanner);
    ASSERT_NE(instance.GetSkeletonInstance(), nullptr);
    for (const bool flag : {false, true}) {
        instance.GetSkeletonInstance()->SetDrawBounds(flag);
        BeginClearedFrame(kClear);
        GR_Draw_SetColour(0xFF0000);  // blue
        g_InstanceBeingDrawn = &instance;
        SpriteDraw(Sprite_Get(kBanner), 0, 32.5f, 32.5f, 1, 1, 0, 0xFFFFFF, 1);
        g_InstanceBeingDrawn = nullptr;
        // The box and the polygon share the left edge x = 24.5, which lines draw a pixel on, over
        // the flag's red.
        EXPECT_EQ(At(25, 31), flag ? kBlue : kRed) << "flag " << flag;
        EXPECT_EQ(At(30, 31), kRed) << "the flag's inside, flag " << flag;
        ForgetScreen();
        EndDrawnFrame();
    }
}

// --- Collisions ---------------------------------------------------------------------------------

// The hit box at (100, 50) covers [92, 108] x [46, 54].
TEST_F(SkeletonDrawTest, BoundingPolygonsAgainstShapes) {
    CSkeletonInstance skeleton(Banner());
    int32_t box[4] = {};
    ASSERT_TRUE(skeleton.GetBoundingBox(0, 100, 50, 1, 1, 0, box));
    EXPECT_EQ(std::vector<int32_t>(box, box + 4), (std::vector<int32_t>{92, 46, 108, 54}));

    struct Case {
        const char* what;
        bool (*test)(CSkeletonInstance&);
        bool hit;
    };
    const Case cases[] = {
        {"point inside", [](CSkeletonInstance& s) { return s.CollisionPoint(0, 100, 50, 1, 1, 0, 95, 48); }, true},
        {"point outside", [](CSkeletonInstance& s) { return s.CollisionPoint(0, 100, 50, 1, 1, 0, 110, 48); }, false},
        {"line across", [](CSkeletonInstance& s) { return s.CollisionLine(0, 100, 50, 1, 1, 0, 80, 50, 120, 50); },
         true},
        {"line wholly inside",
         [](CSkeletonInstance& s) { return s.CollisionLine(0, 100, 50, 1, 1, 0, 95, 50, 105, 50); }, false},
        {"rectangle over an edge",
         [](CSkeletonInstance& s) { return s.CollisionRectangle(0, 100, 50, 1, 1, 0, 104, 40, 120, 60); }, true},
        // Its diagonal passes above the polygon and its edges lie around it.
        {"rectangle wholly around it",
         [](CSkeletonInstance& s) { return s.CollisionRectangle(0, 100, 50, 1, 1, 0, 0, 40, 1000, 60); }, false},
        {"rectangle whose diagonal crosses it",
         [](CSkeletonInstance& s) { return s.CollisionRectangle(0, 100, 50, 1, 1, 0, 80, 40, 120, 60); }, true},
        {"ellipse over it",
         [](CSkeletonInstance& s) {
             return s.CollisionEllipse(0, 100, 50, 1, 1, 0, CBoundingBox{96, 44, 104, 56});
         },
         true},
        {"ellipse whose rectangle only grazes the box corner",
         [](CSkeletonInstance& s) {
             return s.CollisionEllipse(0, 100, 50, 1, 1, 0, CBoundingBox{107, 53, 127, 73});
         },
         false},
        {"turned 90 degrees, a point above the flag",
         [](CSkeletonInstance& s) { return s.CollisionPoint(0, 100, 50, 1, 1, 90, 100, 43); }, true},
    };
    for (const Case& c : cases) EXPECT_EQ(c.test(skeleton), c.hit) << c.what;
}

TEST_F(SkeletonDrawTest, SkeletonsMeetSkeletonsByTheirEdges) {
    CSkeletonInstance a(Banner()), b(Banner());
    EXPECT_TRUE(a.CollisionSkeleton(0, 100, 50, 1, 1, 0, b, 0, 110, 52, 1, 1, 0)) << "overlapping edges";
    EXPECT_FALSE(a.CollisionSkeleton(0, 100, 50, 1, 1, 0, b, 0, 120, 50, 1, 1, 0)) << "apart";
    EXPECT_FALSE(a.CollisionSkeleton(0, 100, 50, 1, 1, 0, b, 0, 100, 50, 0.5f, 0.5f, 0)) << "one wholly inside";
}

// Through the instance layer: the box follows the pose and counts as precise, and skeletons meet
// other skeletons and sprite masks; a skeleton that shows no bounding box has none and meets nothing.
TEST_F(SkeletonDrawTest, InstancesCollideThroughTheirSkeletons) {
    CInstance hero(100, 50, 100001, -1, false), other(110, 52, 100002, -1, false), ring(0, 0, 100003, -1, false),
        block(0, 0, 100004, -1, false);
    hero.SetSpriteIndex(kBanner);
    other.SetSpriteIndex(kBanner);
    ring.SetSpriteIndex(kRing);
    block.SetSpriteIndex(kBlock);
    EXPECT_TRUE(hero.CollisionPoint(95, 48, true));
    EXPECT_EQ(hero.i_bbox.left, 92);
    EXPECT_EQ(hero.i_bbox.bottom, 54);
    EXPECT_TRUE(hero.i_precise);
    EXPECT_TRUE(hero.CollisionLine(80, 50, 120, 50, true));
    EXPECT_TRUE(hero.CollisionEllipse(96, 44, 104, 56, true));
    EXPECT_FALSE(hero.CollisionRectangle(0, 40, 1000, 60, true)) << "precise: wholly around, touching nothing";
    EXPECT_TRUE(hero.CollisionRectangle(0, 40, 1000, 60, false)) << "not precise: the box decides";

    struct Placement {
        const char* what;
        float angle;  // the hero's
        CInstance* b;
        float x, y;
        bool hit;
    };
    // Turned 45 degrees the hit box leaves the corners of its box [92, 108] x [42, 58] empty: the
    // ring at (89, 39) shares only the box's corner pixel with it, solid in the ring's border.
    const Placement rows[] = {
        {"skeleton over skeleton", 0, &other, 110, 52, true},
        {"skeleton apart from skeleton", 0, &other, 130, 50, false},
        {"ring's border inside the polygon", 45, &ring, 98, 48, true},
        {"ring in the box's empty corner", 45, &ring, 89, 39, false},
        // Neither the banner nor the block asks for precise collision: the boxes decide.
        {"imprecise block in the box's empty corner", 45, &block, 89, 39, true},
    };
    for (const Placement& p : rows) {
        hero.SetImageAngle(p.angle);
        p.b->SetPosition(p.x, p.y);
        EXPECT_EQ(Collision_Instance(&hero, p.b, true), p.hit) << p.what;
        EXPECT_EQ(Collision_Instance(p.b, &hero, true), p.hit) << p.what << ", the other way";
    }
    // Turned, the box's corner pixel lies outside the polygon: it meets a point while the banner's
    // sprite asks for no precise collision, and the polygons decide once it does.
    EXPECT_TRUE(hero.CollisionPoint(92, 42, true));
    Sprite_GetMutable(kBanner)->SetPrecise(true);
    EXPECT_FALSE(hero.CollisionPoint(92, 42, true));
    EXPECT_FALSE(Collision_Instance(&hero, &block, true)) << "the block in the empty corner";
    Sprite_GetMutable(kBanner)->SetPrecise(false);

    hero.SetImageAngle(0);
    hero.GetSkeletonInstance()->SetAttachment("hit", nullptr, false);
    Compute_BoundingBox(&hero, false);
    EXPECT_FALSE(hero.i_precise);
    EXPECT_EQ(hero.i_bbox.left, hero.i_bbox.right) << "no box: the position's point";
    EXPECT_FALSE(hero.CollisionPoint(100, 50, false));
    EXPECT_FALSE(hero.CollisionRectangle(0, 0, 200, 200, false));
    other.SetPosition(100, 50);
    EXPECT_FALSE(Collision_Instance(&hero, &other, true));
    EXPECT_FALSE(Collision_Instance(&other, &hero, false));
}

}  // namespace
