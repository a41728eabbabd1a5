// Graphics built-ins of the display (desktop size, modes, anti-aliasing and vertical sync, the
// system pointer) and the main window (place, size, caption, colour, cursor, full screen, size
// limits, the mouse in window and view coordinates). Names kept for other platforms' games answer
// 0 or do nothing.
#pragma once
#include <array>

#include "Files/Code/Code_Function.h"

#define GRAPHICS_DISPLAY_WINDOW_ROWS(ROW)                                   \
    ROW("display_get_width", "-> real", F_DisplayGetWidth, 0)                          \
    ROW("display_get_height", "-> real", F_DisplayGetHeight, 0)                        \
    ROW("display_get_colordepth", "-> real", F_DisplayGetColourDepth, 0)               \
    ROW("display_get_frequency", "-> real", F_DisplayGetFrequency, 0)                  \
    ROW("display_get_orientation", "-> real", F_DisplayGetOrientation, 0)              \
    ROW("display_set_size", "arg1 V, arg2 V -> real", F_DisplaySetSize, 2)                            \
    ROW("display_set_colordepth", "arg1 V -> real", F_DisplaySetColourDepth, 1)               \
    ROW("display_set_frequency", "arg1 V -> real", F_DisplaySetFrequency, 1)                  \
    ROW("display_set_all", "arg1 V, arg2 V, arg3 V, arg4 V -> bool", F_DisplaySetAll, 4)                              \
    ROW("display_test_all", "arg1 V, arg2 V, arg3 V, arg4 V -> bool", F_DisplayTestAll, 4)                            \
    ROW("display_reset", "arg1 V, arg2 V -> real", F_DisplayReset, 2)                                 \
    ROW("display_mouse_get_x", "-> real", F_DisplayMouseGetX, 0)                       \
    ROW("display_mouse_get_y", "-> real", F_DisplayMouseGetY, 0)                       \
    ROW("display_mouse_set", "arg1 V, arg2 V -> real", F_DisplayMouseSet, 2)                          \
    ROW("display_set_ui_visibility", "arg1 V -> real", F_WindowAnswerZero, 1)                 \
    ROW("display_get_windows_vertex_buffer_method", "", F_WindowAnswerZero, 0)  \
    ROW("display_get_windows_alternate_sync", "", F_WindowAnswerZero, 0)        \
    ROW("display_set_windows_vertex_buffer_method", "arg1 V -> real", F_WindowAnswerZero, 1)  \
    ROW("display_set_windows_alternate_sync", "arg1 V -> real", F_WindowAnswerZero, 1)        \
    ROW("window_get_x", "-> real", F_WindowGetX, 0)                                    \
    ROW("window_get_y", "-> real", F_WindowGetY, 0)                                    \
    ROW("window_get_width", "-> real", F_WindowGetWidth, 0)                            \
    ROW("window_get_height", "-> real", F_WindowGetHeight, 0)                          \
    ROW("window_set_position", "arg1 V, arg2 V -> real", F_WindowSetPosition, 2)                      \
    ROW("window_set_size", "arg1 V, arg2 V -> real", F_WindowSetSize, 2)                              \
    ROW("window_set_rectangle", "arg1 V, arg2 V, arg3 V, arg4 V -> real", F_WindowSetRectangle, 4)                    \
    ROW("window_center", "", F_WindowCenter, 0)                                 \
    ROW("window_set_caption", "arg1 V -> string", F_WindowSetCaption, 1)                        \
    ROW("window_get_caption", "-> string", F_WindowGetCaption, 0)                        \
    ROW("window_set_colour", "arg1 V -> real", F_WindowSetColour, 1)                          \
    ROW("window_set_color", "arg1 V -> real", F_WindowSetColour, 1)                           \
    ROW("window_get_colour", "-> real", F_WindowGetColour, 0)                          \
    ROW("window_get_color", "-> real", F_WindowGetColour, 0)                           \
    ROW("window_set_cursor", "arg1 V -> real", F_WindowSetCursor, 1)                          \
    ROW("window_get_cursor", "-> real", F_WindowGetCursor, 0)                          \
    ROW("window_set_fullscreen", "arg1 V -> bool", F_WindowSetFullscreen, 1)                  \
    ROW("window_get_fullscreen", "-> bool", F_WindowGetFullscreen, 0)                  \
    ROW("window_get_visible", "-> bool", F_WindowGetVisible, 0)                        \
    ROW("window_set_min_width", "arg1 V -> real", F_WindowSetMinWidth, 1)                     \
    ROW("window_set_max_width", "arg1 V -> real", F_WindowSetMaxWidth, 1)                     \
    ROW("window_set_min_height", "arg1 V -> real", F_WindowSetMinHeight, 1)                   \
    ROW("window_set_max_height", "arg1 V -> real", F_WindowSetMaxHeight, 1)                   \
    ROW("window_mouse_get_x", "-> real", F_WindowMouseGetX, 0)                         \
    ROW("window_mouse_get_y", "-> real", F_WindowMouseGetY, 0)                         \
    ROW("window_mouse_set", "arg1 V, arg2 V -> real", F_WindowMouseSet, 2)                            \
    ROW("window_view_mouse_get_x", "arg1 V -> real", F_WindowViewMouseGetX, 1)                \
    ROW("window_view_mouse_get_y", "arg1 V -> real", F_WindowViewMouseGetY, 1)                \
    ROW("window_views_mouse_get_x", "-> real", F_WindowViewsMouseGetX, 0)              \
    ROW("window_views_mouse_get_y", "-> real", F_WindowViewsMouseGetY, 0)              \
    ROW("window_get_visible_rects", "arg1 V, arg2 V, arg3 V, arg4 V -> array", F_WindowGetVisibleRects, 4)             \
    ROW("window_get_showborder", "", F_WindowAnswerZero, 0)                     \
    ROW("window_get_showicons", "", F_WindowAnswerZero, 0)                      \
    ROW("window_get_sizeable", "", F_WindowAnswerZero, 0)                       \
    ROW("window_get_stayontop", "", F_WindowAnswerZero, 0)                      \
    ROW("window_set_showborder", "arg1 V -> real", F_WindowIgnore, 1)                         \
    ROW("window_set_showicons", "arg1 V -> real", F_WindowIgnore, 1)                          \
    ROW("window_set_sizeable", "arg1 V -> real", F_WindowIgnore, 1)                           \
    ROW("window_set_stayontop", "arg1 V -> real", F_WindowIgnore, 1)                          \
    ROW("window_set_visible", "arg1 V -> real", F_WindowIgnore, 1)                            \
    ROW("window_default", "-> real", F_WindowIgnore, 0)                                \
    ROW("window_view_mouse_set", "arg1 V, arg2 V, arg3 V -> real", F_WindowIgnore, 3)                         \
    ROW("window_views_mouse_set", "arg1 V, arg2 V -> real", F_WindowIgnore, 2)                       

GRAPHICS_DISPLAY_WINDOW_ROWS(BUILTIN_ROW_DECLARE)
inline constexpr auto kDisplayWindowRows = std::to_array<BuiltinRow>({GRAPHICS_DISPLAY_WINDOW_ROWS(BUILTIN_ROW_ENTRY)});
