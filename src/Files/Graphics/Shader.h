// Shader resources.
#pragma once
#include <cstdint>

bool Shader_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
int32_t Shader_Count();
// A slot holds a shader record (empty slots have none).
bool Shader_Exists(int32_t index);
// The name of a slot's shader; null for a slot without a record or without a name in the package.
const char* Shader_GetName(int32_t index);
// The first slot whose shader has exactly this name; -1 when none.
int32_t Shader_Find(const char* name);

// True while a script's shader is set: drawing that would use the built-in colour shader gives its
// vertices textured (on the white texture) so the game's shader gets the layout it expects. No
// script shader can be set yet, so this is false.
bool Shader_UserShaderCurrent();
