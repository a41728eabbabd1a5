/*
 * Builds the table of shaders from the package's records and tracks which one drawing uses.
 * Loading has two passes: the first parses every record and checks it against the package's
 * bounds, and the second checks, translates and compiles the bytecode. A failure in the first pass
 * empties the table, while one in the second leaves the shader in its slot with an error text and
 * program -1. Selection then moves from s_pending to s_current in Shader_Apply, which flushes the
 * batch, reports a broken shader and hands the program to ShaderM. The uniform functions forward
 * to ShaderM.
 */
#include "Files/Graphics/Shader.h"

#include <strings.h>
#include <iterator>
#include <memory>

#include "Files/Code/AssetKinds.h"
#include "Files/Code/Code_Error.h"
#include "Files/Graphics/Device.h"
#include "Files/Graphics/Graphics3D.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Graphics/ShaderTranslator.h"
#include "Files/Runner/ResourceChunk.h"
#include "Files/Support/Common.h"
#include "OpenGL/GraphicsM.h"
#include "OpenGL/Graphics_DisplayM.h"
#include "OpenGL/ShaderM.h"
#include "OpenGL/TexturesM.h"
#include "ShaderTranslate/Dxbc.h"

namespace {

// A shader's position here equals its index field. The pointers keep each CShader at a fixed
// address while the vector grows.
std::vector<std::unique_ptr<CShader>> s_shaders;
int32_t s_pending = -1;
int32_t s_current = -1;
// True while s_pending differs from s_current, that is, while a selection still waits for
// Shader_Apply.
bool s_changed = false;

constexpr uint32_t kExtensionBit = 0x80000000u;
// The description block's header: 13 words; record sizes in bytes.
constexpr uint32_t kDescriptionHeader = 52;
// The strides between records, which can be larger than what is read: an input record spans five
// words, of which two are used.
constexpr uint32_t kConstantBufferRecord = 20, kUniformRecord = 32, kSamplerRecord = 12, kTextureRecord = 12,
                   kInputRecord = 20;
// This runner's pair of source entries: the fourth.
constexpr int kVertexEntry = 6, kPixelEntry = 7;

// A stage as the package holds it: the parsed description and where its bytecode lies.
struct StageBlock {
    ShaderDescription description;
    uint32_t bytecode = 0, bytecodeSize = 0;
};

// A name at an offset from the block's start; 0 is no name. False when it does not lie in the package.
bool BlockName(ChunkReader& package, uint32_t block, uint32_t offset, std::string& out) {
    out.clear();
    if (offset == 0) return true;
    // The sum is formed in 64 bits and clamped, because a plain 32-bit sum could wrap to a valid
    // place: block 0xFFFFFF00 with offset 0x200 would become 0x100. The comparison with the
    // unclamped sum then refuses it.
    return Package_ReadString(package.data, package.size, uint32_t(std::min<uint64_t>(uint64_t(block) + offset, UINT32_MAX)), out) &&
           uint64_t(block) + offset < package.size;
}

// Every count, offset and size of the block checked against the package.
bool ReadDescription(ChunkReader& package, uint32_t block, StageBlock& out, const char** why) {
    *why = "a shader description lies outside the package";
    if (!package.Has(block, kDescriptionHeader)) return false;
    // Words 1 to 5 are the record counts, 6 the bytecode's size, 7 to 11 the record offsets in the
    // same order as the counts, and 12 the bytecode's offset. Offsets count from the block's
    // start, not the package's.
    uint32_t words[13];
    for (int i = 0; i < 13; ++i) words[i] = package.U32(block + 4ull * i);
    const uint32_t counts[5] = {words[1], words[2], words[3], words[4], words[5]};
    const uint32_t sizes[5] = {kConstantBufferRecord, kUniformRecord, kSamplerRecord, kTextureRecord, kInputRecord};
    // The product needs 64 bits: 0x10000000 uniform records of 32 bytes would come to 0 in 32 bits
    // and pass. Passing this check also bounds the loops below, whose counts come straight from
    // the package.
    for (int k = 0; k < 5; ++k)
        if (!package.Has(uint64_t(block) + words[7 + k], uint64_t(counts[k]) * sizes[k])) {
            *why = "a shader description's records lie outside the package";
            return false;
        }
    if (!package.Has(uint64_t(block) + words[12], words[6])) {
        *why = "a shader's bytecode lies outside the package";
        return false;
    }
    ShaderDescription& d = out.description;
    *why = "a shader description's name lies outside the package";
    for (uint32_t i = 0; i < counts[0]; ++i) {
        // Record i starts i strides after the table: with i = 2, a constant buffer lies 40 bytes
        // past words[7]. The words at +8 and +12 are skipped.
        const uint64_t r = uint64_t(block) + words[7] + uint64_t(i) * kConstantBufferRecord;
        ShaderDescription::ConstantBuffer cb;
        if (!BlockName(package, block, package.U32(r), cb.name)) return false;
        cb.slot = package.S32(r + 4);
        cb.size = package.S32(r + 16);
        d.constantBuffers.push_back(cb);
    }
    for (uint32_t i = 0; i < counts[1]; ++i) {
        const uint64_t r = uint64_t(block) + words[8] + uint64_t(i) * kUniformRecord;
        ShaderDescription::Uniform u;
        if (!BlockName(package, block, package.U32(r), u.name)) return false;
        u.buffer = package.S32(r + 4);
        u.offset = package.S32(r + 8);
        u.size = package.S32(r + 12);
        u.type = package.S32(r + 16);
        u.columns = package.S32(r + 20);
        u.rows = package.S32(r + 24);
        u.elements = package.S32(r + 28);
        d.uniforms.push_back(u);
    }
    for (uint32_t i = 0; i < counts[2]; ++i) {
        const uint64_t r = uint64_t(block) + words[9] + uint64_t(i) * kSamplerRecord;
        ShaderDescription::Sampler s;
        if (!BlockName(package, block, package.U32(r), s.name)) return false;
        s.slot = package.S32(r + 4);
        d.samplers.push_back(s);
    }
    // Texture names are dropped after reading, yet one that lies outside the package still refuses
    // the whole description.
    for (uint32_t i = 0; i < counts[3]; ++i) {
        std::string ignored;
        if (!BlockName(package, block, package.U32(uint64_t(block) + words[10] + uint64_t(i) * kTextureRecord), ignored))
            return false;
    }
    for (uint32_t i = 0; i < counts[4]; ++i) {
        const uint64_t r = uint64_t(block) + words[11] + uint64_t(i) * kInputRecord;
        ShaderDescription::Input in;
        if (!BlockName(package, block, package.U32(r), in.semantic)) return false;
        in.semanticIndex = package.S32(r + 4);
        d.inputs.push_back(in);
    }
    // Turned from a block offset into a package offset, which is how CheckStage and TranslateStage
    // use it. The range was checked above.
    out.bytecode = block + words[12];
    out.bytecodeSize = words[6];
    return package.ok;
}

// The table is the records compacted: an empty record (offset 0) takes no index.
bool ReadRecord(ChunkReader& package, uint32_t offset, const char** why) {
    auto shader = std::make_unique<CShader>();
    // Taken before the push at the end, so it is the position the shader will get.
    shader->index = static_cast<int32_t>(s_shaders.size());
    // The fixed part is eleven words: name, type, eight sources and the attribute count.
    if (!package.Has(offset, 44)) return false;
    *why = "the shader's name lies outside the package";
    if (!Package_ReadString(package.data, package.size, package.U32(offset), shader->name)) return false;
    const uint32_t typeWord = package.U32(offset + 4);
    // The top bit is a flag and not part of the type: 0x80000001 gives type 1 with an extension
    // after the attributes.
    shader->type = static_cast<int32_t>(typeWord & ~kExtensionBit);
    for (int i = 0; i < 8; ++i) shader->sources[i] = package.U32(offset + 8 + 4ull * i);
    const uint32_t n = package.U32(offset + 40);
    *why = "the shader's attributes lie outside the package";
    if (!package.Has(uint64_t(offset) + 44, uint64_t(n) * 4)) return false;
    for (uint32_t i = 0; i < n; ++i) {
        std::string name;
        if (!Package_ReadString(package.data, package.size, package.U32(offset + 44 + 4ull * i), name)) return false;
        shader->attributes.push_back(std::move(name));
    }
    // The extension starts right after the attribute offsets: with three attributes, at offset +
    // 56.
    uint64_t at = uint64_t(offset) + 44 + uint64_t(n) * 4;
    if ((typeWord & kExtensionBit) != 0) {
        *why = "the shader's extension lies outside the package";
        const uint32_t version = package.U32(at);
        if (!package.ok) return false;
        at += 4;
        // Versions add up, so version 2 has the blobs as well as the extra words. Without
        // attributes, the version lies at +44, the blobs at +48 and the extra words at +80 and
        // +88.
        if (version >= 1) {
            if (!package.Has(at, 32)) return false;
            for (int i = 0; i < 4; ++i) {
                shader->blobs[i] = package.U32(at + 8ull * i);
                shader->blobSizes[i] = package.U32(at + 8ull * i + 4);
                // A blob offset of 0 means no blob, and its size is then not checked.
                if (shader->blobs[i] != 0 && !package.Has(shader->blobs[i], shader->blobSizes[i])) return false;
            }
            at += 32;
        }
        if (version >= 2) {
            if (!package.Has(at, 16)) return false;
            shader->extra[0] = package.U32(at);
            shader->extra[1] = package.U32(at + 8);
        }
    }
    // The two descriptions this runner reads.
    for (int entry : {kVertexEntry, kPixelEntry}) {
        // This checks just where each entry starts, since a lone entry is text and has no
        // description to parse. Shader_Load reads the descriptions when both entries are present.
        const uint32_t block = shader->sources[entry];
        if (block != 0 && block >= package.size) {
            *why = "a shader description lies outside the package";
            return false;
        }
    }
    // Pushed last, so a refused record adds nothing to the table and the caller finds the new
    // shader at the back.
    s_shaders.push_back(std::move(shader));
    return true;
}

// The input register of each description input, by semantic name and index.
std::vector<int32_t> InputRegisters(const ShaderDescription& d, const DxbcShader& code) {
    std::vector<int32_t> out;
    for (const ShaderDescription::Input& in : d.inputs) {
        // An input that the bytecode's signature lacks keeps -1, so the result stays parallel to
        // d.inputs.
        int32_t reg = -1;
        // Semantic names match without regard to case, as in Direct3D, but the index must be
        // equal: "texcoord" 1 finds "TEXCOORD" 1 and not "TEXCOORD" 0.
        for (const DxbcSignatureElement& e : code.inputs)
            if (strcasecmp(e.name.c_str(), in.semantic.c_str()) == 0 && int32_t(e.semanticIndex) == in.semanticIndex) {
                reg = static_cast<int32_t>(e.reg);
                break;
            }
        out.push_back(reg);
    }
    return out;
}

constexpr const char* kIncompatible[2] = {"Vertex shader not compatible with this device",
                                          "Pixel shader not compatible with this device"};

// The built-in light uniforms as the light built-ins keep the lights: directions towards each
// light, colours switched off with their light, the ambient colour's four bytes.
ShaderLightValues LightValues() {
    static_assert(std::size(ShaderLightValues{}.direction) == kScriptLightCount);
    const ScriptLights& kept = GR_3D_ScriptLights();
    ShaderLightValues v;
    for (int32_t i = 0; i < kScriptLightCount; ++i) {
        const ScriptLight& light = kept.lights[i];
        for (int c = 0; c < 4; ++c) {
            v.direction[i][c] = light.direction[c];
            v.posRange[i][c] = light.position[c];
            // A light with enabled 0 gets zero in all four components, so the shader needs no
            // separate switch for it.
            v.colour[i][c] = light.colour[c] * light.enabled;
        }
    }
    // The lowest byte becomes component 0: 0xFF804020 gives about 0.125, 0.251, 0.502 and 1.
    for (int c = 0; c < 4; ++c) v.ambient[c] = float((kept.ambient >> (8 * c)) & 0xFFu) / 255.0f;
    v.lightingEnabled = kept.lighting ? 1 : 0;
    return v;
}

// Stage is 0 for vertex and 1 for pixel; Shader_Apply reads it back to tell the error report which
// one failed.
void SetError(CShader& shader, int stage, const std::string& text) {
    shader.hasError = true;
    shader.errorText = text;
    shader.errorStage = static_cast<uint8_t>(stage);
}

// A stage's description and checked bytecode; false (the shader's error set, the cause on the
// debug console) when the bytecode is not one this stage can run.
struct CheckedStage {
    StageBlock block;
    DxbcShader code;
};

// The detailed cause goes to the console, while the shader keeps the general text that
// Shader_Apply reports. The result is false in every case, so callers can return it directly.
bool Refuse(CShader& shader, int stage, const std::string& cause) {
    DebugConsole->Output("Shader \"%s\": %s: %s\n", shader.name.c_str(), kIncompatible[stage], cause.c_str());
    SetError(shader, stage, kIncompatible[stage]);
    return false;
}

bool CheckStage(CShader& shader, int stage, ChunkReader& package, CheckedStage& out) {
    const char* why = nullptr;
    // The result needs no test: Prepare comes here with both entries present, and Shader_Load has
    // already read those same descriptions successfully.
    ReadDescription(package, shader.sources[stage == 0 ? kVertexEntry : kPixelEntry], out.block, &why);
    std::string cause;
    if (Dxbc_Check(package.data + out.block.bytecode, out.block.bytecodeSize,
                   stage == 0 ? DxbcStage::Vertex : DxbcStage::Pixel, &out.code, &cause))
        return true;
    return Refuse(shader, stage, cause);
}

bool TranslateStage(CShader& shader, int stage, ChunkReader& package, CheckedStage& checked, ShaderStageSource& out) {
    const StageBlock& block = checked.block;
    const ShaderTranslatorResult t = ShaderTranslator_Translate(stage == 0 ? DxbcStage::Vertex : DxbcStage::Pixel,
                                                                package.data + block.bytecode, block.bytecodeSize,
                                                                DisplayM_GlslVersion());
    if (!t.ok) return Refuse(shader, stage, t.cause);
    // The description is moved out, so a checked stage can be translated once, and the register
    // lookup below must use out.description.
    out.description = std::move(checked.block.description);
    out.glsl = t.glsl;
    out.inputRegisters = InputRegisters(out.description, checked.code);
    return true;
}

// Leaves the shader with either a program or an error. Two entries are compiled, a single one
// supplies an error text, and none at all makes the shader invalid.
void Prepare(CShader& shader, ChunkReader& package) {
    const uint32_t vertex = shader.sources[kVertexEntry], pixel = shader.sources[kPixelEntry];
    if (vertex != 0 && pixel != 0) {
        // Both blobs are checked before either goes to the translator.
        CheckedStage checked[2];
        ShaderStageSource stages[2];
        if (!CheckStage(shader, 0, package, checked[0]) || !CheckStage(shader, 1, package, checked[1]) ||
            !TranslateStage(shader, 0, package, checked[0], stages[0]) ||
            !TranslateStage(shader, 1, package, checked[1], stages[1]))
            return;
        const int32_t program = ShaderM_CreateGPUShader(std::move(stages[0]), std::move(stages[1]), shader.type);
        // The device's own log went to the debug console just before.
        if (program < 0) {
            // Program -1 blames the vertex stage, and any other negative value the pixel stage.
            Refuse(shader, program == -1 ? 0 : 1, "the device did not compile or link the GLSL");
            return;
        }
        shader.program = program;
        return;
    }
    // A single entry is the other back ends' text: it becomes the error.
    for (int stage = 0; stage < 2; ++stage) {
        const uint32_t entry = stage == 0 ? vertex : pixel;
        if (entry == 0) continue;
        std::string text;
        Package_ReadString(package.data, package.size, entry, text);
        return SetError(shader, stage, text);
    }
    OutputConsole->Output("Invalid shader (is it marked as incompatible type for this target?) \"%s\":\n",
                          shader.name.c_str());
    SetError(shader, 0, "Invalid shader");
}

}  // namespace

bool Shader_Load(const uint8_t* body, uint32_t length, const uint8_t* base) {
    // The old table goes first, so a failed load leaves no shaders rather than the previous ones.
    Shader_FreeAll();
    const bool read = ResourceChunk_ReadRecords(
        body, length, base, g_Package.data, g_Package.size, "SHDR", "shader",
        [](uint32_t count) { s_shaders.reserve(count); },
        [](uint32_t, ChunkReader& package, uint32_t offset, const char** why) {
            if (!ReadRecord(package, offset, why)) return false;
            // Descriptions are read whole before any shader is translated: a damaged one
            // refuses the package.
            const CShader& read = *s_shaders.back();
            for (int entry : {kVertexEntry, kPixelEntry}) {
                const uint32_t block = read.sources[entry];
                const uint32_t other = read.sources[entry == kVertexEntry ? kPixelEntry : kVertexEntry];
                // Fresh for each stage, because ReadDescription appends to the lists it is given.
                StageBlock ignored;
                // Skipped for a lone entry, whose text would be misread as a description and could
                // refuse the package.
                if (block != 0 && other != 0 && !ReadDescription(package, block, ignored, why)) return false;
            }
            return true;
        });
    if (!read) {
        s_shaders.clear();
        return false;
    }
    // Starts after the last record has passed, so a package that is refused costs no translation.
    // A shader that fails here does not make the load fail.
    ChunkReader package(g_Package.data, g_Package.size);
    for (std::unique_ptr<CShader>& shader : s_shaders)
        if (shader != nullptr) Prepare(*shader, package);
    return true;
}

int32_t Shader_Count() { return static_cast<int32_t>(s_shaders.size()); }

bool Shader_Exists(int32_t index) { return Shader_Get(index) != nullptr; }

CShader* Shader_Get(int32_t index) {
    return index >= 0 && index < Shader_Count() ? s_shaders[size_t(index)].get() : nullptr;
}

const char* Shader_GetName(int32_t index) {
    const CShader* shader = Shader_Get(index);
    return shader != nullptr && !shader->name.empty() ? shader->name.c_str() : nullptr;
}

int32_t Shader_Find(const char* name) {
    if (name == nullptr) return -1;
    for (const std::unique_ptr<CShader>& shader : s_shaders)
        if (shader != nullptr && shader->name == name) return shader->index;
    return -1;
}

void Shader_FreeAll() {
    s_shaders.clear();
    // Set directly instead of through Shader_Apply, so nothing is drawn or reported while the
    // table is emptied.
    s_pending = s_current = -1;
    s_changed = false;
    ShaderM_SetCurrent(-1);
}

void Shader_Select(int32_t index) {
    if (index == s_pending) return;
    s_pending = index;
    // Going back to the current shader cancels a waiting change: with 2 current, selecting 5 sets
    // the flag and selecting 2 again clears it.
    s_changed = s_pending != s_current;
}

void Shader_Apply() {
    // Batched vertices were submitted under the outgoing shader, so they must be drawn before the
    // program changes.
    GR_Batch_Flush();
    s_current = s_pending;
    s_changed = false;
    CShader* shader = Shader_Get(s_current);
    if (shader != nullptr && shader->hasError) {
        // Applying can happen in the middle of another event, so the event state is borrowed for
        // the report and then put back.
        const CurrentEventState saved = CurrentEvent;
        CurrentEvent.type = kEventTypeShaderCompile;
        CurrentEvent.fragmentShader = shader->errorStage == 1;
        CurrentEvent.shaderName = shader->name;
        ErrorReport(shader->errorText.c_str(), false);
        CurrentEvent = saved;
    }
    // The lights are copied on each apply; a later change to them is not picked up here until the
    // next one.
    ShaderM_SetLightValues(LightValues());
    // A broken shader stays selected: it draws with the colour shaders, not the built-in ones.
    ShaderM_SetCurrent(shader == nullptr ? -1 : shader->program >= 0 ? shader->program : kShaderNoProgram);
}

bool Shader_Set(int32_t index) {
    if (index != -1 && !Shader_Exists(index)) return false;
    if (index == s_current && !s_changed) return true;
    Shader_Select(index);
    // The flag is tested rather than the index: if 3 was already pending but not applied,
    // Shader_Select returns early and the flag still brings about the apply.
    if (s_changed) Shader_Apply();
    return true;
}

void Shader_Reset() {
    GR_Batch_Flush();
    const bool wasSet = s_current != -1;
    Shader_Select(-1);
    // With the built-in shaders already current, dropping a pending selection is enough and no
    // apply is needed.
    if (wasSet) Shader_Apply();
}

int32_t Shader_Pending() { return s_pending; }
int32_t Shader_Current() { return s_current; }
bool Shader_Changed() { return s_changed; }

int32_t Shader_GetUniform(int32_t index, const char* name) {
    const CShader* shader = Shader_Get(index);
    return shader != nullptr ? ShaderM_GetUniform(shader->program, name) : -1;
}
int32_t Shader_GetSamplerIndex(int32_t index, const char* name) {
    const CShader* shader = Shader_Get(index);
    return shader != nullptr ? ShaderM_GetSamplerIndex(shader->program, name) : -1;
}
bool Shader_SetUniformInts(int32_t handle, int32_t count, const double values[4]) {
    return ShaderM_SetUniformInts(handle, count, values);
}
bool Shader_SetUniformFloats(int32_t handle, int32_t count, const double values[4]) {
    return ShaderM_SetUniformFloats(handle, count, values);
}
bool Shader_SetUniformFloatArray(int32_t handle, int32_t count, const float* values) {
    return ShaderM_SetUniformFloatArray(handle, count, values);
}
bool Shader_SetUniformIntArray(int32_t handle, int32_t count, const int32_t* values) {
    return ShaderM_SetUniformIntArray(handle, count, values);
}
bool Shader_SetUniformMatrices(int32_t handle, int32_t count, const float* matrices) {
    return ShaderM_SetUniformMatrices(handle, count, matrices);
}
bool Shader_SetUniformWorldMatrix(int32_t handle) {
    float world[16];
    // The matrix is read at the time of the call, so a later change of the world matrix needs
    // another call.
    GraphicsM_GetMatrix(kMatrixWorld, world);
    return ShaderM_SetUniformMatrices(handle, 1, world);
}
void Shader_SetTextureStage(int32_t stage, int32_t texture) {
    TexturesM_SetTexture(stage, texture == -1 ? nullptr : GR_Texture_GetGPUTexture(texture));
}

// Asks ShaderM for its program instead of reading s_pending, so a selection that has not been
// applied does not count.
bool Shader_UserShaderCurrent() { return ShaderM_GetCurrent() >= 0; }

namespace {
// The shader table's row of the asset-kind registry.
[[maybe_unused]] const bool kAssetKindRow =
    AssetKind_Register({AssetKind::Shader, Shader_Count, Shader_Exists, Shader_GetName, Shader_Find});
}  // namespace
