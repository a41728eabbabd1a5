// One frame step on a packaged game: the order of the passes, alarms, instances made and destroyed
// during a pass, a room change ending the step, image animation, motion, time lines and the
// outside-room and view events.
#include "FrameStepFixture.h"

#include <cmath>

#include "BuiltinCall.h"
#include "Files/Context/FrameTimer.h"
#include "Files/Path/Path.h"
#include "Files/Variable/BuiltinVariables.h"
#include "Files/Runner/EventPasses.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Variable/InstanceVariables.h"

namespace {

class FrameStep : public FrameStepFixture {
protected:
    // One object oS with begin step 1, alarm 0 probe 2, step 3, end step 4; a room of n of them.
    bool LoadStepper(int n) {
        std::string room = "ROOM\n room r0\n";
        for (int i = 0; i < n; ++i) room += "  instance 0 0 oS\n";
        room += " end\nend\n";
        return LoadGame(Header("r0") + "OBJT\n object oS\n" + Event("step_begin", ProbeCode(1)) +
                        Event("alarm 0", ProbeCode(2)) + Event("step", ProbeCode(3)) +
                        Event("step_end", ProbeCode(4)) + " end\nend\n" + room);
    }
    static std::vector<std::pair<int32_t, int32_t>> TakeCalls() {
        std::vector<std::pair<int32_t, int32_t>> calls;
        for (const Probe& p : s_probes) calls.emplace_back(p.value, p.self);
        s_probes.clear();
        return calls;
    }
};

using Calls = std::vector<std::pair<int32_t, int32_t>>;
constexpr int32_t kId1 = 100001, kId2 = 100002, kId3 = 100003;

// Alarms at 0, 1 and 3: 0 runs out without firing, 1 fires in the first step, 3 in the third;
// each fires once, between the begin step and the step.
TEST_F(FrameStep, PassesRunInOrderAndAlarmsFireOnce) {
    ASSERT_TRUE(LoadStepper(3));
    Run_StartGame();
    Instance_FindById(kId1)->SetAlarm(0, 0);
    Instance_FindById(kId2)->SetAlarm(0, 1);
    Instance_FindById(kId3)->SetAlarm(0, 3);
    const Calls begin = {{1, kId1}, {1, kId2}, {1, kId3}};
    const Calls rest = {{3, kId1}, {3, kId2}, {3, kId3}, {4, kId1}, {4, kId2}, {4, kId3}};
    const auto frame = [&](std::vector<int32_t> firing) {
        Calls calls = begin;
        for (int32_t id : firing) calls.emplace_back(2, id);
        calls.insert(calls.end(), rest.begin(), rest.end());
        return calls;
    };
    const std::vector<Calls> expected = {frame({kId2}), frame({}), frame({kId3}), frame({})};
    for (size_t step = 0; step < expected.size(); ++step) {
        Run_FrameStep();
        EXPECT_EQ(TakeCalls(), expected[step]) << "step " << step + 1;
    }
    EXPECT_EQ(g_RunScalars.frameCounter, 4);
    for (int32_t id : {kId1, kId2, kId3}) EXPECT_EQ(Instance_FindById(id)->GetAlarm(0), -1);
}

// Made in a begin-step event: no begin step for it in that step, the later passes take it.
// Destroyed there: no later event, and gone once the step ends.
TEST_F(FrameStep, InstancesMadeOrDestroyedInAPass) {
    ASSERT_TRUE(LoadStepper(2));
    Run_StartGame();
    bool done = false;
    s_onProbe = [&done](int32_t value, CInstance* self) {
        if (done || value != 1 || self->i_id != kId1) return;
        done = true;
        Run_CurrentRoom->CreateInstance(0, 0, 0);
        Instance_FindById(kId2)->Mark();
    };
    Run_FrameStep();
    const int32_t made = Instance_LastId();
    EXPECT_EQ(TakeCalls(), (Calls{{1, kId1}, {3, kId1}, {3, made}, {4, kId1}, {4, made}}));
    EXPECT_EQ(Instance_FindById(kId2), nullptr);
    EXPECT_EQ(Run_CurrentRoom->active.count, 2);
    Run_FrameStep();
    EXPECT_EQ(TakeCalls(), (Calls{{1, kId1}, {1, made}, {3, kId1}, {3, made}, {4, kId1}, {4, made}}));
}

// Made in a step event with a speed: the movement pass that follows in the same step moves it
// (it walks every instance of the room), though no event of that step reaches it.
TEST_F(FrameStep, AnInstanceMadeInAStepEventMovesInThatStep) {
    ASSERT_TRUE(LoadStepper(1));
    Run_StartGame();
    CInstance* made = nullptr;
    s_onProbe = [&made](int32_t value, CInstance*) {
        if (made != nullptr || value != 3) return;
        made = Run_CurrentRoom->CreateInstance(10, 0, 0);
        made->SetHSpeed(2.0f);
    };
    Run_FrameStep();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->i_x, 12.0f);
    EXPECT_EQ(made->i_xprevious, 10.0f);
    Run_FrameStep();
    EXPECT_EQ(made->i_x, 14.0f);
}

TEST_F(FrameStep, RoomChangeAskedForInAPassEndsTheStep) {
    ASSERT_TRUE(LoadStepper(2));
    Run_StartGame();
    s_onProbe = [](int32_t, CInstance*) { Run_NewRoom = 0; };
    Run_FrameStep();
    // The other instance's begin step is held back too: neither it nor the room is persistent.
    EXPECT_EQ(TakeCalls(), (Calls{{1, kId1}}));
    EXPECT_EQ(g_RunScalars.frameCounter, 0);
}

TEST_F(FrameStep, ImagesAdvanceAndWrapWithTheAnimationEndEvent) {
    ASSERT_TRUE(LoadGame(Header("r0") + "OBJT\n object oAnim\n" + Event("other 7", ProbeCode(7)) +
                         " end\nend\nROOM\n room r0\n  instance 0 0 oAnim\n end\nend\n"));
    Run_StartGame();
    CSprite sprite;
    sprite.width = sprite.height = 8;
    sprite.frameCount = 4;
    ASSERT_TRUE(Sprite_Define(0, sprite));
    CInstance* instance = Instance_FindById(kId1);
    const struct {
        int32_t sprite;
        float index;
        float speed;
        float after;
        size_t events;
    } cases[] = {
        {0, 3.5f, 1.0f, 0.5f, 1},  // past the last image: round to the start, once
        {0, 1.0f, 1.0f, 2.0f, 0},
        {0, 3.0f, 0.5f, 3.5f, 0},
        {0, 0.5f, -1.0f, 3.5f, 1},  // backwards below 0
        {-1, 2.0f, 1.0f, 3.0f, 1},  // no sprite: no images, an animation end every step
        {0, 4.0f, 0.0f, 0.0f, 1},    // standing at the count: wraps without moving
        {0, 3.99f, 0.0f, 3.99f, 0},
        {0, -0.5f, 0.0f, 3.5f, 1},  // truncates to -0, still below the start
    };
    for (const auto& c : cases) {
        instance->i_spriteindex = c.sprite;
        instance->i_imageindex = c.index;
        instance->i_imagespeed = c.speed;
        s_probes.clear();
        Run_AdvanceImage(instance);
        EXPECT_FLOAT_EQ(instance->i_imageindex, c.after) << c.index << " by " << c.speed;
        EXPECT_EQ(s_probes.size(), c.events) << c.index << " by " << c.speed;
    }
}

// A newer-format game plays each sprite at its own speed: per game frame, or per second of the
// frame timer's rate; an older game ignores the sprite's speed.
TEST_F(FrameStep, SpritesPlayAtTheirOwnSpeedInNewerGames) {
    ASSERT_TRUE(LoadGame(Header("r0") + "OBJT\n object oAnim\n end\nend\nROOM\n room r0\n  instance 0 0 oAnim\n end\nend\n"));
    Run_StartGame();
    CInstance* instance = Instance_FindById(kId1);
    const bool newer = g_GameHeader.isVersion2;
    const double fps = g_GameFrameTimer.TargetFPS();
    g_GameFrameTimer.SetFPS(60.0);
    const struct {
        bool newerFormat;
        float speed;
        int32_t type;
        float imageSpeed;
        float after;
    } cases[] = {
        {true, 0.5f, kSpriteSpeedPerFrame, 2.0f, 1.0f},
        {true, 15.0f, kSpriteSpeedPerSecond, 1.0f, 0.25f},  // 15 frames a second at 60 steps a second
        {true, 30.0f, kSpriteSpeedPerSecond, -0.5f, 7.75f},  // backwards past 0 wraps
        {false, 0.5f, kSpriteSpeedPerFrame, 2.0f, 2.0f},
    };
    for (const auto& c : cases) {
        CSprite sprite;
        sprite.width = sprite.height = 8;
        sprite.frameCount = 8;
        sprite.playbackSpeed = c.speed;
        sprite.playbackSpeedType = c.type;
        ASSERT_TRUE(Sprite_Define(0, sprite));
        g_GameHeader.isVersion2 = c.newerFormat;
        instance->i_spriteindex = 0;
        instance->i_imageindex = 0.0f;
        instance->i_imagespeed = c.imageSpeed;
        Run_AdvanceImage(instance);
        EXPECT_FLOAT_EQ(instance->i_imageindex, c.after) << c.speed << " type " << c.type;
    }
    g_GameHeader.isVersion2 = newer;
    g_GameFrameTimer.SetFPS(fps);
}

TEST_F(FrameStep, MotionMovesAfterThePreviousPositionIsKept) {
    ASSERT_TRUE(LoadStepper(1));
    Run_StartGame();
    CInstance* instance = Instance_FindById(kId1);
    instance->SetPosition(10.0f, 20.0f);
    instance->SetHSpeed(2.0f);
    instance->SetVSpeed(-1.0f);
    instance->i_friction = 0.5f;
    Run_FrameStep();
    EXPECT_EQ(instance->i_xprevious, 10.0f);
    EXPECT_EQ(instance->i_yprevious, 20.0f);
    // Friction takes speed off before the move.
    EXPECT_LT(instance->i_x, 12.0f);
    EXPECT_GT(instance->i_x, 10.0f);
    EXPECT_GT(g_DeltaTime, -1);
}

// A room whose instances are all still is passed over by the movement pass without a visit;
// every kind of writer that can set one moving, run in the second instance's step event, has it
// move in that step's movement pass, and the pass goes quiet again once all are still. A path
// started in an event ends with its event between the step and the end step.
TEST_F(FrameStep, AStillRoomMovesAgainAfterEveryKindOfWriter) {
    ASSERT_TRUE(LoadGame(Header("r0") + "OBJT\n object oM\n" + Event("step", ProbeCode(3)) +
                         Event("other 8", ProbeCode(8)) + Event("step_end", ProbeCode(4)) +
                         " end\nend\nROOM\n room r0\n  instance 0 0 oM\n  instance 0 0 oM\n end\nend\n"));
    Run_StartGame();
    const int32_t path = Path_Add();
    Path_Get(path)->SetClosed(false);
    Path_Get(path)->AddPoint(0, 0, 100);
    Path_Get(path)->AddPoint(3, 0, 100);
    CInstance* const target = Instance_FindById(kId2);
    const auto variable = [](const char* name, double value) {
        return [=](CInstance* self) {
            RValue v = RValue_MakeReal(value);
            Variable_BuiltIn_Write(Variable_BuiltIn_Find(name), self, kBuiltinNoArrayIndex, &v);
        };
    };
    const auto builtin = [](const char* name, std::vector<double> numbers) {
        return [=](CInstance* self) {
            std::vector<RValue> args;
            for (double n : numbers) args.push_back(RValue_MakeReal(n));
            RValue result = RValue_MakeReal(0);
            Builtin_CallByName(name, &result, args, self, nullptr);
        };
    };
    const struct {
        const char* writer;
        std::function<void(CInstance*)> write;
        bool moves;  // friction alone, or a position that is not a number, shows no move
    } cases[] = {
        {"hspeed", variable("hspeed", 2), true},
        {"vspeed", variable("vspeed", -1), true},
        {"speed", variable("speed", 1.5), true},
        {"gravity", variable("gravity", 0.5), true},
        {"friction", variable("friction", 0.5), false},
        {"x", variable("x", std::nan("")), false},
        {"motion_set", builtin("motion_set", {0, 3}), true},
        {"motion_add", builtin("motion_add", {90, 1}), true},
        {"action_set_gravity", builtin("action_set_gravity", {270, 1}), true},
        {"action_set_friction", builtin("action_set_friction", {0.25}), false},
        {"path_start", builtin("path_start", {double(path), 1, 0, 0}), true},
    };
    for (const auto& c : cases) {
        // Still again, and a step with every instance still clears the room's mark.
        target->SetPosition(0.0f, 0.0f);
        target->SetSpeed(0.0f);
        target->SetHSpeed(0.0f);
        target->SetVSpeed(0.0f);
        target->i_friction = target->i_gravity = 0.0f;
        target->i_pathindex = -1;
        s_onProbe = nullptr;
        Run_FrameStep();
        Run_FrameStep();
        EXPECT_FALSE(g_InstanceMotionPending) << c.writer;
        s_probes.clear();
        bool marked = false;
        s_onProbe = [&](int32_t value, CInstance* self) {
            if (value != 3 || self != target) return;
            c.write(self);
            marked = g_InstanceMotionPending;
        };
        Run_FrameStep();
        EXPECT_TRUE(marked) << c.writer;
        if (c.moves) EXPECT_TRUE(target->i_x != 0.0f || target->i_y != 0.0f) << c.writer;
    }
    // The path (3 long, at 1 a step) ends in the third step: its event after every step event and
    // before the end step.
    s_onProbe = nullptr;
    Run_FrameStep();
    s_probes.clear();
    Run_FrameStep();
    const std::vector<Probe> probes = s_probes;
    ASSERT_EQ(probes.size(), 5u);
    EXPECT_EQ(probes[2].value, 8);
    EXPECT_EQ(probes[2].self, kId2);
    EXPECT_EQ(target->i_pathindex, -1);
}

class FrameStepTimeLine : public FrameStepFixture {
protected:
    void SetUp() override {
        FrameStepFixture::SetUp();
        ASSERT_TRUE(LoadGame(Header("r0") + "OBJT\n object oT\n end\nend\nROOM\n room r0\n  instance 0 0 oT\n end\nend\n" +
                             "TMLN\n timeline tl\n  moment 0\n" + ProbeCode(0) + "exit.i\n  end\n  moment 5\n" +
                             ProbeCode(5) + "exit.i\n  end\n  moment 10\n" + ProbeCode(10) + "exit.i\n  end\n end\nend\n"));
        Run_StartGame();
        m_instance = Instance_FindById(kId1);
        m_instance->i_timelineindex = 0;
        m_instance->i_timelinerunning = true;
    }
    // The moments fired over steps steps.
    std::vector<int32_t> Steps(int steps) {
        s_probes.clear();
        for (int i = 0; i < steps; ++i) Run_FrameStep();
        return TakeValues();
    }
    CInstance* m_instance = nullptr;
};

TEST_F(FrameStepTimeLine, MomentsFireOnceEachWayAndLoopingWrapsRound) {
    const struct {
        float position;
        float speed;
        bool loop;
        int steps;
        std::vector<int32_t> fired;
        float end;
    } cases[] = {
        {0.0f, 1.0f, true, 12, {0, 5, 10, 0}, 1.0f},  // past 10 the position wraps to 0
        {0.0f, 1.0f, false, 12, {0, 5, 10}, 12.0f},
        {0.0f, 2.5f, false, 4, {0, 5}, 10.0f},
        {10.0f, -1.0f, false, 12, {10, 5, 0}, -2.0f},  // backwards each moment fires once too
        {3.0f, -1.0f, true, 5, {0, 10}, 9.0f},         // below 0 it wraps to the last moment
        {6.0f, -3.0f, false, 1, {5}, 3.0f},            // a moment crossed alone backwards fires: (p + s, p]
    };
    for (const auto& c : cases) {
        m_instance->i_timelineposition = c.position;
        m_instance->i_timelinepositionprevious = c.position;
        m_instance->i_timelinespeed = c.speed;
        m_instance->i_timelineloop = c.loop;
        EXPECT_EQ(Steps(c.steps), c.fired) << c.position << " by " << c.speed;
        EXPECT_FLOAT_EQ(m_instance->i_timelineposition, c.end) << c.position << " by " << c.speed;
    }
}

// At speed 0 a position set by a script fires the moments it jumped over, in the next step.
TEST_F(FrameStepTimeLine, StillTimeLineFiresWhatAScriptMovedPast) {
    m_instance->i_timelinespeed = 0.0f;
    m_instance->i_timelineposition = 2.0f;
    m_instance->i_timelinepositionprevious = 2.0f;
    EXPECT_EQ(Steps(1), std::vector<int32_t>{});
    m_instance->i_timelineposition = 7.0f;
    EXPECT_EQ(Steps(1), std::vector<int32_t>{5});
    EXPECT_EQ(Steps(1), std::vector<int32_t>{});
    EXPECT_EQ(m_instance->i_timelineposition, 7.0f);
}

class FrameStepOther : public FrameStepFixture {
protected:
    // oO: outside room 1, boundary 2, outside view 0 probe 40, view 0 boundary 50; room 100 x 100
    // with view 0 over the whole room.
    void SetUp() override {
        FrameStepFixture::SetUp();
        ASSERT_TRUE(LoadGame(Header("r0") + "OBJT\n object oO\n" + Event("other 0", ProbeCode(1)) +
                             Event("other 1", ProbeCode(2)) + Event("other 40", ProbeCode(40)) +
                             Event("other 50", ProbeCode(50)) + " end\nend\n" +
                             "ROOM\n room r0 size 100 100 views on\n  view 0 visible on view 0 0 100 100\n"
                             "  instance 50 50 oO\n end\nend\n"));
        Run_StartGame();
        m_instance = Instance_FindById(kId1);
    }
    std::vector<int32_t> StepAt(float x, float y) {
        m_instance->SetPosition(x, y);
        s_probes.clear();
        Run_FrameStep();
        return TakeValues();
    }
    CInstance* m_instance = nullptr;
};

TEST_F(FrameStepOther, OutsideTheRoomOncePerExitAndTheBoundaryEveryStep) {
    EXPECT_EQ(StepAt(50, 50), std::vector<int32_t>{});
    EXPECT_EQ(StepAt(110, 50), (std::vector<int32_t>{1, 2, 40}));
    EXPECT_EQ(StepAt(140, 50), (std::vector<int32_t>{2, 40}));
    EXPECT_EQ(StepAt(50, 50), std::vector<int32_t>{});
    EXPECT_EQ(StepAt(50, -3), (std::vector<int32_t>{1, 2, 40}));
}

// Views turned by an angle: a point inside the turned view is inside; one inside the unturned
// rectangle but beyond a turned edge is outside. A tiny angle of either sign is no turn at all.
TEST_F(FrameStepOther, OutsideAViewFollowsItsAngle) {
    const struct {
        float angle;
        float x, y;
        bool outside;
    } cases[] = {
        {0.0f, 50, 50, false},       {0.0f, 99, 99, false},       {45.0f, 50, 50, false},
        {45.0f, 2, 2, true},         {45.0f, 50, 5, false},       {-0.00005f, 50, 50, false},
        {-0.00005f, 2, 2, false},    {0.00005f, 98, 98, false},   {-30.0f, 50, 50, false},
    };
    for (const auto& c : cases) {
        Run_CurrentRoom->views[0].angle = c.angle;
        const std::vector<int32_t> fired = StepAt(c.x, c.y);
        EXPECT_EQ(fired == std::vector<int32_t>{40}, c.outside) << c.angle << " at " << c.x << "," << c.y;
    }
}

TEST_F(FrameStepOther, ViewBoundaryNeedsABoxAndCrossesTheEdge) {
    CSprite sprite;
    sprite.width = sprite.height = 10;
    sprite.frameCount = 1;
    sprite.bboxRight = sprite.bboxBottom = 9;
    ASSERT_TRUE(Sprite_Define(0, sprite));
    m_instance->SetSpriteIndex(0);
    m_instance->i_imagespeed = 0.0f;
    EXPECT_EQ(StepAt(40, 40), std::vector<int32_t>{});
    EXPECT_EQ(StepAt(95, 40), (std::vector<int32_t>{2, 50}));  // straddles the room's and the view's right edge
    // Wholly beyond the right edge: the boundary event goes on every step after the instance left.
    EXPECT_EQ(StepAt(130, 40), (std::vector<int32_t>{1, 2, 40}));
    EXPECT_EQ(StepAt(140, 40), (std::vector<int32_t>{2, 40}));
    Run_CurrentRoom->views[0].angle = 45.0f;
    EXPECT_EQ(StepAt(45, 45), std::vector<int32_t>{});
    EXPECT_EQ(StepAt(10, 10), (std::vector<int32_t>{50}));  // across the turned top-left edge
}

TEST(ViewRegion, TurnedViewCornersRunRoundTheCentre) {
    CRoom room;
    room.viewsEnabled = true;
    room.views[0].visible = true;
    room.views[0].xview = 0;
    room.views[0].yview = 0;
    room.views[0].wview = 100;
    room.views[0].hview = 100;
    room.views[0].angle = 90.0f;
    const ViewRegion r = EventPasses_ViewRegion(room, 0);
    EXPECT_TRUE(r.computed && r.rotated);
    EXPECT_NEAR(r.left, 0.0f, 1.0f);
    EXPECT_NEAR(r.right, 100.0f, 1.0f);
    room.views[1].visible = false;
    EXPECT_FALSE(EventPasses_ViewRegion(room, 1).computed);
    room.viewsEnabled = false;
    EXPECT_FALSE(EventPasses_ViewRegion(room, 0).computed);
}

}  // namespace
