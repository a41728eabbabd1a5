// The remote debugger's presence as the rest of the runner sees it. The server itself is not
// built yet: it never runs, so nothing is ever appended.
#pragma once

bool Debug_ServerRunning();
// Adds a logged line to the output the debugger collects while its server runs.
void Debug_AppendOutput(const char* text);
// Opens the debugger's TCP server on the port; false when it cannot be created.
bool Debug_StartServer(int port);
