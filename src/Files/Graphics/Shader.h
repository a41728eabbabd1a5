// Shader resources: the package's SHDR records as CShaders, each with its GPU program (or the
// reason it has none), the selection scripts make with shader_set and shader_reset, and the
// built-in uniforms a selected shader receives.
//
// A record is {name, type (bit 31: an extension follows), eight source entries in vertex/pixel
// pairs for four targets, n, n attribute names, [version v, v >= 1: four {offset, size} blobs,
// v >= 2: two more offsets]}; this runner reads the fourth pair: descriptions of Direct3D bytecode
// (OpenGL/ShaderM.h), whose bytecode is checked here and translated by the translator process.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct CShader {
    int32_t index = 0;
    std::string name;
    int32_t type = 0;
    uint32_t sources[8] = {};
    uint32_t blobs[4] = {}, blobSizes[4] = {};
    uint32_t extra[2] = {};
    bool hasError = false;
    std::string errorText;
    uint8_t errorStage = 0;  // 0 vertex, 1 pixel
    std::vector<std::string> attributes;
    int32_t program = -1;
};

bool Shader_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
int32_t Shader_Count();
// Shaders are numbered by the records of the chunk with the empty ones (offset 0) left out: the
// second shader of a chunk that lists "empty, A, B" is B, index 1.
bool Shader_Exists(int32_t index);
CShader* Shader_Get(int32_t index);
// The name of a shader; null for an index without one or a shader without a name in the package.
const char* Shader_GetName(int32_t index);
// The first slot whose shader has exactly this name; -1 when none.
int32_t Shader_Find(const char* name);
// Forgets every shader (game end, tests).
void Shader_FreeAll();

// The selection: pending is what shader_set chose, current what draws. Select does nothing when
// the shader is already pending; Apply draws the pending batch, makes pending current and sets
// the built-in uniforms (reporting a broken shader's error text each time).
void Shader_Select(int32_t index);
void Shader_Apply();
int32_t Shader_Pending();
int32_t Shader_Current();
bool Shader_Changed();

// shader_set and shader_reset as scripts and layers use them: set selects and applies at once
// when the shader differs from the current one (false, changing nothing, for an index other than
// -1 without a shader); reset draws the batch and returns to the built-in shaders.
bool Shader_Set(int32_t index);
void Shader_Reset();

// Uniforms and samplers of a shader's program by name (-1 when none), and writes into the current
// shader's uniforms (false for a bad handle or no current program).
int32_t Shader_GetUniform(int32_t index, const char* name);
int32_t Shader_GetSamplerIndex(int32_t index, const char* name);
bool Shader_SetUniformInts(int32_t handle, int32_t count, const double values[4]);
bool Shader_SetUniformFloats(int32_t handle, int32_t count, const double values[4]);
bool Shader_SetUniformFloatArray(int32_t handle, int32_t count, const float* values);
bool Shader_SetUniformIntArray(int32_t handle, int32_t count, const int32_t* values);
bool Shader_SetUniformMatrices(int32_t handle, int32_t count, const float* matrices);
// The uniform receives the current world matrix.
bool Shader_SetUniformWorldMatrix(int32_t handle);
// Binds a texture id's texture to a stage (none for -1 or a texture not loaded).
void Shader_SetTextureStage(int32_t stage, int32_t texture);

// True while a script's shader is current (selected with shader_set and applied): drawing that
// would go untextured goes as textured vertices on the white texture then, so the shader's
// sampler has something to read.
bool Shader_UserShaderCurrent();
