// Shader resources.
#pragma once
#include <cstdint>

bool Shader_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
int32_t Shader_Count();
