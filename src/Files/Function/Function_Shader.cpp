// The shader built-ins: selecting a game shader, looking up and setting its uniforms, and the
// texture stages its samplers read.
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Device.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Graphics/Shader.h"
#include "Files/Variable/RValueConvert.h"

namespace {

// Returns void, so a handler can report and leave in one statement with "return Report(...)".
void Report(const char* text) { ErrorReport(text, false); }

// A shader argument: -1 passes as "none"; another index without a shader is reported.
bool ShaderArgument(const RValue* args, int32_t index, int32_t& shader) {
    // The index is stored before it is checked, so the caller's variable is set even when the
    // answer is false; callers leave on false without using it.
    shader = ZVGetInt32(args, index);
    if (Shader_Exists(shader)) return true;
    Report("Illegal shader handle");
    return false;
}

// Uniforms go to the shader that draws next: the batch is drawn and a pending change applied.
void BeforeUniform() {
    // The flush has to come first: geometry already queued was meant to be drawn with the old
    // shader and the old uniform values, and would otherwise pick up the new ones.
    GR_Batch_Flush();
    if (Shader_Changed()) Shader_Apply();
}

// Gives row 0, the only row the uniform built-ins read, or null for a non-array, an array without
// data or one without rows, so that callers need a single null test. The pointer leads into the
// array's own storage and must not be kept beyond the call.
const RValueArrayRow* ArrayRow(const RValue& value) {
    if (value.Kind() != VALUE_ARRAY || value.arr == nullptr || value.arr->rowCount < 1) return nullptr;
    return &value.arr->rows[0];
}

BUILTIN(F_ShaderSet) {
    if (!Shader_Set(ZVGetInt32(args, 0))) Report("Illegal shader handle");
}

// Registered with one argument, but the reset takes none; the row tells the pack tool the same.
constexpr BuiltinArgCounts kShaderResetTakes = ArgCounts({0});

BUILTIN(F_ShaderReset) {
    if (!kShaderResetTakes.Holds(argc)) return Report("shader_set: Illegal argument count");
    Shader_Reset();
}

// Answers with the pending selection, whether or not Shader_Apply has already run for it.
BUILTIN(F_ShaderCurrent) { RValue_SetReal(result, Shader_Pending()); }

BUILTIN(F_ShaderGetUniform) {
    // Set before the checks so that the early return on a bad handle still leaves -1 as the
    // answer.
    RValue_SetReal(result, -1);
    int32_t shader;
    if (!ShaderArgument(args, 0, shader)) return;
    const char* name = ZVGetString(args, 1);
    RValue_SetReal(result, Shader_GetUniform(shader, name));
}

BUILTIN(F_ShaderGetSamplerIndex) {
    RValue_SetReal(result, -1);
    int32_t shader;
    if (!ShaderArgument(args, 0, shader)) return;
    const char* name = ZVGetString(args, 1);
    RValue_SetReal(result, Shader_GetSamplerIndex(shader, name));
}

// shader_set_uniform_f and _i: the uniform and up to four values.
constexpr BuiltinArgCounts kSetUniformTakes = ArgCountRange(2, 5);
// Both variants read the values as reals into the same buffer; Ints only picks the setter that
// receives them.
template <bool Ints>
void F_ShaderSetUniform(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // Runs before the count test, so even a call that sets nothing draws the batch.
    BeforeUniform();
    if (argc < 2) return;
    const int32_t handle = ZVGetInt32(args, 0);
    double values[4] = {};
    // Argument 0 is the uniform, so values start at argument 1. With argc 4, count is 3 and
    // arguments 1 to 3 fill values[0] to values[2]. The cap of 4 keeps the loop inside the buffer.
    const int32_t count = std::min(argc - 1, 4);
    for (int32_t i = 0; i < count; ++i) values[i] = ZVGetReal(args, i + 1);
    if (Ints) Shader_SetUniformInts(handle, count, values);
    else Shader_SetUniformFloats(handle, count, values);
}

// Sends the whole of row 0, converted item by item into a temporary vector of the element type the
// setter takes. The vector lives only to the end of its branch, so its data is valid just for the
// setter call.
template <bool Ints>
void F_ShaderSetUniformArray(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    BeforeUniform();
    if (args[1].Kind() != VALUE_ARRAY) return Report("Illegal argument type");
    const RValueArrayRow* row = ArrayRow(args[1]);
    // A missing row and an empty one get the same report, which leaves at least one element for
    // the setter.
    if (row == nullptr || row->length <= 0) return Report("Illegal array count");
    const int32_t handle = ZVGetInt32(args, 0);
    if (Ints) {
        std::vector<int32_t> ints;
        for (int32_t i = 0; i < row->length; ++i) ints.push_back(RValue_ToInt32(&row->items[i]));
        Shader_SetUniformIntArray(handle, row->length, ints.data());
    } else {
        // Script reals are doubles, so each is narrowed to float here and may lose precision.
        std::vector<float> floats;
        for (int32_t i = 0; i < row->length; ++i) floats.push_back(static_cast<float>(RValue_ToReal(&row->items[i])));
        Shader_SetUniformFloatArray(handle, row->length, floats.data());
    }
}

// Takes no matrix from the script: the uniform handle is the only argument, and the values come
// from the graphics side.
BUILTIN(F_ShaderSetUniformMatrix) {
    BeforeUniform();
    Shader_SetUniformWorldMatrix(ZVGetInt32(args, 0));
}

BUILTIN(F_ShaderSetUniformMatrixArray) {
    BeforeUniform();
    if (args[1].Kind() != VALUE_ARRAY) return Report("Illegal argument type");
    const RValueArrayRow* row = ArrayRow(args[1]);
    if (row == nullptr || row->length < 16) return Report("Illegal array count");
    // Sixteen numbers make one matrix, and whole-number division drops an incomplete last one: a
    // row of 40 gives 2 matrices, 32 floats are sent and the last 8 items are ignored.
    const int32_t matrices = row->length / 16;
    std::vector<float> floats;
    for (int32_t i = 0; i < matrices * 16; ++i) floats.push_back(static_cast<float>(RValue_ToReal(&row->items[i])));
    Shader_SetUniformMatrices(ZVGetInt32(args, 0), matrices, floats.data());
}

BUILTIN(F_ShaderIsCompiled) {
    // A handle that fails the check is reported and also reads as not compiled.
    RValue_SetReal(result, 0);
    int32_t shader;
    if (!ShaderArgument(args, 0, shader)) return;
    RValue_SetReal(result, Shader_Get(shader)->hasError ? 0 : 1);
}

BUILTIN(F_ShadersAreSupported) { RValue_SetReal(result, 1); }

BUILTIN(F_TextureSetStage) {
    // Queued geometry must be drawn while the stage still holds its old texture; changing the
    // stage first would alter what that geometry samples.
    GR_Batch_Flush();
    const int32_t stage = ZVGetInt32(args, 0);
    Shader_SetTextureStage(stage, Graphics_TextureIdArg(args, 1));
}

// 1 / the size of the GPU texture the shader samples (raw pixels are stored rounded up to powers
// of two); 1 for -1 or a texture not loaded.
template <bool Width>
void F_TextureGetTexelSize(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
    int32_t width = 0, height = 0;
    const int32_t id = Graphics_TextureIdArg(args, 0);
    // The id is tested first, so the size is never asked for -1. A size of 0 stands for "no
    // texture" and keeps the division below from dividing by zero. A texture stored 512 wide gives
    // 1 / 512, even if its image was only 300 wide.
    const int32_t size = id != -1 && GR_Texture_GetGPUSize(id, width, height) ? (Width ? width : height) : 0;
    RValue_SetReal(result, size > 0 ? 1.0 / size : 1.0);
}

// The two rows with a count of -1 take their limits from kSetUniformTakes instead, two to five
// arguments. The float and int rows share one template each, as do the texel width and height
// rows.
constexpr BuiltinRow kShaderBuiltins[] = {
    {"shader_set", "shader I", F_ShaderSet, 1},
    {"shader_reset", "", F_ShaderReset, 1, kShaderResetTakes},
    {"shader_current", "-> id", F_ShaderCurrent, 0},
    {"shader_get_uniform", "shader I, name S -> id", F_ShaderGetUniform, 2},
    {"shader_get_sampler_index", "shader I, name S -> real", F_ShaderGetSamplerIndex, 2},
    {"shader_set_uniform_f", "uniform I, value F, [value F], [value F], [value F]", F_ShaderSetUniform<false>, -1, kSetUniformTakes},
    {"shader_set_uniform_i", "uniform I, value F, [value F], [value F], [value F]", F_ShaderSetUniform<true>, -1, kSetUniformTakes},
    {"shader_set_uniform_f_array", "uniform I, array A", F_ShaderSetUniformArray<false>, 2},
    {"shader_set_uniform_i_array", "uniform I, array A", F_ShaderSetUniformArray<true>, 2},
    {"shader_set_uniform_matrix", "uniform I", F_ShaderSetUniformMatrix, 1},
    {"shader_set_uniform_matrix_array", "uniform I, array A", F_ShaderSetUniformMatrixArray, 2},
    {"shader_is_compiled", "shader I -> bool", F_ShaderIsCompiled, 1},
    {"shaders_are_supported", "-> bool", F_ShadersAreSupported, 0},
    {"texture_set_stage", "sampler slot I, texture I", F_TextureSetStage, 2},
    {"texture_get_texel_width", "texture I -> real", F_TextureGetTexelSize<true>, 1},
    {"texture_get_texel_height", "texture I -> real", F_TextureGetTexelSize<false>, 1},
};

}  // namespace

// The handlers and the table are private to this unit, so this call is what makes them reachable
// from scripts.
void InitShaderFunctions() { Code_AddFunctions(kShaderBuiltins); }
