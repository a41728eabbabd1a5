// Script resources.
#pragma once
#include <cstdint>

void Script_ClearTable();
bool Script_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
bool Script_Prepare();
void Script_FreeAll();
int32_t Script_Count();
