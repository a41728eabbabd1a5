// The movement built-ins on self and the commands behind them: wrapping, random placement,
// snapping, moving into and out of contact, bouncing, distances, and ending a path.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Files/Object/Commands.h"
#include "Files/Support/Random.h"
#include "MotionWorldFixture.h"

namespace {

using MotionBuiltinsTest = MotionWorldTest;

// The room is 640 x 480. With margin 0, -1 becomes -1 + 640 = 639, while 640 itself is not yet
// outside. With margin 10 the wrap starts beyond -10 and spans 640 + 2 * 10, so -11 becomes 649
// and -9 stays.
TEST_F(MotionBuiltinsTest, MoveWrapComesBackThroughTheOppositeEdge) {
    CInstance* self = Make(0, 0, 0, 0);
    const struct {
        float x, margin, expected;
    } cases[] = {{-1, 0, 639}, {641, 0, 1}, {640, 0, 640}, {0, 0, 0}, {-11, 10, 649}, {-9, 10, -9}};
    for (const auto& c : cases) {
        self->SetPosition(c.x, 7);
        Call("move_wrap", {1, 0, c.margin}, self);
        EXPECT_EQ(self->i_x, c.expected) << "from " << c.x << " margin " << c.margin;
        EXPECT_EQ(self->i_y, 7.0f);
    }
    // With only the vertical flag set, y goes from -1 to -1 + 480 = 479 and x is left alone.
    self->SetPosition(5, -1);
    Call("move_wrap", {0, 1, 0}, self);
    EXPECT_EQ(self->i_y, 479.0f);
    EXPECT_EQ(self->i_x, 5.0f);
}

TEST_F(MotionBuiltinsTest, CommandMoveWrapFollowsTheMotionAndTheSpriteSize) {
    CInstance* self = Make(0, 2, -1, 100);  // 16 wide
    self->SetHSpeed(-2);
    Command_MoveWrap(self, true, true);
    // Moving left past the edge, the instance re-enters one room width plus one sprite width
    // further right: -1 + 640 + 16 = 655.
    EXPECT_EQ(self->i_x, 640.0f - 1 + 16);
    self->SetHSpeed(2);
    self->SetPosition(640, 100);
    Command_MoveWrap(self, true, false);
    // The same to the right: 640 - 640 - 16 = -16, a full sprite width outside, so it slides back
    // into view.
    EXPECT_EQ(self->i_x, -16.0f);
    self->SetHSpeed(-2);  // moving away from the right edge: stays
    self->SetPosition(700, 100);
    Command_MoveWrap(self, true, false);
    EXPECT_EQ(self->i_x, 700.0f);
}

TEST_F(MotionBuiltinsTest, MoveRandomLandsOnSnappedFreePlacesAndDrawsAReversedRangeByItsMagnitude) {
    Room().width = 256;
    Room().height = 256;
    // Solid blocks cover every 32-grid place of the left half.
    for (int x = 0; x < 128; x += 16)
        for (int y = 0; y < 256; y += 16) Solid(2, static_cast<float>(x), static_cast<float>(y));
    CInstance* self = Make(0, 1, 128, 0);
    // A single draw may land on the starting place, so movement is judged over all 40 rounds.
    bool moved = false;
    for (int i = 0; i < 40; ++i) {
        Call("move_random", {32, 32}, self);
        EXPECT_EQ(std::fmod(self->i_x, 32.0f), 0.0f);
        EXPECT_EQ(std::fmod(self->i_y, 32.0f), 0.0f);
        EXPECT_TRUE(Command_PlaceFree(self, self->i_x, self->i_y)) << self->i_x << ", " << self->i_y;
        moved = moved || self->i_x != 128 || self->i_y != 0;
    }
    EXPECT_TRUE(moved);

    // A sprite as wide as the room: x has nothing to choose from and stays at the range's low end;
    // only y is drawn.
    Instance_DeleteAll();
    DefineSprite(4, 257, 4);
    CInstance* fits = Make(2, 4, 50, 50);
    // Takes the first number of the seed, then seeds again so that move_random draws that same
    // number. Had x used up a draw, y would get the second number and the check would fail.
    Random_SetSeed(7);
    const uint32_t onlyDraw = Random_Next();
    Random_SetSeed(7);
    Call("move_random", {0, 0}, fits);
    EXPECT_EQ(fits->i_x, 0.0f);
    // The number of places is room size + 1 - sprite size: 256 + 1 - 4 = 253 for y, and 256 + 1 -
    // 257 = 0 for x.
    EXPECT_EQ(fits->i_y, static_cast<float>(onlyDraw % 253));

    // Wider than the room: the range 0 .. -43 is reversed, and x = 0 + a draw below 43 (the
    // magnitude) lands at 0 .. 42 as the draws fall.
    DefineSprite(5, 300, 4);
    CInstance* wide = Make(2, 5, 50, 50);
    for (const int32_t seed : {1, 2, 3, 4}) {
        Random_SetSeed(seed);
        // The order matters: move_random draws for x first, then for y.
        const uint32_t xDraw = Random_Next();
        const uint32_t yDraw = Random_Next();
        Random_SetSeed(seed);
        wide->SetPosition(50, 50);
        Call("move_random", {0, 0}, wide);
        EXPECT_EQ(wide->i_x, static_cast<float>(xDraw % 43)) << "seed " << seed;
        EXPECT_EQ(wide->i_y, static_cast<float>(yDraw % 253)) << "seed " << seed;
    }
}

TEST_F(MotionBuiltinsTest, MoveSnapRoundsHalvesToEvenAndLeavesAnUnsnappedAxis) {
    CInstance* self = Make(0, 0, 0, 0);
    // 16 / 32 = 0.5 goes to 0, 48 / 32 = 1.5 to 2 and 80 / 32 = 2.5 also to 2, hence 0, 64 and 64.
    // Rounding halves up would give 32 and 96 for the first and the last.
    const struct {
        float x, expected;
    } cases[] = {{16, 0}, {48, 64}, {47, 32}, {-16, 0}, {80, 64}};
    for (const auto& c : cases) {
        self->SetPosition(c.x, 5);
        Call("move_snap", {32, 0}, self);
        EXPECT_EQ(self->i_x, c.expected) << c.x;
        EXPECT_EQ(self->i_y, 5.0f);
    }
}

// A point sprite moving right (direction 0) from x = 0 toward a 16-wide block at x = 10.
TEST_F(MotionBuiltinsTest, MoveContactStepsUpToTheLastFreePlace) {
    const struct {
        const char* what;
        const char* name;
        double maximum;
        // wall places the block at all; wallSolid decides whether the solid variant stops at it.
        bool wall, wallSolid;
        float start, expected;
    } cases[] = {
        {"maximum 0 is 1000 steps", "move_contact_solid", 0, false, false, 0, 1000},
        {"2.5 is at most 2 steps", "move_contact_solid", 2.5, false, false, 0, 2},
        {"3.5 rounds to 4", "move_contact_solid", 3.5, false, false, 0, 4},
        {"stops before a solid", "move_contact_solid", 0, true, true, 0, 9},
        {"inside a solid: no move", "move_contact_solid", 0, true, true, 12, 12},
        {"solid only passes others", "move_contact_solid", 50, true, false, 0, 50},
        {"all stops before any", "move_contact_all", 0, true, false, 0, 9},
    };
    for (const auto& c : cases) {
        // Clears the previous case's wall, which would otherwise stand in the way of the next one.
        Instance_DeleteAll();
        if (c.wall) {
            CInstance* wall = Make(1, 2, 10, 0);
            wall->i_solid = c.wallSolid;
        }
        CInstance* self = Make(0, 0, c.start, 0);
        Call(c.name, {0, c.maximum}, self);
        // The block covers x from 10 to 25, so 9 is the last free place for a point coming from
        // the left. Starting at 12 it is already inside and stays.
        EXPECT_EQ(self->i_x, c.expected) << c.what;
        EXPECT_EQ(self->i_y, 0.0f) << c.what;
    }
}

TEST_F(MotionBuiltinsTest, MoveOutsideStopsAtTheFirstFreePlace) {
    Make(2, 2, 10, 0);  // not solid
    CInstance* self = Make(0, 0, 30, 0);
    Call("move_outside_all", {0, 0}, self);
    EXPECT_EQ(self->i_x, 30.0f);  // free where it stands
    // 12 lies inside the block, which covers 10 to 25. Moving right, the first free place is 26,
    // but only the variant that counts all instances sees a block that is not solid.
    self->SetPosition(12, 0);
    Call("move_outside_solid", {0, 0}, self);
    EXPECT_EQ(self->i_x, 12.0f);  // nothing solid holds it
    Call("move_outside_all", {0, 0}, self);
    EXPECT_EQ(self->i_x, 26.0f);
    // move_contact from inside a solid moves out of it.
    Solid(2, 100, 0);
    self->SetPosition(110, 0);
    Call("move_contact", {180}, self);
    // The solid covers 100 to 115, so going left from 110 the first free place is 99.
    EXPECT_EQ(self->i_x, 99.0f);
}

// The 4-wide instance covers 20 to 23 and moves 4 right, to 24 to 27, which meets a wall at 26. In
// the corner case a step along either axis alone is free and only the diagonal one hits, so both
// speeds are negated.
TEST_F(MotionBuiltinsTest, SimpleBounceNegatesTheBlockedAxes) {
    const struct {
        const char* what;
        int32_t sprite;
        float wallX, wallY;
        float startV;
        float hspeed, vspeed;
    } cases[] = {
        {"vertical wall: hspeed only", 3, 26, 0, 2, -4, 2},
        {"exact corner: both", 2, 26, 26, 4, -4, -4},
        {"nothing ahead: neither", 2, 200, 200, 4, 4, 4},
    };
    for (const auto& c : cases) {
        Instance_DeleteAll();
        Solid(c.sprite, c.wallX, c.wallY);
        CInstance* self = Make(0, 1, 20, 20);
        self->SetHSpeed(4);
        self->SetVSpeed(c.startV);
        Call("move_bounce_solid", {0}, self);
        EXPECT_FLOAT_EQ(self->i_hspeed, c.hspeed) << c.what;
        EXPECT_FLOAT_EQ(self->i_vspeed, c.vspeed) << c.what;
    }
}

TEST_F(MotionBuiltinsTest, AdvancedBounceTurnsAwayFromAWall) {
    Solid(3, 26, 0);
    CInstance* self = Make(0, 1, 20, 20);
    self->SetDirection(0);
    self->SetSpeed(4);
    // The argument 1 selects the advanced bounce, 0 the simple one.
    Call("move_bounce_all", {1}, self);
    // Only the half plane is checked: a direction between 90 and 270 points left, away from the
    // wall. The exact angle is left open.
    EXPECT_GT(self->i_direction, 90.0f);
    EXPECT_LT(self->i_direction, 270.0f);
    EXPECT_LT(self->i_hspeed, 0.0f);
    // Free all round: the direction stays.
    Instance_DeleteAll();
    CInstance* free = Make(0, 1, 300, 300);
    free->SetDirection(40);
    free->SetSpeed(4);
    Call("move_bounce_all", {1}, free);
    EXPECT_EQ(free->i_direction, 40.0f);
}

TEST_F(MotionBuiltinsTest, MoveTowardsPointAimsThenSetsTheSpeed) {
    CInstance* self = Make(0, 0, 10, 10);
    Call("move_towards_point", {10, 0, 3}, self);
    // Direction 90 points up the screen. y grows downwards, so the speed of 3 shows as a vspeed of
    // -3.
    EXPECT_EQ(self->i_direction, 90.0f);
    EXPECT_EQ(self->i_speed, 3.0f);
    EXPECT_EQ(self->i_vspeed, -3.0f);
    Call("motion_set", {180, 2}, self);
    EXPECT_EQ(self->i_hspeed, -2.0f);
    // Adding 2 towards direction 0 cancels the 2 towards 180 that motion_set left.
    Call("motion_add", {0, 2}, self);
    EXPECT_EQ(self->i_speed, 0.0f);
}

TEST_F(MotionBuiltinsTest, DistancesAreMeasuredFromTheBoundingBox) {
    CInstance* self = Make(0, 1, 0, 0);  // box 0..3
    EXPECT_EQ(Call("distance_to_point", {2, 2}, self), 0.0);
    // From the corner (3, 3) of the box it is 3 across and 4 down, so the distance is 5.
    EXPECT_EQ(Call("distance_to_point", {6, 7}, self), 5.0);
    EXPECT_EQ(Call("distance_to_point", {-3, 0}, self), 3.0);
    // 1000000 is the answer when there is no instance to measure to; self does not count as its
    // own target.
    EXPECT_EQ(Call("distance_to_object", {0}, self), 1000000.0);  // only self of its object
    EXPECT_EQ(Call("distance_to_object", {2}, self), 1000000.0);  // no instance
    Make(0, 1, 10, 0);                                            // box 10..13: 7 to the right
    CInstance* far = Make(2, 1, 0, 100);
    EXPECT_EQ(Call("distance_to_object", {0}, self), 7.0);
    // The instance at y = 100 is 100 - 3 = 97 away, so the nearer one at 7 decides.
    EXPECT_EQ(Call("distance_to_object", {-3}, self), 7.0);
    // A marked instance no longer counts, although it has not been deleted yet.
    far->Mark();
    EXPECT_EQ(Call("distance_to_object", {2}, self), 1000000.0);
}

TEST_F(MotionBuiltinsTest, PathEndLeavesTheInstanceWhereItIs) {
    const int32_t path = Path_Add();
    Path_Get(path)->AddPoint(0, 0, 100);
    Path_Get(path)->AddPoint(100, 0, 100);
    CInstance* self = Make(0, 0, 50, 50);
    Call("path_start", {static_cast<double>(path), 4, 0, 1}, self);
    EXPECT_EQ(self->i_pathindex, path);
    EXPECT_EQ(self->i_x, 0.0f);  // absolute: on the path's start
    // One step along the path, so that path_end is tested at a place other than the start.
    self->AdvancePath();
    const float x = self->i_x;
    Call("path_end", {}, self);
    EXPECT_EQ(self->i_pathindex, -1);
    EXPECT_EQ(self->i_x, x);
    // Without a path AdvancePath reports false and must not move the instance.
    EXPECT_FALSE(self->AdvancePath());
    EXPECT_EQ(self->i_x, x);
}

TEST_F(MotionBuiltinsTest, ThePathTakingBuiltinsReportAMissingPath) {
    CInstance* self = Make(0, 0, 0, 0);
    const struct {
        const char* name;
        // The path index 7 names no path. It comes first in the list except for mp_grid_path,
        // which takes the grid before it.
        std::vector<double> args;
    } cases[] = {
        {"mp_linear_path", {7, 10, 10, 1, 0}},        {"mp_linear_path_object", {7, 10, 10, 1, 2}},
        {"mp_potential_path", {7, 10, 10, 1, 2, 0}}, {"mp_potential_path_object", {7, 10, 10, 1, 2, 2}},
        {"mp_grid_path", {0, 7, 0, 0, 5, 5, 0}},
    };
    for (const auto& c : cases) {
        // Created anew for each case, so that ReportedOnce judges that case's call alone.
        ScriptErrorCatcher catcher;
        EXPECT_EQ(Call(c.name, c.args, self), 0.0) << c.name;
        EXPECT_TRUE(ScriptErrorCatcher::ReportedOnce("Trying to assign to a non-existing path.")) << c.name;
    }
    EXPECT_EQ(self->i_x, 0.0f);
}

}  // namespace
