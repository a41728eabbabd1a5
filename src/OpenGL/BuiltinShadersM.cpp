#include "OpenGL/BuiltinShadersM.h"

#include "OpenGL/Graphics_DisplayM.h"
#include "OpenGL/StateManagerM.h"

namespace {

// Matrices arrive as the engine stores them (rows of a row-vector transform); read by OpenGL's
// column-major rule each is its transpose, so M * p below is the engine's p x M. Every vertex
// stage ends in Finish: y turned over when drawing into a texture (the target block) and the
// engine's depth 0..w moved to OpenGL's -w..w.
const char* const kVertexCommon = R"(
layout(std140) uniform ModelViewProjectionConstantBuffer {
    mat4 worldmat;
    mat4 worldviewmat;
    mat4 worldviewprojmat;
} mvp;
layout(std140) uniform MaterialConstantBuffer {
    int lightingenable;
    int fogenable;
    float fogstart;
    float rcpfogrange;
} material;
layout(std140) uniform TargetConstantBuffer {
    vec4 orientation;
} target;
vec4 Finish(vec4 clip) {
    return vec4(clip.x, clip.y * target.orientation.x, 2.0 * clip.z - clip.w, clip.w);
}
)";

// One vertex stage for all four programs; each program defines which inputs it reads. Directional
// lights shine along their direction; point lights reach as far as their range.
const char* const kVertexBody = R"(
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 colour;
#ifdef TEXCOORD
layout(location = 2) in vec2 texcoord;
#endif
#ifdef NORMAL
layout(location = 3) in vec3 normal;
#endif
#ifdef LIT
struct DirectionalLight {
    vec4 direction;
    vec4 colour;
};
struct PointLight {
    vec3 position;
    float range;
    vec4 colour;
};
layout(std140) uniform LightingConstantBuffer {
    vec4 ambientcol;
    DirectionalLight m_dirlights[8];
    PointLight m_pointlights[8];
} lighting;
vec4 Light(vec4 p) {
    if (material.lightingenable == 0) return colour;
    vec3 n = normalize(mat3(mvp.worldmat) * normal);
    vec3 w = (mvp.worldmat * p).xyz;
    vec3 light = vec3(0.0);
    for (int i = 0; i < 8; ++i)
        light += max(0.0, dot(-n, lighting.m_dirlights[i].direction.xyz)) * lighting.m_dirlights[i].colour.rgb;
    for (int i = 0; i < 8; ++i) {
        vec3 toVertex = w - lighting.m_pointlights[i].position;
        float distance = length(toVertex);
        if (distance < lighting.m_pointlights[i].range && distance > 0.0)
            light += max(0.0, dot(-n, toVertex / distance)) * lighting.m_pointlights[i].colour.rgb;
    }
    return vec4(min(light * colour.rgb + lighting.ambientcol.rgb, vec3(1.0)), colour.a);
}
#endif
out vec4 vColour;
out vec2 vTexcoord;
out float vFog;
void main() {
    vec4 p = vec4(position, 1.0);
    gl_Position = Finish(mvp.worldviewprojmat * p);
#ifdef LIT
    vColour = Light(p);
#else
    vColour = colour;
#endif
#ifdef TEXCOORD
    vTexcoord = texcoord;
#else
    vTexcoord = vec2(0.0);
#endif
#ifdef FOG
    vFog = ((mvp.worldviewmat * p).z - material.fogstart) * material.rcpfogrange;
#else
    vFog = 0.0;
#endif
}
)";

// The fog colour is three floats after the first int, as the block's byte layout has it.
const char* const kPixelCommon = R"(
layout(std140) uniform PixelMaterialConstantBuffer {
    int fogenable;
    float fogcolr;
    float fogcolg;
    float fogcolb;
    int alphatestenable;
    float alpharef;
    vec2 pad;
} material;
in vec4 vColour;
in vec2 vTexcoord;
in float vFog;
layout(location = 0) out vec4 fragColour;
void Shade(vec4 c) {
#ifdef ALPHATEST
    if (c.a <= material.alpharef) discard;
#endif
#ifdef FOG
    vec3 fogColour = vec3(material.fogcolr, material.fogcolg, material.fogcolb);
    c.rgb += clamp(vFog, 0.0, 1.0) * (fogColour - c.rgb);
#endif
    fragColour = c;
}
)";

const char* const kPixelBody = R"(
#ifdef TEXCOORD
uniform sampler2D simpleTexture;
void main() { Shade(texture(simpleTexture, vTexcoord) * vColour); }
#else
void main() { Shade(vColour); }
#endif
)";

// What each program's stages read: the 3D and lit 3D pixel stages are the textured one.
const char* const kDefines[kBuiltinProgramCount] = {
    "",
    "#define TEXCOORD\n",
    "#define TEXCOORD\n#define NORMAL\n",
    "#define TEXCOORD\n#define NORMAL\n#define LIT\n",
};

// The alpha test and fog as they stand: a stage without them pays nothing for them (a discard
// anywhere in a pixel stage slows a software rasteriser down).
const char* const kVariantDefines[kShaderVariants] = {
    "",
    "#define ALPHATEST\n",
    "#define FOG\n",
    "#define ALPHATEST\n#define FOG\n",
};

constexpr ShaderInput kColourInputs[] = {{1, 0, kAttribPosition}, {2, 0, kAttribColour}};
constexpr ShaderInput kTexturedInputs[] = {{1, 0, kAttribPosition}, {2, 0, kAttribColour}, {4, 0, kAttribTexcoord}};
constexpr ShaderInput k3DInputs[] = {
    {1, 0, kAttribPosition}, {3, 0, kAttribNormal}, {2, 0, kAttribColour}, {4, 0, kAttribTexcoord}};

struct BlockBinding {
    const char* name;
    GLuint binding;
};
constexpr BlockBinding kBlocks[] = {
    {"ModelViewProjectionConstantBuffer", kBlockMatrices}, {"MaterialConstantBuffer", kBlockVertexMaterial},
    {"LightingConstantBuffer", kBlockLighting},           {"PixelMaterialConstantBuffer", kBlockPixelMaterial},
    {"TargetConstantBuffer", kBlockTarget},
};

// The device's own error when it raised one; a failed compile or link raises none.
uint32_t FailureCode() {
    const GLenum error = g_GL.GetError();
    return error != GL_NO_ERROR ? error : GL_INVALID_OPERATION;
}

GLuint Compile(GLenum stage, const char* defines, const char* variant, const char* common, const char* body,
               int line) {
    const GLuint shader = g_GL.CreateShader(stage);
    const char* parts[5] = {"#version 330 core\n", defines, variant, common, body};
    g_GL.ShaderSource(shader, 5, parts, nullptr);
    g_GL.CompileShader(shader);
    GLint compiled = GL_FALSE;
    g_GL.GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled == GL_TRUE) return shader;
    DisplayM_CheckHResult(FailureCode(), "", __FILE__, line);
    g_GL.DeleteShader(shader);
    return 0;
}

GLuint Link(BuiltinProgram which, int variant) {
    const char* const variantDefines = kVariantDefines[variant];
    const GLuint vertex = Compile(GL_VERTEX_SHADER, kDefines[which], variantDefines, kVertexCommon, kVertexBody, 355);
    const GLuint pixel = Compile(GL_FRAGMENT_SHADER, kDefines[which], variantDefines, kPixelCommon, kPixelBody, 372);
    GLuint program = 0;
    if (vertex != 0 && pixel != 0) {
        program = g_GL.CreateProgram();
        g_GL.AttachShader(program, vertex);
        g_GL.AttachShader(program, pixel);
        g_GL.LinkProgram(program);
        GLint linked = GL_FALSE;
        g_GL.GetProgramiv(program, GL_LINK_STATUS, &linked);
        if (linked != GL_TRUE) {
            DisplayM_CheckHResult(FailureCode(), "glLinkProgram", __FILE__, __LINE__);
            g_GL.DeleteProgram(program);
            program = 0;
        }
    }
    if (vertex != 0) g_GL.DeleteShader(vertex);
    if (pixel != 0) g_GL.DeleteShader(pixel);
    if (program == 0) return 0;
    for (const BlockBinding& block : kBlocks) {
        const GLuint index = g_GL.GetUniformBlockIndex(program, block.name);
        if (index != GL_INVALID_INDEX) g_GL.UniformBlockBinding(program, index, block.binding);
    }
    const GLint sampler = g_GL.GetUniformLocation(program, "simpleTexture");
    if (sampler >= 0) {
        g_GL.UseProgram(program);
        g_GL.Uniform1i(sampler, 0);
        g_GL.UseProgram(0);
    }
    return program;
}

}  // namespace

ShaderInputs BuiltinShaders_Inputs(BuiltinProgram program) {
    switch (program) {
        case kProgramColour: return {kColourInputs, 2};
        case kProgramTextured: return {kTexturedInputs, 3};
        default: return {k3DInputs, 4};
    }
}

GLuint BuiltinShaders_Create(BuiltinProgram program, int variant) { return Link(program, variant); }

int BuiltinShaders_Variant(bool alphaTest, bool fog) { return (alphaTest ? kVariantAlphaTest : 0) | (fog ? kVariantFog : 0); }

void BuiltinShaders_Destroy(GLuint program) {
    if (program != 0 && DisplayM_HasDevice()) g_GL.DeleteProgram(program);
}
