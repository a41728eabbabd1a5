// The splash, image, text, video and high-score names. The display back ends show nothing, so the
// settings are only kept; the show calls clear the input, as the closed window did.
#include "Files/Function/Function_Splash.h"

#include <cstdio>
#include <string>

#include "Files/Code/Code_Function.h"
#include "Files/Context/RunState.h"
#include "Files/Function/Function_Interaction.h"
#include "Files/IO/Input.h"
#include "Files/Run/HighScore.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"

namespace {

// Registers script functions whose handlers check argc, convert their arguments and then store a
// setting, clear the input or work on the high-score table. Display settings sit in the file-level
// s_splash and s_window and last until a later call overwrites them, while scores and names go
// through the HighScore_ calls. Three tables tie script names to handlers, and the two
// Interaction_Register functions add them. Drawing the table goes through s_drawer, which must be
// installed with HighScore_SetTextDrawer before any text appears.
constexpr char kDefaultScoreName[] = "DEFAULT";
// The longest 32-bit value, -2147483648, takes 11 characters plus the terminator, so 12 of the 16
// bytes are enough.
constexpr int32_t kScoreTextBytes = 16;

// The bool members double as template arguments of F_SplashSetFlag, so a new flag needs only a
// member and a table row. Members of other types need a setter of their own.
struct SplashSettings {
    std::string caption;
    bool fullscreen = false;
    bool border = true;
    int32_t width = 0;
    int32_t height = 0;
    bool adapt = false;
    bool top = false;
    int32_t colour = 0;
    // Starts as the opposite of fullscreen. SetFull keeps the pair opposite, but splash_set_main
    // and splash_set_fullscreen each change one alone.
    bool main = true;
    double scale = 0.0;
    bool cursor = true;
    bool interrupt = false;
    bool stopKey = false;
    bool stopMouse = false;
};
SplashSettings s_splash;

struct HighScoreWindow {
    int32_t background = -1;
    bool border = true;
    int32_t colour1 = 0;
    int32_t colour2 = 0;
    int32_t colour3 = 0;
    std::string fontName = "Times New Roman";
    int32_t fontSize = 0;
    std::string caption = "Top Ten Players";
    std::string hint = "press <Escape> to close";
};
HighScoreWindow s_window;

// Borrowed, not owned: the installed drawer has to outlive its use here or be replaced first.
const HighScoreTextDrawer* s_drawer = nullptr;

// Copies the text, so a kept setting does not depend on the argument's lifetime. Null becomes
// empty text because a std::string must not be built from a null pointer.
std::string TextOf(const RValue* args, int32_t index) {
    const char* text = ZVGetString(args, index);
    return text != nullptr ? text : "";
}

// ---------------------------------------------------------------------------------------------
// Splash settings.

template <bool SplashSettings::*Field>
void F_SplashSetFlag(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc >= 1) s_splash.*Field = ZVGetBool(args, 0);
}

void F_SplashSetCaption(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc >= 1) s_splash.caption = TextOf(args, 0);
}
void F_SplashSetSize(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // Width and height change together or not at all, so a short call cannot pair a new width with
    // an old height.
    if (argc < 2) return;
    s_splash.width = ZVGetInt32(args, 0);
    s_splash.height = ZVGetInt32(args, 1);
}
void F_SplashSetColour(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc >= 1) s_splash.colour = ZVGetInt32(args, 0);
}
void F_SplashSetScale(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc >= 1) s_splash.scale = ZVGetReal(args, 0);
}

// The splash and show calls: nothing to show, and the input that would have closed it is gone.
void F_SplashShow(RValue*, CInstance*, CInstance*, int32_t, RValue*) { IO_Clear(); }

// show_image, show_text, show_video: a full-screen show is not on the main window.
void SetFull(int32_t argc, RValue* args) {
    // The flag is the second argument; the file name before it is not read. A shorter call leaves
    // both flags as they were.
    if (argc < 2) return;
    s_splash.fullscreen = ZVGetBool(args, 1);
    s_splash.main = !s_splash.fullscreen;
}
void F_ShowText(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetFull(argc, args);
    // The colour is optional: a call with two arguments keeps the colour set earlier, by show_text
    // or by splash_set_color.
    if (argc >= 3) s_splash.colour = ZVGetInt32(args, 2);
    IO_Clear();
}

// ---------------------------------------------------------------------------------------------
// The high-score window's settings and the table.

void F_HighScoreShow(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
    HighScore_Show();
    // Cleared after the show, so input that arrived during that call is dropped too.
    IO_Clear();
}
void F_HighScoreSetBackground(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc >= 1) s_window.background = ZVGetInt32(args, 0);
}
void F_HighScoreSetBorder(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc >= 1) s_window.border = ZVGetBool(args, 0);
}
// The style is not read.
void F_HighScoreSetFont(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // A font name that is not a string rejects the whole call, so the size never changes without
    // its name.
    if (argc < 2 || args[0].Kind() != VALUE_STRING) return;
    s_window.fontName = TextOf(args, 0);
    s_window.fontSize = ZVGetInt32(args, 1);
}
void F_HighScoreSetStrings(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 3) return;
    s_window.caption = TextOf(args, 0);
    // The middle string belongs to the score table, not to s_window. The temporary string lives
    // only until this statement ends, so the pointer is good just for the call.
    HighScore_SetClearedName(TextOf(args, 1).c_str());
    s_window.hint = TextOf(args, 2);
}
void F_HighScoreSetColours(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 3) return;
    s_window.colour1 = ZVGetInt32(args, 0);
    s_window.colour2 = ZVGetInt32(args, 1);
    s_window.colour3 = ZVGetInt32(args, 2);
}
void F_HighScoreShowExt(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // A short call does nothing at all: no setting changes, no show, and the input is not cleared.
    if (argc < 7) return;
    // Reading starts at index 1 because the first argument, the score, is not used. The third
    // colour is not among the arguments and keeps its value.
    s_window.background = ZVGetInt32(args, 1);
    s_window.border = ZVGetBool(args, 2);
    s_window.colour1 = ZVGetInt32(args, 3);
    s_window.colour2 = ZVGetInt32(args, 4);
    // Only the font depends on this test; with another kind of value the other settings are still
    // taken and the show goes on.
    if (args[5].Kind() == VALUE_STRING) {
        s_window.fontName = TextOf(args, 5);
        s_window.fontSize = ZVGetInt32(args, 6);
    }
    HighScore_Show();
    IO_Clear();
}
void F_HighScoreClear(RValue*, CInstance*, CInstance*, int32_t, RValue*) { HighScore_ClearByGame(); }
void F_HighScoreAdd(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 2) return;
    // The named copy keeps the text alive until HighScore_Add returns.
    const std::string name = TextOf(args, 0);
    HighScore_Add(name.c_str(), ZVGetInt32(args, 1));
}
void F_HighScoreAddCurrent(RValue*, CInstance*, CInstance*, int32_t, RValue*) {
    // Takes the running score instead of an argument, and enters it under the fixed name.
    HighScore_Add(kDefaultScoreName, g_RunScalars.score);
    IO_Clear();
}
void F_HighScoreValue(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // Without an argument the result is left untouched.
    if (argc >= 1) RValue_SetReal(result, HighScore_GetValue(ZVGetInt32(args, 0)));
}
void F_HighScoreName(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc < 1) return;
    const char* name = HighScore_GetName(ZVGetInt32(args, 0));
    RValue_SetString(result, name != nullptr ? name : "");
}

using S = SplashSettings;
constexpr BuiltinRow kSplashSettings[] = {
    {"splash_set_caption", "text S", F_SplashSetCaption, 1},
    {"splash_set_fullscreen", "flag B", F_SplashSetFlag<&S::fullscreen>, 1},
    {"splash_set_border", "flag B", F_SplashSetFlag<&S::border>, 1},
    {"splash_set_size", "width I, height I", F_SplashSetSize, 2},
    {"splash_set_adapt", "flag B", F_SplashSetFlag<&S::adapt>, 1},
    {"splash_set_top", "flag B", F_SplashSetFlag<&S::top>, 1},
    {"splash_set_color", "colour I", F_SplashSetColour, 1},
    {"splash_set_main", "flag B", F_SplashSetFlag<&S::main>, 1},
    {"splash_set_scale", "scale F", F_SplashSetScale, 1},
    {"splash_set_cursor", "flag B", F_SplashSetFlag<&S::cursor>, 1},
    {"splash_set_interrupt", "flag B", F_SplashSetFlag<&S::interrupt>, 1},
    {"splash_set_stop_key", "flag B", F_SplashSetFlag<&S::stopKey>, 1},
    {"splash_set_stop_mouse", "flag B", F_SplashSetFlag<&S::stopMouse>, 1},
};

// The splash_show_ rows share a handler that only clears the input, while the show_ rows also
// record the full-screen flag. show_text registers its maximum of 4 together with the accepted
// range 2 to 4.
constexpr BuiltinRow kShows[] = {
    {"splash_show_image", "file name V, delay V", F_SplashShow, 2},
    {"splash_show_text", "file name V, delay V", F_SplashShow, 2},
    {"splash_show_video", "file name V, loop V", F_SplashShow, 2},
    {"show_image", "file name V, full B, delay V", F_ShowImageOrVideo, 3},
    {"show_text", "file name V, full B, [colour I], [delay V]", F_ShowText, 4, ArgCountRange(2, 4)},
    {"show_video", "file name V, full B, loop V", F_ShowImageOrVideo, 3},
};

constexpr BuiltinRow kHighScores[] = {
    {"highscore_show", "score V", F_HighScoreShow, 1},
    {"highscore_set_background", "background I", F_HighScoreSetBackground, 1},
    {"highscore_set_border", "flag B", F_HighScoreSetBorder, 1},
    {"highscore_set_font", "name S, size I, [style V]", F_HighScoreSetFont, 3, ArgCounts({2, 3})},
    {"highscore_set_strings", "caption S, empty-entry name S, closing hint S", F_HighScoreSetStrings, 3},
    {"highscore_set_colors", "colour 1 I, colour 2 I, colour 3 I", F_HighScoreSetColours, 3},
    {"highscore_show_ext", "score V, background I, border B, colour 1 I, colour 2 I, font name S, font size I", F_HighScoreShowExt, 7},
    {"highscore_clear", "", F_HighScoreClear, 0},
    {"highscore_add", "name S, score I", F_HighScoreAdd, 2},
    {"highscore_add_current", "", F_HighScoreAddCurrent, 0},
    {"highscore_value", "place 1..10 I -> real", F_HighScoreValue, 1},
    {"highscore_name", "place 1..10 I -> string", F_HighScoreName, 1},
    {"draw_highscore", "x1 I, y1 I, x2 I, y2 I", F_DrawHighScore, 4},
};

}  // namespace

void F_ShowImageOrVideo(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    SetFull(argc, args);
    IO_Clear();
}

// Names at x1 and scores ending at x2, one row per place, (y2 - y1) / 10 apart.
void F_DrawHighScore(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // All four corners are needed, so a shorter call draws nothing.
    if (argc < 4) return;
    const int32_t x1 = ZVGetInt32(args, 0);
    const int32_t y1 = ZVGetInt32(args, 1);
    const int32_t x2 = ZVGetInt32(args, 2);
    const int32_t y2 = ZVGetInt32(args, 3);
    if (s_drawer == nullptr) return;
    // In 64 bits: corners far apart would overflow the difference and the rows.
    const int64_t step = (int64_t{y2} - y1) / kHighScoreEntries;
    for (int32_t place = 1; place <= kHighScoreEntries; ++place) {
        // Step is a whole number, so the remainder is dropped. With ten entries, y1 = 100 and y2 =
        // 405 give a step of 30 and rows at 100, 130 and so on to 370; y2 itself gets no row.
        const auto y = static_cast<float>(y1 + (place - 1) * step);
        const char* name = HighScore_GetName(place);
        s_drawer->draw(static_cast<float>(x1), y, name != nullptr ? name : "");
        char score[kScoreTextBytes];
        std::snprintf(score, sizeof score, "%d", HighScore_GetValue(place));
        // Right-aligned by starting one text width before x2: with x2 = 300 and a text 40 wide,
        // drawing starts at 260.
        s_drawer->draw(static_cast<float>(x2) - s_drawer->width(score), y, score);
    }
}

// Keeps the pointer, not a copy of the struct. A caller can pass the returned drawer back later to
// restore it.
const HighScoreTextDrawer* HighScore_SetTextDrawer(const HighScoreTextDrawer* drawer) {
    const HighScoreTextDrawer* previous = s_drawer;
    s_drawer = drawer;
    return previous;
}

void Interaction_RegisterSplash() {
    Code_AddFunctions(kSplashSettings);
    Code_AddFunctions(kShows);
}

void Interaction_RegisterHighScore() { Code_AddFunctions(kHighScores); }
