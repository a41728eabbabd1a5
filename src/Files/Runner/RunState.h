// Room switching, game start and game end, acting on the run state below (Context/RunState.h).
#pragma once
#include <cstdint>
#include <vector>

#include "Files/Context/RunState.h"
#include "Files/Room/RunningRooms.h"

class CRoom;

void Run_ClearDeferredLists();
// Starts the game after loading and preparing it, and enters the main loop.
void Run_Start();
// Event lists, game scalars, the extensions' initialization functions and the first room (unless
// the debug server waits for its debugger's first resume: see Run_EnterFirstRoom). False when an
// initialization function failed: the game does not start. Every start (also after game_restart)
// sets the option draw colour again in newer games, the cursor from the show-cursor option and
// texture interpolation from the header; the options chunk's window and draw colours already took
// effect as it was read, so the global initialisation code sees them.
bool Run_StartGame();
void Run_EnterMainLoop();

// Leaves the current room for another: the old room's end, then the new room's start.
void SwitchRoom(int32_t room);
// The room's end events (and, ending the game, the clean-up and game-end events); persistent
// instances are set aside for the next room; the running copy is deleted unless the room is
// persistent.
void Run_EndRoom(bool endingGame);
// Enters a room: its kept running copy, or a new one made from its definition; carried instances
// join it; create events, creation code, the game-start event (clearInput: the game's first
// room), the room's creation code and the room-start event follow. A headless run ends after the
// first room's creation code.
void Run_StartRoom(int32_t room, bool clearInput);
// The game's first room (input cleared), at game start or, for a game that waited for its
// debugger, at the debugger's first resume: one room change asked for while it starts is followed
// at once, a further one waits for the main loop.
void Run_EnterFirstRoom();
// After each frame: carries out the room-change request (end, restart, stop, another room).
void Run_ApplyRoomRequest();

// Shutdown: the persistent instances still carried between rooms, and every running room copy.
void Run_FreePersistentCopies();
void Run_FreeRunningRooms();

// Game end (of a started game: the extensions' finalization functions after the rooms), the
// restart decision after a run, and the release of the run's state. The end puts back the default
// cursor, the text and draw state and the render-state cache's defaults.
void Run_EndGame();
void Runner_Restart();
void Run_FreeState();
