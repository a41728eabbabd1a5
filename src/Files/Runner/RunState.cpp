#include "Files/Runner/RunState.h"

#include <cstdio>

#include "Files/IO/LoadSave.h"
#include "Files/Runner/ChangeLists.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/Console.h"
#include "Files/Runner/EntryPoint.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Variable/Variables.h"
#include "SDL/Window.h"

bool Run_Running = false;
bool Run_Paused = false;
int32_t Run_NewRoom = kRoomNone;
RunScalars g_RunScalars;

void Run_InitState() {
    Run_Running = false;
    Run_Paused = false;
    Run_NewRoom = kRoomNone;
    g_RunScalars = RunScalars{};
}

void Run_ClearDeferredLists() {
    DepthChangeList.Clear();
    ObjectChangeList.Clear();
    ActivationChangeList.Clear();
}

// Rooms and their instances arrive with the game world; the game then starts in its first room.
void Run_StartGame() {}

void Run_Start() {
    if (!Run_Running) {
        Run_Running = true;
        Run_StartGame();
    }
    Run_Running = true;
    Run_Paused = false;
    Run_EnterMainLoop();
}

void Run_EnterMainLoop() {
    Win32_ProcessMessages();
    DebugConsole->Output("**********************************.\n");
    DebugConsole->Output("Entering main loop.\n");
    DebugConsole->Output("**********************************.\n");
}

void Run_FreePersistentCopies() {}

RequestedGame g_RequestedGame;

void Run_EndGame() {}

// Picks the next pass of the restart loop: another game that the running one asked for, or the
// game this one was started from ("-exit").
void Runner_Restart() {
    char line[4096];
    if (!g_RequestedGame.game.empty()) {
        if (!g_RequestedGame.exitGame.empty()) {
            std::snprintf(line, sizeof line, "-game \"%s\" -exit \"%s\"", g_RequestedGame.game.c_str(),
                          g_RequestedGame.exitGame.c_str());
            std::printf("%s\n", line);
            g_StartedByAnotherGame = true;
        } else {
            std::snprintf(line, sizeof line, "-game \"%s\"", g_RequestedGame.game.c_str());
        }
        Runner_CommandLineText = line;
        Runner_RestartRequested = true;
        g_RequestedGame = RequestedGame{};
    } else if (!g_CommandLine.exitFile.empty()) {
        std::snprintf(line, sizeof line, "-game \"%s\"", g_CommandLine.exitFile.c_str());
        Runner_CommandLineText = line;
        g_StartedByAnotherGame = false;
        Runner_RestartRequested = true;
        g_CommandLine.exitFile.clear();
        g_GameHeader.gameName.clear();
    }
}

void Run_FreeState() {
    g_CommandLine.gameFile.clear();
    LoadSave_ResetRunState();
    Variable_BuiltIn_ResetWorkingDirectory();
    g_GameHeader.gameId = 0;
    GlobalObject_Free();
}
