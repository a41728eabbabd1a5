// Graphics built-ins of the display (desktop size, modes, anti-aliasing and vertical sync, the
// system pointer) and the main window (place, size, caption, colour, cursor, full screen, size
// limits, the mouse in window and view coordinates). Names kept for other platforms' games answer
// 0 or do nothing.
#pragma once
#include <array>

#include "Files/Code/Code_Function.h"

// One list holds the script name, signature text, handler and argument count of each display and
// window built-in, and is expanded twice: once to declare the handlers and once to fill the table.
// Adding a built-in therefore takes one new row here and a handler in the source file. Several
// names may share a handler, as the two spellings of colour do. Each line but the last needs its
// closing backslash, and a // comment inside the list would swallow the rows after it, because
// lines are joined before comments are removed.
#define GRAPHICS_DISPLAY_WINDOW_ROWS(ROW)                                                          \
    ROW("display_get_width", "-> real", F_DisplayGetWidth, 0)                                      \
    ROW("display_get_height", "-> real", F_DisplayGetHeight, 0)                                    \
    ROW("display_get_colordepth", "-> real", F_DisplayGetColourDepth, 0)                           \
    ROW("display_get_frequency", "-> real", F_DisplayGetFrequency, 0)                              \
    ROW("display_get_orientation", "-> real", F_DisplayGetOrientation, 0)                          \
    ROW("display_set_size", "w I, h I -> bool", F_DisplaySetSize, 2)                               \
    ROW("display_set_colordepth", "bits I -> bool", F_DisplaySetColourDepth, 1)                    \
    ROW("display_set_frequency", "frequency I -> bool", F_DisplaySetFrequency, 1)                  \
    ROW("display_set_all", "w I, h I, frequency I, bits I -> bool", F_DisplaySetAll, 4)            \
    ROW("display_test_all", "w I, h I, frequency I, bits I -> bool", F_DisplayTestAll, 4)          \
    ROW("display_reset", "aa level I, vsync B", F_DisplayReset, 2)                                 \
    ROW("display_mouse_get_x", "-> real", F_DisplayMouseGetX, 0)                                   \
    ROW("display_mouse_get_y", "-> real", F_DisplayMouseGetY, 0)                                   \
    ROW("display_mouse_set", "x I, y I", F_DisplayMouseSet, 2)                                     \
    ROW("display_set_ui_visibility", "flags V", F_WindowAnswerZero, 1)                             \
    ROW("display_get_windows_vertex_buffer_method", "-> real", F_WindowAnswerZero, 0)              \
    ROW("display_get_windows_alternate_sync", "-> bool", F_WindowAnswerZero, 0)                    \
    ROW("display_set_windows_vertex_buffer_method", "method V", F_WindowAnswerZero, 1)             \
    ROW("display_set_windows_alternate_sync", "enable V", F_WindowAnswerZero, 1)                   \
    ROW("window_get_x", "-> real", F_WindowGetX, 0)                                                \
    ROW("window_get_y", "-> real", F_WindowGetY, 0)                                                \
    ROW("window_get_width", "-> real", F_WindowGetWidth, 0)                                        \
    ROW("window_get_height", "-> real", F_WindowGetHeight, 0)                                      \
    ROW("window_set_position", "x I, y I", F_WindowSetPosition, 2)                                 \
    ROW("window_set_size", "w I, h I", F_WindowSetSize, 2)                                         \
    ROW("window_set_rectangle", "x I, y I, w I, h I", F_WindowSetRectangle, 4)                     \
    ROW("window_center", "", F_WindowCenter, 0)                                                    \
    ROW("window_set_caption", "caption S", F_WindowSetCaption, 1)                                  \
    ROW("window_get_caption", "-> string", F_WindowGetCaption, 0)                                  \
    ROW("window_set_colour", "colour I", F_WindowSetColour, 1)                                     \
    ROW("window_set_color", "colour I", F_WindowSetColour, 1)                                      \
    ROW("window_get_colour", "-> real", F_WindowGetColour, 0)                                      \
    ROW("window_get_color", "-> real", F_WindowGetColour, 0)                                       \
    ROW("window_set_cursor", "cursor I", F_WindowSetCursor, 1)                                     \
    ROW("window_get_cursor", "-> real", F_WindowGetCursor, 0)                                      \
    ROW("window_set_fullscreen", "full B", F_WindowSetFullscreen, 1)                               \
    ROW("window_get_fullscreen", "-> bool", F_WindowGetFullscreen, 0)                              \
    ROW("window_get_visible", "-> bool", F_WindowGetVisible, 0)                                    \
    ROW("window_set_min_width", "width I", F_WindowSetMinWidth, 1)                                 \
    ROW("window_set_max_width", "width I", F_WindowSetMaxWidth, 1)                                 \
    ROW("window_set_min_height", "height I", F_WindowSetMinHeight, 1)                              \
    ROW("window_set_max_height", "height I", F_WindowSetMaxHeight, 1)                              \
    ROW("window_mouse_get_x", "-> real", F_WindowMouseGetX, 0)                                     \
    ROW("window_mouse_get_y", "-> real", F_WindowMouseGetY, 0)                                     \
    ROW("window_mouse_set", "x I, y I", F_WindowMouseSet, 2)                                       \
    ROW("window_view_mouse_get_x", "view I -> real", F_WindowViewMouseGetX, 1)                     \
    ROW("window_view_mouse_get_y", "view I -> real", F_WindowViewMouseGetY, 1)                     \
    ROW("window_views_mouse_get_x", "-> real", F_WindowViewsMouseGetX, 0)                          \
    ROW("window_views_mouse_get_y", "-> real", F_WindowViewsMouseGetY, 0)                          \
    ROW("window_get_visible_rects", "x1 F, y1 F, x2 F, y2 F -> array", F_WindowGetVisibleRects, 4) \
    ROW("window_get_showborder", "-> bool", F_WindowAnswerZero, 0)                                 \
    ROW("window_get_showicons", "-> bool", F_WindowAnswerZero, 0)                                  \
    ROW("window_get_sizeable", "-> bool", F_WindowAnswerZero, 0)                                   \
    ROW("window_get_stayontop", "-> bool", F_WindowAnswerZero, 0)                                  \
    ROW("window_set_showborder", "show V", F_WindowIgnore, 1)                                      \
    ROW("window_set_showicons", "show V", F_WindowIgnore, 1)                                       \
    ROW("window_set_sizeable", "sizeable V", F_WindowIgnore, 1)                                    \
    ROW("window_set_stayontop", "stay on top V", F_WindowIgnore, 1)                                \
    ROW("window_set_visible", "visible V", F_WindowIgnore, 1)                                      \
    ROW("window_default", "", F_WindowIgnore, 0)                                                   \
    ROW("window_view_mouse_set", "view V, x V, y V", F_WindowIgnore, 3)                            \
    ROW("window_views_mouse_set", "x V, y V", F_WindowIgnore, 2)

// Declares the handlers ahead of the table, whose rows refer to them. A handler named in several
// rows, such as F_WindowAnswerZero, is declared once per row, which C++ allows for identical
// function declarations. There is no semicolon here, so each expanded row has to bring its own.
// The table after it takes its length from std::to_array, so a new row needs no size changed by
// hand, unlike the text table with its written 19. A row whose handler is never defined still
// compiles and fails only at link time.
GRAPHICS_DISPLAY_WINDOW_ROWS(BUILTIN_ROW_DECLARE)
inline constexpr auto kDisplayWindowRows = std::to_array<BuiltinRow>({GRAPHICS_DISPLAY_WINDOW_ROWS(BUILTIN_ROW_ENTRY)});
