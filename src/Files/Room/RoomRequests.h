// The room and game commands: room-change requests, game end and restart. None of them switches
// rooms or ends anything itself; each sets the request that the main loop applies after the frame,
// so a later request in the same frame replaces an earlier one.
#pragma once
#include <cstdint>

// Requests the room and resets the transition kind. A room that does not exist is a fatal error
// and the request becomes a stop; false then.
bool Command_RoomGoto(int32_t room);
// The neighbour of the current room in the room order; past either end is a fatal error and a
// stop.
void Command_RoomGotoNext();
void Command_RoomGotoPrevious();
void Command_RoomRestart();
void Command_GameEnd();
void Command_GameRestart();

// The end of the game for the rest of the runner (the loader, the window, the error paths).
void Game_End();
