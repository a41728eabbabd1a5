// The process entry: one-off set-up, the restart loop and the main loop.
//
// The runner's files: EntryPoint (the entry point and restart loop), CommandLine (the parser),
// Startup (start-up and shutdown order and the hooks it installs), GameLoader (the package loader
// and its two chunk walks), Package with the shared bounds-checked ChunkReader, ResourceChunk and
// GameHeader (the package reader, a library of its own), GameHeaderLoad (the header values'
// readers), MainWindow (the main window as the runner creates and hears it, and the tables it fills
// for the window, input and display doors), Options (the options chunk and options.ini), Console
// (the consoles), RunState (game start, room switching, game end and restart), FrameStep with
// EventPasses (the step, alarm, time-line and other-event passes), the asynchronous pass, Timing
// (main-loop pacing), Exit (exit codes and every way out, with the one standard-error line of a
// failed start).
#pragma once
#include <string>
#include <vector>

#include "Files/Context/RunState.h"

// Runs the whole life of the process on the given arguments; returns the exit code.
int Runner_Main(int argc, const char* const* argv);

// Moves every plain file of the working directory whose name holds "@" to the path formed by
// turning each "@" into a folder separator, creating the folders. Read-only and hidden files,
// and anything but regular files, stay where they are; so does a file whose new path would lead
// out of the working directory (a leading "@", a ".." part, a folder that is a link).
void Win32_MoveAtNamedFiles();
// The game a pass runs: the file typed after -game, made absolute; none when -game was given no
// name; else defaultGame (data.win beside the executable, or none).
std::string Runner_NamedGameFile(const std::string& defaultGame);
// True when the working directory is the folder of the game file (the only place where the
// "@" files are moved); false without a game file.
bool Runner_InGameFolder(const std::string& gameFile);

// Set by Runner_Restart when the restart loop must run another pass.
extern bool Runner_RestartRequested;
// Runner_FirstPass (true in the first pass of the restart loop only) is in Context/RunState.h.
// The arguments of the current pass, one token each: the process's own, or those the restart
// gives the next game.
extern std::vector<std::string> Runner_Arguments;
