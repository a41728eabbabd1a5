// The frame's room drawing in process on a real offscreen device: the order of the draw-event
// passes with and without views, the legacy depth merge, the application surface switched off, the
// clear before a drawing pre-draw event and the unbalanced surface stack; read back as pixels or
// as the probes the events leave; the render size, and a layer walk ending at a deactivated instance.
// Beside them, the view arithmetic and the tile corner turns.
#include <gtest/gtest.h>

#include <cmath>

#include "Files/Background/Background.h"
#include "Files/Graphics/AppSurface.h"
#include "Files/Graphics/Graphics.h"
#include "Files/Graphics/GuiView.h"
#include "Files/Graphics/LayerRenderers.h"
#include "Files/Graphics/RenderStateCache.h"
#include "Files/Graphics/RoomDraw.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/View.h"
#include "Files/Room/Layer.h"
#include "BuiltinCall.h"
#include "FrameStepFixture.h"
#include "ImageFixtures.h"
#include "OpenGL/GraphicsM.h"
#include "OpenGL/TexturesM.h"
#include "WindowFixture.h"

namespace {

constexpr uint32_t kRed = 0xFF0000FF, kBlue = 0x0000FFFF;  // RGBA as read back

// A 16 x 8 page: a red square for the sprite, a blue one for the tiles' background.
std::string Assets() {
    return "TPAG\n page red 0 0 8 8 0 0 8 8 8 8 0\n page blue 8 0 8 8 0 0 8 8 8 8 0\nend\n"
           "SPRT\n sprite sprRed size 8 8 pages red\nend\n"
           "BGND\n background bgBlue page blue\nend\n"
           "TXTR\n texture 0\n hex " +
           image_fixtures::RgbaPngHex(16, 8, [](int x, int) { return x < 8 ? kRed : kBlue; }) + "\nend\n";
}

// Every draw pass of an object probes its subtype.
std::string AllDrawEvents() {
    std::string events;
    for (int subtype : {76, 72, 0, 73, 77, 74, 64, 75})
        events += Event("draw " + std::to_string(subtype), ProbeCode(subtype));
    return events;
}

class RoomDrawTest : public FrameStepFixture {
protected:
    void SetUp() override {
        FrameStepFixture::SetUp();
        m_window.Begin();
    }
    void TearDown() override {
        if (m_inFrame) End_Frame(false);
        GUI_ResetView();
        AppSurface_Reset(0, 0, false);
        // What the frames published for the window's mapping goes too.
        g_WindowDrawArea = WindowDrawArea{};
        Window_ClearViewPorts();
        View_SetPortScale(1.0f, 1.0f);
        GR_Surface_Shutdown();
        FrameStepFixture::TearDown();
        const RunnerCommandLine commandLine = g_CommandLine;
        const GameHeader header = g_GameHeader;
        m_window.End();
        g_CommandLine = commandLine;
        g_GameHeader = header;
    }

    // A 64 x 64 device, the game loaded and started, a frame open.
    bool Open(const std::string& objects, const std::string& room) {
        return OpenPackage(Header("r0") + Assets() + "OBJT\n" + objects + "end\nROOM\n" + room + "end\n");
    }
    bool OpenPackage(const std::string& text) {
        OffscreenWindowSetup::OpenDevice(64, 64);
        if (HasFatalFailure()) return false;
        if (!LoadGame(text)) return false;
        GR_Surface_Shutdown();
        AppSurface_Reset(64, 64, false);
        Run_StartGame();
        m_inFrame = Start_Frame();
        return m_inFrame && Run_CurrentRoom != nullptr;
    }

    // The back buffer's pixel, RGBA with red in the top byte.
    static uint32_t BackBufferAt(int x, int y) {
        VertexBuilderM_Flush();
        const std::vector<uint8_t> p = GraphicsM_ReadPixels(TexturesM_GetRenderTarget(0), x, y, 1, 1);
        return p.size() < 4 ? 0 : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    }

private:
    OffscreenWindowSetup m_window;
    bool m_inFrame = false;
};

TEST_F(RoomDrawTest, PassesRunInTheirOrderPerViewAndWithoutVisibleViews) {
    ASSERT_TRUE(Open("object oAll\n" + AllDrawEvents() + "end\n",
                     " room r0 size 64 64\n  instance 0 0 oAll\n  view 0 visible 0 view 0 0 32 64 port 0 0 32 64\n"
                     "  view 1 visible 0 view 32 0 32 64 port 32 0 32 64\n end\n"));
    CRoom& room = *Run_CurrentRoom;
    TakeValues();
    DrawRoom();
    EXPECT_EQ(TakeValues(), (std::vector<int32_t>{76, 72, 0, 73, 77, 74, 64, 75})) << "views off";

    room.viewsEnabled = true;
    DrawRoom();
    EXPECT_EQ(TakeValues(), (std::vector<int32_t>{76, 77, 74, 64, 75})) << "views on, none visible";
    EXPECT_EQ(View_PortScaleX(), 1.0f);
    EXPECT_EQ(View_PortScaleY(), 1.0f);

    room.views[0].visible = room.views[1].visible = true;
    DrawRoom();
    EXPECT_EQ(TakeValues(), (std::vector<int32_t>{76, 72, 0, 73, 72, 0, 73, 77, 74, 64, 75})) << "two views";
    EXPECT_EQ(g_RunScalars.viewCurrent, 0) << "reset at the end of the frame";
}

TEST_F(RoomDrawTest, ALegacyTileAndAnInstanceAtOneDepthDrawTheInstanceFirst) {
    ASSERT_TRUE(Open("object oRed sprite 0 depth 5\nend\n",
                     " room r0 size 64 64 colour 0\n  instance 8 8 oRed\n  instance 40 8 oRed\n"
                     "  tile 8 8 0 0 0 8 8 5\n  tile 40 8 0 0 0 8 8 6\n end\n"));
    DrawRoom();
    EXPECT_EQ(BackBufferAt(10, 10), kBlue) << "the tile of the same depth over the instance";
    EXPECT_EQ(BackBufferAt(42, 10), kRed) << "the instance over the deeper tile";
}

// Instances without a sprite or a draw event are passed over; among them a draw event inherited
// from a parent still runs, in depth order, and one given a sprite after the start draws it.
TEST_F(RoomDrawTest, InstancesThatDrawNothingArePassedOverAndTheRestDrawInDepthOrder) {
    ASSERT_TRUE(Open("object oBase depth 1\n" + Event("draw", ProbeCode(1)) + "end\nobject oChild parent oBase depth 3\nend\n"
                     "object oPlain depth 2\nend\n",
                     " room r0 size 64 64 colour 0\n  instance 0 0 oPlain\n  instance 0 0 oBase\n  instance 0 0 oChild\n"
                     "  instance 40 8 oPlain\n end\n"));
    const int32_t kChild = 100003;
    Instance_FindById(100004)->SetSpriteIndex(0);
    s_probes.clear();
    DrawRoom();
    ASSERT_EQ(s_probes.size(), 2u);
    EXPECT_EQ(s_probes[0].self, kChild) << "the deeper instance first";
    EXPECT_EQ(s_probes[1].self, 100002);
    EXPECT_EQ(BackBufferAt(42, 10), kRed) << "the plain instance given a sprite";
}

TEST_F(RoomDrawTest, DisablingTheApplicationSurfaceFreesItAndDrawsStraightToTheBackBuffer) {
    ASSERT_TRUE(Open("object oRed sprite 0\nend\n", " room r0 size 64 64 colour 0xFF0000\n  instance 8 8 oRed\n end\n"));
    DrawRoom();
    const int32_t id = AppSurface_Id();
    ASSERT_TRUE(GR_Surface_Exists(id));
    EXPECT_EQ(BackBufferAt(30, 30), kBlue) << "the room colour copied from the surface";
    Run_CurrentRoom->showColour = false;
    Run_CurrentRoom->active.first->i_x = 40;
    DrawRoom();
    EXPECT_EQ(BackBufferAt(10, 10), kRed) << "kept from the frame before";
    EXPECT_EQ(BackBufferAt(42, 10), kRed) << "drawn where it is now";
    Run_CurrentRoom->showColour = true;

    AppSurface_SetEnabled(false);
    GR_Draw_Clear(0xFF000000);
    DrawRoom();
    EXPECT_FALSE(GR_Surface_Exists(id));
    EXPECT_EQ(BackBufferAt(30, 30), kBlue);
    EXPECT_EQ(BackBufferAt(42, 10), kRed);
}

TEST_F(RoomDrawTest, ADrawingPreDrawEventFindsTheBackBufferClearedOnce) {
    ASSERT_TRUE(Open("object oPre\n" + Event("draw 76", ProbeCode(76)) + Event("draw 77", ProbeCode(77)) + "end\n",
                     " room r0 size 64 64 clear-display on\n  instance 0 0 oPre\n end\n"));
    Window_SetColour(0x0000FF);  // red
    std::vector<uint32_t> seen;
    s_onProbe = [&seen](int32_t, CInstance*) { seen.push_back(BackBufferAt(5, 5)); };
    GR_Draw_Clear(0xFFFF0000);  // blue
    DrawRoom();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], kRed) << "cleared just before the pre-draw event";
    EXPECT_EQ(seen[1] >> 8, kRed >> 8) << "not cleared again before the post-draw event";
    Window_SetColour(0);
}

TEST_F(RoomDrawTest, ASurfaceTargetLeftSetEndsTheFrameBeforeTheGui) {
    ASSERT_TRUE(Open("object oLeave\n" + Event("draw", ProbeCode(0)) + Event("draw 64", ProbeCode(64)) + "end\n",
                     " room r0 size 64 64\n  instance 0 0 oLeave\n end\n"));
    const int32_t surface = GR_Surface_Create(8, 8, -1);
    s_onProbe = [surface](int32_t value, CInstance*) {
        if (value == 0) GR_Surface_SetTarget(0, surface);
    };
    g_GraphicsSettings.mode3D = true;
    s_errors.clear();
    DrawRoom();
    EXPECT_EQ(TakeValues(), std::vector<int32_t>{0}) << "no GUI pass";
    EXPECT_EQ(s_errors, std::vector<std::string>{kUnbalancedSurfaceStack});
    EXPECT_EQ(GR_Surface_SavedFrames(), 0) << "the targets left set are taken off";
    EXPECT_TRUE(g_GraphicsSettings.mode3D) << "3D mode restored on the error path";
    g_GraphicsSettings.mode3D = false;

    s_onProbe = nullptr;
    s_errors.clear();
    DrawRoom();
    EXPECT_EQ(TakeValues(), (std::vector<int32_t>{0, 64}));
    EXPECT_TRUE(s_errors.empty());
}

// draw_tilemap puts the map's cells at the place it is given, whatever the map's own position;
// draw_tile one cell value of the set.
TEST_F(RoomDrawTest, DrawTilemapAndDrawTilePlaceTheirTilesWhereTheyAreGiven) {
    constexpr uint32_t kGreen = 0x00FF00FF;
    // Four 8 x 8 tiles in a row: unused, red, blue, green.
    const std::string page = image_fixtures::RgbaPngHex(32, 8, [](int x, int) {
        return x < 8 ? 0u : x < 16 ? kRed : x < 24 ? kBlue : kGreen;
    });
    ASSERT_TRUE(
        OpenPackage("GEN8\n rooms r0\n major 2\nend\nSTRG\nend\nVARI\nend\nFUNC\nend\nCODE\nend\n"
                    "SCPT\nend\nTPAG\n page tiles 0 0 32 8 0 0 32 8 32 8 0\nend\n"
                    "BGND v2\n background tsFour page tiles version 2 tileset 8 8 0 0 4 1 4 0 tiles 0 1 2 3\n"
                    " background tsTwoFrames page tiles version 2 tileset 8 8 0 0 4 2 3 0 tiles 0 0 1 2 3 3\n"
                    "end\nTXTR\n texture 0\n hex " +
                    page +
                    "\nend\nOBJT\nend\n"
                    "ROOM\n room r0 size 64 64 colour 0 record-version 2\n"
                    "  layer Ground tiles 200 tileset 0 cells 3 1 1 2 3\n end\nend\n"));
    DrawRoom();
    ASSERT_EQ(BackBufferAt(4, 4), kRed) << "the layer draws the map at its own place";
    const OwnedValue map = Builtin_Call("layer_tilemap_get_id", {OwnedValue("Ground")});
    Builtin_Call("draw_tilemap", {map, OwnedValue(16.0), OwnedValue(32.0)});
    EXPECT_EQ(BackBufferAt(20, 36), kRed);
    EXPECT_EQ(BackBufferAt(28, 36), kBlue);
    EXPECT_EQ(BackBufferAt(36, 36), kGreen);
    EXPECT_EQ(BackBufferAt(44, 36), 0x000000FFu) << "three cells only";
    EXPECT_EQ(BackBufferAt(20, 44), 0x000000FFu);
    // Tile 2 mirrored (bit 28): still all blue; an index past the set draws nothing.
    Builtin_Call("draw_tile", {OwnedValue(0.0), OwnedValue(double(0x10000002)), OwnedValue(0.0), OwnedValue(48.0),
                               OwnedValue(48.0)});
    Builtin_Call("draw_tile", {OwnedValue(0.0), OwnedValue(4.0), OwnedValue(0.0), OwnedValue(8.0), OwnedValue(48.0)});
    EXPECT_EQ(BackBufferAt(52, 52), kBlue);
    EXPECT_EQ(BackBufferAt(12, 52), 0x000000FFu);

    // Two frames a tile: tile 1 shows ids 1, 2 (red, blue), tile 2 ids 3, 3 (green). The frame is
    // the remainder with its sign, and the table is read at tile x 2 + frame: a negative frame
    // reads a frame of the tile before (tile 2, frame -1: tile 1's frame 1).
    const struct {
        double word, frame;
        uint32_t colour;
    } frames[] = {{2, -1, kBlue}, {2, 1, kGreen}, {1, -1, 0x000000FFu},
                  {2, -3, kBlue}, {1, 3, kBlue},  {2, -2147483648.0, kGreen},
                  {1, 0, kRed}};
    for (size_t i = 0; i < std::size(frames); ++i) {
        const double x = 8.0 * double(i);
        Builtin_Call("draw_tile", {OwnedValue(1.0), OwnedValue(frames[i].word), OwnedValue(frames[i].frame),
                                   OwnedValue(x), OwnedValue(56.0)});
        EXPECT_EQ(BackBufferAt(int(x) + 4, 60), frames[i].colour)
            << "tile " << frames[i].word << ", frame " << frames[i].frame;
    }

    // A tile set without frames draws nothing, through the layer or draw_tile, and is never
    // divided by its frame count.
    CBackground* set = Background_Get(0);
    ASSERT_NE(set, nullptr);
    set->framesPerTile = 0;
    Builtin_Call("draw_tile", {OwnedValue(0.0), OwnedValue(2.0), OwnedValue(0.0), OwnedValue(0.0), OwnedValue(48.0)});
    EXPECT_EQ(BackBufferAt(4, 52), 0x000000FFu);
    DrawRoom();
    EXPECT_EQ(BackBufferAt(4, 4), 0x000000FFu);
    set->framesPerTile = 1;
}

// The runner keeps every active instance's element before the deactivated ones, and a new sprite
// goes to the front; a layer whose list is nonetheless instance, deactivated instance, sprite (put
// together by hand here) draws the first only: the walk ends at the first deactivated instance.
TEST_F(RoomDrawTest, ALayerWalkEndsAtTheFirstDeactivatedInstance) {
    ASSERT_TRUE(OpenPackage("GEN8\n rooms r0\n major 2\nend\nSTRG\nend\nVARI\nend\nFUNC\nend\nCODE\nend\n"
                            "SCPT\nend\n" + Assets() + "OBJT\n object oRed sprite 0\n end\nend\n"
                            "ROOM\n room r0 size 64 64 colour 0 record-version 2\n"
                            "  instance 0 0 oRed id 100001\n  instance 16 0 oRed id 100002\n"
                            "  layer Things instances 100 ids 100001 100002\n end\nend\n"));
    CRoom* room = Run_CurrentRoom;
    CLayer* layer = Layer_FindByName(room, "Things");
    ASSERT_NE(layer, nullptr);
    Builtin_Call("instance_deactivate_object", {OwnedValue(100002.0)});
    const OwnedValue id = Builtin_Call("layer_sprite_create", {OwnedValue("Things"), OwnedValue(32.0),
                                                               OwnedValue(0.0), OwnedValue(0.0)});
    CLayerElement* sprite = Layer_FindElement(room, int32_t(id.Real()), nullptr);
    ASSERT_NE(sprite, nullptr);
    ASSERT_EQ(layer->first, sprite) << "a new sprite goes to the front";
    DrawRoom();
    EXPECT_EQ(BackBufferAt(36, 4), kRed) << "the sprite before the instances";
    EXPECT_EQ(BackBufferAt(4, 4), kRed);
    EXPECT_EQ(BackBufferAt(20, 4), 0x000000FFu) << "the deactivated instance";

    // Sprite to the back: instance, deactivated instance, sprite.
    Layer_Unlink(sprite);
    sprite->prev = layer->last;
    sprite->next = nullptr;
    layer->last->next = sprite;
    layer->last = sprite;
    sprite->layer = layer;
    ++layer->count;
    ASSERT_EQ(layer->first->kind, kLayerElementInstance);
    DrawRoom();
    EXPECT_EQ(BackBufferAt(4, 4), kRed) << "the first element";
    EXPECT_EQ(BackBufferAt(20, 4), 0x000000FFu);
    EXPECT_EQ(BackBufferAt(36, 4), 0x000000FFu) << "the sprite after the deactivated instance";
}

// With views off the render size is the room's, limited to the 64 x 64 window; with views on it is
// the visible ports' extent.
TEST_F(RoomDrawTest, TheRenderSizeIsTheRoomsOrThePortsLimitedToTheWindow) {
    ASSERT_TRUE(Open("", " room r0 size 64 64\n  view 0 visible 1 view 0 0 48 20 port 0 4 48 20\n end\n"));
    CRoom& room = *Run_CurrentRoom;
    const struct {
        int32_t width, height;
        bool views;
        int32_t renderWidth, renderHeight;
    } cases[] = {{400, 30, false, 64, 30}, {40, 300, false, 40, 64}, {400, 300, true, 48, 24}};
    for (const auto& c : cases) {
        room.width = c.width, room.height = c.height, room.viewsEnabled = c.views;
        Room_UpdateRenderSize();
        int32_t w = 0, h = 0;
        GR_D3D_GetRenderSize(w, h);
        EXPECT_EQ(w, c.renderWidth) << c.width << " x " << c.height << (c.views ? " with views" : "");
        EXPECT_EQ(h, c.renderHeight) << c.width << " x " << c.height << (c.views ? " with views" : "");
    }
}

// Port scale from the visible ports' bounds and the application surface.
TEST(ViewArithmetic, PortScaleAndFollowing) {
    CRoom room;
    room.width = 1000;
    room.height = 1000;
    room.viewsEnabled = true;
    room.views[0] = CRoomView{true, 0, 0, 320, 240, 0, 0, 320, 240};
    room.views[1] = CRoomView{true, 320, 0, 320, 240, 320, 0, 320, 240};
    const ApplicationSurfaceState saved = g_ApplicationSurface;
    g_ApplicationSurface.width = 1280;
    g_ApplicationSurface.height = 480;
    CRoom* current = Run_CurrentRoom;
    Run_CurrentRoom = &room;
    Room_UpdateViews();
    EXPECT_FLOAT_EQ(View_PortScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(View_PortScaleY(), 2.0f);
    // Ports of a damaged package or saved game whose edges overflow 32 bits.
    room.views[0] = CRoomView{true, 0, 0, 320, 240, -1583242847, -1583242847, -1583242847, -1583242847};
    room.views[1] = CRoomView{true, 0, 0, 320, 240, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX};
    Room_UpdateViews();
    EXPECT_TRUE(std::isfinite(View_PortScaleX()) && std::isfinite(View_PortScaleY()));
    const GraphicsSettings settings = g_GraphicsSettings;
    Room_UpdateRenderSize();
    g_GraphicsSettings = settings;
    room.views[0] = room.views[1] = CRoomView{};
    Run_CurrentRoom = current;
    g_ApplicationSurface = saved;
    Window_ClearViewPorts();
    View_SetPortScale(1, 1);

    // A target at x 700 of a view at 0 with border 32: speed 0 never moves, -1 jumps, 10 steps 10;
    // a border of half the view or more centres the target.
    const struct {
        int32_t hborder, hspeed;
        float expected;
    } cases[] = {{32, 0, 0}, {32, -1, 700 + 32 - 640}, {32, 10, 10}, {320, -1, 700 - 320}, {400, -1, 700 - 320}};
    room.width = 2000;
    CInstance target(700.7f, 0.0f, 100001, -1, false);
    for (const auto& c : cases) {
        CRoomView view{true, 0, 0, 640, 480};
        view.hborder = c.hborder;
        view.hspeed = c.hspeed;
        View_Follow(view, &target, room);
        EXPECT_FLOAT_EQ(view.xview, c.expected) << "border " << c.hborder << " speed " << c.hspeed;
    }
}

TEST(TileCorners, MirrorFlipThenAQuarterTurnClockwise) {
    enum { TL, TR, BL, BR };
    const struct {
        bool mirror, flip, rotate;
        // Which source corner each screen corner shows (TL, TR, BL, BR).
        int shows[4];
    } cases[] = {
        {false, false, false, {TL, TR, BL, BR}},
        {true, false, false, {TR, TL, BR, BL}},
        {false, true, false, {BL, BR, TL, TR}},
        {false, false, true, {BL, TL, BR, TR}},
        {true, false, true, {BR, TR, BL, TL}},
    };
    const float cornerU[4] = {0, 1, 0, 1}, cornerV[4] = {0, 0, 1, 1};
    for (const auto& c : cases) {
        const TileCornerUVs uv = Tile_CornerUVs(0, 0, 1, 1, c.mirror, c.flip, c.rotate);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(uv.u[i], cornerU[c.shows[i]]) << c.mirror << c.flip << c.rotate << " corner " << i;
            EXPECT_EQ(uv.v[i], cornerV[c.shows[i]]) << c.mirror << c.flip << c.rotate << " corner " << i;
        }
    }
}

}  // namespace
