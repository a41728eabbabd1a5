// Shader resources.
#pragma once
#include <cstdint>

bool Shader_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
int32_t Shader_Count();
// The first slot whose shader has exactly this name; -1 when none.
int32_t Shader_Find(const char* name);
