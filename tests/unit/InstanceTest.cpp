// Instances: ids and the id table, depth order, object lists, alarms, motion kept in step and
// the bounding box.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Files/Room/ChangeLists.h"
#include "InstanceFixture.h"

namespace {

class InstanceTest : public InstanceFixture {};

// Follows i_depthnext from the first instance and returns the ids in that order, so comparing its
// result also checks the list's structure: each back link, the last pointer and the count. An
// empty list must have a null last and a count of 0. These are EXPECTs, so a broken link is
// reported and the walk goes on.
std::vector<int32_t> RoomOrder() {
    std::vector<int32_t> ids;
    const CInstance* previous = nullptr;
    for (CInstance* i = Instance_RoomList()->first; i != nullptr; i = i->i_depthnext) {
        EXPECT_EQ(i->i_depthprev, previous);
        previous = i;
        ids.push_back(i->i_id);
    }
    EXPECT_EQ(Instance_RoomList()->last, previous);
    EXPECT_EQ(Instance_RoomList()->count, static_cast<int32_t>(ids.size()));
    return ids;
}

TEST_F(InstanceTest, IdsCountFromHundredThousandAndFindByIdSeesMarkedOnes) {
    Define(0, "obj_a");
    CInstance* a = Instance_Create(0, 0, 0);
    CInstance* b = Instance_Create(0, 0, 0);
    CInstance* c = Instance_Create(0, 0, 0);
    EXPECT_EQ(a->i_id, 100000);
    EXPECT_EQ(b->i_id, 100001);
    EXPECT_EQ(c->i_id, 100002);
    EXPECT_EQ(Instance_FindById(100001), b);
    EXPECT_EQ(Instance_FindById(100001 + 512), nullptr);  // same bucket, other key
    EXPECT_EQ(Instance_FindById(-1), nullptr);
    b->Mark();
    EXPECT_EQ(Instance_FindById(100001), b);

    Instance_Destroy(b);  // leaves the id table, the room list and the object's lists
    EXPECT_EQ(Instance_FindById(100001), nullptr);
    EXPECT_EQ(RoomOrder(), (std::vector<int32_t>{100000, 100002}));
    EXPECT_EQ(Object_Get(0)->instances.size(), 2u);
    EXPECT_EQ(Instance_Create(0, 0, 0)->i_id, 100003);  // ids are never reused

    // Deleting everything also winds the id counter back: four instances have been made so far,
    // yet the next one gets 100000 and not 100004. Destroying b alone left the counter where it
    // was.
    Instance_DeleteAll();
    EXPECT_EQ(Instance_Count(), 0);
    EXPECT_EQ(Instance_RoomList()->first, nullptr);
    EXPECT_TRUE(Object_Get(0)->instances.empty());
    EXPECT_EQ(Instance_Create(0, 0, 0)->i_id, 100000);
}

TEST_F(InstanceTest, RoomListKeepsDepthOrderAndArrivalOrderForEqualDepths) {
    Define(0, "deep", -1, 10.0f);
    Define(1, "front", -1, -5.0f);
    Define(2, "middle", -1, 0.0f);
    // The ids 100000 to 100004 are handed out in this order, so 100001 and 100004 lie at depth -5,
    // 100003 at 0, and 100000 and 100002 at 10. The list runs from the lowest depth to the
    // highest, and within one depth the older instance stays ahead.
    const int32_t objects[] = {0, 1, 0, 2, 1};
    for (int32_t o : objects) Instance_Create(0, 0, o);
    EXPECT_EQ(RoomOrder(), (std::vector<int32_t>{100001, 100004, 100003, 100000, 100002}));

    CInstance* middle = Instance_FindById(100003);
    // The instance is taken out, given its new depth and only then inserted again. At depth 20 it
    // lands behind both instances at 10, and i_depthsorted then holds the depth it was filed
    // under.
    InstanceList_Remove(Instance_RoomList(), middle);
    middle->i_depth = 20.0f;
    InstanceList_InsertByDepth(Instance_RoomList(), middle);
    EXPECT_EQ(RoomOrder(), (std::vector<int32_t>{100001, 100004, 100000, 100002, 100003}));
    EXPECT_EQ(middle->i_depthsorted, 20.0f);
}

TEST_F(InstanceTest, ConstructionTakesTheObjectsSettingsAndJoinsItsAncestorsLists) {
    DefineSprite(3, 8, 8);
    Define(0, "parent");
    // The flags leave out visible, which is why i_visible is expected to be false. The mask has to
    // be set before Instance_Create, since the instance takes its settings during construction.
    CObjectType* child = Define(1, "child", 0, 7.0f, kObjectFlagSolid | kObjectFlagPersistent, 3);
    child->maskIndex = 5;
    CInstance* c = Instance_Create(4.0f, 6.0f, 1);
    CInstance* p = Instance_Create(0, 0, 0);
    EXPECT_TRUE(c->i_solid);
    EXPECT_FALSE(c->i_visible);
    EXPECT_TRUE(c->i_persistent);
    EXPECT_EQ(c->i_spriteindex, 3);
    EXPECT_EQ(c->i_maskindex, 5);
    EXPECT_EQ(c->i_depth, 7.0f);
    EXPECT_EQ(c->i_xstart, 4.0f);
    EXPECT_EQ(c->i_yprevious, 6.0f);
    EXPECT_EQ(c->objectKind, 1);
    EXPECT_EQ(c->GetImageNumber(), 1);
    EXPECT_EQ(Object_Get(0)->instances, (std::vector<CInstance*>{p}));
    // The recursive list also holds instances of descendants, in order of creation: c belongs to
    // the child but was made first, so it stands before p. The plain list holds p alone.
    EXPECT_EQ(Object_Get(0)->instancesRecursive, (std::vector<CInstance*>{c, p}));
    EXPECT_EQ(Object_Get(1)->instancesRecursive, (std::vector<CInstance*>{c}));

    // An unknown object leaves the instance without one and its defaults untouched.
    CInstance* orphan = Instance_Create(0, 0, 42);
    EXPECT_EQ(orphan->i_object, nullptr);
    EXPECT_EQ(orphan->i_objindex, 42);
    EXPECT_EQ(orphan->i_spriteindex, -1);

    Instance_Destroy(c);
    EXPECT_EQ(Object_Get(0)->instancesRecursive, (std::vector<CInstance*>{p}));
    EXPECT_TRUE(Object_Get(1)->instancesRecursive.empty());
}

// Without a room the pending changes apply to the room-less list. A pending change overtaken by
// SetObjectIndex leaves the instance in one object's lists only.
TEST_F(InstanceTest, ObjectChangesFollowAfterThePass) {
    Define(0, "walker", -1, 0.0f);
    Define(1, "flyer", -1, -3.0f);
    CInstance* x = Instance_Create(0, 0, 0);
    CInstance* y = Instance_Create(0, 0, 0);
    // ChangeObject changes i_objindex at once, while the object lists wait for UpdateActiveLists.
    // After that call y is listed under object 1 and stands ahead of x in the room, at the flyer's
    // depth of -3 against 0.
    y->ChangeObject(1);
    EXPECT_EQ(y->i_objindex, 1);
    EXPECT_TRUE(Object_Get(1)->instances.empty());
    UpdateActiveLists();
    EXPECT_EQ(RoomOrder(), (std::vector<int32_t>{y->i_id, x->i_id}));
    EXPECT_EQ(Object_Get(0)->instances, (std::vector<CInstance*>{x}));
    EXPECT_EQ(Object_Get(1)->instances, (std::vector<CInstance*>{y}));

    x->ChangeObject(1);
    // Setting the index directly must withdraw the change queued just before. Left in the queue,
    // it could still put x into object 1's lists after x is destroyed below.
    x->SetObjectIndex(0, true);
    EXPECT_EQ(ObjectChangeList.Count(), 0);
    Instance_Destroy(x);
    EXPECT_TRUE(Object_Get(0)->instances.empty());
    EXPECT_EQ(Object_Get(1)->instances, (std::vector<CInstance*>{y}));
    DepthChangeList.Clear();
}

TEST_F(InstanceTest, CopyFromTakesStateVariablesAndOptionallyTheObjectLists) {
    Define(0, "obj", -1, 4.0f);
    CInstance* source = Instance_Create(3, 4, 0);
    source->SetAlarm(2, 9);
    source->SetDirection(90);
    source->SetSpeed(2);
    source->Mark();
    RValue_SetReal(source->GetVarRef(1), 7.0);
    CInstance copy(0, 0, 1, -1, false);
    copy.i_carriedover = true;
    copy.CopyFrom(source, false);
    EXPECT_EQ(copy.i_id, source->i_id);
    EXPECT_EQ(copy.i_object, source->i_object);
    EXPECT_EQ(copy.i_y, 4.0f);
    EXPECT_EQ(copy.i_vspeed, -2.0f);
    EXPECT_EQ(copy.GetAlarm(2), 9);
    EXPECT_TRUE(copy.i_marked);
    EXPECT_FALSE(copy.i_carriedover);
    EXPECT_EQ(copy.GetVarRef(1)->real, 7.0);
    // With false the copy shares source's object and id but is not entered in the object's lists,
    // so source is still found alone. With true it joins behind source.
    EXPECT_EQ(Object_Get(0)->instances, (std::vector<CInstance*>{source}));
    copy.CopyFrom(source, true);
    copy.CopyFrom(source, true);  // leaves before it joins: listed once
    EXPECT_EQ(Object_Get(0)->instances, (std::vector<CInstance*>{source, &copy}));
}

TEST_F(InstanceTest, AlarmsOutsideZeroToElevenReadMinusOneAndAreNotWritten) {
    CInstance* i = Instance_Create(0, 0, -1);
    EXPECT_EQ(i->i_objindex, 0);  // -1 is kept as 0
    i->SetAlarm(11, 5);
    i->SetAlarm(12, 9);
    i->SetAlarm(-1, 9);
    EXPECT_EQ(i->GetAlarm(11), 5);
    // Still -1, so the write to index 12 was dropped and not redirected. The built-in variable
    // alarm differs here: it takes an index outside 0 to 11 as alarm 0.
    EXPECT_EQ(i->GetAlarm(0), -1);
    EXPECT_EQ(i->GetAlarm(12), -1);
    EXPECT_EQ(i->GetAlarm(-1), -1);
}

TEST_F(InstanceTest, SpriteChangesResetAnImageIndexBeyondTheFrames) {
    DefineSprite(0, 4, 4);
    CInstance* i = Instance_Create(0, 0, -1);
    i->i_imageindex = 3.5f;
    i->SetSpriteIndex(0);  // one frame
    EXPECT_EQ(i->i_imageindex, 0.0f);
    i->i_imageindex = -2.0f;
    i->SetSpriteIndex(9);  // missing: the index is kept, a negative image index too
    EXPECT_EQ(i->i_spriteindex, 9);
    EXPECT_EQ(i->i_imageindex, -2.0f);
    EXPECT_EQ(i->GetImageNumber(), 0);
}

// --- Motion --------------------------------------------------------------------------------------

TEST_F(InstanceTest, DirectionIsBroughtIntoRangeAndSplitIntoSnappedSpeeds) {
    struct Case {
        float direction;
        float expected;
    };
    // The range includes 0 but not 360: -30 gains a turn and becomes 330, 450 loses one and
    // becomes 90, and 360 itself becomes 0. 1e30 rules out taking off 360 in a loop, because a
    // float of that size does not change when 360 is subtracted; it needs a remainder.
    const Case cases[] = {{-30, 330}, {720, 0}, {360, 0}, {-360, 0}, {450, 90}, {1e30f, std::fmod(1e30f, 360.0f)}};
    CInstance* i = Instance_Create(0, 0, -1);
    for (const Case& c : cases) {
        i->SetDirection(c.direction);
        EXPECT_FLOAT_EQ(i->i_direction, c.expected) << c.direction;
    }
    // Up the screen is negative y, so direction 90 at speed 5 gives a vspeed of -5. The later turn
    // to 180 splits the same speed of 5 again without another SetSpeed.
    i->SetDirection(90);
    i->SetSpeed(5);
    EXPECT_EQ(i->i_hspeed, 0.0f);  // cos 90 x 5 snapped
    EXPECT_EQ(i->i_vspeed, -5.0f);
    i->SetDirection(180);
    EXPECT_EQ(i->i_hspeed, -5.0f);
    EXPECT_EQ(i->i_vspeed, 0.0f);
}

TEST_F(InstanceTest, AxisSpeedsGiveDirectionAndSpeed) {
    struct Case {
        float hspeed, vspeed, direction, speed;
    };
    const Case cases[] = {
        {0, 2, 270, 2}, {0, -2, 90, 2}, {0, 0, 0, 0}, {3, -4, 53.130102f, 5}, {-3, 4, 233.130102f, 5}, {-1, 0, 180, 1},
    };
    for (const Case& c : cases) {
        CInstance* i = Instance_Create(0, 0, -1);
        // The fields are written directly, so direction and speed are not derived until
        // ComputeDirectionSpeed runs. The angle is measured with y pointing up: 3 and -4 give
        // atan2(4, 3), about 53.13, and a length of 5. The opposite vector, -3 and 4, lies 180
        // further at 233.13.
        i->i_hspeed = c.hspeed;
        i->i_vspeed = c.vspeed;
        i->ComputeDirectionSpeed();
        EXPECT_NEAR(i->i_direction, c.direction, 1e-4) << c.hspeed << "," << c.vspeed;
        EXPECT_EQ(i->i_speed, c.speed) << c.hspeed << "," << c.vspeed;
    }
    CInstance* i = Instance_Create(0, 0, -1);
    i->SetHSpeed(3);
    i->SetVSpeed(-4);
    EXPECT_EQ(i->i_speed, 5.0f);
    i->AddMotion(270, 4);  // straight down, cancels the upward part
    EXPECT_EQ(i->i_vspeed, 0.0f);
    EXPECT_EQ(i->i_direction, 0.0f);
    EXPECT_EQ(i->i_speed, 3.0f);
}

TEST_F(InstanceTest, FrictionStopsInsteadOfReversingAndGravityAddsMotion) {
    struct Case {
        float speed, friction, expected;
    };
    // Friction works towards zero from both sides: 5 - 2 = 3 and -3 + 1 = -2. Where it exceeds the
    // remaining speed, as with 1 and 2 or -1 and 4, the result stops at 0 instead of becoming -1
    // or 3. An instance at rest is not set moving.
    const Case cases[] = {{5, 2, 3}, {1, 2, 0}, {-3, 1, -2}, {-1, 4, 0}, {0, 1, 0}};
    for (const Case& c : cases) {
        CInstance* i = Instance_Create(0, 0, -1);
        i->SetDirection(0);
        i->SetSpeed(c.speed);
        i->i_friction = c.friction;
        i->ApplyFrictionGravity();
        EXPECT_EQ(i->i_speed, c.expected) << c.speed << " - " << c.friction;
        EXPECT_EQ(i->i_hspeed, c.expected) << c.speed << " - " << c.friction;
    }
    CInstance* falling = Instance_Create(0, 0, -1);
    // Two steps of 0.5 add up to a vspeed of 1. The gravity direction is not set here, so the test
    // also relies on its default being 270.
    falling->i_gravity = 0.5f;  // towards 270, down the screen
    falling->ApplyFrictionGravity();
    falling->ApplyFrictionGravity();
    EXPECT_NEAR(falling->i_hspeed, 0.0f, 1e-6);  // the axis speeds keep cos 270's residue
    EXPECT_EQ(falling->i_vspeed, 1.0f);
    EXPECT_EQ(falling->i_direction, 270.0f);
    EXPECT_EQ(falling->i_speed, 1.0f);
}

// --- Bounding box ----------------------------------------------------------------------------------

struct BoxCase {
    const char* what;
    // Copied into g_Options.fastCollision, with fastCollisionBoundingBox kept off in the loop.
    bool truncate;
    float x, y, xscale, yscale, angle;
    CBoundingBox expected;
};

TEST_F(InstanceTest, BoundingBoxRoundsOrTruncatesByTheCollisionOptions) {
    DefineSprite(0, 16, 16);
    // Right and bottom name the last pixel covered, one less than the converted far edge. At x
    // 10.4 a 16 pixel sprite ends at 26.4, which gives 26 - 1 = 25. At y 20.6 rounding gives 21 to
    // 36, truncating 20 to 35. The halves 10.5 and 26.5 go to 10 and 26, but 11.5 and 27.5 go to
    // 12 and 28.
    const BoxCase cases[] = {
        {"rounded", false, 10.4f, 20.6f, 1, 1, 0, {10, 21, 25, 36}},
        {"truncated", true, 10.4f, 20.6f, 1, 1, 0, {10, 20, 25, 35}},
        {"halves to even", false, 10.5f, 11.5f, 1, 1, 0, {10, 12, 25, 27}},
        {"mirrored on x", false, 10, 0, -1, 1, 0, {-6, 0, 9, 15}},
        {"doubled", false, 0, 0, 2, 0.5f, 0, {0, 0, 31, 7}},
        {"turned 90 counter-clockwise", false, 100, 100, 1, 1, 90, {100, 84, 115, 99}},
        {"turned 180", false, 100, 100, 1, 1, 180, {84, 84, 99, 99}},
    };
    for (const BoxCase& c : cases) {
        g_Options.fastCollision = c.truncate;
        g_Options.fastCollisionBoundingBox = false;
        CInstance* i = Instance_Create(c.x, c.y, -1);
        i->SetSpriteIndex(0);
        i->SetImageXScale(c.xscale);
        i->SetImageYScale(c.yscale);
        i->SetImageAngle(c.angle);
        EXPECT_TRUE(i->i_bboxdirty);
        Compute_BoundingBox(i, false);
        EXPECT_FALSE(i->i_bboxdirty);
        const CBoundingBox& b = i->i_bbox;
        EXPECT_EQ((std::vector<int32_t>{b.left, b.top, b.right, b.bottom}),
                  (std::vector<int32_t>{c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}))
            << c.what;
    }
    // Fast collision with its bounding-box option rounds again.
    g_Options.fastCollision = true;
    g_Options.fastCollisionBoundingBox = true;
    CInstance* i = Instance_Create(10.4f, 20.6f, -1);
    i->SetSpriteIndex(0);
    Compute_BoundingBox(i, false);
    EXPECT_EQ(i->i_bbox.top, 21);
}

TEST_F(InstanceTest, BoxUsesTheMaskSpriteAndIsAPointWithoutOne) {
    DefineSprite(0, 16, 16, 8, 8, true);
    DefineSprite(1, 4, 2);
    CInstance* i = Instance_Create(-3.7f, 5.9f, -1);
    Compute_BoundingBox(i, false);
    EXPECT_EQ((std::vector<int32_t>{i->i_bbox.left, i->i_bbox.top, i->i_bbox.right, i->i_bbox.bottom}),
              (std::vector<int32_t>{-3, 5, -3, 5}));  // truncated even when rounding is chosen
    EXPECT_FALSE(i->i_precise);

    i->SetPosition(50, 50);
    i->SetSpriteIndex(0);
    Compute_BoundingBox(i, false);
    EXPECT_EQ(i->i_bbox.left, 42);  // the origin moves the box
    EXPECT_TRUE(i->i_precise);
    // The mask replaces the drawn sprite for the whole computation. Sprite 1 is 4 by 2 with its
    // origin at 0, so the box starts at 50 again, and i_precise turns false although sprite 0 is
    // precise.
    i->SetMaskIndex(1);
    Compute_BoundingBox(i, false);
    EXPECT_EQ((std::vector<int32_t>{i->i_bbox.left, i->i_bbox.top, i->i_bbox.right, i->i_bbox.bottom}),
              (std::vector<int32_t>{50, 50, 53, 51}));
    EXPECT_FALSE(i->i_precise);
}

TEST_F(InstanceTest, PointTestTreatsTheBoxAsHalfOpen) {
    DefineSprite(0, 16, 16);
    CInstance* i = Instance_Create(10, 20, -1);
    // No Compute_BoundingBox call follows, so CollisionPoint has to bring the box up to date
    // itself. The box is 10 to 25 by 20 to 35, and a fractional point such as 25.9 still counts
    // because the limit is 26.
    i->SetSpriteIndex(0);
    EXPECT_TRUE(i->CollisionPoint(10, 20, false));   // left edge is inside
    EXPECT_TRUE(i->CollisionPoint(25.9f, 35.9f, true));
    EXPECT_FALSE(i->CollisionPoint(26, 20, false));  // right + 1 is outside
    EXPECT_FALSE(i->CollisionPoint(9.9f, 20, false));
    i->Mark();
    EXPECT_FALSE(i->CollisionPoint(12, 22, false));
    CInstance* bare = Instance_Create(10, 20, -1);
    EXPECT_FALSE(bare->CollisionPoint(10, 20, false));  // no mask sprite
}

}  // namespace
