// The room's views as the room drawing uses them each frame: following their targets, the window's
// view mapping, the port scale from port coordinates to application-surface pixels, and the render
// size a room asks for when it starts.
#pragma once
#include <cstdint>

class CInstance;
class CRoom;
struct CRoomView;

// Views follow their targets (cameras step in camera mode), the visible views are registered with
// the window's view mapping and the port scale is computed. With views off every slot is
// unregistered and the scale stays as the room drawing set it.
void Room_UpdateViews();
// At room start and after a load: the size the room needs (its visible ports, or the room itself
// without views), limited to the window; changed only when it differs from the game's window size.
void Room_UpdateRenderSize();

// A legacy view following one instance with its borders and speeds, kept inside the room.
void View_Follow(CRoomView& view, CInstance* target, const CRoom& room);

// The factors from port coordinates to application-surface pixels; (1, 1) outside the views loop
// and whenever no port is visible.
void View_SetPortScale(float x, float y);
float View_PortScaleX();
float View_PortScaleY();
