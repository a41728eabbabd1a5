// The eight built-in shaders as four programs: colour, textured, 3D and lit 3D. Vertex inputs sit
// at fixed attribute locations by meaning; the uniform blocks are bound to the state manager's
// binding points.
#pragma once
#include <cstdint>

#include "OpenGL/GLApi.h"

enum BuiltinProgram : int {
    kProgramColour = 0,
    kProgramTextured = 1,
    kProgram3D = 2,
    kProgramLit3D = 3,
    kBuiltinProgramCount = 4,
};

// Attribute locations of the built-in shaders' inputs.
enum : GLuint {
    kAttribPosition = 0,
    kAttribColour = 1,
    kAttribTexcoord = 2,
    kAttribNormal = 3,
};

// The inputs a program reads, as (usage, semantic index) pairs in input order: usage 1 position,
// 2 colour, 3 normal, 4 texture coordinates.
struct ShaderInput {
    int32_t usage;
    int32_t semanticIndex;
    GLuint location;
};
struct ShaderInputs {
    const ShaderInput* inputs;
    int count;
};
ShaderInputs BuiltinShaders_Inputs(BuiltinProgram program);

// Each program comes in variants by the alpha test and fog states (the uniform blocks carry
// their values either way).
enum : int {
    kVariantAlphaTest = 0x1,
    kVariantFog = 0x2,
    kShaderVariants = 4,
};
int BuiltinShaders_Variant(bool alphaTest, bool fog);

// Compiles and links one variant of a program; a failure is reported and gives 0.
GLuint BuiltinShaders_Create(BuiltinProgram program, int variant);
void BuiltinShaders_Destroy(GLuint program);
