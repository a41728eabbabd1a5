// Virtual buttons: screen rectangles in GUI coordinates that act as a key or a mouse button while
// a touch point is inside them. options.ini may define them; scripts add and remove them; the
// table travels in saved games. Only the first 32 can register touches (the hit mask is one
// 32-bit word); every shown one is drawn as a white rectangle over the game.
#pragma once
#include <cstdint>
#include <vector>

class CIniFile;
class IBuffer;

constexpr int32_t kVirtualButtonCount = 128;
// Tag of the saved-game block.
constexpr int32_t kVirtualButtonBlockTag = 851;

enum : uint16_t {
    kVirtualButtonInUse = 0x1,
    kVirtualButtonShown = 0x2,
};

struct VirtualButton {
    uint16_t flags;  // 0 free
    int16_t index;   // the record's own position; the script handle is index + 1
    int32_t left, top, right, bottom;
    int32_t width, height;
    int32_t u, v;     // kept and saved only
    int32_t key;      // 1..255, 0 none
    int32_t button;   // mouse button 1..3 when key is 0
};

// Places a button: its corner and size, with right and bottom kept together with them (wrapping
// as 32-bit numbers, so no corner and size from a script or options.ini overflows).
void VirtualButton_SetRect(VirtualButton& button, int32_t x, int32_t y, int32_t width, int32_t height);

// Makes the table with its 128 free records unless it exists (options.ini may have made it).
void IO_CreateVirtualButtons();
// The first free record, null when none. Makes the table on first use.
VirtualButton* IO_FindFreeVirtualButton();
// The record of an index, null outside the table's count.
VirtualButton* IO_GetVirtualButton(int32_t index);
int32_t IO_VirtualButtonCount();
void IO_DeleteVirtualButton(int32_t index);  // out of range: nothing
void IO_ShowVirtualButton(int32_t index, bool shown);
void IO_ClearVirtualButtons();
void IO_FreeVirtualButtons();

// Once per step, after the window input and the gamepads: the touch points of the frame block
// against the buttons, pressed, down and released OR-ed into the visible keys and device 0's
// mouse buttons.
void IO_UpdateVirtualButtons();
// Once per frame after the frame step, in window pixels over the letter-box margin.
void IO_DrawVirtualButtons();

// The saved-game block: s32 851, s32 count, then per record s16 flags, s16 index and ten s32.
void IO_SaveVirtualButtons(IBuffer* buffer);
// False unless the block starts with 851 and every record it counts lies in the buffer. At most
// 128 records are kept; the rest are read and dropped.
bool IO_LoadVirtualButtons(IBuffer* buffer);

// IO_LoadVirtualButtons in two halves, for a saved game that applies its blocks only once all of
// them have read: the block parsed (the buffer's position moves past it only on success), then
// put in place of the table.
struct SavedVirtualButtons {
    int32_t count = 0;
    std::vector<VirtualButton> records;  // at most 128
};
bool IO_ParseVirtualButtons(IBuffer* buffer, SavedVirtualButtons* out);
void IO_ApplyVirtualButtons(const SavedVirtualButtons& saved);
