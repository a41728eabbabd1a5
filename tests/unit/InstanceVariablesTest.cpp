/*
 * Checks the built-in variables that belong to an instance by reading and writing them through the
 * same index-based calls for each name. The helpers turn a name into its index, call the
 * variable's getter or setter on one fresh instance, and the tests compare the result with tables
 * or with the instance's fields. The built-in table has to be filled before a name can be looked
 * up, and the globals behind async_load and delta_time are put back after each test. A last test
 * runs small assembled programs, so that the interpreter's route to the same variables is covered
 * too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Files/Variable/BuiltinVariables.h"
#include "Files/Services/AsyncRequests.h"
#include "Files/Variable/InstanceVariables.h"
#include "Files/Variable/ObjectBase.h"
#include "Files/Variable/VariableAccess.h"
#include "InstanceFixture.h"
#include "VMHarness.h"

namespace {

RValue Number(double v) {
    RValue r{};
    r.real = v;
    r.kind = VALUE_REAL;
    return r;
}

class InstanceVariablesTest : public InstanceFixture {
protected:
    // The base fixture comes first and object 0 must exist before the instance is made from it. A
    // failed ASSERT here makes gtest skip the test body, so the tests can use m_inst without
    // checking it.
    void SetUp() override {
        InstanceFixture::SetUp();
        Variable_BuiltIn_Init();
        Define(0, "obj_thing");
        m_inst = Instance_Create(32.0f, 48.0f, 0);
        ASSERT_NE(m_inst, nullptr);
    }
    // Resets the two globals that IdentityAndGlobalStateRead changes, then undoes SetUp in reverse
    // order. The same test expects async_load to start at -1.
    void TearDown() override {
        g_AsyncLoadMap = -1;
        g_DeltaTime = 0;
        Variable_BuiltIn_Clear();
        InstanceFixture::TearDown();
    }

    static int32_t Index(const char* name) {
        const int32_t index = Variable_BuiltIn_Find(name);
        EXPECT_GE(index, 0) << name;
        return index;
    }
    // Requires the read to succeed and to give a real, so it does not suit the physics variables
    // of an instance without a body. self may be null, which is how the global state and the
    // neutral values are read.
    static double Read(const char* name, CInstance* self, int32_t arrayIndex = kBuiltinNoArrayIndex) {
        RValue out{};
        EXPECT_TRUE(Variable_BuiltIn_Read(Index(name), self, arrayIndex, &out)) << name;
        EXPECT_EQ(out.Kind(), VALUE_REAL) << name;
        return out.real;
    }
    // Returns the outcome without checking it, because some tests expect the write to be refused.
    static bool Write(const char* name, CInstance* self, double value, int32_t arrayIndex = kBuiltinNoArrayIndex) {
        RValue v = Number(value);
        return Variable_BuiltIn_Write(Index(name), self, arrayIndex, &v);
    }

    // Made anew for each test at (32, 48) from object 0; the bounding-box test counts on that y.
    CInstance* m_inst = nullptr;
};

// The family in index order (the physics variables join between iap_data and display_aa).
const char* const kFamily[] = {
    "x", "y", "xprevious", "yprevious", "xstart", "ystart", "hspeed", "vspeed", "direction", "speed",
    "friction", "gravity", "gravity_direction", "object_index", "id", "alarm", "solid", "visible", "persistent",
    "depth", "bbox_left", "bbox_right", "bbox_top", "bbox_bottom", "sprite_index", "image_index", "image_single",
    "image_number", "sprite_width", "sprite_height", "sprite_xoffset", "sprite_yoffset", "image_xscale",
    "image_yscale", "image_angle", "image_alpha", "image_blend", "image_speed", "mask_index", "path_index",
    "path_position", "path_positionprevious", "path_speed", "path_scale", "path_orientation", "path_endaction",
    "timeline_index", "timeline_position", "timeline_speed", "timeline_running", "timeline_loop", "async_load",
    "event_data", "iap_data", "phy_rotation", "phy_position_x", "phy_position_y", "phy_angular_velocity",
    "phy_linear_velocity_x", "phy_linear_velocity_y", "phy_speed_x", "phy_speed_y", "phy_angular_damping",
    "phy_linear_damping", "phy_bullet", "phy_fixed_rotation", "phy_active", "phy_mass", "phy_inertia", "phy_com_x",
    "phy_com_y", "phy_speed", "phy_dynamic", "phy_kinematic", "phy_sleeping", "phy_position_xprevious",
    "phy_position_yprevious", "phy_collision_points", "phy_collision_x", "phy_collision_y", "phy_col_normal_x",
    "phy_col_normal_y", "display_aa", "delta_time", "webgl_enabled", "layer"};

// These must have settable at 0, refuse a write and read the same before and after it. Among the
// path variables path_index alone is listed; the others take writes in kWrites.
const char* const kReadOnly[] = {"object_index", "id",           "bbox_left",     "bbox_right",    "bbox_top",
                                 "bbox_bottom",  "image_number", "sprite_width",  "sprite_height", "sprite_xoffset",
                                 "sprite_yoffset", "path_index", "async_load",    "event_data",    "iap_data",
                                 "display_aa",   "delta_time",   "webgl_enabled"};

TEST_F(InstanceVariablesTest, TheFamilyComesFirstInOrderAndReadOnlyOnesRefuseWrites) {
    // This has to be an ASSERT: the loop below indexes kFamily up to Variable_BuiltIn_FirstGlobal,
    // so a longer family would run past the end of the array.
    ASSERT_EQ(Variable_BuiltIn_FirstGlobal, static_cast<int32_t>(std::size(kFamily)));
    for (int32_t i = 0; i < Variable_BuiltIn_FirstGlobal; ++i) EXPECT_STREQ(Variable_BuiltIn_GetName(i), kFamily[i]);
    EXPECT_EQ(Variable_BuiltIn_GetName(Variable_BuiltIn_FirstGlobal), std::string("argument_relative"));

    for (const char* name : kReadOnly) {
        const double before = Read(name, m_inst);
        EXPECT_EQ(Variable_BuiltIn_Get(Index(name))->settable, 0) << name;
        EXPECT_FALSE(Write(name, m_inst, 123.0)) << name;
        EXPECT_EQ(Read(name, m_inst), before) << name;
    }
}

// Each case writes one value and reads the variable (and, where it differs, the field) back.
struct WriteCase {
    const char* name;
    // Matters for alarm alone; the other rows pass kNone.
    int32_t arrayIndex;
    double value;
    double expected;  // what the variable reads afterwards
};

constexpr int32_t kNone = kBuiltinNoArrayIndex;

// The conversion differs by variable. sprite_index drops the fraction (2.9 to 2, -1.9 to -1),
// while mask_index and image_blend round with ties to even (1.5 to 2, 254.5 to 254, 255.5 to 256).
// image_blend is unsigned with 32 bits, so -1 reads as 4294967295. Path positions are held within
// 0 to 1, and NAN becomes 0 for timeline_index. Float fields lose precision, hence the casts
// around 10.7f and 0.1f.
const WriteCase kWrites[] = {
    {"x", kNone, 10.7, static_cast<double>(10.7f)},
    {"y", kNone, -3.25, -3.25},
    {"xprevious", kNone, 1.5, 1.5},
    {"ystart", kNone, 0.1, static_cast<double>(0.1f)},
    {"friction", kNone, 0.25, 0.25},
    {"gravity", kNone, 0.5, 0.5},
    {"gravity_direction", kNone, 90, 90},
    // Alarms: ties to even, and an index outside 0..11 (or none) means alarm 0.
    {"alarm", 3, 2.5, 2},
    {"alarm", 3, 3.5, 4},
    {"alarm", 12, 7.4, 7},
    {"alarm", -1, -1, -1},
    // nonzero-f: -1 and 0.6 are on, 0.4 is off.
    {"visible", kNone, -1, 1},
    {"visible", kNone, 0.4, 0},
    {"solid", kNone, 0.6, 1},
    {"persistent", kNone, 0, 0},
    {"depth", kNone, -100, -100},
    {"sprite_index", kNone, 2.9, 2},
    {"sprite_index", kNone, -1.9, -1},
    {"image_index", kNone, 17.5, 17.5},
    {"image_speed", kNone, 0.25, 0.25},
    {"image_xscale", kNone, -2, -2},
    {"image_yscale", kNone, 3, 3},
    {"image_angle", kNone, 45, 45},
    {"image_alpha", kNone, 0.5, 0.5},
    {"image_blend", kNone, 254.5, 254},
    {"image_blend", kNone, 255.5, 256},
    {"image_blend", kNone, -1, 4294967295.0},
    {"mask_index", kNone, 1.5, 2},
    {"path_position", kNone, -0.5, 0},
    {"path_position", kNone, 0.75, 0.75},
    {"path_positionprevious", kNone, 1.5, 1},
    {"path_speed", kNone, 4, 4},
    {"path_scale", kNone, 2, 2},
    {"path_orientation", kNone, 30, 30},
    {"path_endaction", kNone, 2.5, 2},
    {"timeline_index", kNone, 3.5, 4},
    {"timeline_index", kNone, NAN, 0},
    {"timeline_position", kNone, 12.5, 12.5},
    {"timeline_speed", kNone, 0.5, 0.5},
    // flag: rounded, then 1 and above is on (0.5 rounds to 0).
    {"timeline_running", kNone, 0.5, 0},
    {"timeline_running", kNone, 1.5, 1},
    {"timeline_loop", kNone, 0.7, 1},
    {"timeline_loop", kNone, -3, 0},
    // Rooms have no layers yet: the id is recorded but the instance is on none.
    {"layer", kNone, 7.9, -1},
};

TEST_F(InstanceVariablesTest, WritesStoreTheConvertedValue) {
    // The rows run in order on one instance and nothing is reset between them, so the checks after
    // the loop see the last write to each field. Moving rows of the same variable changes those
    // results.
    for (const WriteCase& c : kWrites) {
        SCOPED_TRACE(std::string(c.name) + " = " + std::to_string(c.value));
        EXPECT_TRUE(Write(c.name, m_inst, c.value, c.arrayIndex));
        EXPECT_EQ(Read(c.name, m_inst, c.arrayIndex), c.expected);
    }
    EXPECT_EQ(m_inst->i_timer[3], 4);
    EXPECT_EQ(m_inst->i_timer[0], -1);  // the last alarm write went to alarm 0
    EXPECT_EQ(m_inst->i_spriteindex, -1);
    EXPECT_EQ(m_inst->i_maskindex, 2);
    EXPECT_EQ(m_inst->i_layerid, 7);
    EXPECT_FALSE(m_inst->i_onlayer);
    // Writing path_positionprevious afterwards left the position itself alone.
    EXPECT_EQ(m_inst->i_pathposition, 0.75f);
}

TEST_F(InstanceVariablesTest, MotionVariablesStayInStep) {
    ASSERT_TRUE(Write("speed", m_inst, 4));
    EXPECT_EQ(Read("hspeed", m_inst), 4);
    EXPECT_EQ(Read("vspeed", m_inst), 0);
    ASSERT_TRUE(Write("direction", m_inst, 90));
    EXPECT_EQ(Read("hspeed", m_inst), 0);
    EXPECT_EQ(Read("vspeed", m_inst), -4);
    // -90 is stored as 270, which points down the screen, so the vspeed changes sign from -4 to 4.
    ASSERT_TRUE(Write("direction", m_inst, -90));
    EXPECT_EQ(Read("direction", m_inst), 270);
    EXPECT_EQ(Read("vspeed", m_inst), 4);

    // From here it goes the other way: the axis speeds are written and speed and direction must
    // follow. 3 across and 4 up give a speed of 5.
    ASSERT_TRUE(Write("speed", m_inst, 0));
    ASSERT_TRUE(Write("hspeed", m_inst, 3));
    ASSERT_TRUE(Write("vspeed", m_inst, -4));
    EXPECT_EQ(Read("speed", m_inst), 5);
    EXPECT_NEAR(Read("direction", m_inst), 53.1301, 1e-3);
}

TEST_F(InstanceVariablesTest, BoundingBoxFollowsPositionAndSprite) {
    DefineSprite(1, 10, 20, 5, 0);
    ASSERT_TRUE(Write("sprite_index", m_inst, 1));
    // Computing the box first clears the dirty flag, so finding it set after the write to x shows
    // that the write did it. Reading bbox_left then recomputes the box and clears the flag again.
    Compute_BoundingBox(m_inst, false);
    ASSERT_TRUE(Write("x", m_inst, 10.7));
    EXPECT_TRUE(m_inst->i_bboxdirty);
    EXPECT_EQ(Read("bbox_left", m_inst), 6);  // 10.7 - origin 5, to nearest
    EXPECT_FALSE(m_inst->i_bboxdirty);
    EXPECT_EQ(Read("bbox_right", m_inst), 15);
    EXPECT_EQ(Read("bbox_top", m_inst), 48);
    EXPECT_EQ(Read("bbox_bottom", m_inst), 67);

    // Scale applies to the width and the x offset, 10 x 2 = 20 and 5 x 2 = 10, while the height
    // stays at 20.
    ASSERT_TRUE(Write("image_xscale", m_inst, 2));
    EXPECT_EQ(Read("sprite_width", m_inst), 20);
    EXPECT_EQ(Read("sprite_height", m_inst), 20);
    EXPECT_EQ(Read("sprite_xoffset", m_inst), 10);
    EXPECT_EQ(Read("image_number", m_inst), 1);
    ASSERT_TRUE(Write("sprite_index", m_inst, 9));  // no such sprite
    EXPECT_EQ(Read("sprite_width", m_inst), 0);
    EXPECT_EQ(Read("image_number", m_inst), 0);
}

TEST_F(InstanceVariablesTest, ImageSingleSwitchesAnimation) {
    m_inst->i_imageindex = 2.0f;
    // While the image speed is not 0 the variable reads -1, whatever the current image index.
    // Writing -1 gives speed 1 and keeps the index; writing 3 stops the animation on image 3.
    EXPECT_EQ(Read("image_single", m_inst), -1);  // animating
    ASSERT_TRUE(Write("image_single", m_inst, -1));
    EXPECT_EQ(m_inst->i_imagespeed, 1.0f);
    EXPECT_EQ(m_inst->i_imageindex, 2.0f);
    ASSERT_TRUE(Write("image_single", m_inst, 3));
    EXPECT_EQ(m_inst->i_imagespeed, 0.0f);
    EXPECT_EQ(Read("image_single", m_inst), 3);
}

TEST_F(InstanceVariablesTest, IdentityAndGlobalStateRead) {
    EXPECT_EQ(Read("id", m_inst), m_inst->i_id);
    EXPECT_EQ(Read("object_index", m_inst), 0);
    EXPECT_EQ(Read("path_index", m_inst), -1);
    EXPECT_EQ(Read("webgl_enabled", m_inst), 1);
    EXPECT_EQ(Read("async_load", m_inst), -1);
    g_AsyncLoadMap = 5;
    g_DeltaTime = 16667;
    EXPECT_EQ(Read("async_load", nullptr), 5);
    EXPECT_EQ(Read("delta_time", nullptr), 16667);
}

// The global object, a script object or a built-in push give no instance: every variable of the
// family reads a number and writes nothing, without a crash; the physics ones, finding no body,
// fail instead.
TEST_F(InstanceVariablesTest, NoInstanceIsNeutral) {
    for (int32_t i = 0; i < Variable_BuiltIn_FirstGlobal; ++i) {
        const char* name = Variable_BuiltIn_GetName(i);
        RValue out{};
        const bool physics = std::string(name).starts_with("phy_");
        EXPECT_EQ(Variable_BuiltIn_Read(i, nullptr, kBuiltinNoArrayIndex, &out), !physics) << name;
        if (!physics) {
            EXPECT_EQ(out.Kind(), VALUE_REAL) << name;
        }
        RValue v = Number(3);
        // The result is ignored on purpose, since some of these variables refuse writes; the call
        // only has to return. The array index 5 is a valid alarm, so alarm gets no further by way
        // of a bad index.
        Variable_BuiltIn_Write(i, nullptr, 5, &v);
    }
    EXPECT_EQ(Read("x", nullptr), 0);
    // A plain script object is no instance, so the write of 9 reports success but stores nothing
    // and speed reads 0. The last check shows that it did not reach m_inst either.
    ZVObjectBase* plain = ZVObjectBase::Alloc(4, VALUE_UNSET, true);
    RValue v = Number(9);
    EXPECT_TRUE(Variable_SetValue(plain, Index("speed"), kNone, &v));
    RValue out{};
    EXPECT_TRUE(Variable_GetValue(plain, Index("speed"), kNone, &out));
    EXPECT_EQ(out.real, 0);
    ZVObjectBase::Free(plain);
    EXPECT_EQ(m_inst->i_speed, 0.0f);
}

// --- through the interpreter ------------------------------------------------------------------

class InstanceVariablesProgram : public VMHarness {};

TEST_F(InstanceVariablesProgram, CodeReadsAndWritesAnInstancesPositionAndSpeed) {
    // This fixture derives from VMHarness and not from InstanceFixture, so the test clears the
    // instances itself.
    Instance_DeleteAll();
    // main doubles x from 10.5 to 21, sets speed to 3 and returns 3 + 21 = 24. It is not
    // repeatable: a second run would start from 21 and return 45.
    ASSERT_TRUE(Load(R"(GEN8
end
STRG
end
VARI
    var x builtin
    var speed builtin
end
FUNC
end
CODE
entry main
    push.v +0.x
    push.v +0.x
    add.v.v
    pop.v.v +0.x
    push.d 3
    pop.v.d +0.speed
    push.v +0.speed
    push.v +0.x
    add.v.v
    ret.v
end
entry nobody
    pushbltn.v x
    ret.v
end
end
SCPT
end
)"));
    Instance_SetLastId(kFirstInstanceId - 1);  // the code names the first id
    CInstance* inst = Instance_Create(10.5f, 0.0f, -1);
    ASSERT_NE(inst, nullptr);
    ASSERT_EQ(inst->i_id, kFirstInstanceId);

    VMRun run = Run("main");
    EXPECT_TRUE(run.errors.empty()) << run;
    EXPECT_EQ(run.real, 24) << run;
    EXPECT_EQ(inst->i_x, 21.0f);
    EXPECT_EQ(inst->i_speed, 3.0f);
    EXPECT_EQ(inst->i_hspeed, 3.0f);  // speed moved hspeed with it

    // The built-in push has no self: x reads the neutral 0.
    VMRun nobody = RunBoth("nobody");
    EXPECT_TRUE(nobody.errors.empty()) << nobody;
    // inst still exists with x at 21, so the 0 shows that the push did not fall back on an
    // existing instance.
    EXPECT_EQ(nobody.real, 0) << nobody;
}

}  // namespace
