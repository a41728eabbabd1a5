// The running copies of the rooms: the current room's, and those of persistent rooms left behind,
// which are entered again as they were. Room switching (src/Files/Runner/RunState) fills them; the
// saved game writes and replaces them.
#pragma once
#include <cstdint>
#include <vector>

class CRoom;

void Run_SetCurrentRoom(CRoom* room);
// The running copy of a room index (kept while a persistent room is not current), or null.
CRoom* Run_RunningRoom(int32_t room);
// The running copies by room index, for room switching and the saved game that writes and
// replaces them.
int32_t Run_RunningRoomCount();
std::vector<CRoom*>& Run_RunningRoomSlots();
// Deletes a running copy (its physics world first).
void Run_DeleteRunningRoom(CRoom* room);
