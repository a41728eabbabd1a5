// The splash, show and high-score family. Splash screens and the high-score window show nothing
// in this runner: their settings are kept and the calls return; the high-score table is real.
#pragma once
#include <cstdint>

#include "Files/Code/Code_Function.h"

// show_image and show_video: the full-screen flag and its opposite as the main-window flag are
// kept, nothing is shown, and the input is cleared.
BUILTIN(F_ShowImageOrVideo);
// draw_highscore (x1, y1, x2, y2): names at x1 and scores ending at x2, one row per place.
BUILTIN(F_DrawHighScore);

// How draw_highscore puts text on screen: the text drawing of the graphics layer, which installs
// it. Until then the table is laid out but nothing is drawn.
struct HighScoreTextDrawer {
    void (*draw)(float x, float y, const char* text);  // the current font, default separation and width
    float (*width)(const char* text);
};
// Null goes back to drawing nothing. Returns the previous drawer.
const HighScoreTextDrawer* HighScore_SetTextDrawer(const HighScoreTextDrawer* drawer);
