#include "Files/Room/RunningRooms.h"

#include "Files/Physics/Physics.h"
#include "Files/Room/Room.h"

namespace {

std::vector<CRoom*> s_runningRooms;

}  // namespace

void Run_SetCurrentRoom(CRoom* room) { Run_CurrentRoom = room; }

CRoom* Run_RunningRoom(int32_t room) {
    return room >= 0 && static_cast<size_t>(room) < s_runningRooms.size() ? s_runningRooms[static_cast<size_t>(room)]
                                                                          : nullptr;
}

int32_t Run_RunningRoomCount() { return static_cast<int32_t>(s_runningRooms.size()); }
std::vector<CRoom*>& Run_RunningRoomSlots() { return s_runningRooms; }

void Run_DeleteRunningRoom(CRoom* room) {
    // Clearing a room forgets its physics world without deleting it.
    Physics_FreeRoomWorld(room);
    delete room;
}
