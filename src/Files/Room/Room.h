// Rooms: the room table and the room order.
#pragma once
#include <cstdint>
#include <vector>

void Room_InitTable();
bool Room_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
// Stores the room order read from the header.
bool Room_LoadOrder(const std::vector<int32_t>& order);
int32_t Room_OrderCount();
int32_t Room_Count();
void Room_FreeAll();
void MotionGrid_FreeAll();
