#include "Files/Graphics/Shader.h"
#include "Files/Graphics/RoomDraw.h"

#include "Files/Background/Background.h"
#include "Files/Code/Code_Error.h"
#include "Files/Context/RunState.h"
#include "Files/Services/Profiler.h"
#include "Files/Graphics/AppSurface.h"
#include "Files/Graphics/Camera.h"
#include "Files/Graphics/Graphics.h"
#include "Files/Graphics/Graphics3D.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Graphics/GuiView.h"
#include "Files/Graphics/LayerRenderers.h"
#include "Files/Graphics/Matrix4.h"
#include "Files/Graphics/RenderStateCache.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/View.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "Files/Room/Layer.h"
#include "Files/Room/Room.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Graphics/WindowState.h"
#include "Files/Script/Script.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/ObjectBase.h"
#include "Files/Variable/RValue.h"
#include "OpenGL/GraphicsM.h"
#include "OpenGL/StateManagerM.h"
#include "OpenGL/VertexBuilderM.h"

const char kUnbalancedSurfaceStack[] = "Unbalanced surface stack. You MUST use surface_reset_target() for each set.";

namespace {

constexpr uint32_t kOpaque = 0xFF000000;
// The legacy room's backgrounds, foregrounds and what is drawn after them, in 3D mode.
constexpr float kBackgroundDepth = 12000.0f;
constexpr float kForegroundDepth = -12000.0f;
constexpr float kAfterForegroundDepth = -13000.0f;
// The cursor sprite is drawn in front of everything the GUI drew.
constexpr float kCursorDepth = 16000.0f;

int32_t s_scriptLayer = -1;
int32_t s_cursorImage = 0;

bool Newer() { return g_GameHeader.isVersion2; }

// The window colour as a clear colour word: opaque.
uint32_t WindowColour() { return Window_GetColour() | kOpaque; }

void SetWholeView(float width, float height, bool throughCamera) {
    if (throughCamera)
        GR_Camera_SetView(0.0f, 0.0f, width, height, 0.0f);
    else
        GR_D3D_SetView(0.0f, 0.0f, width, height, 0.0f);
}

// One draw-event pass; clearFirst clears the current target just before the first event run.
bool EventPass(const ViewRect& rect, int32_t type, int32_t subtype, bool clearFirst) {
    Draw_SetViewRect(rect);
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr) return false;
    // Most games handle few of the seven passes: a pass no object has a handler for visits no
    // instance (the lists are rebuilt whenever handlers or parents change).
    const bool anyHandler = ObjectEventLists[type][subtype].count > 0;
    bool cleared = false;
    auto perform = [&](CInstance* instance) {
        if (instance->i_marked || !instance->i_visible || instance->i_object == nullptr) return;
        if (!instance->i_object->HasEvent(type, subtype)) return;
        if (clearFirst && !cleared) {
            GR_Draw_Clear(WindowColour());
            cleared = true;
        }
        Event_Perform(instance, instance, type, subtype);
    };
    if (Room_HasLayers()) {
        LayerPass pass(room, anyHandler ? LayerPass::kInstancesOnly : LayerPass::kLayersOnly);
        CLayer* layer = nullptr;
        while (pass.NextLayer(&layer)) {
            if (layer == nullptr || !layer->visible) continue;
            const int32_t id = layer->id;
            const bool shaded = layer->shader != -1;
            if (shaded) Shader_Set(layer->shader);
            Layer_RunScript(id, layer->beginScript, type, subtype);
            CLayerElement* element = nullptr;
            CInstance* instance = nullptr;
            while (pass.NextElement(&element, &instance))
                if (!instance->i_deactivated) perform(instance);
            if (layer->id == id) Layer_RunScript(id, layer->endScript, type, subtype);
            if (shaded) Shader_Reset();
        }
        return cleared;
    }
    // The active list runs in ascending depth; drawing goes from the greatest depth.
    CInstance* previous = nullptr;
    for (CInstance* instance = anyHandler ? room->active.last : nullptr; instance != nullptr; instance = previous) {
        previous = instance->i_depthprev;
        if (!instance->i_deactivated) perform(instance);
    }
    return cleared;
}

void DrawLegacyBackgrounds(const CRoom& room, const ViewRect& rect, bool foregrounds) {
    for (const CRoomBackground& b : room.backgrounds) {
        if (!b.visible || b.foreground != foregrounds) continue;
        const CBackground* background = Background_Get(b.index);
        if (background == nullptr) continue;
        background->DrawTiled(b.x, b.y, b.xscale, b.yscale, b.htiled, b.vtiled, float(rect.x1), float(rect.y1),
                              float(rect.x2 - rect.x1), float(rect.y2 - rect.y1), uint32_t(b.blend), b.alpha);
    }
}

// The legacy depth only matters in 3D mode; in 2D it would only push vertices out of the view's
// depth range.
void SetLegacyDepth(float depth) {
    if (g_GraphicsSettings.mode3D) GR_3D_SetDepth(depth);
}

// The room through the view as it is now set up; a surface target reset inside comes back to it.
void DrawViewContents() {
    const SurfaceViewMark outer = GR_Surface_BeginView();
    DrawTheRoom(Draw_CurrentViewRect());
    GR_Surface_EndView(outer);
}

// A view of the room through its port or its own surface; false when the view is not visible.
void DrawView(CRoom& room, int32_t index) {
    CRoomView& view = room.views[index];
    const float sx = View_PortScaleX(), sy = View_PortScaleY();
    bool onSurface = false;
    if (view.surfaceId != -1 && GR_Surface_Exists(view.surfaceId)) {
        VertexBuilderM_Flush();
        onSurface = GR_Surface_SetRoomTarget(view.surfaceId);
        if (onSurface)
            GR_D3D_SetViewport(0, 0, GR_Surface_GetWidth(view.surfaceId), GR_Surface_GetHeight(view.surfaceId));
    }
    if (!onSurface)
        GR_D3D_SetViewport(static_cast<int32_t>(float(view.xport) * sx), static_cast<int32_t>(float(view.yport) * sy),
                           static_cast<int32_t>(float(view.wport) * sx), static_cast<int32_t>(float(view.hport) * sy));
    if (Newer()) {
        g_CameraManager.SetActiveCamera(view.cameraId);
        if (CCamera* camera = g_CameraManager.GetCamera(view.cameraId)) {
            g_CameraManager.SetActiveCamera(camera->GetID());
            camera->RunBeginScript();
            // The begin script may have destroyed the camera.
            if (CCamera* active = g_CameraManager.GetActiveCamera()) active->Apply();
        } else {
            g_CameraManager.SetActiveCamera(-1);
        }
    } else {
        GR_D3D_SetView(view.xview, view.yview, view.wview, view.hview, view.angle);
    }
    DrawViewContents();
    // The view's own surface was set before its camera: its reset would make the camera of that
    // moment active, and the end script is the view camera's.
    const CCamera* drawnThrough = Newer() ? g_CameraManager.GetActiveCamera() : nullptr;
    const int32_t drawnThroughId = drawnThrough != nullptr ? drawnThrough->GetID() : -1;
    if (onSurface) GR_Surface_ResetTarget();
    if (Newer()) {
        g_CameraManager.SetActiveCamera(drawnThroughId);
        if (CCamera* active = g_CameraManager.GetActiveCamera()) active->RunEndScript();
        g_CameraManager.SetActiveCamera(-1);
    }
}

void DrawCursor(int32_t width, int32_t height) {
    const CSprite* sprite = Sprite_Get(g_RunScalars.cursorSprite);
    if (sprite == nullptr) return;
    Matrix4 view = Matrix4::Identity();
    view.m[12] = -static_cast<float>(width) * 0.5f;
    view.m[13] = -static_cast<float>(height) * 0.5f;
    view.m[14] = kCursorDepth;
    GraphicsM_SetMatrix(kMatrixView, view.m);
    GraphicsSettings& s = g_GraphicsSettings;
    const bool custom = s.customProjection;
    s.customProjection = true;
    SpriteDraw(sprite, s_cursorImage, static_cast<float>(Window_MouseGetX()), static_cast<float>(Window_MouseGetY()),
               1.0f, 1.0f, 0.0f, 0xFFFFFF, 1.0f);
    s.customProjection = custom;
}

// What the window's mapping needs to know of this frame's drawing.
void PublishDrawArea(int32_t width, int32_t height) {
    WindowDrawArea& a = g_WindowDrawArea;
    a.width = width;
    a.height = height;
    a.keepAspect = g_AppSurface.keepAspect;
    a.useAppSurface = AppSurface_InUse();
    a.surfaceWidth = g_ApplicationSurface.width;
    a.surfaceHeight = g_ApplicationSurface.height;
    a.viewScaleX = View_PortScaleX();
    a.viewScaleY = View_PortScaleY();
}

}  // namespace

ViewRect Draw_CurrentViewRect() {
    const GraphicsSettings& s = g_GraphicsSettings;
    return {s.viewLeft, s.viewTop, s.viewRight, s.viewBottom};
}

void Draw_SetViewRect(const ViewRect& rect) {
    GraphicsSettings& s = g_GraphicsSettings;
    s.viewLeft = rect.x1, s.viewTop = rect.y1, s.viewRight = rect.x2, s.viewBottom = rect.y2;
    GR_D3D_MarkCullRectDirty();
}

int32_t Layer_CurrentScriptLayer() { return s_scriptLayer; }

void Layer_RunScript(int32_t layerId, int32_t script, int32_t type, int32_t subtype) {
    if (script == -1) return;
    const CRoom* room = Run_CurrentRoom;
    ZVObjectBase* self = g_GameHeader.objectMode ? g_GlobalObject
                                                 : (room != nullptr ? room->layerScriptInstance : nullptr);
    if (self == nullptr) return;
    const int32_t savedLayer = s_scriptLayer, savedType = CurrentEvent.type, savedNumber = CurrentEvent.number;
    s_scriptLayer = layerId;
    CurrentEvent.type = type;
    CurrentEvent.number = subtype;
    RValue result = RValue_MakeUndefined();
    Script_Execute(script, self, self, 0, &result, nullptr);
    RValue_Release(&result);
    s_scriptLayer = savedLayer;
    CurrentEvent.type = savedType;
    CurrentEvent.number = savedNumber;
}

void Room_DrawEventPass(const ViewRect& rect, int32_t type, int32_t subtype) { EventPass(rect, type, subtype, false); }

bool Room_PreDrawPass(const ViewRect& rect, int32_t type, int32_t subtype, bool clearFirst) {
    return EventPass(rect, type, subtype, clearFirst);
}

void DrawTheRoom(const ViewRect& rect) {
    const CProfilerZone zone(kZoneDrawTheRoom);
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr) return;
    Draw_SetViewRect(rect);
    uint32_t flags = 0;
    if (g_GraphicsSettings.mode3D || Newer()) flags |= kClearDepthStencil;
    if (room->showColour) flags |= kClearColour | kClearDepthStencil;
    if (flags != 0) {
        VertexBuilderM_Flush();
        GraphicsM_Clear(room->colour | kOpaque, 1.0f, 0, flags);
    }
    Room_DrawEventPass(rect, kEventDraw, kDrawBegin);
    if (room->layerCount > 0) {
        Room_DrawLayers(rect);
    } else {
        SetLegacyDepth(kBackgroundDepth);
        DrawLegacyBackgrounds(*room, rect, false);
        Room_DrawDepthSorted(rect);
        SetLegacyDepth(kForegroundDepth);
        DrawLegacyBackgrounds(*room, rect, true);
        SetLegacyDepth(kAfterForegroundDepth);
    }
    Room_DrawEventPass(rect, kEventDraw, kDrawEnd);
}

void DrawRoom() {
    const CProfilerZone zone(kZoneDrawRoom);
    CRoom* room = Run_CurrentRoom;
    if (room == nullptr) return;
    GraphicsSettings& gs = g_GraphicsSettings;
    AppSurface_Prepare();
    int32_t width = 0, height = 0;
    AppSurface_BackBufferSize(width, height);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const ViewRect screen{0, 0, width, height};

    // Pre-draw, on the back buffer.
    const bool frame3D = gs.mode3D;
    if (Newer()) gs.mode3D = false;
    GR_D3D_SetViewport(0, 0, width, height);
    SetWholeView(w, h, Newer());
    View_SetPortScale(1.0f, 1.0f);
    const bool surface = AppSurface_InUse();
    const bool clearFirst = room->clearDisplay && surface;
    // The pass runs whether or not it may clear: without the application surface, or in a room that
    // keeps the display, pre-draw events draw straight onto the back buffer.
    const bool clearedFirst = Room_PreDrawPass(screen, kEventDraw, kDrawPre, clearFirst);
    const bool clearLater = clearFirst && !clearedFirst;
    if (Newer()) gs.mode3D = frame3D;
    room = Run_CurrentRoom;
    if (room == nullptr) return;

    const bool onSurface = surface && GR_Surface_SetRoomTarget(AppSurface_Id());
    Room_UpdateViews();
    PublishDrawArea(width, height);
    if (room->layerCount == 0) room->SortTilesByDepth();
    if (room->viewsEnabled) {
        if (room->clearWindow) GR_Draw_Clear(WindowColour());
        for (int32_t i = 0; i < kRoomViews; ++i) {
            g_RunScalars.viewCurrent = i;
            if (room->views[i].visible) DrawView(*room, i);
        }
        VertexBuilderM_Flush();
    } else {
        g_RunScalars.viewCurrent = 0;
        VertexBuilderM_Flush();
        GR_D3D_SetViewport(0, 0, g_ApplicationSurface.width, g_ApplicationSurface.height);
        SetWholeView(static_cast<float>(room->width), static_cast<float>(room->height), Newer());
        DrawViewContents();
    }
    if (onSurface) GR_Surface_ResetTarget();

    // Post-draw, on the back buffer.
    const bool remembered3D = gs.mode3D;
    gs.mode3D = false;
    GR_D3D_SetViewport(0, 0, width, height);
    GR_D3D_SetView(0.0f, 0.0f, w, h, 0.0f);
    Draw_SetViewRect(screen);
    const float portX = View_PortScaleX(), portY = View_PortScaleY();
    View_SetPortScale(1.0f, 1.0f);
    if (clearLater) GR_Draw_Clear(WindowColour());
    Room_DrawEventPass(screen, kEventDraw, kDrawPost);

    const bool perspective = gs.perspective;
    if (GR_Surface_SavedFrames() > 0) {
        // The frame's own fault, not a script's: shown as it is, without a script position that
        // would name whichever event ran last.
        ShowError(kUnbalancedSurfaceStack, false);
        // The targets a script left set are taken off, so that the next frame draws where it
        // should; 3D mode and the perspective flag come back as on the normal path.
        while (GR_Surface_SavedFrames() > 0 && GR_Surface_ResetTarget()) {
        }
        GR_3D_SetEnabled(remembered3D);
        gs.perspective = perspective;
        g_RunScalars.viewCurrent = 0;
        return;
    }
    View_SetPortScale(portX, portY);
    if (onSurface && g_AppSurface.autoDraw)
        AppSurface_Draw(AppSurface_Id(), 0.0f, 0.0f, w, h, g_AppSurface.keepAspect, true);

    // 3D mode goes back on before it is switched off for the GUI, so that the switch takes the
    // depth test and the perspective with it: the post-draw only cleared the flag.
    gs.mode3D = remembered3D;
    GR_3D_SetEnabled(false);
    GR_3D_SetDepth(0.0f);
    GUI_SetInPass(true);
    GUI_SetProjection();
    int32_t gui[4];
    GUI_GetVisibleRect(gui);
    const ViewRect guiRect{gui[0], gui[1], gui[2], gui[3]};
    Room_DrawEventPass(guiRect, kEventDraw, kDrawGuiBegin);
    Room_DrawEventPass(guiRect, kEventDraw, kDrawGui);
    Room_DrawEventPass(guiRect, kEventDraw, kDrawGuiEnd);
    GUI_SetInPass(false);
    DrawCursor(width, height);
    ++s_cursorImage;

    GR_3D_SetEnabled(remembered3D);
    g_RunScalars.viewCurrent = 0;
    gs.perspective = perspective;
}
