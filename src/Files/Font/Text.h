// Text layout and drawing: the current font and alignments, splitting a text into lines (at line
// breaks, or by a wrap width in pixels), placing the lines and queueing one quad per glyph.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class CFontCV;

// The UTF-16 copy of a text and where its lines start; each line ends at a zero the splitter
// wrote. Starts are indices, so the buffer may grow while lines are made.
struct TextLineList {
    std::vector<uint16_t> buffer;
    std::vector<size_t> starts;
    size_t Count() const { return starts.size(); }
    const uint16_t* Line(size_t i) const { return buffer.data() + starts[i]; }
};

// A wrap width below 0 means no wrapping; widths are measured with the font in use.
void Text_SplitLines(const char* text, int32_t wrap, TextLineList& list);

void GR_Text_SetFont(int32_t font);
int32_t GR_Text_GetFont();
void GR_Text_SetHAlign(int32_t align);
void GR_Text_SetVAlign(int32_t align);
int32_t GR_Text_GetHAlign();
int32_t GR_Text_GetVAlign();

// A separation below 0 is the font's line height. Colours 1..4: top-left, top-right,
// bottom-right, bottom-left. Angles in degrees.
void GR_Text_Draw(float x, float y, const char* text, int32_t separation, int32_t wrap);
void GR_Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t wrap, uint32_t c1,
                        uint32_t c2, uint32_t c3, uint32_t c4, float alpha);
void GR_Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t wrap, float xscale,
                             float yscale, float angle);
void GR_Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t wrap,
                                   float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                   uint32_t c4, float alpha);
int32_t GR_Text_Width(const char* text, int32_t separation, int32_t wrap);
int32_t GR_Text_Height(const char* text, int32_t separation, int32_t wrap);

// The font draws and measures use: the current font when it exists, else the built-in default
// ("debug" in legacy games, "Roboto Mono" in newer ones), made on first need.
CFontCV* Text_FontInUse();
// Current font -1, both alignments 0, draw colour black and opaque.
void Text_ResetState();
// Deletes the default font, then resets.
void Text_Shutdown();
// Start-up's name for the shutdown step.
void GR_Text_Free();
// The text layer as draw_highscore's text drawer (start-up installs it).
struct HighScoreTextDrawer;
const HighScoreTextDrawer* Text_HighScoreDrawer();
