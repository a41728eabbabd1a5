#include "Files/Room/RunningRooms.h"

#include "Files/Room/Room.h"
#include "Files/Variable/Instance.h"

namespace {

std::vector<CRoom*> s_runningRooms;

}  // namespace

// Another room's instances (a persistent room taken back keeps its moving ones) are the
// movement pass's to look at again.
void Run_SetCurrentRoom(CRoom* room) {
    Run_CurrentRoom = room;
    g_InstanceMotionPending = true;
}

CRoom* Run_RunningRoom(int32_t room) {
    return room >= 0 && static_cast<size_t>(room) < s_runningRooms.size() ? s_runningRooms[static_cast<size_t>(room)]
                                                                          : nullptr;
}

int32_t Run_RunningRoomCount() { return static_cast<int32_t>(s_runningRooms.size()); }
std::vector<CRoom*>& Run_RunningRoomSlots() { return s_runningRooms; }

void Run_DeleteRunningRoom(CRoom* room) {
    if (const auto deleted = Instance_PhysicsHooks().roomDeleted) deleted(room);
    delete room;
}
