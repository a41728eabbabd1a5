// The run state every layer above reads: running, paused and the room-change request, the running
// room, the event being performed, the game scalars, the frame rates and another game asked for.
// Room switching and game end, which act on it, are the runner's (Runner/RunState.h).
#pragma once
#include <cstdint>
#include <string>

class CRoom;

// Room-change requests held in Run_NewRoom besides a room index (0 and above).
enum : int32_t {
    kRoomNone = -1,
    kRoomEndGame = -100,
    kRoomRestartGame = -200,
    kRoomLoadGame = -300,  // load the saved game named by g_SaveGameLoadName
    kRoomStop = -400,
};

extern bool Run_Running;
// Set when the window reports a quit (closed, SIGINT, SIGTERM); cleared as each pass of the restart
// loop begins and when the game starts running. A quit that arrives during start-up ends the run
// as soon as the main loop would begin, instead of being lost when the game starts running.
extern bool Run_QuitRequested;
extern bool Run_Paused;
// Off: frames are not paced at all (the debugger's switch).
extern bool Run_TimingEnabled;
extern int32_t Run_NewRoom;

// The running room (null before the first room is entered and after the game ends) and its index;
// the rooms (Room/Room.h) and the runner set them, the views, the window's mapping and the
// debugger read them.
extern CRoom* Run_CurrentRoom;
extern int32_t Run_CurrentRoomIndex;

// The event being performed, as the report names it: type -1 while a shader is compiled, 100000
// for a time line; number is the subtype or the time-line moment; object is the object or
// time-line index. The event dispatcher keeps it; event_type and friends, the error report and a
// shader's compile report read it.
enum : int32_t {
    kEventTypeShaderCompile = -1,
    kEventTypeTimeLine = 100000,
};
struct CurrentEventState {
    int32_t type = 0;
    int32_t number = 0;
    int32_t object = 0;
    int32_t action = 0;
    bool fragmentShader = false;  // while type is kEventTypeShaderCompile
    std::string shaderName;
};
extern CurrentEventState CurrentEvent;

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

// Frames counted in the previous whole second (`fps`), and the rate the last frame's own work
// would allow (`fps_real`): a million over the microseconds from the scene's begin to its end,
// the present left out, as the debug overlay measured it.
extern int32_t Run_Fps;
extern float Run_FpsReal;

// Running, paused, the room-change request and the game scalars back to their start values.
void Run_InitState();

// Another game asked for by the running one (its path, its save folder); empty when none.
struct RequestedGame {
    std::string game;
    std::string saveFolder;
    std::string exitGame;
};
extern RequestedGame g_RequestedGame;
// The first game file of this process: the game another game started from it returns to.
extern std::string g_FirstGameFile;

// True in the first pass of the restart loop, false in every later one (zvg_player_restarted).
extern bool Runner_FirstPass;
