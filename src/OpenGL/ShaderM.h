// Game shaders as GPU programs: a vertex and a pixel stage linked from GLSL that the translator
// made of the game's bytecode, with the tables the shader description beside the bytecode gives
// (constant buffers, uniforms, samplers, vertex inputs). Uniform values go into CPU copies of the
// constant buffers; copies marked dirty go up whole before a draw. Programs are made at load,
// never removed; a device reset re-links them from the kept GLSL and the copies stay.
//
// Each constant buffer b of a stage is the GLSL block cv_vs_cb<b> / cv_ps_cb<b> (vec4 arrays in
// std140: the 16-byte register layout), bound above the built-in shaders' blocks; the sampler
// cv_t<T>_s<S> reads texture unit T.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// A stage's description, as the game package gives it (names copied).
struct ShaderDescription {
    struct ConstantBuffer {
        std::string name;
        int32_t slot;
        int32_t size;
    };
    struct Uniform {
        std::string name;
        int32_t buffer;  // index among the stage's own constant buffers
        int32_t offset, size, type, columns, rows, elements;
    };
    struct Sampler {
        std::string name;
        int32_t slot;
    };
    struct Input {
        std::string semantic;
        int32_t semanticIndex;
    };
    std::vector<ConstantBuffer> constantBuffers;
    std::vector<Uniform> uniforms;
    std::vector<Sampler> samplers;
    std::vector<Input> inputs;
};

// Semantic names to usage codes (case-insensitive; any other name counts as texture coordinates).
int32_t ShaderM_UsageOfSemantic(const char* name);

// What a stage brings: its description, its GLSL, and for the vertex stage the input register
// of each description input (by semantic name and index), -1 when the bytecode has none.
struct ShaderStageSource {
    ShaderDescription description;
    std::string glsl;
    std::vector<int32_t> inputRegisters;
};

// Makes a program: an index >= 0, -1 when the vertex stage does not compile, -2 when the pixel
// stage or the link fails (the device's log goes to the debug console). shaderType picks the
// matrix rule: a 4 x 4 uniform of a type-1 shader is transposed as it is written.
int32_t ShaderM_CreateGPUShader(ShaderStageSource vertex, ShaderStageSource pixel, int32_t shaderType);
int32_t ShaderM_ProgramCount();

// What the built-in light uniforms of a program receive when it becomes current: the lights as
// the engine's light built-ins keep them (not the fixed-function lighting block, whose directions
// point the way the light travels). Colours are already multiplied by their light's enabled value.
struct ShaderLightValues {
    float direction[8][4] = {};                   // cv_Lights_Direction
    float posRange[8][4] = {};                    // cv_Lights_PosRange
    float colour[8][4] = {};                      // cv_Lights_Colour
    float ambient[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // cv_AmbientColour
    int32_t lightingEnabled = 0;                  // cv_LightingEnabled
};
// Kept for every later ShaderM_SetCurrent.
void ShaderM_SetLightValues(const ShaderLightValues& values);

// The program that draws (-1: the built-in shaders). Setting it also sets its built-in uniforms
// from the matrices and the light values given last (cv_Matrices, cv_Lights_*, cv_AmbientColour,
// cv_LightingEnabled).
// kShaderNoProgram stands for a script's shader that has no program (it did not compile): drawing
// then goes through the colour shaders, and no uniform takes a value.
constexpr int32_t kShaderNoProgram = -2;
void ShaderM_SetCurrent(int32_t program);
int32_t ShaderM_GetCurrent();
// The matrices changed: the current program's cv_Matrices follows.
void ShaderM_RefreshMatrices();
// The texture stage of the current program's cv_BaseTexture: 0 with no program, -1 when the
// program has none (the batch texture is then bound nowhere).
int32_t ShaderM_BaseTextureStage();

// Lookups by name, first match with vertex stage first: exact, then "sampler__" + name (samplers)
// or "_" + name (uniforms). -1 when none.
int32_t ShaderM_GetSamplerIndex(int32_t program, const char* name);
int32_t ShaderM_GetUniform(int32_t program, const char* name);

// Writes into the current program's uniform; false for a bad handle or no current program.
bool ShaderM_SetUniformInts(int32_t handle, int32_t count, const double values[4]);
bool ShaderM_SetUniformFloats(int32_t handle, int32_t count, const double values[4]);
bool ShaderM_SetUniformFloatArray(int32_t handle, int32_t count, const float* values);
bool ShaderM_SetUniformIntArray(int32_t handle, int32_t count, const int32_t* values);
bool ShaderM_SetUniformMatrices(int32_t handle, int32_t count, const float* matrices);
// The bytes of a program's uniform as its constant buffer holds them (tests).
std::vector<uint8_t> ShaderM_UniformBytes(int32_t program, int32_t handle);

// Before a draw with the current program: uploads the dirty constant buffers, binds all of them,
// and uses the program. False when there is no usable current program.
bool ShaderM_Commit();
uint32_t ShaderM_GLProgram(int32_t program);
// The program's vertex inputs as (usage, semantic index, attribute location).
struct ShaderMInput {
    int32_t usage;
    int32_t semanticIndex;
    uint32_t location;
};
const std::vector<ShaderMInput>* ShaderM_Inputs(int32_t program);

// Device reset: the GL objects go (the CPU copies stay); made again from the kept GLSL.
void ShaderM_ReleaseAll();
void ShaderM_RecreateAll();
// Forgets every program (a new game).
void ShaderM_DeleteAll();
