// Cameras: the list and its ids, matrices and the applied view rectangle, following a target in
// the frame step of a camera-mode game, the outside-view events of camera views, the saved camera
// block, and the camera and view built-ins with their reports.
#include "FrameStepFixture.h"

#include <cmath>
#include <cstring>

#include "BuiltinCall.h"
#include "Files/Buffer/Buffer.h"
#include "Files/Function/Function_Families.h"
#include "Files/Graphics/Camera.h"
#include "Files/Graphics/RenderStateCache.h"
#include "Files/Runner/EventPasses.h"
#include "Files/Script/Script.h"
#include "Files/Variable/RValueArray.h"
#include "ScriptErrorCatcher.h"

namespace {

std::vector<float> Matrix(void (CCamera::*get)(float*) const, const CCamera& camera) {
    float m[16];
    (camera.*get)(m);
    return std::vector<float>(m, m + 16);
}

// ---------------------------------------------------------------------------------------------
// The list

class CameraList : public ::testing::Test {
protected:
    void SetUp() override { g_CameraManager.Clear(); }
    void TearDown() override { g_CameraManager.Clear(); }
};

TEST_F(CameraList, IdsOnlyRiseAndLookupsFollowDestroys) {
    for (int i = 0; i < 4; ++i) g_CameraManager.CreateCamera();
    g_CameraManager.GetCamera(3);  // leaves the cached index on the last camera
    g_CameraManager.DestroyCamera(1);
    g_CameraManager.DestroyCamera(7);  // no such camera: ignored
    EXPECT_EQ(g_CameraManager.CreateCamera()->GetID(), 4);
    const std::pair<int32_t, int32_t> indices[] = {{0, 0}, {1, -1}, {2, 1}, {3, 2}, {4, 3}, {5, -1}, {-1, -1}};
    for (const auto& [id, index] : indices) EXPECT_EQ(g_CameraManager.FindIndex(id), index) << id;
}

TEST_F(CameraList, ActiveCameraFollowsOnlyExistingIdsAndGoesWithItsCamera) {
    g_CameraManager.CreateCamera();
    CCamera* one = g_CameraManager.CreateCamera();
    g_CameraManager.SetActiveCamera(1);
    g_CameraManager.SetActiveCamera(9);
    EXPECT_EQ(g_CameraManager.GetActiveCamera(), one);
    g_CameraManager.SetActiveCamera(-1);
    EXPECT_EQ(g_CameraManager.GetActiveCamera(), nullptr);
    g_CameraManager.SetActiveCamera(1);
    g_CameraManager.DestroyCamera(1);
    EXPECT_EQ(g_CameraManager.GetActiveCamera(), nullptr);
}

TEST_F(CameraList, ViewRecordsAndClonesCarryTheirSettings) {
    EXPECT_EQ(g_CameraManager.CreateFromView(nullptr), nullptr);
    CRoomView view;
    view.xview = 100, view.yview = 50, view.wview = 320, view.hview = 240;
    view.hborder = 16, view.vborder = 8, view.hspeed = 3, view.vspeed = -1, view.object = 4;
    CCamera* fromView = g_CameraManager.CreateFromView(&view);
    fromView->SetUpdateScript(2);
    fromView->SetViewAngle(15);
    const CCamera* clone = g_CameraManager.Clone(fromView->GetID());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(g_CameraManager.Clone(42), nullptr);
    for (const CCamera* c : {static_cast<const CCamera*>(fromView), clone}) {
        EXPECT_EQ(c->GetViewX(), 100);
        EXPECT_EQ(c->GetViewHeight(), 240);
        EXPECT_EQ(c->GetBorderX(), 16);
        EXPECT_EQ(c->GetSpeedY(), -1);
        EXPECT_EQ(c->GetTarget(), 4);
        EXPECT_EQ(c->GetUpdateScript(), 2);
    }
    EXPECT_EQ(clone->GetID(), 1);
    EXPECT_EQ(clone->GetViewAngle(), 15);
    EXPECT_EQ(Matrix(&CCamera::GetViewMat, *clone), Matrix(&CCamera::GetViewMat, *fromView));
    EXPECT_EQ(Matrix(&CCamera::GetInvViewProjMat, *clone), Matrix(&CCamera::GetInvViewProjMat, *fromView));
}

// ---------------------------------------------------------------------------------------------
// Matrices and the applied view

TEST(CameraMatrices, SettersKeepInversesAndTheTwoDimensionalFlag) {
    CCamera camera;
    EXPECT_TRUE(camera.Is2D());
    Matrix4 view = Matrix4::Identity();
    view.m[12] = 30, view.m[13] = -40;
    camera.SetViewMat(view.m);
    EXPECT_FLOAT_EQ(Matrix(&CCamera::GetInvViewMat, camera)[12], -30);
    EXPECT_FLOAT_EQ(Matrix(&CCamera::GetInvViewProjMat, camera)[13], 40);
    // A perspective term, or a view that tilts z into y, makes the camera 3D.
    Matrix4 projection = Matrix4::Identity();
    projection.m[11] = 1;
    camera.SetProjMat(projection.m);
    EXPECT_FALSE(camera.Is2D());
    camera.SetProjMat(Matrix4::Identity().m);
    EXPECT_TRUE(camera.Is2D());
    view.m[6] = 0.5f;
    camera.SetViewMat(view.m);
    EXPECT_FALSE(camera.Is2D());
    // A matrix that cannot be inverted leaves a plain copy as its inverse.
    Matrix4 flat{};
    camera.SetProjMat(flat.m);
    EXPECT_EQ(Matrix(&CCamera::GetInvProjMat, camera), std::vector<float>(16, 0.0f));
}

// Applying sets the current view rectangle and the culling rectangle: a 2D camera's comes back
// from its matrices, turned by its angle; a perspective camera sees the whole room.
TEST(CameraMatrices, ApplyGivesTheViewRectangle) {
    CRoom room;
    room.width = 800, room.height = 600;
    Run_CurrentRoom = &room;
    const GraphicsSettings& s = g_GraphicsSettings;

    CCamera flat;
    flat.SetViewWidth(320), flat.SetViewHeight(240), flat.SetViewAngle(30);
    flat.Build2DView(100 + 160, 50 + 120);
    flat.Apply();
    EXPECT_NEAR(s.viewX, 100, 0.01);
    EXPECT_NEAR(s.viewY, 50, 0.01);
    EXPECT_NEAR(s.viewWidth, 320, 0.01);
    EXPECT_NEAR(s.viewHeight, 240, 0.01);
    // The angle comes back from the view's up axis as the camera's own: a surface target restores
    // the view with it.
    EXPECT_NEAR(s.viewAngle, 30, 0.01);

    CCamera deep;
    deep.SetViewWidth(320), deep.SetViewHeight(240);
    Matrix4 projection;
    Matrix4_BuildPerspective(projection, 1, -0.75f, 1, 32000);
    deep.SetProjMat(projection.m);
    deep.Apply();
    EXPECT_EQ((std::vector<float>{s.viewX, s.viewY, s.viewWidth, s.viewHeight, s.viewAngle}),
              (std::vector<float>{0, 0, 800, 600, 0}));
    EXPECT_EQ((std::vector<int32_t>{s.viewLeft, s.viewTop, s.viewRight, s.viewBottom}),
              (std::vector<int32_t>{0, 0, 800, 600}));
    Run_CurrentRoom = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The frame step of a camera-mode game

constexpr char kProbeScript[] = "scr_probe";

class CameraStep : public FrameStepFixture {
protected:
    void SetUp() override {
        FrameStepFixture::SetUp();
        InitCameraFunctions();
    }

    // A camera-mode game with one room of the given size, views on, the view line given for view
    // 0, and the instances; oT is object 0, scr_probe (script 0) probes 7.
    bool LoadCameraGame(int32_t width, int32_t height, const std::string& view, const std::string& instances,
                        const std::string& objectEvents = "") {
        const std::string text =
            "GEN8\n major 2\n rooms r0\nend\nSTRG\nend\nSCPT\n script " + std::string(kProbeScript) +
            " scr_probe\nend\nCODE\n entry scr_probe\n" + ProbeCode(7) + " exit.i\n end\nend\nVARI\nend\nFUNC\nend\n" +
            "OBJT\n object oT\n" + objectEvents + " end\nend\nROOM\n room r0 size " + std::to_string(width) + " " +
            std::to_string(height) + " views on\n  view 0 visible on " + view + "\n" + instances + " end\nend\n";
        return LoadGame(text) && Script_Prepare();
    }
    static CCamera* ViewCamera(int32_t view = 0) {
        return g_CameraManager.GetCamera(Run_CurrentRoom->views[view].cameraId);
    }
};

struct FollowCase {
    const char* label;
    int32_t roomWidth;
    std::string view;            // the view line's settings
    float targetX;               // where the instance stands before the steps
    std::vector<float> viewXs;   // view x after each step
};
std::ostream& operator<<(std::ostream& out, const FollowCase& c) { return out << c.label; }

class CameraFollowing : public CameraStep, public ::testing::WithParamInterface<FollowCase> {};

TEST_P(CameraFollowing, KeepsBordersRoomAndSpeed) {
    const FollowCase& c = GetParam();
    ASSERT_TRUE(LoadCameraGame(c.roomWidth, 480, c.view, "  instance 0 240 oT\n"));
    Run_StartGame();
    InstancesOf(0)[0]->SetPosition(c.targetX, 240);
    for (size_t step = 0; step < c.viewXs.size(); ++step) {
        Run_FrameStep();
        EXPECT_EQ(ViewCamera()->GetViewX(), c.viewXs[step]) << "step " << step + 1;
    }
    EXPECT_EQ(ViewCamera()->GetViewY(), 0);
    // The view matrix follows the rectangle: the camera sits over its centre.
    EXPECT_FLOAT_EQ(Matrix(&CCamera::GetInvViewMat, *ViewCamera())[12],
                    c.viewXs.back() + ViewCamera()->GetViewWidth() / 2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CameraFollowing,
    ::testing::Values(
        FollowCase{"32 inside both edges: no move", 2000, "view 500 0 640 480 border 32 32 object oT", 532, {500, 500}},
        FollowCase{"nearer the right edge", 2000, "view 500 0 640 480 border 32 32 object oT", 1109, {501}},
        FollowCase{"nearer the left edge", 2000, "view 500 0 640 480 border 32 32 object oT", 531, {499}},
        FollowCase{"no wider than two borders: centred", 2000, "view 0 0 64 480 border 32 32 object oT", 300, {268}},
        FollowCase{"wider than the room", 500, "view 0 0 640 480 border 32 32 object oT", 250, {-140}},
        FollowCase{"speed 4", 2000, "view 0 0 640 480 border 32 32 speed 4 4 object oT", 1000, {4, 8, 12}},
        FollowCase{"speed -1 jumps", 2000, "view 0 0 640 480 border 32 32 speed -1 -1 object oT", 1000, {392}},
        FollowCase{"speed 0 never moves", 2000, "view 0 0 640 480 border 32 32 speed 0 0 object oT", 1000, {0, 0}}));

// Targets that cannot be followed leave the view where it is: an object whose only instance is
// deactivated, an instance marked for destruction, and any target while an update script runs.
struct UnfollowedCase {
    const char* label;
    void (*prepare)(CCamera&, CInstance&);
};
std::ostream& operator<<(std::ostream& out, const UnfollowedCase& c) { return out << c.label; }

class CameraNotFollowing : public CameraStep, public ::testing::WithParamInterface<UnfollowedCase> {};

TEST_P(CameraNotFollowing, LeavesTheView) {
    ASSERT_TRUE(LoadCameraGame(2000, 480, "view 0 0 640 480 border 32 32 object oT", "  instance 0 240 oT\n"));
    Run_StartGame();
    CInstance& target = *InstancesOf(0)[0];
    target.SetPosition(1000, 240);
    GetParam().prepare(*ViewCamera(), target);
    Run_FrameStep();
    EXPECT_EQ(ViewCamera()->GetViewX(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CameraNotFollowing,
    ::testing::Values(
        UnfollowedCase{"object without a live instance", [](CCamera&, CInstance& i) { i.i_deactivated = true; }},
        UnfollowedCase{"marked instance", [](CCamera& c, CInstance& i) { c.SetTarget(i.i_id), i.Mark(); }},
        UnfollowedCase{"update script", [](CCamera& c, CInstance&) { c.SetUpdateScript(Script_Find(kProbeScript)); }}));

// The update script runs each step on the camera scripts' instance (id 0), with event_object
// naming the camera.
TEST_F(CameraStep, UpdateScriptRunsOnTheScriptInstance) {
    ASSERT_TRUE(LoadCameraGame(2000, 480, "view 0 0 640 480", ""));
    Run_StartGame();
    ASSERT_NE(g_CameraManager.GetScriptInstance(), nullptr);
    CCamera* camera = ViewCamera();
    camera->SetUpdateScript(Script_Find(kProbeScript));
    Run_FrameStep();
    ASSERT_EQ(s_probes.size(), 1u);
    EXPECT_EQ(s_probes[0].value, 7);
    EXPECT_EQ(s_probes[0].self, 0);
    EXPECT_EQ(s_probes[0].object, camera->GetID());
    // The room's end frees the script instance.
    Run_EndRoom(false);
    EXPECT_EQ(g_CameraManager.GetScriptInstance(), nullptr);
}

// After camera_set_view_pos an untargeted camera rebuilds its view from x, y, width and height in
// every step, a move made without the built-in included.
TEST_F(CameraStep, AViewMovedByAScriptIsRebuiltEachStep) {
    ASSERT_TRUE(LoadCameraGame(2000, 480, "view 0 0 640 480", ""));
    Run_StartGame();
    CCamera* camera = ViewCamera();
    Run_FrameStep();
    EXPECT_FLOAT_EQ(Matrix(&CCamera::GetInvViewMat, *camera)[12], 320);
    Builtin_Call("camera_set_view_pos", {OwnedValue(double(camera->GetID())), OwnedValue(100.0), OwnedValue(20.0)});
    Run_FrameStep();
    EXPECT_FLOAT_EQ(Matrix(&CCamera::GetInvViewMat, *camera)[12], 420);
    EXPECT_FLOAT_EQ(Matrix(&CCamera::GetInvViewMat, *camera)[13], 260);
    camera->SetViewX(200);
    Run_FrameStep();
    EXPECT_FLOAT_EQ(Matrix(&CCamera::GetInvViewMat, *camera)[12], 520);
}

// Camera views give their regions to the outside-view events: an instance without a sprite gets
// the event of view 0 in each step it stands outside the camera's rectangle.
TEST_F(CameraStep, LeavingACameraViewGivesTheOutsideViewEvent) {
    ASSERT_TRUE(LoadCameraGame(2000, 480, "view 0 0 320 240", "  instance 100 100 oT\n",
                               Event("other 40", ProbeCode(40))));
    Run_StartGame();
    Run_FrameStep();
    EXPECT_EQ(TakeValues(), std::vector<int32_t>{});
    InstancesOf(0)[0]->SetPosition(400, 100);
    Run_FrameStep();
    EXPECT_EQ(TakeValues(), std::vector<int32_t>{40});
    const ViewRegion region = EventPasses_ViewRegion(*Run_CurrentRoom, 0);
    // The corners come through an inverted matrix: the truncated edges may fall one short.
    const float edges[] = {region.left, region.top, region.right, region.bottom}, expected[] = {0, 0, 320, 240};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(edges[k], expected[k], 1.0f) << k;
}

// A view whose camera is gone has the all-zero region, turned: an instance anywhere, with or
// without a sprite, is outside it in every step, and none crosses its boundary.
TEST_F(CameraStep, AViewWithoutACameraHasEveryInstanceOutside) {
    ASSERT_TRUE(LoadCameraGame(2000, 480, "view 0 0 320 240", "  instance 0 0 oT\n",
                               Event("other 40", ProbeCode(40)) + Event("other 50", ProbeCode(50))));
    Run_StartGame();
    g_CameraManager.DestroyCamera(ViewCamera()->GetID());
    ASSERT_EQ(g_CameraManager.GetCamera(Run_CurrentRoom->views[0].cameraId), nullptr);
    Run_FrameStep();
    InstancesOf(0)[0]->SetPosition(400, 100);
    Run_FrameStep();
    EXPECT_EQ(TakeValues(), (std::vector<int32_t>{40, 40}));
    const ViewRegion region = EventPasses_ViewRegion(*Run_CurrentRoom, 0);
    EXPECT_TRUE(region.computed && region.rotated);
    const float edges[] = {region.left, region.top, region.right, region.bottom, region.cornerX[2], region.cornerY[2]};
    for (float edge : edges) EXPECT_EQ(edge, 0.0f);
}

// ---------------------------------------------------------------------------------------------
// The saved camera block

std::vector<uint8_t> SavedBlock() {
    IBuffer buffer(64, buffer_grow, 1);
    g_CameraManager.Serialise(&buffer);
    return std::vector<uint8_t>(buffer.data, buffer.data + buffer.position);
}

bool LoadBlock(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> copy = bytes;
    IBuffer buffer(copy.data(), static_cast<int32_t>(copy.size()), buffer_fixed, 1, false);
    return g_CameraManager.Deserialise(&buffer);
}

TEST_F(CameraList, SavedBlockRoundTripsAndLaterIdsNeverRepeat) {
    for (int i = 0; i < 4; ++i) g_CameraManager.CreateCamera();
    g_CameraManager.DestroyCamera(0);
    CCamera* a = g_CameraManager.GetCamera(2);
    a->SetViewWidth(320), a->SetViewHeight(200), a->SetViewAngle(10), a->SetTarget(100004);
    a->SetBeginScript(1), a->SetEndScript(2), a->SetUpdateScript(3), a->SetViewChanged(true);
    a->Build2DView(160, 100);
    Matrix4 perspective;
    Matrix4_BuildPerspective(perspective, 1, -0.5f, 1, 100);
    g_CameraManager.GetCamera(3)->SetProjMat(perspective.m);
    const std::vector<uint8_t> saved = SavedBlock();
    // count, then per camera a presence word and 1 + 96 + 9 + 4 + 2 words
    EXPECT_EQ(saved.size(), 4u + 3u * 4u * 113u);

    g_CameraManager.Clear();
    ASSERT_TRUE(LoadBlock(saved));
    EXPECT_EQ(SavedBlock(), saved);
    EXPECT_EQ(g_CameraManager.GetCamera(0), nullptr);
    const CCamera* b = g_CameraManager.GetCamera(2);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetUpdateScript(), 3);
    EXPECT_TRUE(b->IsViewChanged());
    EXPECT_FALSE(g_CameraManager.GetCamera(3)->Is2D());
    EXPECT_EQ(g_CameraManager.CreateCamera()->GetID(), 4);
}

// A saved id of -1 takes the next id and moves the counter on.
TEST_F(CameraList, SavedIdMinusOneTakesTheNextId) {
    g_CameraManager.CreateCamera();
    g_CameraManager.CreateCamera()->SetID(-1);
    const std::vector<uint8_t> saved = SavedBlock();
    g_CameraManager.Clear();
    ASSERT_TRUE(LoadBlock(saved));
    ASSERT_EQ(g_CameraManager.Count(), 2);
    EXPECT_EQ(g_CameraManager.At(1)->GetID(), 1);
    EXPECT_EQ(g_CameraManager.CreateCamera()->GetID(), 2);
}

// A block cut short, counting more cameras than its bytes could hold, or whose ids leave the
// counter no room changes nothing.
TEST_F(CameraList, DamagedBlocksAreRefused) {
    g_CameraManager.CreateCamera();
    std::vector<uint8_t> saved = SavedBlock();
    std::vector<uint8_t> cut(saved.begin(), saved.end() - 5);
    std::vector<uint8_t> huge = saved;
    const int32_t count = 0x7FFFFFFF;
    std::memcpy(huge.data(), &count, 4);
    // Ids that leave the counter no room: 2^31 - 2, then a camera of id -1 that would take the last.
    g_CameraManager.CreateCamera()->SetID(0x7FFFFFFE);
    g_CameraManager.CreateCamera()->SetID(-1);
    const std::vector<uint8_t> crowded = SavedBlock();
    g_CameraManager.Clear();
    g_CameraManager.CreateCamera();
    g_CameraManager.CreateCamera();
    for (const auto& bytes : {cut, huge, crowded, std::vector<uint8_t>{}}) {
        EXPECT_FALSE(LoadBlock(bytes));
        EXPECT_EQ(g_CameraManager.Count(), 2);
    }
}

// ---------------------------------------------------------------------------------------------
// The built-ins

class CameraBuiltins : public ::testing::Test {
protected:
    void SetUp() override {
        Code_Function_Free();
        InitCameraFunctions();
        g_CameraManager.Clear();
    }
    void TearDown() override {
        g_CameraManager.Clear();
        Code_Function_Free();
    }
};

TEST_F(CameraBuiltins, RegisteredInOrderWithTheirCounts) {
    const std::pair<const char*, int32_t> expected[] = {
        {"camera_create", 0},           {"camera_create_view", 4},      {"camera_destroy", 1},
        {"camera_apply", 1},            {"camera_get_active", 0},       {"camera_get_default", 0},
        {"camera_set_default", 1},      {"camera_set_view_mat", 2},     {"camera_set_proj_mat", 2},
        {"camera_set_update_script", 2}, {"camera_set_begin_script", 2}, {"camera_set_end_script", 2},
        {"camera_set_view_pos", 3},     {"camera_set_view_size", 3},    {"camera_set_view_speed", 3},
        {"camera_set_view_border", 3},  {"camera_set_view_angle", 2},   {"camera_set_view_target", 2},
        {"camera_get_view_mat", 1},     {"camera_get_proj_mat", 1},     {"camera_get_update_script", 1},
        {"camera_get_begin_script", 1}, {"camera_get_end_script", 1},   {"camera_get_view_x", 1},
        {"camera_get_view_y", 1},       {"camera_get_view_width", 1},   {"camera_get_view_height", 1},
        {"camera_get_view_speed_x", 1}, {"camera_get_view_speed_y", 1}, {"camera_get_view_border_x", 1},
        {"camera_get_view_border_y", 1}, {"camera_get_view_angle", 1},  {"camera_get_view_target", 1},
        {"view_get_camera", 1},         {"view_get_visible", 1},        {"view_get_xport", 1},
        {"view_get_yport", 1},          {"view_get_wport", 1},          {"view_get_hport", 1},
        {"view_get_surface_id", 1},     {"view_set_camera", 2},         {"view_set_visible", 2},
        {"view_set_xport", 2},          {"view_set_yport", 2},          {"view_set_wport", 2},
        {"view_set_hport", 2},          {"view_set_surface_id", 2},
    };
    ASSERT_EQ(Code_FunctionCount(), static_cast<int32_t>(std::size(expected)));
    for (int32_t i = 0; i < Code_FunctionCount(); ++i) {
        const char* name = nullptr;
        TRoutine handler = nullptr;
        int32_t argc = 0;
        ASSERT_TRUE(Code_GetFunctionEntry(i, name, handler, argc));
        EXPECT_STREQ(name, expected[i].first) << i;
        EXPECT_EQ(argc, expected[i].second) << name;
    }
    // None of them reads an argument it was not given.
    ScriptErrorCatcher catcher;
    Builtin_CallEveryWithNoArguments();
}

// Each name that takes an exact count reports a call with one more argument and does nothing.
TEST_F(CameraBuiltins, WrongArgumentCountsAreReported) {
    const std::pair<const char*, int> counted[] = {
        {"camera_apply", 1},            {"camera_destroy", 1},           {"camera_get_begin_script", 1},
        {"camera_get_end_script", 1},   {"camera_get_update_script", 1}, {"camera_get_proj_mat", 1},
        {"camera_get_view_mat", 1},     {"camera_get_view_angle", 1},    {"camera_get_view_border_x", 1},
        {"camera_get_view_border_y", 1}, {"camera_get_view_height", 1},  {"camera_get_view_width", 1},
        {"camera_get_view_speed_x", 1}, {"camera_get_view_speed_y", 1},  {"camera_get_view_target", 1},
        {"camera_get_view_x", 1},       {"camera_get_view_y", 1},        {"camera_set_begin_script", 2},
        {"camera_set_end_script", 2},   {"camera_set_update_script", 2}, {"camera_set_view_angle", 2},
        {"camera_set_view_target", 2},  {"camera_set_view_mat", 2},      {"camera_set_proj_mat", 2},
        {"camera_set_view_pos", 3},     {"camera_set_view_size", 3},     {"camera_set_view_speed", 3},
        {"camera_set_view_border", 3},
    };
    g_CameraManager.CreateCamera();
    for (const auto& [name, count] : counted) {
        ScriptErrorCatcher catcher;
        const OwnedValue result = Builtin_Call(name, std::vector<OwnedValue>(count + 1, OwnedValue(0.0)));
        EXPECT_EQ(ScriptErrorCatcher::Only(), std::string(name) + "() - wrong number of arguments");
        EXPECT_EQ(result.Real(), -1) << name;
    }
    ScriptErrorCatcher catcher;
    Builtin_Call("camera_create", {OwnedValue(1.0)});
    Builtin_Call("camera_create_view", {OwnedValue(0.0), OwnedValue(0.0), OwnedValue(10.0)});
    EXPECT_EQ(ScriptErrorCatcher::Reports(),
              (std::vector<std::string>{"camera_create() - doesn't take any arguments",
                                        "camera_create_view() - must have at least 4 arguments"}));
    EXPECT_EQ(g_CameraManager.Count(), 1);
}

TEST_F(CameraBuiltins, CreateViewTakesItsOptionalValues) {
    const double id = Builtin_Number("camera_create_view", {10, 20, 300, 200, 45, 100007, 2, 3, 40, 50});
    const CCamera* camera = g_CameraManager.GetCamera(static_cast<int32_t>(id));
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ((std::vector<float>{camera->GetViewX(), camera->GetViewY(), camera->GetViewWidth(),
                                  camera->GetViewHeight(), camera->GetViewAngle(), camera->GetSpeedX(),
                                  camera->GetSpeedY(), camera->GetBorderX(), camera->GetBorderY()}),
              (std::vector<float>{10, 20, 300, 200, 45, 2, 3, 40, 50}));
    EXPECT_EQ(camera->GetTarget(), 100007);
    EXPECT_FLOAT_EQ(Matrix(&CCamera::GetInvViewMat, *camera)[12], 160);
    const CCamera* plain = g_CameraManager.GetCamera(static_cast<int32_t>(Builtin_Number("camera_create_view", {0, 0, 8, 8})));
    EXPECT_EQ((std::vector<float>{plain->GetSpeedX(), plain->GetBorderX(), plain->GetViewAngle()}),
              (std::vector<float>{-1, 0, 0}));
    EXPECT_EQ(plain->GetTarget(), -1);
}

// Matrices go in and out as one-row arrays of 16; anything else is reported and changes nothing.
TEST_F(CameraBuiltins, MatricesAsArrays) {
    g_CameraManager.CreateCamera();
    OwnedValue row(0.0);
    for (int i = 15; i >= 0; --i) {
        const RValue element = RValue_MakeReal(i == 12 ? 5.0 : i % 5 == 0 ? 1.0 : 0.0);
        RValue_SetIndexed(row.get(), &element, i);
    }
    Builtin_Call("camera_set_proj_mat", {OwnedValue(0.0), row});
    const OwnedValue back = Builtin_Call("camera_get_proj_mat", {OwnedValue(0.0)});
    ASSERT_EQ(back.get()->Kind(), VALUE_ARRAY);
    ASSERT_EQ(back.get()->arr->rows[0].length, 16);
    EXPECT_EQ(back.get()->arr->rows[0].items[12].real, 5.0);
    EXPECT_EQ(back.get()->arr->rows[0].items[5].real, 1.0);

    OwnedValue short15(0.0);
    const RValue zero = RValue_MakeReal(0.0);
    RValue_SetIndexed(short15.get(), &zero, 14);
    ScriptErrorCatcher catcher;
    Builtin_Call("camera_set_view_mat", {OwnedValue(0.0), short15});
    Builtin_Call("camera_set_proj_mat", {OwnedValue(0.0), OwnedValue(3.0)});
    EXPECT_EQ(ScriptErrorCatcher::Reports(),
              (std::vector<std::string>{"camera_set_view_mat() - must be 16 entries in array",
                                        "camera_set_proj_mat() - array invalid (has it been created properly?)"}));
    const Matrix4 identity = Matrix4::Identity();
    EXPECT_EQ(Matrix(&CCamera::GetViewMat, *g_CameraManager.GetCamera(0)), std::vector<float>(identity.m, identity.m + 16));
    EXPECT_EQ(Builtin_Call("camera_get_view_mat", {OwnedValue(8.0)}).Real(), -1);
}

}  // namespace
