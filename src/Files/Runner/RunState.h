// The run state shared by the main loop, the frame step and room switching.
#pragma once
#include <cstdint>
#include <string>

// Room-change requests held in Run_NewRoom besides a room index (0 and above).
enum : int32_t {
    kRoomNone = -1,
    kRoomEndGame = -100,
    kRoomRestartGame = -200,
    kRoomStop = -400,
};

extern bool Run_Running;
extern bool Run_Paused;
extern int32_t Run_NewRoom;

// Game scalars reset at pre-init.
struct RunScalars {
    int32_t transitionKind = 0;
    int32_t score = 0;
    int32_t lives = -1;
    double health = 100.0;
    bool showScore = true;
    bool showLives = false;
    bool showHealth = false;
    int32_t cursorSprite = -1;
    int32_t viewCurrent = 0;
    bool drawingOn = true;
    int32_t frameCounter = 0;
};
extern RunScalars g_RunScalars;

void Run_InitState();
void Run_ClearDeferredLists();
// Starts the game after loading and preparing it, and enters the main loop.
void Run_Start();
void Run_StartGame();
void Run_EnterMainLoop();
void Run_FreePersistentCopies();

// Game end, the restart decision after a run, and the release of the run's state.
void Run_EndGame();
void Runner_Restart();
void Run_FreeState();

// Another game asked for by the running one (its path, its save folder); empty when none.
struct RequestedGame {
    std::string game;
    std::string saveFolder;
    std::string exitGame;
};
extern RequestedGame g_RequestedGame;
