/*
 * Keeps a fixed table of screen rectangles and turns touches inside them into key or mouse-button
 * input. Records are filled from an ini file, from a saved game or by a caller that takes a free
 * one, and a record is free exactly when its flags are 0. Each IO_UpdateVirtualButtons call tests
 * the touch points in g_FrameInputState, compares the result with the previous call's mask and
 * adds the outcome to the visible input state, so the touches must be written before it runs.
 * IO_DrawVirtualButtons paints the shown records separately. Updating, drawing and clearing do
 * nothing until something has made the table.
 */
#include "Files/IO/VirtualButtons.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <string>

#include "Files/Buffer/Buffer.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Debug/DebugOverlay.h"
#include "Files/Graphics/Display.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Graphics/GuiView.h"
#include "Files/Graphics/RenderStateCache.h"
#include "Files/IO/Input.h"
#include "Files/IO/InputState.h"
#include "Files/Graphics/WindowState.h"
#include "Files/Support/IniFile.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Graphics/Device.h"

namespace {

struct VirtualButtonTable {
    VirtualButton records[kVirtualButtonCount];
    // How many records the walks look at, not how many are in use. It starts at 128, and a loaded
    // game may lower it.
    int32_t count = kVirtualButtonCount;
};
std::unique_ptr<VirtualButtonTable> s_table;
// Bit i is set when button i was touched in the last update; edges are found against it.
uint32_t s_previousMask = 0;

// Made with its 128 free records, each holding its index, the first time anything needs it.
VirtualButtonTable& Table() {
    if (s_table == nullptr) {
        s_table = std::make_unique<VirtualButtonTable>();
        for (int32_t i = 0; i < kVirtualButtonCount; ++i) {
            s_table->records[i] = VirtualButton{};
            s_table->records[i].index = static_cast<int16_t>(i);
        }
    }
    return *s_table;
}

// Keeps walks inside the array, since IO_ApplyVirtualButtons takes the saved count as it is given.
// A negative count makes the loops run zero times.
int32_t CountOf(const VirtualButtonTable& table) { return std::min(table.count, kVirtualButtonCount); }

// The low byte of a built-in constant's value; 0 when there is no such constant.
int32_t ConstantLowByte(const char* name) {
    RValue* value = Code_Constant_Find(name);
    if (value == nullptr) return 0;
    return static_cast<int32_t>(RValue_ToReal(value)) & 0xFF;
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// A "VK_" name gives its constant's low byte. A "MB_" name gives 0, which leaves the record to its
// mouse button. Anything else gives its first character's code without changing case: "A" is 65,
// "a" is 97, and a leading blank is 0.
int32_t KeyOf(const char* text) {
    if (text == nullptr || text[0] == '\0') return 0;
    if (StartsWith(text, "VK_")) return ConstantLowByte(text);
    if (StartsWith(text, "MB_")) return 0;
    const auto first = static_cast<unsigned char>(text[0]);
    return std::isspace(first) != 0 ? 0 : first;
}

int32_t ButtonOf(const char* text) {
    if (text == nullptr || !StartsWith(text, "MB_")) return 0;
    return ConstantLowByte(text);
}

// One frame-block touch point: {flags (bit 31 down), x, y, two more words}.
constexpr size_t kTouchPointBytes = 20;
constexpr int32_t kTouchPoints = 128;
constexpr uint32_t kTouchDownBit = 0x80000000u;

// Copied with memcpy because the block is addressed in bytes; a cast to a word pointer could break
// alignment and aliasing rules.
uint32_t GetWord(size_t at) {
    uint32_t word = 0;
    std::memcpy(&word, g_FrameInputState + at, sizeof word);
    return word;
}

// Untextured drawing goes through the 1 x 1 white texture.
GPUTexture* WhiteTexture() { return GR_Texture_GetGPUTexture(g_GraphicsSettings.whiteTexture); }

}  // namespace

// Right and bottom are the first positions outside: x 10 with width 50 gives right 60. The sums
// wrap through unsigned because an ini file can hold any number and signed overflow is undefined.
// A left of 2147483647 with width 1 wraps to the lowest int, a rectangle no point can be in.
void VirtualButton_SetRect(VirtualButton& button, int32_t x, int32_t y, int32_t width, int32_t height) {
    const auto wrap = [](int32_t a, int32_t b) {
        return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
    };
    button.left = x;
    button.top = y;
    button.width = width;
    button.height = height;
    button.right = wrap(x, width);
    button.bottom = wrap(y, height);
}

void IO_CreateVirtualButtons() { Table(); }

// The record is not reserved: until the caller sets its flags to something other than 0, the next
// call returns the same one.
VirtualButton* IO_FindFreeVirtualButton() {
    VirtualButtonTable& table = Table();
    for (int32_t i = 0; i < kVirtualButtonCount; ++i)
        if (table.records[i].flags == 0) return &table.records[i];
    return nullptr;
}

// Makes the table if need be. The pointer is good until IO_FreeVirtualButtons; null means the
// index is outside the current count, while a free record inside it is still returned.
VirtualButton* IO_GetVirtualButton(int32_t index) {
    VirtualButtonTable& table = Table();
    return index >= 0 && index < CountOf(table) ? &table.records[index] : nullptr;
}

// The table's count rather than the number of buttons in use: 128 for a fresh table, and 0 before
// there is one, since this call does not make it.
int32_t IO_VirtualButtonCount() { return s_table != nullptr ? s_table->count : 0; }

void IO_DeleteVirtualButton(int32_t index) {
    // Clearing the flags is the whole deletion; the rectangle and key stay until the record is
    // filled again.
    if (VirtualButton* button = IO_GetVirtualButton(index)) button->flags = 0;
}

// Affects drawing alone. IO_UpdateVirtualButtons tests kVirtualButtonInUse, so a hidden button
// still answers touches.
void IO_ShowVirtualButton(int32_t index, bool shown) {
    VirtualButton* button = IO_GetVirtualButton(index);
    if (button == nullptr) return;
    if (shown)
        button->flags |= kVirtualButtonShown;
    else
        button->flags &= static_cast<uint16_t>(~kVirtualButtonShown);
}

void IO_ClearVirtualButtons() {
    if (s_table == nullptr) return;
    for (VirtualButton& button : s_table->records) button.flags = 0;
}

void IO_FreeVirtualButtons() {
    s_table.reset();
    // Goes with the table: a bit left behind would make a button of the next table start with a
    // held or released state it never had.
    s_previousMask = 0;
}

void IO_LoadVirtualButtonsIni(CIniFile* ini) {
    // Made before the null test, so the table exists even without an ini file.
    Table();
    if (ini == nullptr) return;
    const int32_t count = ini->ReadInt("IO_VIRTUAL_BUTTONS", "NUM_BUTTONS", 0);
    for (int32_t i = 0; i < count; ++i) {
        // Nothing frees a record here: once the table is full every later entry is skipped, so
        // the walk ends rather than skip up to two billion of them one by one.
        VirtualButton* button = IO_FindFreeVirtualButton();
        if (button == nullptr) break;
        const std::string section = "IO_BUTTON_" + std::to_string(i);
        const char* s = section.c_str();
        const int32_t x = ini->ReadInt(s, "X", 0), y = ini->ReadInt(s, "Y", 0);
        VirtualButton_SetRect(*button, x, y, ini->ReadInt(s, "W", 0), ini->ReadInt(s, "H", 0));
        button->u = ini->ReadInt(s, "U", 0);
        button->v = ini->ReadInt(s, "V", 0);
        // A missing KEY or BUTTON reads as null, which both helpers turn into 0. A record where
        // both are 0 can be touched but sends nothing.
        button->key = KeyOf(ini->ReadString(s, "KEY", nullptr));
        button->button = ButtonOf(ini->ReadString(s, "BUTTON", nullptr));
        // Claims the record, so the next search passes it by. Drawing it takes kVirtualButtonShown
        // as well, which IO_ShowVirtualButton sets.
        button->flags = kVirtualButtonInUse;
    }
}

void IO_UpdateVirtualButtons() {
    if (s_table == nullptr) return;
    VirtualButtonTable& table = *s_table;
    const int32_t count = CountOf(table);
    uint32_t hit = 0;
    for (int32_t point = 0; point < kTouchPoints; ++point) {
        const size_t at = static_cast<size_t>(point) * kTouchPointBytes;
        if ((GetWord(at) & kTouchDownBit) == 0) continue;
        float guiX = 0.0f, guiY = 0.0f;
        // The words hold signed window positions, so they become int32_t before float; converted
        // straight from unsigned, -1 would be about 4.29 billion.
        GUI_WindowToGUI(static_cast<float>(static_cast<int32_t>(GetWord(at + 4))),
                        static_cast<float>(static_cast<int32_t>(GetWord(at + 8))), guiX, guiY);
        // Truncated as every number is: a GUI scale far from the window's gives points beyond int.
        const int32_t x = Number_Trunc32(guiX), y = Number_Trunc32(guiY);
        // The mask is one word: only the first 32 buttons can register.
        for (int32_t i = 0; i < count && i < 32; ++i) {
            const VirtualButton& b = table.records[i];
            // Left and top are inside, right and bottom outside, so buttons that share an edge
            // never both take a point on it. Overlapping buttons all register.
            if ((b.flags & kVirtualButtonInUse) != 0 && b.left <= x && x < b.right && b.top <= y && y < b.bottom)
                hit |= 1u << i;
        }
        // The down bit is used up whether or not a button was hit. A finger still held counts in
        // the next update only if its bit has been written again by then.
        std::memset(g_FrameInputState + at, 0, sizeof(uint32_t));
    }
    // A bit is set where the state differs from last time. With previous 01 and hit 10, changed is
    // 11: button 0 is released and button 1 pressed.
    const uint32_t changed = hit ^ s_previousMask;
    InputVisibleState& visible = IO_Visible();
    for (int32_t i = 0; i < count && i < 32; ++i) {
        const VirtualButton& b = table.records[i];
        if ((b.flags & kVirtualButtonInUse) == 0) continue;
        const bool now = (hit >> i) & 1u;
        const bool edge = (changed >> i) & 1u;
        // A new touch sets pressed alone, down follows from the second update on, and lifting sets
        // released once. The values are ORed in, so state already set by a real key or mouse, or
        // by another button with the same key, is kept.
        uint8_t *pressed = nullptr, *down = nullptr, *released = nullptr;
        // A valid key wins over a mouse button, which counts only when key is exactly 0. The upper
        // bound keeps a key from a saved game inside the arrays.
        if (b.key > 0 && b.key < kKeyCount) {
            pressed = &visible.keysPressed[b.key];
            down = &visible.keysDown[b.key];
            released = &visible.keysReleased[b.key];
        } else if (b.key == 0 && b.button >= 1 && b.button <= kMouseButtons) {
            const int32_t slot = b.button - 1;  // device 0
            pressed = &visible.buttonsPressed[slot];
            down = &visible.buttonsDown[slot];
            released = &visible.buttonsReleased[slot];
        } else {
            continue;
        }
        *pressed |= static_cast<uint8_t>(now && edge);
        *down |= static_cast<uint8_t>(now && !edge);
        *released |= static_cast<uint8_t>(!now && edge);
    }
    // Stored after the edges are worked out, for the next call to compare with.
    s_previousMask = hit;
}

void IO_DrawVirtualButtons() {
    if (s_table == nullptr) return;
    const VirtualButtonTable& table = *s_table;
    const int32_t count = CountOf(table);
    int32_t shown = 0;
    for (int32_t i = 0; i < count; ++i)
        if ((table.records[i].flags & kVirtualButtonShown) != 0) ++shown;
    // Leaves before any drawing state is touched when no button is shown.
    if (shown == 0) return;

    const auto deviceWidth = static_cast<float>(Display_GetDeviceWidth());
    const auto deviceHeight = static_cast<float>(Display_GetDeviceHeight());
    int32_t guiW = 0, guiH = 0;
    GUI_GetSize(guiW, guiH);
    // A negative GUI size stands for none set, and the device's is used. Zero is refused below, as
    // mapX and mapY divide by these.
    const float guiWidth = guiW >= 0 ? static_cast<float>(guiW) : deviceWidth;
    const float guiHeight = guiH >= 0 ? static_cast<float>(guiH) : deviceHeight;
    if (!(guiWidth > 0.0f) || !(guiHeight > 0.0f)) return;
    const WindowRect area = Window_GetAppSurfaceRect();
    const auto x1 = static_cast<float>(area.x1), y1 = static_cast<float>(area.y1);
    // Scales the GUI position to the width between two equal margins of x1. With a GUI width of
    // 640, a device width of 1280 and x1 at 160, x 320 becomes 0.5 * 960 + 160 = 640, the middle
    // of the screen.
    const auto mapX = [&](int32_t x) { return static_cast<float>(x) / guiWidth * (deviceWidth - 2.0f * x1) + x1; };
    const auto mapY = [&](int32_t y) { return static_cast<float>(y) / guiHeight * (deviceHeight - 2.0f * y1) + y1; };

    if (!DebugOverlay_BeginDraw()) return;
    constexpr uint32_t kWhite = 0xFFFFFFFFu;
    constexpr float kDepth = 0.5f;
    // One quad a button, all of the same kind and texture: they merge into one batch.
    const uint32_t white[4] = {kWhite, kWhite, kWhite, kWhite};
    for (int32_t i = 0; i < count; ++i) {
        const VirtualButton& b = table.records[i];
        if ((b.flags & kVirtualButtonShown) == 0) continue;
        const float l = mapX(b.left), t = mapY(b.top), r = mapX(b.right), bo = mapY(b.bottom);
        const float xs[4] = {l, r, r, l}, ys[4] = {t, t, bo, bo};
        // A failed quad ends the loop but not the function, because DebugOverlay_EndDraw must
        // follow every successful begin.
        if (!GR_Batch_TexturedQuad(WhiteTexture(), xs, ys, kDepth, 0.0f, 0.0f, 0.0f, 0.0f, white)) break;
    }
    DebugOverlay_EndDraw();
}

// Writes the tag, the count and then 44 bytes a record, so a full table takes 8 + 128 * 44 = 5640
// bytes. The order of the fields is the format: readRecord in IO_ParseVirtualButtons must list
// them the same way.
void IO_SaveVirtualButtons(IBuffer* buffer) {
    const VirtualButtonTable& table = Table();
    buffer->WriteS32(kVirtualButtonBlockTag);
    buffer->WriteS32(table.count);
    for (int32_t i = 0; i < CountOf(table); ++i) {
        const VirtualButton& b = table.records[i];
        // Goes out as signed with its bits unchanged; 0x8000 is written as -32768 and the reader's
        // casts bring it back.
        buffer->WriteNumber(buffer_s16, static_cast<int16_t>(b.flags));
        buffer->WriteNumber(buffer_s16, b.index);
        for (int32_t value : {b.left, b.top, b.right, b.bottom, b.width, b.height, b.u, b.v, b.key, b.button})
            buffer->WriteS32(value);
    }
}

// Reads into *out without touching the live table. On failure the buffer is back where it began
// and *out is unchanged, so the caller can try to read something else there.
bool IO_ParseVirtualButtons(IBuffer* buffer, SavedVirtualButtons* out) {
    constexpr int64_t kRecordBytes = 2 * 2 + 10 * 4;
    const int32_t start = buffer->position;
    const auto left = [buffer] { return int64_t{buffer->size} - buffer->position; };
    // The length is tested first, so a buffer with fewer than the 8 bytes of tag and count is not
    // read at all.
    if (left() < 8 || buffer->ReadS32() != kVirtualButtonBlockTag) {
        buffer->Seek(0, start);
        return false;
    }
    const int32_t count = buffer->ReadS32();
    // A negative count keeps nothing, and 130 keeps 128. The size check below is done in 64 bits
    // against the bytes left.
    const int32_t kept = std::clamp(count, 0, kVirtualButtonCount);
    // The records kept must all be there: a saved game is a file a player can edit.
    if (kept * kRecordBytes > left()) {
        buffer->Seek(0, start);
        return false;
    }
    std::vector<VirtualButton> records(static_cast<size_t>(kept));
    const auto readRecord = [buffer](VirtualButton& b) {
        b.flags = static_cast<uint16_t>(static_cast<int32_t>(buffer->ReadNumber(buffer_s16)));
        b.index = static_cast<int16_t>(static_cast<int32_t>(buffer->ReadNumber(buffer_s16)));
        int32_t* fields[] = {&b.left, &b.top, &b.right, &b.bottom, &b.width, &b.height, &b.u, &b.v, &b.key, &b.button};
        for (int32_t* field : fields) *field = buffer->ReadS32();
    };
    for (VirtualButton& b : records) readRecord(b);
    // A block claiming more records than the table holds keeps the first 128; the rest are read
    // past, as far as whole records remain, so that what follows the block stays in step.
    for (int32_t i = kept; i < count && left() >= kRecordBytes; ++i) {
        // Read and thrown away to move the position on: a count of 130 passes over two records
        // here.
        VirtualButton dropped{};
        readRecord(dropped);
    }
    out->count = kept;
    out->records = std::move(records);
    return true;
}

void IO_ApplyVirtualButtons(const SavedVirtualButtons& saved) {
    VirtualButtonTable& table = Table();
    // Records beyond the saved count keep their old contents, but the update, the drawing and
    // IO_GetVirtualButton no longer reach them.
    table.count = saved.count;
    for (size_t i = 0; i < saved.records.size() && i < static_cast<size_t>(kVirtualButtonCount); ++i)
        table.records[i] = saved.records[i];
}

// The table changes only after the whole block has been read, so a damaged one leaves the current
// buttons as they were.
bool IO_LoadVirtualButtons(IBuffer* buffer) {
    SavedVirtualButtons saved;
    if (!IO_ParseVirtualButtons(buffer, &saved)) return false;
    IO_ApplyVirtualButtons(saved);
    return true;
}
