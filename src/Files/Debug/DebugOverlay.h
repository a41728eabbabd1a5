// The on-screen debug overlay, drawn over the game at the end of each frame's scene: coloured
// timing bars of the frame's phases with the frame-rate line (switch bit 2), an information box
// with switches that a hidden click sequence opens (bits 1 and 8), and the audio overlays (bits
// 0x10 and 0x20, panels the audio system draws with the overlay's text and rectangles, registered
// with the overlay: it calls nothing of the audio system). It keeps the least, greatest and mean
// frame rates for a block written at display shutdown. The graphics core reaches it through the
// scene hooks the runner installs (GR_SetSceneHooks).
//
// The switch word is g_CommandLine.debugOverlayFlags: "-debug" (or "Debug" in options.ini) sets
// it to 2, show_debug_overlay sets or clears bit 2, audio_debug and audio_sync_group_debug replace
// it, and the overlay's own input sets and clears the box's bits.
//
// Its timing marks are its own, independent of the frame profiler: the scene's begin opens the
// frame's "Total" mark, the frame step, the main loop and text drawing open theirs.
#pragma once
#include <cstdint>
#include <span>

// Bits of the switch word.
constexpr int32_t kOverlayInfoBox = 0x1;
constexpr int32_t kOverlayShown = 0x2;  // bars and frame-rate line
constexpr int32_t kOverlaySwitches = 0x8;
constexpr int32_t kOverlayAudio = 0x10;
constexpr int32_t kOverlaySyncGroup = 0x20;

// Colours (0xAABBGGRR) and names of the marks other parts open.
constexpr uint32_t kGarbageCollectorMarkColour = 0xFF808080;
constexpr uint32_t kIoMarkColour = 0xFF00FF00;
constexpr uint32_t kUpdateMarkColour = 0xFF0000FF;
constexpr uint32_t kDrawMarkColour = 0xFF00FFFF;
constexpr uint32_t kScrollMarkColour = 0xFF008080;
constexpr uint32_t kTimingWaitMarkColour = 0xFF804040;

// The height of one line of overlay text (the audio overlays step rows by it).
constexpr int32_t kOverlayLineHeight = 15;

struct OverlayFrameStats {
    int32_t drawCalls = 0;
    int32_t textureBinds = 0;
};

// A panel drawn (between BeginDraw and EndDraw, after the bars and the box) while the switch
// word's bit is on, panels in the order of their bits; the subsystem that owns the panel's facts
// has it registered (the runner's wiring). Again for the same bit replaces it; null removes it.
void DebugOverlay_RegisterPanel(int32_t bit, void (*draw)());

// Graphics start-up: the font texture (made once), an empty frame, the frame-rate figures anew.
void DebugOverlay_Init();
// The scene's begin: starts the frame's timing, zeroes its statistics and opens its "Total" mark.
void DebugOverlay_BeginFrame();
// The scene's end: closes the innermost mark still open (the "Total" mark, as openers close
// their own), takes the frame's rate into the statistics, handles the overlay's clicks and draws
// what the switch word asks for.
void DebugOverlay_Draw();

// Timing marks: coloured spans of a frame (colour 0xAABBGGRR, times in microseconds), opened
// and closed in nesting order. A mark opened outside a frame begins one. A frame keeps at most
// kOverlayMarkCapacity marks: later ones, and closes without an open mark, are ignored. The name
// is not copied: callers pass texts that live for the whole run.
constexpr int32_t kOverlayMarkCapacity = 1024;
struct OverlayMark {
    int64_t start = 0, end = 0;
    uint32_t colour = 0;
    const char* name = nullptr;
};
void DebugOverlay_BeginMark(uint32_t colour, const char* name);
void DebugOverlay_EndMark();
// The current frame's marks in the order they were opened, and how many are open.
std::span<const OverlayMark> DebugOverlay_GetMarks();
int32_t DebugOverlay_OpenMarks();

// Keeps a mark open for a scope, closing it on every way out.
class DebugOverlayMark {
public:
    DebugOverlayMark(uint32_t colour, const char* name) { DebugOverlay_BeginMark(colour, name); }
    ~DebugOverlayMark() { DebugOverlay_EndMark(); }
    DebugOverlayMark(const DebugOverlayMark&) = delete;
    DebugOverlayMark& operator=(const DebugOverlayMark&) = delete;
};
// The statistics of the frame being drawn (or of the last one, after its end), as the device
// counted them.
OverlayFrameStats DebugOverlay_GetFrameStats();

// Frame rates: the frames after the first 101 move the least, greatest and mean rate (the mean
// as (mean + rate) / 2); the real rate is the frame's work alone, stored at each draw for
// `fps_real` (Run_FpsReal).
struct OverlayFpsStats {
    int32_t framesSeen = 0;
    int32_t minimum = 2147483647;
    int32_t maximum = -2147483647 - 1;
    int32_t average = 30;
    float realRate = 0.0f;
};
OverlayFpsStats DebugOverlay_GetFpsStats();
// The block at display shutdown, on the output console: dashes, "minFPS, maxFPS, avgFPS", the
// three figures, dashes.
void DebugOverlay_LogFpsStats();
void DebugOverlay_Free();

// Drawing in window pixels over everything: the view, projection and world matrices are set to
// the device's pixels (y down), depth test, culling, lighting and fog off, until EndDraw puts them
// back. False without a device (then nothing is to be drawn, and EndDraw is not called).
bool DebugOverlay_BeginDraw();
void DebugOverlay_EndDraw();

// Overlay drawing, between BeginDraw and EndDraw. A solid rectangle (a 4-vertex strip, depth 0).
void DebugOverlay_FillRect(float x, float y, float w, float h, uint32_t colour);
// At most n characters of text in the overlay font from (x, y) truncated: a tab moves x up to the
// next multiple of 64, spaces and characters without a glyph only advance; the vertices of what
// draws nothing go back to the batch. Answers the distance x moved.
float DebugOverlay_DrawText(float x, float y, float xscale, float yscale, uint32_t colour, const char* text,
                            int32_t n);
// The summed glyph widths of at most n characters.
float DebugOverlay_TextWidth(const char* text, int32_t n);
void DebugOverlay_Print(float x, float y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Text in a one-pixel outline: answers its width + 2.
float DebugOverlay_PrintOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
// Outlined text centred in the display's width.
void DebugOverlay_PrintCentred(float y, uint32_t outline, uint32_t colour, const char* text);
// Text centred in a width from x 0.
void DebugOverlay_PrintCentredIn(float y, float width, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// The overlay's clicks (mouse button 1 of device 0 released this step), from the draw: a hidden
// sequence of cells of a 10 x 10 grid over the window opens the box (7 steps) and, with the box
// open, its switches (8 steps); the box's CLOSE and switches answer clicks of their own.
void DebugOverlay_HandleInput();
struct OverlayClickStep {
    int32_t column, row, tolerance;
};
std::span<const OverlayClickStep> DebugOverlay_OpenBoxSequence();
std::span<const OverlayClickStep> DebugOverlay_SwitchesSequence();
