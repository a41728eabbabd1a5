/*
 * Turns a bytecode container into GLSL in three steps, each taking the previous one's result:
 * ToSpirv compiles it with vkd3d-shader, ToGlsl renames the interface and has SPIRV-Cross write
 * the text, and Wrap edits that text to add a new main. The binding numbers tie the first two
 * together: Bindings() encodes each register's kind and number, and NameInterface decodes them
 * into names. The first step to fail leaves its message and stops the rest.
 */
#include "ShaderTranslate/ShaderTranslate.h"

#include <spirv_cross/spirv_cross_c.h>
#include <vkd3d_shader.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Registers of each kind get a binding range of their own, so that a binding reads back as its
// register.
constexpr unsigned kRegisters = 16;
// Each range is kRegisters wide, so the bases must stay at least that far apart: t3 becomes
// binding 19 and s2 becomes 34, while b3 stays 3.
constexpr unsigned kConstantBufferBase = 0, kTextureBase = 16, kSamplerBase = 32;

// Lists all 48 registers whether or not a shader uses them, so one table serves every shader and
// both stages.
std::vector<vkd3d_shader_resource_binding> Bindings() {
    std::vector<vkd3d_shader_resource_binding> out;
    const struct {
        vkd3d_shader_descriptor_type type;
        unsigned base;
    } kinds[] = {{VKD3D_SHADER_DESCRIPTOR_TYPE_CBV, kConstantBufferBase},
                 {VKD3D_SHADER_DESCRIPTOR_TYPE_SRV, kTextureBase},
                 {VKD3D_SHADER_DESCRIPTOR_TYPE_SAMPLER, kSamplerBase}};
    for (const auto& kind : kinds)
        for (unsigned r = 0; r < kRegisters; ++r) {
            vkd3d_shader_resource_binding b{};
            b.type = kind.type;
            b.register_space = 0;
            b.register_index = r;
            b.shader_visibility = VKD3D_SHADER_VISIBILITY_ALL;
            // Both flags are set so that an entry matches its register whether the shader declares
            // a buffer or an image there.
            b.flags = VKD3D_SHADER_BINDING_FLAG_BUFFER | VKD3D_SHADER_BINDING_FLAG_IMAGE;
            b.binding.set = 0;
            b.binding.binding = kind.base + r;
            b.binding.count = 1;
            out.push_back(b);
        }
    return out;
}

bool ToSpirv(const uint8_t* bytes, size_t size, std::vector<uint32_t>& spirv, std::string& error) {
    // Built on the first call and kept, since the interface description holds only a pointer into
    // it.
    static const std::vector<vkd3d_shader_resource_binding> bindings = Bindings();
    vkd3d_shader_interface_info interface{};
    interface.type = VKD3D_SHADER_STRUCTURE_TYPE_INTERFACE_INFO;
    interface.bindings = bindings.data();
    interface.binding_count = static_cast<unsigned>(bindings.size());
    vkd3d_shader_spirv_target_info target{};
    target.type = VKD3D_SHADER_STRUCTURE_TYPE_SPIRV_TARGET_INFO;
    // The descriptions form a chain through next, from compile info to target to interface. They
    // are locals linked by address, so all of them must stay alive until the compile call returns.
    target.next = &interface;
    target.environment = VKD3D_SHADER_SPIRV_ENVIRONMENT_OPENGL_4_5;
    vkd3d_shader_compile_info info{};
    info.type = VKD3D_SHADER_STRUCTURE_TYPE_COMPILE_INFO;
    info.next = &target;
    info.source.code = bytes;
    info.source.size = size;
    info.source_type = VKD3D_SHADER_SOURCE_DXBC_TPF;
    info.target_type = VKD3D_SHADER_TARGET_SPIRV_BINARY;
    info.log_level = VKD3D_SHADER_LOG_ERROR;
    vkd3d_shader_code out{};
    char* messages = nullptr;
    const int result = vkd3d_shader_compile(&info, &out, &messages);
    // Messages are copied whatever the result, so text in error does not by itself mean failure;
    // the return value decides.
    if (messages != nullptr) {
        error = messages;
        vkd3d_shader_free_messages(messages);
    }
    if (result < 0) {
        if (error.empty()) error = "vkd3d-shader failed: " + std::to_string(result);
        return false;
    }
    // The code size is in bytes and the vector holds 32-bit words, hence the division by 4. The
    // words are copied because the library's buffer is released right after.
    spirv.assign(static_cast<const uint32_t*>(out.code), static_cast<const uint32_t*>(out.code) + out.size / 4);
    vkd3d_shader_free_shader_code(&out);
    return true;
}

// Destroying the context also frees what was made from it, such as the compiler, its options and
// the strings it returned.
struct ContextDeleter {
    void operator()(spvc_context_s* c) const { spvc_context_destroy(c); }
};

// On failure the result stays null, which ForEach treats as an empty list.
spvc_resources Resources(spvc_compiler compiler) {
    spvc_resources resources = nullptr;
    spvc_compiler_create_shader_resources(compiler, &resources);
    return resources;
}

template <typename F>
void ForEach(spvc_resources resources, spvc_resource_type type, F&& f) {
    const spvc_reflected_resource* list = nullptr;
    size_t count = 0;
    if (resources == nullptr || spvc_resources_get_resource_list_for_type(resources, type, &list, &count) != SPVC_SUCCESS)
        return;
    for (size_t i = 0; i < count; ++i) f(list[i]);
}

// Names the GLSL's blocks, samplers and varyings as the runner binds them.
void NameInterface(spvc_compiler compiler, DxbcStage stage) {
    spvc_resources resources = Resources(compiler);
    const char* prefix = stage == DxbcStage::Vertex ? "cv_vs_cb" : "cv_ps_cb";
    ForEach(resources, SPVC_RESOURCE_TYPE_UNIFORM_BUFFER, [&](const spvc_reflected_resource& r) {
        // The binding must be read before it is removed below, as it is the only record of the
        // register here.
        const unsigned reg = spvc_compiler_get_decoration(compiler, r.id, SpvDecorationBinding) - kConstantBufferBase;
        const std::string block = prefix + std::to_string(reg);
        spvc_compiler_set_name(compiler, r.base_type_id, block.c_str());
        // The block and its instance get different names: the program looks up the block name,
        // while the shader body reaches the data through the instance name.
        spvc_compiler_set_name(compiler, r.id, (block + "_data").c_str());
        spvc_compiler_unset_decoration(compiler, r.id, SpvDecorationBinding);
        spvc_compiler_unset_decoration(compiler, r.id, SpvDecorationDescriptorSet);
    });
    // The varyings are the vertex stage's outputs and the pixel stage's inputs. Location 2 becomes
    // cv_varying2 on both sides, so they meet by name once the location is gone. Vertex inputs and
    // pixel outputs are not visited and keep their locations.
    const bool varyingOut = stage == DxbcStage::Vertex;
    ForEach(resources, varyingOut ? SPVC_RESOURCE_TYPE_STAGE_OUTPUT : SPVC_RESOURCE_TYPE_STAGE_INPUT,
            [&](const spvc_reflected_resource& r) {
                const unsigned location = spvc_compiler_get_decoration(compiler, r.id, SpvDecorationLocation);
                spvc_compiler_set_name(compiler, r.id, ("cv_varying" + std::to_string(location)).c_str());
                spvc_compiler_unset_decoration(compiler, r.id, SpvDecorationLocation);
            });
    // Direct3D keeps textures and samplers apart, while this GLSL needs them joined, so a combined
    // sampler is made for each pair the shader uses. This has to come before compiling.
    spvc_compiler_build_combined_image_samplers(compiler);
    const spvc_combined_image_sampler* combined = nullptr;
    size_t count = 0;
    spvc_compiler_get_combined_image_samplers(compiler, &combined, &count);
    for (size_t i = 0; i < count; ++i) {
        // The bindings of the separate image and sampler give the name: 19 and 34 become cv_t3_s2.
        const unsigned t = spvc_compiler_get_decoration(compiler, combined[i].image_id, SpvDecorationBinding) - kTextureBase;
        const unsigned s = spvc_compiler_get_decoration(compiler, combined[i].sampler_id, SpvDecorationBinding) - kSamplerBase;
        spvc_compiler_set_name(compiler, combined[i].combined_id,
                               ("cv_t" + std::to_string(t) + "_s" + std::to_string(s)).c_str());
    }
}

bool ToGlsl(const std::vector<uint32_t>& spirv, DxbcStage stage, int version, std::string& glsl, std::string& error) {
    spvc_context raw = nullptr;
    if (spvc_context_create(&raw) != SPVC_SUCCESS) return error = "SPIRV-Cross: no context", false;
    // Owns the context from here on, so each return below releases it.
    std::unique_ptr<spvc_context_s, ContextDeleter> context(raw);
    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    spvc_compiler_options options = nullptr;
    const char* source = nullptr;
    // The chain stops at the first failing call, so each step can count on the handles made before
    // it. NameInterface returns nothing and is joined by a comma; it must run before the compile,
    // which writes the names into the text.
    const bool ok =
        spvc_context_parse_spirv(raw, spirv.data(), spirv.size(), &ir) == SPVC_SUCCESS &&
        spvc_context_create_compiler(raw, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) ==
            SPVC_SUCCESS &&
        spvc_compiler_create_compiler_options(compiler, &options) == SPVC_SUCCESS &&
        spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, unsigned(version)) == SPVC_SUCCESS &&
        spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE) == SPVC_SUCCESS &&
        spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ENABLE_420PACK_EXTENSION, SPVC_FALSE) ==
            SPVC_SUCCESS &&
        spvc_compiler_install_compiler_options(compiler, options) == SPVC_SUCCESS &&
        (NameInterface(compiler, stage), spvc_compiler_compile(compiler, &source) == SPVC_SUCCESS);
    if (!ok) {
        // The message belongs to the context, so it is copied while the context is still alive;
        // the same holds for source below.
        error = std::string("SPIRV-Cross: ") + spvc_context_get_last_error_string(raw);
        return false;
    }
    glsl = source;
    return true;
}

// Both stages get this same text, so the linked program has one block that serves both.
constexpr const char* kTargetBlock =
    "layout(std140) uniform TargetConstantBuffer {\n    vec4 orientation;\n} cv_target;\n";

// Replaces whole identifiers only.
void ReplaceIdentifier(std::string& text, const std::string& from, const std::string& to) {
    const auto identifier = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    // For "main", "void main()" becomes "void cv_main()", while "domain" and "main_part" stay as
    // they are. The search resumes after the inserted text, so a replacement that contains the
    // searched name is not scanned again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        const bool starts = at == 0 || !identifier(text[at - 1]);
        const bool ends = at + from.size() >= text.size() || !identifier(text[at + from.size()]);
        if (starts && ends) {
            text.replace(at, from.size(), to);
            at += to.size();
        } else {
            at += from.size();
        }
    }
}

// The translated main becomes cv_main, called by a main that finishes as the built-in shaders do.
bool Wrap(std::string& glsl, DxbcStage stage, std::string& error) {
    // Done before the tail is added, since the tail defines the real main.
    ReplaceIdentifier(glsl, "main", "cv_main");
    // The declarations go after the #version and #extension lines.
    size_t at = 0;
    // GLSL wants #version first and #extension ahead of other code, so the insertion point is the
    // start of the first line that doesn't begin with '#'.
    while (at < glsl.size() && glsl[at] == '#') {
        const size_t end = glsl.find('\n', at);
        if (end == std::string::npos) return error = "unexpected GLSL from SPIRV-Cross", false;
        at = end + 1;
    }
    std::string head = kTargetBlock;
    std::string tail;
    if (stage == DxbcStage::Vertex) {
        // Direct3D clip depth runs from 0 to w and OpenGL's from -w to w: with w = 1, z = 0
        // becomes -1 and z = 1 stays 1. The factor on y turns the picture over when orientation.x
        // is -1.
        tail = "void main() {\n    cv_main();\n"
               "    gl_Position = vec4(gl_Position.x, gl_Position.y * cv_target.orientation.x,\n"
               "                       2.0 * gl_Position.z - gl_Position.w, gl_Position.w);\n}\n";
    } else {
        // The body now reads a global that the new main fills. The rename must come before head
        // and tail are added, because the tail reads the real gl_FragCoord.
        ReplaceIdentifier(glsl, "gl_FragCoord", "cv_FragCoord");
        head += "vec4 cv_FragCoord;\n";
        // In a target 480 high, the top row has gl_FragCoord.y = 479.5 and becomes 0.5. When
        // drawing into a texture, the vertex stage has already turned the picture over, so y
        // passes unchanged.
        tail = "void main() {\n"
               "    cv_FragCoord = vec4(gl_FragCoord.x, cv_target.orientation.x < 0.0 ? gl_FragCoord.y\n"
               "        : cv_target.orientation.y - gl_FragCoord.y, gl_FragCoord.zw);\n"
               "    cv_main();\n}\n";
    }
    glsl.insert(at, head);
    glsl += tail;
    return true;
}

}  // namespace

ShaderTranslation ShaderTranslate_ToGlsl(DxbcStage stage, const uint8_t* bytes, size_t size, int glslVersion) {
    ShaderTranslation result;
    std::vector<uint32_t> spirv;
    if (!ToSpirv(bytes, size, spirv, result.error)) return result;
    // Versions below 330 are raised to 330. The text is written straight into the result, so glsl
    // may hold an unfinished shader if Wrap fails; read it only when ok is set.
    if (!ToGlsl(spirv, stage, std::max(glslVersion, 330), result.glsl, result.error)) return result;
    result.ok = Wrap(result.glsl, stage, result.error);
    return result;
}
