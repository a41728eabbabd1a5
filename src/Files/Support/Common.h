// The console interface, the console that prints nothing, and UTF-16 narrowing.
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

// A new memory-manager string holding the low byte of every UTF-16 unit, NUL-terminated.
// The caller frees it with MemoryManager::Free.
char* Common_WideToChar(const char16_t* text);
