// The runner's side of the translator process (corvane-shaders beside the executable, or the
// program CORVANE_SHADER_TRANSLATOR names): one child for the run, started on first use, asked one
// shader at a time. A shader that kills the translator or takes longer than the limit is refused and
// the translator starts again for the next; without a translator every shader is refused, with one
// debug line.
#pragma once
#include <cstdint>
#include <string>

#include "ShaderTranslate/Dxbc.h"

struct ShaderTranslatorResult {
    bool ok = false;
    std::string glsl;   // when ok
    std::string cause;  // otherwise
};

ShaderTranslatorResult ShaderTranslator_Translate(DxbcStage stage, const uint8_t* bytes, uint32_t size, int glslVersion);
// Ends the child (game end, tests).
void ShaderTranslator_Stop();
// The time one shader may take, in milliseconds (tests shorten it).
void ShaderTranslator_SetTimeLimit(int32_t milliseconds);
