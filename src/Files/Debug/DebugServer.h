// The remote debugger's presence as the rest of the runner sees it. The server itself is not
// built yet: it never runs, so nothing is ever appended.
#pragma once

// Read before every script run (a running debugger sends runs to the debug loop), so inline.
extern bool g_DebugServerRunning;
inline bool Debug_ServerRunning() { return g_DebugServerRunning; }
// Adds a logged line to the output the debugger collects while its server runs.
void Debug_AppendOutput(const char* text);
// Opens the debugger's TCP server on the port; false when it cannot be created.
bool Debug_StartServer(int port);
