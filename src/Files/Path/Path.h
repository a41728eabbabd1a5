// Paths: the table of path resources.
#pragma once
#include <cstdint>

void Path_ResetTable();
void Path_ClearTable();
bool Path_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
int32_t Path_Count();
