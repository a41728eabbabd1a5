// Extension packages.
#pragma once
#include <cstdint>

bool Extension_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
bool Extension_Prepare();
int32_t Extension_Count();
