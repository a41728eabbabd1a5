#include "Files/Room/Room.h"

#include "Files/Runner/ResourceChunk.h"

namespace {
ResourceChunk s_rooms;
std::vector<int32_t> s_roomOrder;
}  // namespace

void Room_InitTable() {
    s_rooms.Clear();
    s_roomOrder.clear();
}
bool Room_Load(const uint8_t* body, uint32_t length, const uint8_t*) { return s_rooms.Load(body, length); }
bool Room_LoadOrder(const std::vector<int32_t>& order) {
    s_roomOrder = order;
    return true;
}
int32_t Room_OrderCount() { return static_cast<int32_t>(s_roomOrder.size()); }
int32_t Room_Count() { return s_rooms.Count(); }
void Room_FreeAll() { Room_InitTable(); }
void MotionGrid_FreeAll() {}

CRoom* Run_CurrentRoom = nullptr;
int32_t Run_CurrentRoomIndex = -1;

CRoom::CRoom() = default;
CRoom::~CRoom() = default;
