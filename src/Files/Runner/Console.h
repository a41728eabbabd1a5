// The runner's three consoles: DebugConsole (start-up steps, silent unless -debugoutput),
// RunnerConsole (the runner's own warnings) and OutputConsole (the game's output).
#pragma once
#include <string>

#include "Files/Support/Common.h"

// Lines are formatted into a buffer of this size; longer text is cut to one byte less.
constexpr int kConsoleLineBytes = 4096;

struct TConsole : tagIConsole {
    explicit TConsole(bool usesDebugFile) : m_usesDebugFile(usesDebugFile) {}
    bool IsActive(int, int) override { return true; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void OutputV(const char* format, va_list args);

private:
    bool m_usesDebugFile;
};

// Makes the runner's consoles the ones every layer logs to (DebugConsole silent until
// -debugoutput), and the window's message box the one Win32_ShowMessage shows. The runner calls it
// first thing; programs that use the runner's code without its entry point call it themselves.
void Console_Install();

// Turns DebugConsole into a console that prints like RunnerConsole (the -debugoutput option).
void Console_EnableDebugConsole();
// Back to the silent debug console (a new pass of the restart loop starts silent).
void Console_ResetDebugConsole();

// The runner's message box: titled with the main window's caption (empty before one is set).
// Headless runs and machines without a display only log the text.
int Console_ShowMessageBox(const char* text);
