/*
 * Holds the console pointers that logging goes through and the replaceable hook behind the message
 * box. The default hook prints to whatever RunnerConsole points to at the moment of the call, so
 * swapping that pointer redirects those texts too.
 */
#include "Files/Support/Common.h"

#include <cstdio>

#include "Platform/MemoryManager.h"

namespace {
DummyConsole s_silentConsole;
StderrConsole s_stderrConsole;

int LogMessage(const char* text) {
    RunnerConsole->Output("%s\n", text);
    return 1;
}
MessageBoxHook s_messageBox = LogMessage;
}  // namespace

tagIConsole* DebugConsole = &s_silentConsole;
tagIConsole* RunnerConsole = &s_stderrConsole;
tagIConsole* OutputConsole = &s_stderrConsole;

void StderrConsole::Output(const char* format, ...) {
    if (format == nullptr) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

int Win32_ShowMessage(const char* text) { return s_messageBox(text != nullptr ? text : ""); }

void Common_SetMessageBox(MessageBoxHook hook) { s_messageBox = hook != nullptr ? hook : LogMessage; }

char* Common_WideToChar(const char16_t* text) {
    uint32_t units = 0;
    if (text != nullptr)
        while (text[units] != 0) ++units;
    char* out = static_cast<char*>(MemoryManager::Alloc(units + 1, __FILE__, __LINE__, true));
    if (out == nullptr) return nullptr;
    // U+0141 becomes 'A' (0x41), and a unit whose low byte is 0, such as U+0100, ends the result
    // early for C string functions.
    for (uint32_t i = 0; i < units; ++i) out[i] = static_cast<char>(text[i] & 0xFF);
    out[units] = '\0';
    return out;
}
