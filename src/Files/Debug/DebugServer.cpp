#include "Files/Debug/DebugServer.h"

#include <string>

bool g_DebugServerRunning = false;

namespace {
std::string s_output;
}  // namespace

void Debug_AppendOutput(const char* text) {
    if (g_DebugServerRunning && text) s_output += text;
}

// The debugger protocol is not served yet, so no server can be created.
bool Debug_StartServer(int) { return false; }
