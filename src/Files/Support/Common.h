// The console interface, the three consoles every layer logs to, the message box every layer shows
// texts with, and UTF-16 narrowing.
//
// This folder also holds: INI documents, memory streams with zlib and the scrambler (Stream,
// Scramble.h), the random generator and the C run-time generator (CrtRandom), MD5/SHA-1, colours,
// the text buffer with base64 and the hash line breaks (TextBuffer), CSV, the script data
// structures (DsTable with "DsMutex" and Value_Compare, their text forms DsText, DsMap, DsList,
// DsGrid, DsQueue) and their JSON conversions (Json).
#pragma once
#include <cstdarg>
#include <cstdint>

// A console logs printf-style lines. Slot order matters to nothing here, but is kept as
// destructor, IsActive, Output.
struct tagIConsole {
    virtual ~tagIConsole() = default;
    virtual bool IsActive(int a, int b) = 0;
    virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

struct DummyConsole : tagIConsole {
    bool IsActive(int, int) override { return true; }
    void Output(const char*, ...) override {}
};

// A console that writes every line to standard error: the floor's default, so code below the runner
// logs somewhere before the runner installs its own consoles (Console_Install).
struct StderrConsole : tagIConsole {
    bool IsActive(int, int) override { return true; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
};

// DebugConsole: start-up steps (silent by default). RunnerConsole: the runner's own warnings.
// OutputConsole: the game's output. Until the runner installs its own, the last two write to
// standard error.
extern tagIConsole* DebugConsole;
extern tagIConsole* RunnerConsole;
extern tagIConsole* OutputConsole;

// Shows a text in a message box; returns the button chosen (1, OK). Until the runner installs its
// box (Common_SetMessageBox), the text goes to RunnerConsole.
int Win32_ShowMessage(const char* text);
using MessageBoxHook = int (*)(const char* text);
// Installs the box Win32_ShowMessage uses; null restores the console default.
void Common_SetMessageBox(MessageBoxHook hook);

// A new memory-manager string holding the low byte of every UTF-16 unit, NUL-terminated.
// The caller frees it with MemoryManager::Free.
char* Common_WideToChar(const char16_t* text);
