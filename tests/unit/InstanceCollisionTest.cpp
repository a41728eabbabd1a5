// Instance collision: the half-open box tests, line clipping, ellipse corners, and the per-pixel
// stage through sprite masks (holes, scales, turns, instance against instance), plus the place and
// position commands that sit on them.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "Files/Object/Commands.h"
#include "InstanceFixture.h"

namespace {

// '#' is solid, anything else empty; every row has the same length.
SpriteMask Grid(std::initializer_list<const char*> rows) {
    SpriteMask mask;
    for (const char* row : rows)
        for (const char* c = row; *c != '\0'; ++c) mask.push_back(*c == '#' ? 1 : 0);
    return mask;
}

class InstanceCollisionTest : public InstanceFixture {
protected:
    static void DefineMasked(int32_t index, int32_t w, int32_t h, std::vector<SpriteMask> masks, bool precise = true,
                             int32_t frames = 1) {
        CSprite s;
        s.width = w;
        s.height = h;
        s.frameCount = frames;
        s.bboxRight = w - 1;
        s.bboxBottom = h - 1;
        s.precise = precise;
        s.masks = std::move(masks);
        ASSERT_TRUE(Sprite_Define(index, s));
    }
    static CInstance* Place(float x, float y, int32_t sprite, int32_t object = -1) {
        CInstance* i = Instance_Create(x, y, object);
        i->SetSpriteIndex(sprite);
        return i;
    }
};

// A 16 x 16 box at (10, 20) covers [10, 26) x [20, 36).
TEST_F(InstanceCollisionTest, BoxTestsAreHalfOpenAndMarkedInstancesNeverCollide) {
    DefineSprite(0, 16, 16);
    CInstance* i = Place(10, 20, 0);
    struct Case {
        float x1, y1, x2, y2;
        bool point, rectangle;
    };
    const Case cases[] = {
        {10, 20, 10, 20, true, true},               // left/top edge
        {25.9f, 35.9f, 25.9f, 35.9f, true, true},   // just inside right + 1
        {26, 20, 26, 20, false, false},             // right + 1 is outside
        {10, 36, 10, 36, false, false},             // bottom + 1 is outside
        {9.99f, 20, 9.99f, 20, false, false},       // left of the box
        {0, 0, 10, 20, false, true},                // rectangle reaching the corner pixel
        {30, 40, 25.5f, 35.5f, false, true},        // corners in either order
        {26, 0, 40, 50, false, false},              // starts at right + 1
        {0, 0, 9.9f, 50, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x1) + "," + std::to_string(c.y1) + " " + std::to_string(c.x2) + "," +
                     std::to_string(c.y2));
        if (c.x1 == c.x2 && c.y1 == c.y2) {
            EXPECT_EQ(i->CollisionPoint(c.x1, c.y1, false), c.point);
        }
        EXPECT_EQ(i->CollisionRectangle(c.x1, c.y1, c.x2, c.y2, false), c.rectangle);
    }

    CInstance* other = Place(12, 22, 0);
    EXPECT_TRUE(Collision_Instance(i, other, true));
    EXPECT_FALSE(Collision_Instance(i, i, false)) << "never with itself";
    i->Mark();
    EXPECT_FALSE(i->CollisionPoint(12, 22, false));
    EXPECT_FALSE(i->CollisionRectangle(0, 0, 100, 100, false));
    EXPECT_FALSE(i->CollisionLine(0, 0, 100, 100, false));
    EXPECT_FALSE(i->CollisionEllipse(0, 0, 100, 100, false));
    EXPECT_FALSE(Collision_Instance(i, other, false));
    EXPECT_FALSE(Collision_Instance(other, i, false));
}

// An 8 x 8 ring: the centre 4 x 4 is a hole. Precise questions see the hole only when the
// sprite is precise.
TEST_F(InstanceCollisionTest, PreciseTestsSeeTheHoleInTheMask) {
    const SpriteMask ring = Grid({"########", "########", "##....##", "##....##", "##....##", "##....##",
                                  "########", "########"});
    DefineMasked(0, 8, 8, {ring}, true);
    DefineMasked(1, 8, 8, {ring}, false);
    CInstance* precise = Place(100, 100, 0);
    CInstance* boxOnly = Place(100, 100, 1);
    struct Case {
        const char* what;
        bool (*test)(CInstance*, bool);
        bool preciseAnswer;
    };
    const Case cases[] = {
        {"point in the hole", [](CInstance* i, bool p) { return i->CollisionPoint(103, 104, p); }, false},
        {"point on the ring", [](CInstance* i, bool p) { return i->CollisionPoint(101, 104, p); }, true},
        {"rectangle in the hole", [](CInstance* i, bool p) { return i->CollisionRectangle(102, 102, 105, 105, p); },
         false},
        {"rectangle over a ring pixel",
         [](CInstance* i, bool p) { return i->CollisionRectangle(105.4f, 105, 106, 110, p); }, true},
        {"ellipse in the hole", [](CInstance* i, bool p) { return i->CollisionEllipse(102, 102, 105, 105, p); },
         false},
        {"ellipse reaching the ring", [](CInstance* i, bool p) { return i->CollisionEllipse(102, 102, 108, 105, p); },
         true},
        {"line in the hole", [](CInstance* i, bool p) { return i->CollisionLine(102, 103, 105, 104, p); }, false},
        {"steep line in the hole", [](CInstance* i, bool p) { return i->CollisionLine(103, 102, 104, 105, p); },
         false},
        {"line through the ring", [](CInstance* i, bool p) { return i->CollisionLine(90, 103, 120, 104, p); }, true},
        {"horizontal line in the hole", [](CInstance* i, bool p) { return i->CollisionLine(105, 103, 102, 103, p); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.test(precise, false)) << "the box decides without a precise question";
        EXPECT_TRUE(c.test(boxOnly, true)) << "a sprite that is not precise answers by box";
        EXPECT_EQ(c.test(precise, true), c.preciseAnswer);
    }
}

// Mask "##..": the solid half follows the instance's scale and turn.
TEST_F(InstanceCollisionTest, PointTestsFollowScaleAndAngle) {
    DefineMasked(0, 4, 2, {Grid({"##..", "##.."})}, true);
    struct Case {
        float xscale, yscale, angle;
        float px, py;
        bool expected;
    };
    const Case cases[] = {
        {1, 1, 0, 51, 51, true},    {1, 1, 0, 52, 50, false},
        {2, 1, 0, 53, 50, true},    {2, 1, 0, 54, 50, false},   // stretched to 50..53
        {1, 3, 0, 50, 55, true},    {1, 3, 0, 50, 56, false},   // 2 rows become 6
        {-1, 1, 0, 49, 50, true},   {-1, 1, 0, 48, 50, false},  // mirrored to the left
        {1, 1, 90, 50, 49, true},   {1, 1, 90, 50, 48, false},  // turned counter-clockwise: upward
        {1, 1, 90, 52, 49, false},                              // beyond the box
        {1, 1, 180, 49, 49, true},  {1, 1, 180, 47, 49, false},  // half a turn: up and left
        {2, 1, 90, 50, 47, true},   {2, 1, 90, 50, 46, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.xscale) + " " + std::to_string(c.yscale) + " " + std::to_string(c.angle) +
                     " at " + std::to_string(c.px) + "," + std::to_string(c.py));
        CInstance* i = Place(50, 50, 0);
        i->SetImageXScale(c.xscale);
        i->SetImageYScale(c.yscale);
        i->SetImageAngle(c.angle);
        EXPECT_EQ(i->CollisionPoint(c.px, c.py, true), c.expected);
        EXPECT_TRUE(i->CollisionPoint(c.px, c.py, false) || !c.expected);
        Instance_Destroy(i);
    }
}

// Box 10..25 x 20..35; the line is clipped to the box's columns before its rows are compared.
TEST_F(InstanceCollisionTest, LinesAreClippedToTheBoxColumns) {
    DefineSprite(0, 16, 16);
    CInstance* i = Place(10, 20, 0);
    struct Case {
        float x1, y1, x2, y2;
        bool expected;
    };
    const Case cases[] = {
        {0, 20, 9.5f, 30, false},   // entirely to the left
        {0, 10, 40, 15, false},     // above the top all along
        {0, 0, 60, 40, false},      // bounding rectangle meets the box, the clipped line passes above
        {60, 40, 0, 0, false},      // the same reversed
        {0, 60, 60, 30, false},     // passes below
        {0, 0, 40, 60, true},       // crosses
        {40, 60, 0, 0, true},
        {26, 20, 40, 30, false},    // starts at right + 1
        {10, 0, 10, 50, true},      // vertical on the left edge
        {0, 35.9f, 100, 35.9f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x1) + "," + std::to_string(c.y1) + " - " + std::to_string(c.x2) + "," +
                     std::to_string(c.y2));
        EXPECT_EQ(i->CollisionLine(c.x1, c.y1, c.x2, c.y2, false), c.expected);
    }
}

TEST_F(InstanceCollisionTest, EllipsesMeetDiagonalBoxesOnlyThroughACorner) {
    DefineSprite(0, 16, 16);
    CInstance* i = Place(10, 20, 0);  // box 10..25 x 20..35
    struct Case {
        const char* what;
        float x1, y1, x2, y2;
        bool expected;
    };
    const Case cases[] = {
        {"rectangle covers the corner, ellipse does not", 0, 0, 12, 22, false},
        {"ellipse holds the corner (10, 20)", 0, 0, 16, 30, true},
        {"ellipse holds the corner (25, 35)", 20, 30, 40, 50, true},
        {"centre in the box's columns", 12, 0, 20, 22, true},
        {"centre in the box's rows", 0, 24, 12, 30, true},
        {"flat after rounding: tested as a rectangle", 0, 19.5f, 12, 20.4f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(i->CollisionEllipse(c.x1, c.y1, c.x2, c.y2, false), c.expected);
    }
    EXPECT_TRUE(Collision_EllipseCornerTest({0, 0, 10, 20}, 5, 0)) << "the rim counts";
    EXPECT_FALSE(Collision_EllipseCornerTest({0, 0, 10, 20}, 0, 0));
    EXPECT_FALSE(Collision_EllipseCornerTest({0, 0, 1, 20}, 0, 10)) << "a zero radius holds nothing";
}

// Solid top-left quarter of an 8 x 8 frame: boxes overlap long before the quarters do.
TEST_F(InstanceCollisionTest, InstancesOverlappingByBoxButNotByMask) {
    const SpriteMask quarter = Grid({"####....", "####....", "####....", "####....", "........", "........",
                                     "........", "........"});
    DefineMasked(0, 8, 8, {quarter}, true);
    DefineMasked(1, 8, 8, {quarter}, false);
    DefineSprite(2, 8, 8, 0, 0, true);  // precise without masks: solid over its whole frame
    CInstance* a = Place(0, 0, 0);
    CInstance* b = Place(4, 4, 0);
    EXPECT_TRUE(Collision_Instance(a, b, false));
    EXPECT_FALSE(Collision_Instance(a, b, true));
    EXPECT_FALSE(Collision_Instance(b, a, true));
    b->SetPosition(3, 3);
    EXPECT_TRUE(Collision_Instance(a, b, true)) << "one pixel onto the solid corner";
    b->SetPosition(4, 4);
    b->SetImageAngle(180);  // now the solid quarter lies up-left of (4, 4)
    EXPECT_TRUE(Collision_Instance(a, b, true));
    b->SetPosition(8.4f, 8.4f);
    EXPECT_FALSE(Collision_Instance(a, b, true));
    b->SetPosition(6.4f, 6.4f);  // rounded to 6: its quarter reaches back over a's
    EXPECT_TRUE(Collision_Instance(a, b, true));

    b->SetImageAngle(0);
    b->SetPosition(4, 4);
    b->SetSpriteIndex(1);  // only a is precise: b's mask still counts
    EXPECT_FALSE(Collision_Instance(a, b, true));
    a->SetSpriteIndex(2);
    EXPECT_TRUE(Collision_Instance(a, b, true)) << "a maskless frame is solid throughout";
    a->SetSpriteIndex(1);
    b->SetSpriteIndex(1);
    EXPECT_TRUE(Collision_Instance(a, b, true)) << "neither precise: boxes decide";
}

TEST_F(InstanceCollisionTest, MasksAreChosenPerFrameAndUnpackedFromBits) {
    // Two masks for three frames: frame 2 wraps to mask 0 and frame -1 to mask 1.
    DefineMasked(0, 2, 1, {Grid({"#."}), Grid({".#"})}, true, 3);
    CInstance* i = Place(0, 0, 0);
    const struct {
        float frame;
        bool left, right;
    } frames[] = {{0, true, false}, {1, false, true}, {2.5f, true, false}, {-1, false, true}};
    for (const auto& f : frames) {
        SCOPED_TRACE(f.frame);
        i->i_imageindex = f.frame;
        EXPECT_EQ(i->CollisionPoint(0, 0, true), f.left);
        EXPECT_EQ(i->CollisionPoint(1, 0, true), f.right);
    }

    CSprite wrong;
    wrong.width = 2;
    wrong.height = 2;
    wrong.frameCount = 1;
    wrong.masks = {SpriteMask(3, 1)};
    EXPECT_FALSE(Sprite_Define(1, wrong)) << "a mask must cover the frame";

    // One packed 10 x 2 mask serves five frames: rows of two bytes, first bit leftmost.
    static const uint8_t packed[] = {0x80, 0x40, 0x00, 0x00};
    CSprite bits;
    bits.width = 10;
    bits.height = 2;
    bits.frameCount = 5;
    bits.bboxRight = 9;
    bits.bboxBottom = 1;
    bits.precise = true;
    bits.packedMasks = packed;
    bits.packedMaskCount = 1;
    ASSERT_TRUE(Sprite_Define(2, bits));
    CInstance* p = Place(0, 0, 2);
    p->i_imageindex = 4;
    EXPECT_TRUE(p->CollisionPoint(0, 0, true));
    EXPECT_FALSE(p->CollisionPoint(1, 0, true));
    EXPECT_TRUE(p->CollisionPoint(9, 0, true));
    EXPECT_FALSE(p->CollisionPoint(0, 1, true));
    EXPECT_FALSE(Sprite_Get(2)->separateMasks);
}

// The place and position commands use precise masks.
TEST_F(InstanceCollisionTest, PlaceAndPositionCommandsUsePreciseMasks) {
    Define(0, "obj_quarter");
    const SpriteMask quarter = Grid({"####....", "####....", "####....", "####....", "........", "........",
                                     "........", "........"});
    DefineMasked(0, 8, 8, {quarter}, true);
    CInstance* a = Place(0, 0, 0, 0);
    CInstance* b = Place(20, 20, 0, 0);
    EXPECT_EQ(Command_InstancePlace(b, 4, 4, 0), nullptr) << "boxes overlap, quarters do not";
    EXPECT_EQ(Command_InstancePlace(b, 3, 3, 0), a);
    EXPECT_EQ(Command_InstancePlace(b, 3, 3, b->i_id), nullptr);
    EXPECT_TRUE(Command_PlaceMeeting(b, a->i_id, 3, 3));
    EXPECT_EQ(b->i_x, 20.0f) << "back where it stood";
    EXPECT_TRUE(Command_PlaceFree(b, 3, 3)) << "a is not solid";
    a->i_solid = true;
    EXPECT_FALSE(Command_PlaceFree(b, 3, 3));
    EXPECT_FALSE(Command_PlaceEmpty(b, 3, 3));
    EXPECT_TRUE(Command_PlaceEmpty(b, 4, 4));

    EXPECT_EQ(Command_InstancePosition(2, 2, 0), a);
    EXPECT_EQ(Command_InstancePosition(6, 1, 0), nullptr) << "inside the box, outside the mask";
    EXPECT_TRUE(Command_PositionMeeting(21, 21, -3));
    EXPECT_EQ(Command_CollisionPoint(a, 2, 2, -3, true, true), nullptr);
    EXPECT_EQ(Command_CollisionPoint(a, 2, 2, -3, true, false), a);
    EXPECT_EQ(Command_CollisionPoint(b, 6, 1, -3, false, false), a) << "by box when not precise";
    EXPECT_EQ(Command_CollisionRectangle(nullptr, 5, 5, 7, 7, 0, true, false), nullptr);
    EXPECT_EQ(Command_CollisionLine(nullptr, 0, 6, 6, 0, 0, true, false), a);
    EXPECT_EQ(Command_CollisionLine(nullptr, 0, 7, 7, 0, 0, true, false), nullptr) << "passes the quarter's corner";
    EXPECT_EQ(Command_CollisionEllipse(nullptr, 18, 18, 30, 30, -3, true, false), b);
    EXPECT_EQ(Command_CollisionPoint(a, 2, 2, a->i_id, true, true), nullptr);
}

}  // namespace
