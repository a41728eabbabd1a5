// The process entry: one-off set-up, the restart loop and the main loop.
#pragma once
#include <string>

// Runs the whole life of the process on the given arguments; returns the exit code.
int Runner_Main(int argc, const char* const* argv);

// Moves every plain file of the working directory whose name holds "@" to the path formed by
// turning each "@" into a folder separator, creating the folders. Read-only and hidden files,
// and anything but regular files, stay where they are.
void Win32_MoveAtNamedFiles();
// True when the working directory is the folder of the game file (the only place where the
// "@" files are moved); false without a game file.
bool Runner_InGameFolder(const std::string& gameFile);

// Set by Runner_Restart when the restart loop must run another pass.
extern bool Runner_RestartRequested;
// 1 in the first pass of the restart loop, 0 in every later one.
extern bool Runner_FirstPass;
// The command line of the current pass as UTF-8.
extern std::string Runner_CommandLineText;
