// The language table.
#pragma once
#include <cstdint>

bool Language_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
