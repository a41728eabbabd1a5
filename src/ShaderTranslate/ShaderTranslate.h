// The shader-translation door: Direct3D shader-model-4/5 bytecode to GLSL, through vkd3d-shader
// (bytecode to SPIR-V) and SPIRV-Cross (SPIR-V to GLSL). The only includer of either library's
// headers. vkd3d-shader aborts or loops on some malformed bytecode, so the runner never calls
// ShaderTranslate_ToGlsl itself: the translator program (corvane-shaders) does, one request at a
// time on its standard input (ShaderTranslateWire.h), and the runner checks every blob
// (Dxbc_Check) before handing it over.
//
// What the GLSL looks like, so that the runner can bind it:
//   - constant buffer b of a stage is the block cv_vs_cb<b> or cv_ps_cb<b> (equal-sized cb0 of
//     both stages would otherwise merge), a vec4 array in std140: the 16-byte register layout;
//   - texture t sampled with sampler s is the sampler2D cv_t<t>_s<s>, bound to unit t;
//   - vertex inputs keep their input register as location; outputs o<N> and pixel inputs v<N>
//     are cv_varying<N> (GLSL 3.30 links varyings by name);
//   - both stages declare the block TargetConstantBuffer {vec4 orientation;} (x: -1 drawing
//     into a texture, else 1; y: the target's height): the vertex stage finishes as the built-in
//     shaders do (y by the orientation, z' = 2z - w), and the pixel stage's SV_Position has its
//     origin at the top of what the target shows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "ShaderTranslate/Dxbc.h"

struct ShaderTranslation {
    bool ok = false;
    std::string glsl;   // when ok
    std::string error;  // otherwise: the libraries' messages
};

// glslVersion: the GLSL version to target (at least 330 is used).
ShaderTranslation ShaderTranslate_ToGlsl(DxbcStage stage, const uint8_t* bytes, size_t size, int glslVersion);
