// The splash, show and high-score family. Splash screens and the high-score window show nothing
// in this runner: their settings are kept and the calls return; the high-score table is real.
#pragma once
#include <cstdint>

// How draw_highscore puts text on screen: the text drawing of the graphics layer, which installs
// it. Until then the table is laid out but nothing is drawn.
struct HighScoreTextDrawer {
    void (*draw)(float x, float y, const char* text);  // the current font, default separation and width
    float (*width)(const char* text);
};
// Null goes back to drawing nothing. Returns the previous drawer.
const HighScoreTextDrawer* HighScore_SetTextDrawer(const HighScoreTextDrawer* drawer);
