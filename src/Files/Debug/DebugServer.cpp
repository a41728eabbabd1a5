#include "Files/Debug/DebugServer.h"

#include <string>

namespace {
bool s_running = false;
std::string s_output;
}  // namespace

bool Debug_ServerRunning() { return s_running; }
void Debug_AppendOutput(const char* text) {
    if (s_running && text) s_output += text;
}

// The debugger protocol is not served yet, so no server can be created.
bool Debug_StartServer(int) { return false; }
