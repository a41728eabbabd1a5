/*
 * Defines the shared run state with its start values and resets part of it.
 */
#include "Files/Context/RunState.h"

bool Run_Running = false;
bool Run_QuitRequested = false;
bool Run_Paused = false;
bool Run_TimingEnabled = true;
int32_t Run_NewRoom = kRoomNone;
CRoom* Run_CurrentRoom = nullptr;
int32_t Run_CurrentRoomIndex = -1;
CurrentEventState CurrentEvent;
RunScalars g_RunScalars;
int32_t Run_Fps = 0;
float Run_FpsReal = 0.0f;
RequestedGame g_RequestedGame;
std::string g_FirstGameFile;
bool Runner_FirstPass = true;

// Leaves Run_QuitRequested, the current room and the frame rates untouched.
void Run_InitState() {
    Run_Running = false;
    Run_Paused = false;
    Run_NewRoom = kRoomNone;
    g_RunScalars = RunScalars{};
}
