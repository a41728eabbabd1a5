/*
 * Keeps linked vertex and pixel programs in s_programs and hands out their indexes; a uniform
 * handle is likewise an index into one program's uniform list. ShaderM_CreateGPUShader builds the
 * tables, links when there is a device and looks up the built-in uniforms once. ShaderM_SetCurrent
 * picks the program that the setters act on; they end in WriteUniform, which changes CPU bytes and
 * marks a buffer dirty, and ShaderM_Commit sends those bytes to OpenGL. ShaderM_ReleaseAll has to
 * run while the device still exists if the GL objects are to be deleted, and ShaderM_RecreateAll
 * does nothing until there is a device again.
 */
#include "OpenGL/ShaderM.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "Files/Support/Common.h"
#include "OpenGL/BuiltinShadersM.h"
#include "OpenGL/GLApi.h"
#include "OpenGL/GraphicsM.h"
#include "OpenGL/Graphics_DisplayM.h"
#include "OpenGL/StateManagerM.h"

namespace {

// User blocks bind after the built-in shaders' five.
constexpr GLuint kFirstUserBlock = kBlockTarget + 1;
constexpr int32_t kRegisterBytes = 16;
constexpr int32_t kMaxTextureUnits = 8;
constexpr int32_t kMaxSamplerRegisters = 16;
constexpr int32_t kMatrixType = 5;

// One block of one stage. Its index in GPUShader::buffers also decides its binding point, so the
// order of that vector must not change after linking.
struct ConstantBuffer {
    int32_t slot;
    int32_t size;
    int32_t stage;  // 0 vertex, 1 pixel
    // Zero-filled and rounded up to whole registers: a size of 20 gives 32 bytes. It outlives the
    // GL buffer, which is how values survive a device reset.
    std::vector<uint8_t> copy;
    // 0 while there is no device or the program is unlinked; ShaderM_Commit skips such a buffer.
    GLuint buffer = 0;
    GLint blockIndex = -1;  // in the linked program; -1 when the GLSL does not use it
    bool dirty = true;
};
struct Sampler {
    std::string name;
    int32_t slot;
    int32_t stage;
};
struct Uniform {
    std::string name;
    int32_t buffer;  // index in the program's constant buffers
    int32_t offset, size, type, columns, rows, elements;
};

// The built-in uniforms a program may declare, in the order of its handles.
enum BuiltinUniform { kMatrices, kLightsDirection, kLightsPosRange, kLightsColour, kAmbient, kLightingEnabled, kBuiltins };
// Indexed by BuiltinUniform, so a new entry needs the same place in both lists.
constexpr const char* kBuiltinNames[kBuiltins] = {"cv_Matrices",     "cv_Lights_Direction", "cv_Lights_PosRange",
                                                  "cv_Lights_Colour", "cv_AmbientColour",    "cv_LightingEnabled"};

// The buffers of both stages share one vector, vertex first, and so do samplers and uniforms. The
// tables are filled once at creation; linking and unlinking touch only the GL names, block indexes
// and dirty flags.
struct GPUShader {
    // Kept after linking, since ShaderM_RecreateAll compiles from these strings again.
    std::string vertexGlsl, pixelGlsl;
    int32_t type = 0;
    GLuint program = 0;
    std::vector<ConstantBuffer> buffers;
    std::vector<Sampler> samplers;
    std::vector<Uniform> uniforms;
    std::vector<ShaderMInput> inputs;
    int32_t baseTexture = -1;
    // Uniform handles looked up at creation, -1 for a name the program does not declare.
    // SetMatrices and SetLights skip the negative ones.
    int32_t builtins[kBuiltins] = {-1, -1, -1, -1, -1, -1};
};

std::vector<GPUShader> s_programs;
// An index into s_programs, -1 or kShaderNoProgram. Program() turns both negative values into a
// null pointer, so the setters and ShaderM_Commit return false for them.
int32_t s_current = -1;
ShaderLightValues s_lightValues;

// The pointer leads into the vector's storage: it goes stale as soon as a program is added or the
// list is cleared, so it must not be kept across calls.
GPUShader* Program(int32_t index) {
    return index >= 0 && index < static_cast<int32_t>(s_programs.size()) ? &s_programs[size_t(index)] : nullptr;
}

std::string Log(GLuint object, bool program) {
    GLint length = 0;
    char text[2048] = {};
    if (program) g_GL.GetProgramInfoLog(object, sizeof text, &length, text);
    else g_GL.GetShaderInfoLog(object, sizeof text, &length, text);
    // OpenGL reports the length without the terminating zero and cuts the text to the buffer, so a
    // long log is shortened to 2047 characters. The clamp keeps an odd length from reaching the
    // string constructor.
    return std::string(text, static_cast<size_t>(std::clamp(length, 0, GLint(sizeof text))));
}

// Returns a shader object that the caller must delete, or 0 after the log has been printed and the
// object deleted.
GLuint Compile(GLenum stage, const std::string& glsl) {
    const GLuint shader = g_GL.CreateShader(stage);
    const char* text = glsl.c_str();
    // The null length array tells OpenGL that the text ends at its zero byte.
    g_GL.ShaderSource(shader, 1, &text, nullptr);
    g_GL.CompileShader(shader);
    GLint ok = GL_FALSE;
    g_GL.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return shader;
    DebugConsole->Output("%s shader compile failed: %s\n", stage == GL_VERTEX_SHADER ? "vertex" : "pixel",
                         Log(shader, false).c_str());
    g_GL.DeleteShader(shader);
    return 0;
}

// Links the kept GLSL and binds its blocks and samplers; 0, -1 or -2 as ShaderM_CreateGPUShader.
int32_t Link(GPUShader& p) {
    const GLuint vertex = Compile(GL_VERTEX_SHADER, p.vertexGlsl);
    if (vertex == 0) return -1;
    const GLuint pixel = Compile(GL_FRAGMENT_SHADER, p.pixelGlsl);
    if (pixel == 0) {
        // The vertex shader has already compiled here and would leak without this.
        g_GL.DeleteShader(vertex);
        return -2;
    }
    const GLuint program = g_GL.CreateProgram();
    g_GL.AttachShader(program, vertex);
    g_GL.AttachShader(program, pixel);
    g_GL.LinkProgram(program);
    // Shaders still attached are only flagged for deletion and go away with the program, so both
    // can be released whether or not the link worked.
    g_GL.DeleteShader(vertex);
    g_GL.DeleteShader(pixel);
    GLint linked = GL_FALSE;
    g_GL.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        DebugConsole->Output("shader link failed: %s\n", Log(program, true).c_str());
        g_GL.DeleteProgram(program);
        return -2;
    }
    // Stored only after a good link: every failure return above leaves p.program at 0 and has
    // created no buffers.
    p.program = program;
    const GLuint target = g_GL.GetUniformBlockIndex(program, "TargetConstantBuffer");
    // The GLSL need not contain this block, and an invalid index must not be passed on to the
    // binding call.
    if (target != GL_INVALID_INDEX) g_GL.UniformBlockBinding(program, target, kBlockTarget);
    for (size_t i = 0; i < p.buffers.size(); ++i) {
        ConstantBuffer& b = p.buffers[i];
        const std::string name = (b.stage == 0 ? "cv_vs_cb" : "cv_ps_cb") + std::to_string(b.slot);
        const GLuint index = g_GL.GetUniformBlockIndex(program, name.c_str());
        b.blockIndex = index == GL_INVALID_INDEX ? -1 : static_cast<GLint>(index);
        // The binding point comes from the index over both stages, not from the slot, so equal
        // slots do not collide. With two vertex buffers and one pixel buffer, the pixel one gets
        // kFirstUserBlock + 2. ShaderM_Commit uses the same sum.
        if (b.blockIndex >= 0) g_GL.UniformBlockBinding(program, index, kFirstUserBlock + static_cast<GLuint>(i));
        g_GL.GenBuffers(1, &b.buffer);
        g_GL.BindBuffer(GL_UNIFORM_BUFFER, b.buffer);
        // A block may be declared larger than the description says: round up to whole registers.
        const int32_t bytes = std::max(kRegisterBytes, (b.size + kRegisterBytes - 1) / kRegisterBytes * kRegisterBytes);
        // Only reserves storage. A size of 0 still gets 16 bytes, and a size of 20 gets 32; the
        // contents follow in ShaderM_Commit.
        g_GL.BufferData(GL_UNIFORM_BUFFER, bytes, nullptr, GL_DYNAMIC_DRAW);
        DisplayM_CheckError("GR_D3D_Device->CreateBuffer", __FILE__, b.stage == 0 ? 770 : 789);
        // The new buffer has no contents yet, so the CPU copy must go up even if no uniform
        // changed since the last upload.
        b.dirty = true;
    }
    // Uniform1i writes to the program in use, so this must come before the sampler loop.
    g_GL.UseProgram(program);
    for (int32_t t = 0; t < kMaxTextureUnits; ++t)
        for (int32_t s = 0; s < kMaxSamplerRegisters; ++s) {
            const std::string name = "cv_t" + std::to_string(t) + "_s" + std::to_string(s);
            const GLint location = g_GL.GetUniformLocation(program, name.c_str());
            // The unit comes from the texture number alone: cv_t2_s5 reads unit 2. Names that the
            // linked program does not use give -1 and are skipped.
            if (location >= 0) g_GL.Uniform1i(location, t);
        }
    g_GL.UseProgram(0);
    return 0;
}

// Can be called on a program that failed to link or was unlinked before, since zero names are
// skipped. With no device the names are just forgotten, without GL calls. The CPU copies and
// uniform tables stay.
void Unlink(GPUShader& p) {
    const bool alive = DisplayM_HasDevice();
    if (p.program != 0 && alive) g_GL.DeleteProgram(p.program);
    p.program = 0;
    for (ConstantBuffer& b : p.buffers) {
        if (b.buffer != 0 && alive) g_GL.DeleteBuffers(1, &b.buffer);
        b.buffer = 0;
    }
}

struct SemanticRow {
    const char* name;
    int32_t usage;
};
constexpr SemanticRow kSemantics[] = {
    {"POSITION", 1}, {"COLOR", 2},        {"NORMAL", 3}, {"TEXCOORD", 4},   {"BLENDWEIGHT", 5}, {"BLENDINDICES", 6},
    {"PSIZE", 7},    {"TANGENT", 8},      {"BINORMAL", 9}, {"TESSFACTOR", 10}, {"POSITIONT", 11}, {"FOG", 12},
};

// The two arrays must not overlap, because out is written while in is still being read.
void Transpose4(float* out, const float* in) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out[r * 4 + c] = in[c * 4 + r];
}

// Copies bytes into a uniform by its layout rules and marks its buffer dirty.
bool WriteUniform(GPUShader& p, int32_t handle, const void* data, int32_t byteLength) {
    // False means only a bad handle. Data of the wrong length is reported or cut to fit and still
    // returns true.
    if (handle < 0 || handle >= static_cast<int32_t>(p.uniforms.size())) return false;
    const Uniform& u = p.uniforms[size_t(handle)];
    ConstantBuffer& b = p.buffers[size_t(u.buffer)];
    uint8_t* base = b.copy.data() + u.offset;
    const auto* in = static_cast<const uint8_t*>(data);
    // Applies to arrays of one-row vectors with fewer than four columns. For a three-column array
    // of size 60, 24 bytes of input make two elements, written at offsets 0 and 16; the input is
    // packed, the buffer is not.
    if (u.columns != 4 && u.elements != 0 && u.rows == 1) {
        // Narrow vectors in an array take one 16-byte register each.
        const int32_t element = u.columns * 4;
        const int32_t count = element > 0 ? byteLength / element : 0;
        if (count == 0) {
            RunnerConsole->Output("Trying to set too little data for shader uniform %s...\n", u.name.c_str());
            return true;
        }
        // The last element needs only its own bytes, not a full register: four three-column
        // elements end at 3 * 16 + 12 = 60. When the whole elements do not fit, nothing is
        // written.
        if ((count - 1) * kRegisterBytes + element > u.size) {
            RunnerConsole->Output("Trying to set too much data for shader uniform %s...\n", u.name.c_str());
            return true;
        }
        for (int32_t i = 0; i < count; ++i)
            std::memcpy(base + i * kRegisterBytes, in + i * element, size_t(element));
        // A partial element goes to the next register when that register lies within the uniform.
        const int32_t partial = byteLength - count * element;
        if (partial > 0) {
            if (count * kRegisterBytes + partial <= u.size)
                std::memcpy(base + count * kRegisterBytes, in + count * element, size_t(partial));
            else
                RunnerConsole->Output("Trying to set too much data for shader uniform %s...\n", u.name.c_str());
        }
    } else if (u.columns == 4 && u.rows == 4 && u.type == kMatrixType && p.type == 1) {
        // Only whole matrices are written: 192 bytes given to a 128-byte uniform store two, and a
        // trailing piece under 64 bytes is dropped.
        const int32_t matrices = std::min(byteLength, u.size) / 64;
        for (int32_t m = 0; m < matrices; ++m) {
            float given[16], stored[16];
            // Going through local arrays avoids any demand on the alignment of either pointer.
            std::memcpy(given, in + 64 * m, 64);
            Transpose4(stored, given);
            std::memcpy(base + 64 * m, stored, 64);
        }
    } else {
        // Plain copy cut to the uniform's size, so 16 bytes given to a 12-byte uniform write 12
        // and leave its neighbour alone.
        std::memcpy(base, in, size_t(std::max(0, std::min(byteLength, u.size))));
    }
    b.dirty = true;
    return true;
}

// Sends all matrix slots as one block in slot order. WriteUniform cuts them to the declared size
// and transposes them where the program's type asks for it.
void SetMatrices(GPUShader& p) {
    if (p.builtins[kMatrices] < 0) return;
    float matrices[kMatrixSlots][16];
    for (int32_t slot = 0; slot < kMatrixSlots; ++slot) GraphicsM_GetMatrix(slot, matrices[slot]);
    WriteUniform(p, p.builtins[kMatrices], matrices, sizeof matrices);
}

void SetLights(GPUShader& p) {
    const ShaderLightValues& v = s_lightValues;
    if (p.builtins[kLightsDirection] >= 0)
        WriteUniform(p, p.builtins[kLightsDirection], v.direction, sizeof v.direction);
    if (p.builtins[kLightsPosRange] >= 0) WriteUniform(p, p.builtins[kLightsPosRange], v.posRange, sizeof v.posRange);
    if (p.builtins[kLightsColour] >= 0) WriteUniform(p, p.builtins[kLightsColour], v.colour, sizeof v.colour);
    if (p.builtins[kAmbient] >= 0) WriteUniform(p, p.builtins[kAmbient], v.ambient, sizeof v.ambient);
    if (p.builtins[kLightingEnabled] >= 0)
        WriteUniform(p, p.builtins[kLightingEnabled], &v.lightingEnabled, sizeof v.lightingEnabled);
}

}  // namespace

// A null name also gives 4, since no row can match it.
int32_t ShaderM_UsageOfSemantic(const char* name) {
    for (const SemanticRow& row : kSemantics)
        if (name != nullptr && strcasecmp(name, row.name) == 0) return row.usage;
    return 4;
}

int32_t ShaderM_CreateGPUShader(ShaderStageSource vertex, ShaderStageSource pixel, int32_t shaderType) {
    GPUShader p;
    p.type = shaderType;
    // Only the GLSL is moved out; the descriptions and input registers are still read below
    // through the same parameters.
    p.vertexGlsl = std::move(vertex.glsl);
    p.pixelGlsl = std::move(pixel.glsl);
    // Index 0 is vertex and 1 is pixel, matching the stage numbers stored in the buffers and
    // samplers.
    const ShaderStageSource* stages[2] = {&vertex, &pixel};
    int32_t firstOfStage[2] = {0, 0};
    for (int32_t stage = 0; stage < 2; ++stage) {
        firstOfStage[stage] = static_cast<int32_t>(p.buffers.size());
        for (const ShaderDescription::ConstantBuffer& cb : stages[stage]->description.constantBuffers) {
            ConstantBuffer b;
            b.slot = cb.slot;
            b.size = std::max(0, cb.size);
            b.stage = stage;
            b.copy.assign(size_t((b.size + kRegisterBytes - 1) / kRegisterBytes * kRegisterBytes), 0);
            p.buffers.push_back(std::move(b));
        }
    }
    // With no device the program is still added, with a GL name of 0, and ShaderM_RecreateAll
    // links it later.
    if (DisplayM_HasDevice()) {
        const int32_t linked = Link(p);
        if (linked < 0) {
            Unlink(p);
            // Nothing has been added to s_programs yet, so a failure uses up no index.
            return linked;
        }
    }
    for (int32_t stage = 0; stage < 2; ++stage) {
        const ShaderDescription& d = stages[stage]->description;
        for (const ShaderDescription::Sampler& s : d.samplers) p.samplers.push_back({s.name, s.slot, stage});
        const int32_t stageBuffers = static_cast<int32_t>(d.constantBuffers.size());
        for (const ShaderDescription::Uniform& u : d.uniforms) {
            // A uniform must lie inside its buffer: the writes trust offset and size.
            if (u.buffer < 0 || u.buffer >= stageBuffers) continue;
            // Turns the stage's own buffer index into the program's: with two vertex buffers,
            // pixel buffer 0 becomes index 2.
            const ConstantBuffer& b = p.buffers[size_t(firstOfStage[stage] + u.buffer)];
            // The sum is made in 64 bits so that large values cannot wrap past the check. The
            // limit is the rounded copy: in a 20-byte buffer, a uniform at offset 16 with size 16
            // passes because the copy has 32 bytes.
            if (u.offset < 0 || u.size < 0 || int64_t(u.offset) + u.size > int64_t(b.copy.size())) continue;
            p.uniforms.push_back({u.name, firstOfStage[stage] + u.buffer, u.offset, u.size, u.type, u.columns, u.rows,
                                  u.elements});
        }
    }
    for (size_t i = 0; i < vertex.description.inputs.size(); ++i) {
        const ShaderDescription::Input& in = vertex.description.inputs[i];
        // Registers match inputs by position; an input with no entry or a negative one is left out
        // of the list.
        const int32_t reg = i < vertex.inputRegisters.size() ? vertex.inputRegisters[i] : -1;
        if (reg >= 0)
            p.inputs.push_back({ShaderM_UsageOfSemantic(in.semantic.c_str()), in.semanticIndex, static_cast<uint32_t>(reg)});
    }
    s_programs.push_back(std::move(p));
    const int32_t index = static_cast<int32_t>(s_programs.size()) - 1;
    // The program must be in the list before the lookups, which take an index. The reference stays
    // good because they do not grow the vector.
    GPUShader& made = s_programs.back();
    made.baseTexture = ShaderM_GetSamplerIndex(index, "cv_BaseTexture");
    for (int b = 0; b < kBuiltins; ++b) made.builtins[b] = ShaderM_GetUniform(index, kBuiltinNames[b]);
    return index;
}

int32_t ShaderM_ProgramCount() { return static_cast<int32_t>(s_programs.size()); }

// The current program keeps its old light values until ShaderM_SetCurrent runs again; unlike
// ShaderM_RefreshMatrices, this writes no uniform.
void ShaderM_SetLightValues(const ShaderLightValues& values) { s_lightValues = values; }

void ShaderM_SetCurrent(int32_t program) {
    // An index outside the list falls back to -1, while kShaderNoProgram is kept so that
    // ShaderM_GetCurrent can tell the two apart.
    s_current = Program(program) != nullptr || program == kShaderNoProgram ? program : -1;
    if (GPUShader* p = Program(s_current)) {
        SetMatrices(*p);
        SetLights(*p);
    }
}
int32_t ShaderM_GetCurrent() { return s_current; }

void ShaderM_RefreshMatrices() {
    if (GPUShader* p = Program(s_current)) SetMatrices(*p);
}

int32_t ShaderM_BaseTextureStage() {
    const GPUShader* p = Program(s_current);
    return p == nullptr ? 0 : p->baseTexture;
}

int32_t ShaderM_GetSamplerIndex(int32_t program, const char* name) {
    const GPUShader* p = Program(program);
    if (p == nullptr || name == nullptr) return -1;
    const std::string prefixed = std::string("sampler__") + name;
    // Both spellings are tested on each entry in one pass, so the earlier entry wins even if a
    // later one matches exactly.
    for (const Sampler& s : p->samplers)
        if (s.name == name || s.name == prefixed) return s.slot;
    return -1;
}

int32_t ShaderM_GetUniform(int32_t program, const char* name) {
    const GPUShader* p = Program(program);
    if (p == nullptr || name == nullptr) return -1;
    const std::string prefixed = std::string("_") + name;
    // The position found is the handle itself. It counts only the uniforms that were accepted at
    // creation.
    for (size_t i = 0; i < p->uniforms.size(); ++i)
        if (p->uniforms[i].name == name || p->uniforms[i].name == prefixed) return static_cast<int32_t>(i);
    return -1;
}

bool ShaderM_SetUniformInts(int32_t handle, int32_t count, const double values[4]) {
    GPUShader* p = Program(s_current);
    if (p == nullptr || count < 1) return false;
    int32_t ints[4] = {};
    // Fractions are cut towards zero: 2.9 becomes 2. Going through 64 bits lets unsigned 32-bit
    // values keep their bit pattern, so 4294967295 becomes -1.
    for (int32_t i = 0; i < std::min(count, 4); ++i) ints[i] = static_cast<int32_t>(static_cast<int64_t>(values[i]));
    // A count over 4 is treated as 4, the size of the values array; a count of 3 sends 12 bytes.
    return WriteUniform(*p, handle, ints, 4 * std::min(count, 4));
}

bool ShaderM_SetUniformFloats(int32_t handle, int32_t count, const double values[4]) {
    GPUShader* p = Program(s_current);
    if (p == nullptr || count < 1) return false;
    float floats[4] = {};
    for (int32_t i = 0; i < std::min(count, 4); ++i) floats[i] = static_cast<float>(values[i]);
    return WriteUniform(*p, handle, floats, 4 * std::min(count, 4));
}

bool ShaderM_SetUniformFloatArray(int32_t handle, int32_t count, const float* values) {
    GPUShader* p = Program(s_current);
    return p != nullptr && count > 0 && WriteUniform(*p, handle, values, 4 * count);
}

bool ShaderM_SetUniformIntArray(int32_t handle, int32_t count, const int32_t* values) {
    GPUShader* p = Program(s_current);
    return p != nullptr && count > 0 && WriteUniform(*p, handle, values, 4 * count);
}

// count is in matrices of 16 floats, so the caller must supply 64 * count bytes.
bool ShaderM_SetUniformMatrices(int32_t handle, int32_t count, const float* matrices) {
    GPUShader* p = Program(s_current);
    return p != nullptr && count > 0 && WriteUniform(*p, handle, matrices, 64 * count);
}

std::vector<uint8_t> ShaderM_UniformBytes(int32_t program, int32_t handle) {
    const GPUShader* p = Program(program);
    if (p == nullptr || handle < 0 || handle >= static_cast<int32_t>(p->uniforms.size())) return {};
    const Uniform& u = p->uniforms[size_t(handle)];
    const uint8_t* base = p->buffers[size_t(u.buffer)].copy.data() + u.offset;
    // These are the stored bytes, so matrices of a type-1 program come back transposed and array
    // elements keep their register gaps.
    return std::vector<uint8_t>(base, base + u.size);
}

bool ShaderM_Commit() {
    GPUShader* p = Program(s_current);
    if (p == nullptr || !DisplayM_HasDevice()) return false;
    if (p->program == 0) return false;
    for (size_t i = 0; i < p->buffers.size(); ++i) {
        ConstantBuffer& b = p->buffers[i];
        if (b.buffer == 0) continue;
        if (b.dirty) {
            g_GL.BindBuffer(GL_UNIFORM_BUFFER, b.buffer);
            g_GL.BufferSubData(GL_UNIFORM_BUFFER, 0, static_cast<GLsizeiptr>(b.copy.size()), b.copy.data());
            b.dirty = false;
        }
        // Clean buffers are bound too: the programs share the same binding points, so another one
        // may have taken them since the last commit.
        g_GL.BindBufferBase(GL_UNIFORM_BUFFER, kFirstUserBlock + static_cast<GLuint>(i), b.buffer);
    }
    g_GL.UseProgram(p->program);
    return true;
}

uint32_t ShaderM_GLProgram(int32_t program) {
    const GPUShader* p = Program(program);
    return p != nullptr ? p->program : 0;
}

// Points into the program list, so the result is good only until a program is added or the list is
// cleared.
const std::vector<ShaderMInput>* ShaderM_Inputs(int32_t program) {
    const GPUShader* p = Program(program);
    return p != nullptr ? &p->inputs : nullptr;
}

void ShaderM_ReleaseAll() {
    for (GPUShader& p : s_programs) Unlink(p);
}

void ShaderM_RecreateAll() {
    if (!DisplayM_HasDevice()) return;
    for (GPUShader& p : s_programs) {
        // Skips programs that are still linked. Link would otherwise overwrite their GL names and
        // leak the objects.
        if (p.program != 0 || p.vertexGlsl.empty()) continue;
        // A program that fails here keeps its index and tables but has a GL name of 0, so
        // ShaderM_Commit returns false for it.
        if (Link(p) < 0) Unlink(p);
    }
}

void ShaderM_DeleteAll() {
    // Has to come before the clear, which would lose the GL names. Indexes start from 0 again
    // afterwards, so old ones must not be reused.
    ShaderM_ReleaseAll();
    s_programs.clear();
    s_current = -1;
}
