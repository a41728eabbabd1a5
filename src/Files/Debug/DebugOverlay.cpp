#include "Files/Debug/DebugOverlay.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Files/Context/Clock.h"
#include "Files/Context/CommandLine.h"
#include "Files/Context/Options.h"
#include "Files/Context/RunState.h"
#include "Files/Font/BuiltinFonts.h"
#include "Files/Graphics/BuiltinImages.h"
#include "Files/Graphics/Device.h"
#include "Files/Graphics/Display.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Graphics/RenderStateCache.h"
#include "Files/IO/Input.h"
#include "Files/Room/Room.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/Package.h"
#include "Files/Support/Common.h"

namespace {

constexpr int32_t kFontImage = 15;
constexpr float kFontTextureWidth = 256.0f, kFontTextureHeight = 128.0f;
constexpr int32_t kFirstGlyph = 32, kLastGlyph = kFirstGlyph + kDebugFontGlyphCount - 1;
constexpr int32_t kTabStop = 64;
constexpr float kTextDepth = 0.7f, kBarDepth = 0.5f, kLineDepth = 0.4f;
constexpr uint32_t kTotalMarkColour = 0xFF000080;
constexpr uint32_t kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;
constexpr uint32_t kBoxColour = 0xC0000000;
// A bar of the full window's width spans a fifteenth of a second.
constexpr float kBarSpan = 66666.664f;
constexpr int32_t kStatisticsAfter = 100;
constexpr size_t kPrintBuffer = 2048;

// The marks of one frame: a pool used in order, and a stack of the open ones (pool indices).
struct MarkPool {
    std::array<OverlayMark, kOverlayMarkCapacity> marks;
    std::array<int32_t, kOverlayMarkCapacity> open;
    int32_t used = 0;
    int32_t depth = 0;
    int32_t dropped = 0;  // opened while the pool was full: their closes are not the open marks'
    bool frameBegun = false;
    int64_t frameStart = 0;
};
MarkPool s_marks;

OverlayFpsStats s_fps;
// The registered panels, by the bit of the switch word that shows each.
std::array<void (*)(), 32> s_panels{};
int32_t s_fontTexture = -1;
int32_t s_clickProgress = 0;

// The hidden click sequences: {column, row, tolerance in cells} of a 10 x 10 grid over the window.
// Opening the box: the four corners clockwise from the top left, the centre, then the top left
// and the bottom right again. Its switches: the top corners twice over, then the bottom corners
// twice over, left to right each time.
constexpr OverlayClickStep kOpenBox[7] = {{0, 0, 1}, {9, 0, 1}, {9, 9, 1}, {0, 9, 1},
                                          {5, 5, 1}, {0, 0, 1}, {9, 9, 1}};
constexpr OverlayClickStep kSwitches[8] = {{0, 0, 1}, {9, 0, 1}, {0, 0, 1}, {9, 0, 1},
                                           {0, 9, 1}, {9, 9, 1}, {0, 9, 1}, {9, 9, 1}};

int32_t& Flags() { return g_CommandLine.debugOverlayFlags; }

void ClearMarks(bool frameBegun) {
    s_marks.used = s_marks.depth = s_marks.dropped = 0;
    s_marks.frameBegun = frameBegun;
}

float WindowWidth() { return static_cast<float>(GR_Display_GetBackBufferWidth()); }
float WindowHeight() { return static_cast<float>(GR_Display_GetBackBufferHeight()); }
// The bars, the box and the click cells are laid out against the game's own size, the size the
// pointer's room position is measured against, while the display's size is the projection's: in
// a window scaled from the game the cells still cover the whole window.
float GameWidth() {
    const int32_t w = Window_GetGameWidth();
    return w > 0 ? static_cast<float>(w) : WindowWidth();
}
float GameHeight() {
    const int32_t h = Window_GetGameHeight();
    return h > 0 ? static_cast<float>(h) : WindowHeight();
}

// The glyph rectangle of a character; characters without a glyph take the space's width.
const uint8_t* Glyph(unsigned char c) {
    if (c < kFirstGlyph || c > kLastGlyph) return g_DebugFontGlyphs[0];
    return g_DebugFontGlyphs[c - kFirstGlyph];
}

// The font texture lives in the texture table, made on first use: graphics start-up empties the
// table after the overlay's own start-up, and shutdown frees it. A slot that no longer holds the
// texture made here is made again.
GPUTexture* s_fontImage = nullptr;
bool FontTextureHeld() { return s_fontTexture >= 0 && s_fontImage != nullptr && GR_Texture_GetGPUTexture(s_fontTexture) == s_fontImage; }
GPUTexture* FontTexture() {
    if (FontTextureHeld()) return s_fontImage;
    s_fontImage = BuiltinImages_CreateTexture(kFontImage);
    s_fontTexture = s_fontImage != nullptr ? GR_Texture_AddExisting(s_fontImage, static_cast<int32_t>(kFontTextureWidth),
                                                                    static_cast<int32_t>(kFontTextureHeight))
                                           : -1;
    return s_fontImage;
}

// The frame's rate from its "Total" mark and the last present, into the statistics: the first
// 101 frames (start-up, loading) do not count. A frame timed at 0 counts as 1 microsecond.
int32_t TakeFrameRate() {
    const OverlayMark& total = s_marks.marks[0];
    const int64_t work = std::max<int64_t>(total.end - total.start, 1);
    const int64_t present = std::max<int64_t>(g_GraphicsSettings.presentMicros, 0);
    const auto rate = static_cast<int32_t>(1000000 / (work + present));
    s_fps.realRate = 1000000.0f / static_cast<float>(work);
    if (s_fps.framesSeen > kStatisticsAfter) {
        s_fps.minimum = std::min(s_fps.minimum, rate);
        s_fps.maximum = std::max(s_fps.maximum, rate);
        s_fps.average = (s_fps.average + rate) / 2;
    }
    ++s_fps.framesSeen;
    return rate;
}

void ColourQuad(GRColourVertex* v, float x0, float y0, float x1, float y1, float z, uint32_t colour) {
    const GRColourVertex tl{x0, y0, z, colour}, tr{x1, y0, z, colour}, br{x1, y1, z, colour}, bl{x0, y1, z, colour};
    v[0] = tl, v[1] = tr, v[2] = br, v[3] = br, v[4] = bl, v[5] = tl;
}

// Each mark of the frame as a bar along the top of the window, then quarter-span ticks. A mark
// its opener never closed has no end to draw to and is left out. A game the debugger holds has
// no frames to time, so nothing is drawn then.
void DrawTimingBars() {
    if (Run_Paused) return;
    const float w = GameWidth();
    const int64_t start = s_marks.frameStart;
    for (int32_t i = 0; i < s_marks.used; ++i) {
        const OverlayMark& mark = s_marks.marks[static_cast<size_t>(i)];
        if (mark.end < mark.start) continue;
        GRColourVertex* v = GR_Batch_AllocColour(kGRTriangleList, 6);
        if (v == nullptr) break;
        const float x0 = static_cast<float>(mark.start - start) / kBarSpan * w;
        const float x1 = static_cast<float>(mark.end - start) / kBarSpan * w;
        ColourQuad(v, x0, 10.0f, x1, 20.0f, kBarDepth, mark.colour);
    }
    if (GRColourVertex* v = GR_Batch_AllocColour(kGRLineList, 10)) {
        const int32_t quarter = static_cast<int32_t>(w) / 4;
        for (int32_t i = 0; i < 5; ++i) {
            const auto x = static_cast<float>(quarter * i);
            v[2 * i] = GRColourVertex{x, 8.0f, kLineDepth, kWhite};
            v[2 * i + 1] = GRColourVertex{x, 20.0f, kLineDepth, kWhite};
        }
    }
}

// The frame-rate line: shown with the bars, also while the debugger holds the game.
void DrawFrameRateLine(int32_t frameRate) {
    const OverlayFrameStats stats = DebugOverlay_GetFrameStats();
    DebugOverlay_PrintOutlined(0.0f, 0.0f, kBlack, kWhite, "%dfps\t\t(%d)(%d)", frameRate, stats.drawCalls,
                               stats.textureBinds);
}

void DrawInfoBox() {
    const float w = GameWidth();
    const int32_t flags = Flags();
    DebugOverlay_FillRect(0.0f, 0.0f, w, 100.0f, kBoxColour);
    DebugOverlay_PrintCentredIn(40.0f, w, kWhite, "Zarvo Games Runner v%d.%d(%d)[%s]%c", 1, 0, 999, "r32908",
                                g_PackageLists.objectsMarked ? '*' : ' ');
    if (g_GameHeader.headerKind != 0)
        DebugOverlay_PrintCentredIn(54.0f, w, kWhite, "Game : %s v%d.%d", g_GameHeader.gameName.c_str(),
                                    g_Options.versionMajor, g_Options.versionMinor);
    DebugOverlay_Print(w - 80.0f, 80.0f, kWhite, "CLOSE");
    if ((flags & kOverlaySwitches) != 0) {
        DebugOverlay_Print(10.0f, 10.0f, kWhite, "FPS : %s", (flags & kOverlayShown) != 0 ? "ON" : "OFF");
        DebugOverlay_Print(10.0f, 30.0f, kWhite, "AUDIO : %s", (flags & kOverlayAudio) != 0 ? "ON" : "OFF");
    }
}

// One click against the sequence's current step: a match moves on (true when that completes the
// sequence), anything else starts it again.
bool MatchClickSequence(std::span<const OverlayClickStep> sequence, float x, float y) {
    const float w = GameWidth(), h = GameHeight();
    const auto column = static_cast<int32_t>(10.0f * x / w), row = static_cast<int32_t>(10.0f * y / h);
    if (column < 0 || column > 9 || row < 0 || row > 9 || s_clickProgress >= static_cast<int32_t>(sequence.size())) {
        s_clickProgress = 0;
        return false;
    }
    const OverlayClickStep& step = sequence[static_cast<size_t>(s_clickProgress)];
    if (std::abs(column - step.column) > step.tolerance || std::abs(row - step.row) > step.tolerance) {
        s_clickProgress = 0;
        return false;
    }
    if (++s_clickProgress < static_cast<int32_t>(sequence.size())) return false;
    s_clickProgress = 0;
    return true;
}

float PrintV(float x, float y, uint32_t colour, const char* format, va_list args) {
    char text[kPrintBuffer];
    std::vsnprintf(text, sizeof text, format, args);
    return DebugOverlay_DrawText(x, y, 1.0f, 1.0f, colour, text, static_cast<int32_t>(std::strlen(text)));
}

float Outlined(float x, float y, uint32_t outline, uint32_t colour, const char* text) {
    const auto n = static_cast<int32_t>(std::strlen(text));
    static constexpr float kOffsets[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (const auto& o : kOffsets) DebugOverlay_DrawText(x + o[0], y + o[1], 1.0f, 1.0f, outline, text, n);
    return DebugOverlay_DrawText(x, y, 1.0f, 1.0f, colour, text, n) + 2.0f;
}

}  // namespace

void DebugOverlay_Init() {
    ClearMarks(false);
    s_fps = OverlayFpsStats{};  // a run's figures start with its display
}

void DebugOverlay_BeginFrame() {
    s_marks.frameStart = Timer_Now();
    ClearMarks(true);
    DebugOverlay_BeginMark(kTotalMarkColour, "Total");
}

void DebugOverlay_BeginMark(uint32_t colour, const char* name) {
    if (!s_marks.frameBegun) DebugOverlay_BeginFrame();
    if (s_marks.used >= kOverlayMarkCapacity) {
        ++s_marks.dropped;
        return;
    }
    const int32_t index = s_marks.used++;
    s_marks.marks[static_cast<size_t>(index)] = OverlayMark{Timer_Now(), 0, colour, name};
    s_marks.open[static_cast<size_t>(s_marks.depth++)] = index;
}

// Marks nest, so the closes of marks dropped from a full pool come before any open mark's.
void DebugOverlay_EndMark() {
    if (s_marks.dropped > 0) {
        --s_marks.dropped;
        return;
    }
    if (s_marks.depth == 0) return;
    const int32_t index = s_marks.open[static_cast<size_t>(--s_marks.depth)];
    s_marks.marks[static_cast<size_t>(index)].end = Timer_Now();
}

std::span<const OverlayMark> DebugOverlay_GetMarks() {
    return std::span<const OverlayMark>(s_marks.marks.data(), static_cast<size_t>(s_marks.used));
}
int32_t DebugOverlay_OpenMarks() { return s_marks.depth; }

void DebugOverlay_Draw() {
    if (!s_marks.frameBegun) DebugOverlay_BeginFrame();
    // Only the innermost open mark closes here: the frame's own when every opener closed theirs.
    s_marks.dropped = 0;
    DebugOverlay_EndMark();
    s_marks.depth = 0;
    const int32_t frameRate = TakeFrameRate();
    DebugOverlay_HandleInput();
    // `fps_real` is the frame's work alone: a present that waits for the display's refresh does
    // not pull it down to the refresh rate.
    Run_FpsReal = s_fps.realRate;
    if (DebugOverlay_BeginDraw()) {
        const int32_t flags = Flags();
        if ((flags & kOverlayShown) != 0) {
            DrawTimingBars();
            DrawFrameRateLine(frameRate);
        }
        if ((flags & kOverlayInfoBox) != 0) DrawInfoBox();
        for (size_t bit = 0; bit < s_panels.size(); ++bit)
            if ((flags >> bit & 1) != 0 && s_panels[bit] != nullptr) s_panels[bit]();
        DebugOverlay_EndDraw();
    }
    s_marks.frameBegun = false;
}

OverlayFrameStats DebugOverlay_GetFrameStats() {
    OverlayFrameStats stats;
    GR_D3D_GetFrameStats(stats.drawCalls, stats.textureBinds);
    return stats;
}

OverlayFpsStats DebugOverlay_GetFpsStats() { return s_fps; }

void DebugOverlay_LogFpsStats() {
    const char* const rule = "---------------------------------------------------------------\n";
    OutputConsole->Output("%s", rule);
    OutputConsole->Output("minFPS, maxFPS, avgFPS\n");
    OutputConsole->Output("%d, %d, %d\n", s_fps.minimum, s_fps.maximum, s_fps.average);
    OutputConsole->Output("%s", rule);
}

void DebugOverlay_RegisterPanel(int32_t bit, void (*draw)()) {
    const auto at = static_cast<size_t>(std::countr_zero(static_cast<uint32_t>(bit)));
    if (at < s_panels.size()) s_panels[at] = draw;
}

// The frame-rate figures stay: the display's shutdown, later in the same shutdown, logs them.
void DebugOverlay_Free() {
    s_clickProgress = 0;
    if (FontTextureHeld()) GR_Texture_Free(s_fontTexture);
    s_fontTexture = -1;
    s_fontImage = nullptr;
    ClearMarks(false);
}

bool DebugOverlay_BeginDraw() { return GR_D3D_BeginScreenDraw(); }

void DebugOverlay_EndDraw() { GR_D3D_EndScreenDraw(); }

void DebugOverlay_FillRect(float x, float y, float w, float h, uint32_t colour) {
    GRColourVertex* v = GR_Batch_AllocColour(kGRTriangleStrip, 4);
    if (v == nullptr) return;
    v[0] = GRColourVertex{x, y + h, 0.0f, colour};
    v[1] = GRColourVertex{x, y, 0.0f, colour};
    v[2] = GRColourVertex{x + w, y + h, 0.0f, colour};
    v[3] = GRColourVertex{x + w, y, 0.0f, colour};
}

float DebugOverlay_DrawText(float x, float y, float xscale, float yscale, uint32_t colour, const char* text,
                            int32_t n) {
    if (text == nullptr || n <= 0) return 0.0f;
    const int32_t count = static_cast<int32_t>(strnlen(text, static_cast<size_t>(n)));
    const float startX = std::trunc(x);
    float at = startX;
    const float top = std::trunc(y);
    GPUTexture* const font = count > 0 ? FontTexture() : nullptr;
    GRTexturedVertex* v = font != nullptr ? GR_Batch_AllocTextured(kGRTriangleList, font, count * 6) : nullptr;
    int32_t written = 0;
    for (int32_t i = 0; i < count; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\t') {
            at = std::ceil(at / kTabStop) * kTabStop;
            continue;
        }
        const uint8_t* g = Glyph(c);
        const float width = static_cast<float>(g[2]) * xscale;
        if (c != ' ' && c >= kFirstGlyph && c <= kLastGlyph && v != nullptr) {
            const float height = static_cast<float>(g[3]) * yscale;
            const float u0 = g[0] / kFontTextureWidth, v0 = g[1] / kFontTextureHeight;
            const float u1 = (g[0] + g[2]) / kFontTextureWidth, v1 = (g[1] + g[3]) / kFontTextureHeight;
            GRTexturedVertex* q = v + written * 6;
            const GRTexturedVertex tl{u0, v0, colour, at, top, kTextDepth}, tr{u1, v0, colour, at + width, top, kTextDepth},
                br{u1, v1, colour, at + width, top + height, kTextDepth}, bl{u0, v1, colour, at, top + height, kTextDepth};
            q[0] = tl, q[1] = tr, q[2] = br, q[3] = br, q[4] = bl, q[5] = tl;
            ++written;
        }
        at += width;
    }
    if (v != nullptr && written < count) GR_Batch_Release((count - written) * 6);
    return at - startX;
}

float DebugOverlay_TextWidth(const char* text, int32_t n) {
    float width = 0.0f;
    for (int32_t i = 0; text != nullptr && i < n && text[i] != '\0'; ++i)
        width += static_cast<float>(Glyph(static_cast<unsigned char>(text[i]))[2]);
    return width;
}

void DebugOverlay_Print(float x, float y, uint32_t colour, const char* format, ...) {
    va_list args;
    va_start(args, format);
    PrintV(x, y, colour, format, args);
    va_end(args);
}

float DebugOverlay_PrintOutlined(float x, float y, uint32_t outline, uint32_t colour, const char* format, ...) {
    char text[kPrintBuffer];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return Outlined(x, y, outline, colour, text);
}

void DebugOverlay_PrintCentred(float y, uint32_t outline, uint32_t colour, const char* text) {
    const auto width = static_cast<int32_t>(DebugOverlay_TextWidth(text, static_cast<int32_t>(std::strlen(text))));
    const int32_t x = (static_cast<int32_t>(WindowWidth()) - width + 1) / 2;
    Outlined(static_cast<float>(x), y, outline, colour, text);
}

void DebugOverlay_PrintCentredIn(float y, float width, uint32_t colour, const char* format, ...) {
    char text[kPrintBuffer];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    const auto n = static_cast<int32_t>(std::strlen(text));
    const float x = (width + 1.0f - DebugOverlay_TextWidth(text, n)) * 0.5f;
    DebugOverlay_DrawText(x, y, 1.0f, 1.0f, colour, text, n);
}

void DebugOverlay_HandleInput() {
    const float w = WindowWidth(), h = WindowHeight();
    if (w <= 0.0f || h <= 0.0f) return;
    // The window's mouse in room units: the room's size, or view 0's port when it shows.
    float roomWidth = w, roomHeight = h;
    if (const CRoom* room = Run_CurrentRoom) {
        const bool port = room->viewsEnabled && room->views[0].visible;
        roomWidth = static_cast<float>(port ? room->views[0].wport : room->width);
        roomHeight = static_cast<float>(port ? room->views[0].hport : room->height);
    }
    const float x = static_cast<float>(IO_GetMouseWindowX()) * roomWidth / w;
    const float y = static_cast<float>(IO_GetMouseWindowY()) * roomHeight / h;
    const bool released = IO_ButtonReleased(kMouseLeft, 0);
    const float gameWidth = GameWidth();
    int32_t& flags = Flags();
    if ((flags & kOverlayInfoBox) != 0) {
        if (released && x > gameWidth - 80.0f && x < gameWidth - 16.0f && y >= 81.0f && y <= 95.0f)
            flags &= ~(kOverlayInfoBox | kOverlaySwitches);
        if ((flags & kOverlaySwitches) != 0) {
            if (!released) return;
            if (x >= 11.0f && x <= 73.0f && y >= 11.0f && y <= 25.0f)
                flags ^= kOverlayShown;
            else if (x > 10.0f && x < 74.0f && y > 30.0f && y < 46.0f)
                flags ^= kOverlayAudio;
            return;
        }
        if (released && MatchClickSequence(kSwitches, x, y)) flags |= kOverlaySwitches;
        return;
    }
    if (released && MatchClickSequence(kOpenBox, x, y)) flags |= kOverlayInfoBox;
}

std::span<const OverlayClickStep> DebugOverlay_OpenBoxSequence() { return kOpenBox; }
std::span<const OverlayClickStep> DebugOverlay_SwitchesSequence() { return kSwitches; }
