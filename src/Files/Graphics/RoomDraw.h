// Drawing the current room: one complete frame each step (the application surface, the draw-event
// passes, the room once per visible view or once whole, the copy to the back buffer, the GUI
// passes and the cursor), and the room's contents through one view.
#pragma once
#include <cstdint>

// Draw event subtypes (event type 8), each fired by one pass of the frame.
enum : int32_t {
    kDrawNormal = 0,
    kDrawGui = 64,
    kDrawBegin = 72,
    kDrawEnd = 73,
    kDrawGuiBegin = 74,
    kDrawGuiEnd = 75,
    kDrawPre = 76,
    kDrawPost = 77,
};

// The culling rectangle of one view, in room coordinates.
struct ViewRect {
    int32_t x1, y1, x2, y2;
};

// The frame: nothing without a current room.
void DrawRoom();
// The room through the view that is set up: clear, draw begin, contents, draw end.
void DrawTheRoom(const ViewRect& rect);
// One draw-event pass over the instances, in layer order (a room with layers) or depth order.
void Room_DrawEventPass(const ViewRect& rect, int32_t type, int32_t subtype);
// The same, clearing the current target with the window colour just before the first event that
// runs when clearFirst; true when it cleared.
bool Room_PreDrawPass(const ViewRect& rect, int32_t type, int32_t subtype, bool clearFirst);
// A layer's begin or end script (-1: nothing), with the layer id and event scripts can read.
void Layer_RunScript(int32_t layerId, int32_t script, int32_t type, int32_t subtype);
// The layer whose script runs now, -1 outside layer scripts.
int32_t Layer_CurrentScriptLayer();

// The culling rectangle the graphics core holds now, and making a rectangle the culling one.
ViewRect Draw_CurrentViewRect();
void Draw_SetViewRect(const ViewRect& rect);
// The message of a frame whose draw events left a surface target set.
extern const char kUnbalancedSurfaceStack[];
