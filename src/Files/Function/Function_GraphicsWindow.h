// Graphics built-ins of the display (desktop size, modes, anti-aliasing and vertical sync, the
// system pointer) and the main window (place, size, caption, colour, cursor, full screen, size
// limits, the mouse in window and view coordinates). Names kept for other platforms' games answer
// 0 or do nothing.
#pragma once
#include <array>

#include "Files/Code/Code_Function.h"

#define GRAPHICS_DISPLAY_WINDOW_ROWS(ROW)                                   \
    ROW("display_get_width", F_DisplayGetWidth, 0)                          \
    ROW("display_get_height", F_DisplayGetHeight, 0)                        \
    ROW("display_get_colordepth", F_DisplayGetColourDepth, 0)               \
    ROW("display_get_frequency", F_DisplayGetFrequency, 0)                  \
    ROW("display_get_orientation", F_DisplayGetOrientation, 0)              \
    ROW("display_set_size", F_DisplaySetSize, 2)                            \
    ROW("display_set_colordepth", F_DisplaySetColourDepth, 1)               \
    ROW("display_set_frequency", F_DisplaySetFrequency, 1)                  \
    ROW("display_set_all", F_DisplaySetAll, 4)                              \
    ROW("display_test_all", F_DisplayTestAll, 4)                            \
    ROW("display_reset", F_DisplayReset, 2)                                 \
    ROW("display_mouse_get_x", F_DisplayMouseGetX, 0)                       \
    ROW("display_mouse_get_y", F_DisplayMouseGetY, 0)                       \
    ROW("display_mouse_set", F_DisplayMouseSet, 2)                          \
    ROW("display_set_ui_visibility", F_WindowAnswerZero, 1)                 \
    ROW("display_get_windows_vertex_buffer_method", F_WindowAnswerZero, 0)  \
    ROW("display_get_windows_alternate_sync", F_WindowAnswerZero, 0)        \
    ROW("display_set_windows_vertex_buffer_method", F_WindowAnswerZero, 1)  \
    ROW("display_set_windows_alternate_sync", F_WindowAnswerZero, 1)        \
    ROW("window_get_x", F_WindowGetX, 0)                                    \
    ROW("window_get_y", F_WindowGetY, 0)                                    \
    ROW("window_get_width", F_WindowGetWidth, 0)                            \
    ROW("window_get_height", F_WindowGetHeight, 0)                          \
    ROW("window_set_position", F_WindowSetPosition, 2)                      \
    ROW("window_set_size", F_WindowSetSize, 2)                              \
    ROW("window_set_rectangle", F_WindowSetRectangle, 4)                    \
    ROW("window_center", F_WindowCenter, 0)                                 \
    ROW("window_set_caption", F_WindowSetCaption, 1)                        \
    ROW("window_get_caption", F_WindowGetCaption, 0)                        \
    ROW("window_set_colour", F_WindowSetColour, 1)                          \
    ROW("window_set_color", F_WindowSetColour, 1)                           \
    ROW("window_get_colour", F_WindowGetColour, 0)                          \
    ROW("window_get_color", F_WindowGetColour, 0)                           \
    ROW("window_set_cursor", F_WindowSetCursor, 1)                          \
    ROW("window_get_cursor", F_WindowGetCursor, 0)                          \
    ROW("window_set_fullscreen", F_WindowSetFullscreen, 1)                  \
    ROW("window_get_fullscreen", F_WindowGetFullscreen, 0)                  \
    ROW("window_get_visible", F_WindowGetVisible, 0)                        \
    ROW("window_set_min_width", F_WindowSetMinWidth, 1)                     \
    ROW("window_set_max_width", F_WindowSetMaxWidth, 1)                     \
    ROW("window_set_min_height", F_WindowSetMinHeight, 1)                   \
    ROW("window_set_max_height", F_WindowSetMaxHeight, 1)                   \
    ROW("window_mouse_get_x", F_WindowMouseGetX, 0)                         \
    ROW("window_mouse_get_y", F_WindowMouseGetY, 0)                         \
    ROW("window_mouse_set", F_WindowMouseSet, 2)                            \
    ROW("window_view_mouse_get_x", F_WindowViewMouseGetX, 1)                \
    ROW("window_view_mouse_get_y", F_WindowViewMouseGetY, 1)                \
    ROW("window_views_mouse_get_x", F_WindowViewsMouseGetX, 0)              \
    ROW("window_views_mouse_get_y", F_WindowViewsMouseGetY, 0)              \
    ROW("window_get_visible_rects", F_WindowGetVisibleRects, 4)             \
    ROW("window_get_showborder", F_WindowAnswerZero, 0)                     \
    ROW("window_get_showicons", F_WindowAnswerZero, 0)                      \
    ROW("window_get_sizeable", F_WindowAnswerZero, 0)                       \
    ROW("window_get_stayontop", F_WindowAnswerZero, 0)                      \
    ROW("window_set_showborder", F_WindowIgnore, 1)                         \
    ROW("window_set_showicons", F_WindowIgnore, 1)                          \
    ROW("window_set_sizeable", F_WindowIgnore, 1)                           \
    ROW("window_set_stayontop", F_WindowIgnore, 1)                          \
    ROW("window_set_visible", F_WindowIgnore, 1)                            \
    ROW("window_default", F_WindowIgnore, 0)                                \
    ROW("window_view_mouse_set", F_WindowIgnore, 3)                         \
    ROW("window_views_mouse_set", F_WindowIgnore, 2)                       

GRAPHICS_DISPLAY_WINDOW_ROWS(BUILTIN_ROW_DECLARE)
inline constexpr auto kDisplayWindowRows = std::to_array<BuiltinRow>({GRAPHICS_DISPLAY_WINDOW_ROWS(BUILTIN_ROW_ENTRY)});
