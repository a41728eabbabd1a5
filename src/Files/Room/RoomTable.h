// The room table as the room files share it (not for other callers: they use Room.h).
#pragma once
#include <cstdint>
#include <string>

class CRoom;

// Deletes every room and makes count empty slots with empty names.
void RoomTable_Reset(uint32_t count);
// Puts a room (being read) under its index; the table deletes it from then on.
void RoomTable_Put(uint32_t index, CRoom* room);
void RoomTable_SetName(uint32_t index, const std::string& name);
