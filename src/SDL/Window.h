// The window-system door of the runner (SDL2 stands in for the Win32 window, message queue and
// message boxes). Nothing outside src/SDL includes SDL headers.
#pragma once
#include <string>

// Starts the event subsystem once per process; safe to call again.
bool Window_InitEvents();
void Window_ShutdownEvents();

// Drains the event queue without blocking; a quit event clears Run_Running and stops the drain.
void Win32_ProcessMessages();
// Queues a quit event, seen by the next Win32_ProcessMessages.
void Win32_PostQuit();

// The main window's caption ("" before one is set).
const std::string& Window_GetCaption();
void Window_SetCaption(const std::string& caption);

// Shows a modal message box with an OK button; false when no display can show one.
bool Window_ShowMessageBox(const std::string& title, const std::string& text);

// The main window: created by start-up with the header's size, destroyed at shutdown. Without a
// display (or in headless runs) only its size and caption are kept.
bool MainWindow_Create(int width, int height);
void MainWindow_Destroy();
int MainWindow_Width();
int MainWindow_Height();
