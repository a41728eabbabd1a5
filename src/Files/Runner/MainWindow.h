// The main window as the runner opens and hears it: created from the header and the options, the
// window and input events of the window-system door turned into window state and input, and the
// window and window state the display door draws with.
#pragma once
#include <cstdint>

// The game's window size fitted to a screen of screenWidth x screenHeight: a window too wide or
// too tall for it is cut to fit, in proportion when the header asks to keep the aspect ratio.
struct WindowSize {
    int32_t width;
    int32_t height;
};
WindowSize MainWindow_FitToScreen(int32_t width, int32_t height, int32_t screenWidth, int32_t screenHeight,
                                  uint32_t infoFlags);

// Creates the main window hidden, with the header's size (fitted to the screen), style flags and
// display name, and sets the cursor. Headless runs keep only the size and caption. False, with the
// failure on OutputConsole, when no window could be made; start-up goes on without one.
bool MainWindow_Create(int width, int height);
// Closes the window and forgets the window state.
void MainWindow_Destroy();
// The client size: as kept by the window state (0 x 0 before creation).
int MainWindow_Width();
int MainWindow_Height();

// Gives the window-system door the runner's handling of window events (quit, close, focus,
// minimise, resize) and of keyboard, mouse and text input, and the display door its window and
// the window state it keeps.
void MainWindow_InstallEvents();
