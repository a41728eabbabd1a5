// Motion planning: the grids (cells, rectangles, instances, the breadth-first path, the copy into
// a ds_grid, the table) and the linear and potential-field planners, through their built-ins.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Files/Support/DsGrid.h"
#include "MotionWorldFixture.h"

namespace {

class MotionPlanningTest : public MotionWorldTest {
protected:
    // A 3 x 3 grid of 32-pixel cells at (left, top).
    static int32_t Grid3(double left = 0, double top = 0) {
        return static_cast<int32_t>(Call("mp_grid_create", {left, top, 3, 3, 32, 32}));
    }
    static std::vector<std::pair<float, float>> Points(int32_t path) {
        std::vector<std::pair<float, float>> points;
        const CPath* p = Path_Get(path);
        for (int32_t i = 0; i < p->GetCount(); ++i) points.emplace_back(p->GetPoint(i).x, p->GetPoint(i).y);
        return points;
    }
    static bool CellsAreSettled(int32_t grid) {
        for (int32_t c = 0; c < 3; ++c)
            for (int32_t r = 0; r < 3; ++r) {
                const double v = Call("mp_grid_get_cell", {static_cast<double>(grid), double(c), double(r)});
                if (v != 0 && v != -1) return false;
            }
        return true;
    }
    static double GridPath(int32_t grid, int32_t path, double x1, double y1, double x2, double y2, bool diagonal) {
        return Call("mp_grid_path", {double(grid), double(path), x1, y1, x2, y2, diagonal ? 1.0 : 0.0});
    }
};

using PointList = std::vector<std::pair<float, float>>;

TEST_F(MotionPlanningTest, GridPathsRunThroughCellCentres) {
    const int32_t grid = Grid3();
    const int32_t path = Path_Add();
    ASSERT_EQ(GridPath(grid, path, 5, 5, 90, 5, false), 1.0);
    EXPECT_EQ(Points(path), (PointList{{5, 5}, {48, 16}, {90, 5}}));
    EXPECT_FALSE(Path_Get(path)->GetClosed());
    EXPECT_EQ(Path_Get(path)->GetKind(), kPathStraight);
    ASSERT_EQ(GridPath(grid, path, 5, 5, 10, 12, false), 1.0);
    EXPECT_EQ(Points(path), (PointList{{5, 5}, {10, 12}}));
    ASSERT_EQ(GridPath(grid, path, 5, 5, 90, 90, true), 1.0);
    EXPECT_EQ(Points(path), (PointList{{5, 5}, {48, 48}, {90, 90}}));
    EXPECT_TRUE(CellsAreSettled(grid));
    // The diagonal argument is a boolean: any number above 0.5 allows diagonal steps.
    for (const double diagonal : {2.0, 0.6, 0.5}) {
        ASSERT_EQ(Call("mp_grid_path", {double(grid), double(path), 5, 5, 90, 90, diagonal}), 1.0) << diagonal;
        EXPECT_EQ(Points(path).size(), diagonal > 0.5 ? 3u : 5u) << diagonal;
    }
}

TEST_F(MotionPlanningTest, AFailedGridSearchLeavesThePathAsItWas) {
    const int32_t grid = Grid3(100, 100);
    const int32_t path = Path_Add();
    Path_Get(path)->AddPoint(1, 2, 100);
    Call("mp_grid_add_cell", {double(grid), 2, 2});
    Call("mp_grid_add_rectangle", {double(grid), 132, 100, 140, 131});  // cell (1, 0)
    const struct {
        const char* what;
        double x1, y1, x2, y2;
        bool diagonal;
    } cases[] = {
        {"goal blocked", 105, 105, 180, 180, false},
        {"goal left of the grid", 105, 105, 99, 105, false},
        {"goal past the bottom", 105, 105, 105, 196, false},
        {"start blocked", 140, 105, 105, 105, false},
        // (1, 1) is reached from (0, 0) only between the blocked (1, 0) and (0, 1): never cut.
        {"corner not cut", 105, 105, 150, 150, true},
    };
    Call("mp_grid_add_cell", {double(grid), 0, 1});
    for (const auto& c : cases) {
        EXPECT_EQ(GridPath(grid, path, c.x1, c.y1, c.x2, c.y2, c.diagonal), 0.0) << c.what;
        EXPECT_EQ(Points(path), (PointList{{1, 2}})) << c.what;
        EXPECT_TRUE(CellsAreSettled(grid)) << c.what;
    }
    EXPECT_EQ(Call("mp_grid_get_cell", {double(grid), 1, 0}), -1.0);
    Call("mp_grid_clear_rectangle", {double(grid), 140, 140, 100, 100});  // corners either way: (0..1, 0..1)
    EXPECT_EQ(Call("mp_grid_get_cell", {double(grid), 1, 0}), 0.0);
    EXPECT_EQ(Call("mp_grid_get_cell", {double(grid), 2, 2}), -1.0);
    EXPECT_EQ(Call("mp_grid_get_cell", {double(grid), 3, 0}), -1.0);  // outside
}

// Cells are found by truncating division: a box ending less than a cell left of the grid still
// falls in column 0 when its cells are blocked wholesale, but precise testing finds no overlap.
TEST_F(MotionPlanningTest, InstancesBlockTheCellsUnderTheirBoxes) {
    const int32_t grid = Grid3(100, 0);
    Make(2, 1, 87, 10);  // box 87..90, object "other"
    Make(0, 2, 140, 40);  // box 140..155 x 40..55: cell (1, 1) only
    // The precise argument is a boolean: any number above 0.5 tests precisely.
    for (const double precise : {1.0, 2.0, 0.6, 0.5, 0.0}) {
        Call("mp_grid_clear_all", {double(grid)});
        Call("mp_grid_add_instances", {double(grid), 2, precise});
        EXPECT_EQ(Call("mp_grid_get_cell", {double(grid), 0, 0}), precise > 0.5 ? 0.0 : -1.0) << precise;
    }
    Call("mp_grid_add_instances", {double(grid), 0, 1});
    EXPECT_EQ(Call("mp_grid_get_cell", {double(grid), 1, 1}), -1.0);
    EXPECT_EQ(Call("mp_grid_get_cell", {double(grid), 2, 1}), 0.0);
}

TEST_F(MotionPlanningTest, GridsCopyIntoADsGridOfTheirSizeOnly) {
    const int32_t grid = Grid3();
    Call("mp_grid_add_cell", {double(grid), 2, 0});
    const int32_t same = DsGrid_Create(3, 3);
    const int32_t other = DsGrid_Create(2, 3);
    int32_t count = 0;
    CDS_Grid** table = DsGrid_GetTable(&count);
    {
        ScriptErrorCatcher catcher;
        Call("mp_grid_to_ds_grid", {double(grid), double(other)});
        EXPECT_EQ(ScriptErrorCatcher::Only(), "Error, grid sizes do not match (mp_grid_to_ds_grid) ");
        EXPECT_EQ(table[other]->Cell(1, 0)->real, 0.0);
        ScriptErrorCatcher::Clear();
        Call("mp_grid_to_ds_grid", {double(grid + 1), double(same)});
        EXPECT_EQ(ScriptErrorCatcher::Only(), "Invalid source or destination grid");
    }
    Call("mp_grid_to_ds_grid", {double(grid), double(same)});
    EXPECT_EQ(table[same]->Cell(2, 0)->real, -1.0);
    EXPECT_EQ(table[same]->Cell(1, 0)->real, 0.0);
    g_DsGrids.Free(same);
    g_DsGrids.Free(other);
}

TEST_F(MotionPlanningTest, TheGridTableReusesFreedIdsAndRefusesBadSizes) {
    const int32_t a = Grid3();
    const int32_t b = Grid3();
    Call("mp_grid_destroy", {double(a)});
    EXPECT_EQ(Call("mp_grid_get_cell", {double(a), 0, 0}), -1.0);
    EXPECT_EQ(Grid3(), a);
    EXPECT_EQ(Grid3(), b + 1);
    const std::vector<double> bad[] = {
        {0, 0, 3, 3, 0, 32}, {0, 0, 3, 3, 32, -1}, {0, 0, 0, 3, 32, 32}, {0, 0, 3, -2, 32, 32}, {0, 0, 65536, 65536, 1, 1},
    };
    for (const auto& args : bad) {
        ScriptErrorCatcher catcher;
        EXPECT_EQ(Call("mp_grid_create", args), -1.0) << args[2] << " x " << args[3] << " of " << args[4];
        EXPECT_EQ(ScriptErrorCatcher::Reports().size(), 1u);
    }
}

// A point instance heading for a goal, with a solid block spanning x 20..35 at y -8..7.
TEST_F(MotionPlanningTest, LinearStepsStopBeforeWhatBlocksThem) {
    CInstance* self = Make(0, 0, 0, 0);
    EXPECT_EQ(Call("mp_linear_step", {2, 0, 5, 0}, self), 1.0);  // free goal within reach
    EXPECT_EQ(self->i_x, 2.0f);
    Solid(2, 20, -8);
    EXPECT_EQ(Call("mp_linear_step", {25, 0, 50, 0}, self), 1.0);  // blocked goal within reach
    EXPECT_EQ(self->i_x, 2.0f);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(Call("mp_linear_step", {50, 0, 3, 0}, self), 0.0);
    EXPECT_EQ(self->i_x, 17.0f);
    EXPECT_EQ(self->i_direction, 0.0f);
    // Only the named object blocks with the object variants.
    EXPECT_EQ(Call("mp_linear_step_object", {50, 0, 3, 2}, self), 0.0);
    EXPECT_EQ(self->i_x, 20.0f);
}

TEST_F(MotionPlanningTest, LinearPathsRecordTheStepsAndLeaveTheInstanceInPlace) {
    CInstance* self = Make(0, 0, 0, 0);
    self->SetDirection(45);
    const int32_t path = Path_Add();
    EXPECT_EQ(Call("mp_linear_path", {double(path), 10, 0, 4, 0}, self), 1.0);
    EXPECT_EQ(Points(path), (PointList{{0, 0}, {4, 0}, {8, 0}, {10, 0}}));
    EXPECT_EQ(self->i_x, 0.0f);
    EXPECT_EQ(self->i_direction, 45.0f);
    Solid(2, 20, -8);
    EXPECT_EQ(Call("mp_linear_path", {double(path), 50, 0, 4, 0}, self), 0.0);
    EXPECT_EQ(Points(path).back(), (std::pair<float, float>{16, 0}));
    EXPECT_EQ(self->i_x, 0.0f);
}

TEST_F(MotionPlanningTest, PotentialSettingsAreRaisedToOne) {
    Call("mp_potential_settings", {0, 0, -5, 0});
    const PotentialSettings& s = Motion_GetPotentialSettings();
    EXPECT_EQ(s.maxRotation, 1.0f);
    EXPECT_EQ(s.rotationStep, 1.0f);
    EXPECT_EQ(s.lookAhead, 1.0f);
    EXPECT_FALSE(s.rotateOnSpot);
}

TEST_F(MotionPlanningTest, PotentialStepsTurnAroundAnObstacle) {
    CInstance* self = Make(0, 0, 0, 0);
    Solid(3, 20, -32);  // a wall across the straight way
    for (int i = 0; i < 500 && Call("mp_potential_step", {60, 0, 2, 0}, self) == 0.0; ++i) {
    }
    EXPECT_EQ(self->i_x, 60.0f);
    EXPECT_EQ(self->i_y, 0.0f);
}

TEST_F(MotionPlanningTest, PotentialPathsGiveUpWithoutProgressAndKeepTheInstance) {
    DefineSprite(5, 64, 64);
    Solid(5, 0, 0);
    CInstance* self = Make(0, 0, 32, 32);  // inside the block: every step is blocked
    self->SetDirection(10);
    const int32_t path = Path_Add();
    Path_Get(path)->AddPoint(7, 7, 100);
    EXPECT_EQ(Call("mp_potential_path", {double(path), 300, 32, 4, 0.5, 0}, self), 0.0);
    EXPECT_EQ(Points(path), (PointList{{7, 7}}));  // a factor below 1 fails before anything
    EXPECT_EQ(Call("mp_potential_path", {double(path), 300, 32, 4, 4, 0}, self), 0.0);
    EXPECT_EQ(Path_Get(path)->GetCount(), 1 + 101);  // the start, then 101 steps without progress
    EXPECT_EQ(self->i_x, 32.0f);
    EXPECT_EQ(self->i_y, 32.0f);
    EXPECT_EQ(self->i_direction, 10.0f);
    // Free ground: the goal is reached.
    self->SetPosition(200, 200);
    EXPECT_EQ(Call("mp_potential_path", {double(path), 260, 200, 4, 2, 0}, self), 1.0);
    EXPECT_EQ(Points(path).back(), (std::pair<float, float>{260, 200}));
}

// A route is given up after 2^20 steps, however far the goal: on free ground with a step of 1,
// a goal 2^22 away would keep the game in one call for four million steps.
TEST_F(MotionPlanningTest, PlannersGiveUpAfterTwoToTheTwentySteps) {
    CInstance* self = Make(0, 0, 0, 0);
    const int32_t path = Path_Add();
    const struct {
        const char* builtin;
        std::vector<double> args;
    } cases[] = {
        {"mp_linear_path", {double(path), 4194304, 0, 1, 0}},
        {"mp_potential_path", {double(path), 4194304, 0, 1, 100, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Call(c.builtin, c.args, self), 0.0) << c.builtin;
        EXPECT_EQ(Path_Get(path)->GetCount(), 1 + (1 << 20)) << c.builtin;  // the start, then every step taken
        EXPECT_EQ(Points(path).back(), (std::pair<float, float>{1 << 20, 0})) << c.builtin;
        EXPECT_EQ(self->i_x, 0.0f) << c.builtin;
    }
}

}  // namespace
