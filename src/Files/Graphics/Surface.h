// Surfaces: render-target textures that scripts create, draw into and draw with. A surface is a
// record {id, texture slot, width, height} in a map of 128 buckets (id & 127); ids come from a
// counter that only rises. Drawing goes into a surface between GR_Surface_SetTarget (slot 0) and
// GR_Surface_ResetTarget, which nest: each slot-0 target saves the view state in a frame of the
// save stack and pushes the back end's render targets; slots 1 to 3 only bind.
#pragma once
#include <cstdint>
#include <vector>

class TBitmap;

struct CSurface {
    int32_t id = -1;
    int32_t texture = -1;  // texture-table slot, -1 for none
    int32_t width = 0, height = 0;
};

// The application surface the room drawing creates and sizes, with the size surfaces report for it.
constexpr int32_t kNoApplicationSurface = int32_t(0xFEEEDEAD);
struct ApplicationSurfaceState {
    int32_t id = kNoApplicationSurface;
    int32_t width = 0, height = 0;
};
extern ApplicationSurfaceState g_ApplicationSurface;

// One saved frame of the target stack: fourteen 32-bit words in this order.
struct SurfaceTargetFrame {
    int32_t viewportX, viewportY, viewportWidth, viewportHeight;
    float viewX, viewY, viewWidth, viewHeight, viewAngle;
    int32_t perspective;  // the 3D state's perspective flag
    int32_t targets[4];   // surface ids of slots 0..3
};
static_assert(sizeof(SurfaceTargetFrame) == 14 * 4, "a saved target frame is fourteen words");
// 504 words of save stack: at most 36 frames; a slot-0 target past them is refused silently.
constexpr int32_t kSurfaceStackFrames = 504 / 14;

// What the room drawing adds to target changes; a null entry is left out. (In camera mode a target
// draws through the default camera, GR_SetViewThroughCamera, and its reset makes the camera active
// at the set active again, GR_RestoreViewThroughCamera: a view's camera keeps its projection.)
struct SurfaceViewHooks {
    // True while the room drawing is inside its GUI passes; a reset then re-applies the GUI view
    // (viewport of the back buffer, projection of the window) instead of the saved one.
    bool (*inGuiPass)() = nullptr;
    void (*applyGuiView)() = nullptr;
};
void GR_Surface_SetViewHooks(const SurfaceViewHooks& hooks);

// A negative id asks for a new one; an existing id is made again. The id, or -1 for a given id
// without a record.
int32_t GR_Surface_Create(int32_t width, int32_t height, int32_t id);
// Format 1 and 2: 16- and 32-bit float channels; anything else 8-bit RGBA. With a depth buffer.
int32_t GR_Surface_CreateSpecial(int32_t width, int32_t height, int32_t id, int32_t format);
// The application surface only with force.
void GR_Surface_Free(int32_t id, bool force);
// Every surface, then no application surface (device reset, shutdown).
void GR_Surface_FreeAll();
// Graphics shutdown: every surface freed, the id counter and the save stack back at their start.
void GR_Surface_Shutdown();
// Frees the surface's texture (resetting the target first when it is one) and gives the record.
CSurface* GR_Surface_FreeTexture(int32_t id);
bool GR_Surface_Resize(int32_t id, int32_t width, int32_t height);
bool GR_Surface_Exists(int32_t id);
// Every surface's id in the table's order.
std::vector<int32_t> GR_Surface_Ids();
CSurface* GR_Surface_Get(int32_t id);
int32_t GR_Surface_GetWidth(int32_t id);   // -1 when absent
int32_t GR_Surface_GetHeight(int32_t id);  // -1 when absent
int32_t GR_Surface_GetTexture(int32_t id);  // -1 when absent

// The room drawing marks each view's contents (and the room drawn without views): a slot-0 target
// set outside the view (in another view, or before the views) and reset inside it gives back the
// view's own viewport, view and camera as they stood when its contents began, not those of where
// it was set. Begin gives the mark it replaces, which End puts back (a redraw inside a view).
struct SurfaceViewMark {
    uint32_t serial = 0;  // 0 outside views
    SurfaceTargetFrame state = {};
    int32_t camera = -1;
};
SurfaceViewMark GR_Surface_BeginView();
void GR_Surface_EndView(const SurfaceViewMark& previous);

// A game nests 7 slot-0 targets (the eighth reports the full stack) wherever it sets them: the
// room drawing sets the application surface and a view's surface with GR_Surface_SetRoomTarget,
// whose levels are the back end's own and leave the game's 7 whole, in a draw event as outside.
// Each is undone by one GR_Surface_ResetTarget.
bool GR_Surface_SetTarget(int32_t slot, int32_t id);
bool GR_Surface_SetRoomTarget(int32_t id);
bool GR_Surface_ResetTarget();
// The surface id slot 0..3 draws into, -1 for none.
int32_t GR_Surface_GetTarget(int32_t slot);
int32_t GR_Surface_SavedFrames();

// A new 32-bit bitmap of the rectangle (the parts outside the surface zero), or null.
TBitmap* GR_Surface_GrabRect(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);

// Draws of the whole texture; ids without a record draw nothing. Angles in degrees.
void GR_Surface_Draw(int32_t id, float x, float y);
void GR_Surface_DrawExt(int32_t id, float x, float y, float xScale, float yScale, float angle, uint32_t colour,
                        float alpha);
void GR_Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour, float alpha);
// Reports "Trying to use non-existing surface." for an id without a record.
bool GR_Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xScale,
                         float yScale, uint32_t colour, float alpha);
void GR_Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                            uint32_t c4, float alpha);
void GR_Surface_DrawTiled(int32_t id, float x, float y, float xScale, float yScale, bool htiled, bool vtiled,
                          float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                          float alpha);
