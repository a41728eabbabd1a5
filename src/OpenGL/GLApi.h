// The OpenGL entry points the graphics back end uses, loaded from the current context's driver
// into a table of our own (global gl* names would clash with the system's GL library).
//
// Private to the back end: its public headers name OpenGL objects as uint32_t and never include
// this header, so no engine file sees OpenGL's names.
#pragma once
#include <GL/glcorearb.h>

#include <cstdint>
#include <type_traits>

// Equal size would not be enough here. Where two distinct 32-bit unsigned types exist, a uint32_t*
// does not convert to a GLuint*, so passing an array of names from a public signature to an entry
// point such as GenTextures would not compile, and a function declared with one type but defined
// with the other would become a separate overload that fails only at link time. Requiring the very
// same type lets names and enums cross the boundary in either direction, by value or by pointer,
// without casts. The check runs at compile time wherever this header is included and costs nothing
// at run time.
static_assert(std::is_same_v<GLuint, uint32_t> && std::is_same_v<GLenum, uint32_t>,
              "the public headers name OpenGL objects and enums as uint32_t");

// One row per entry point: its pointer type, the member name, the driver's name for it.
#define CORVANE_GL_FUNCTIONS(X)                                                       \
    X(PFNGLGETERRORPROC, GetError, "glGetError")                                      \
    X(PFNGLGETSTRINGPROC, GetString, "glGetString")                                   \
    X(PFNGLGETINTEGERVPROC, GetIntegerv, "glGetIntegerv")                             \
    X(PFNGLENABLEPROC, Enable, "glEnable")                                            \
    X(PFNGLDISABLEPROC, Disable, "glDisable")                                         \
    X(PFNGLVIEWPORTPROC, Viewport, "glViewport")                                      \
    X(PFNGLSCISSORPROC, Scissor, "glScissor")                                         \
    X(PFNGLCOLORMASKPROC, ColorMask, "glColorMask")                                   \
    X(PFNGLDEPTHMASKPROC, DepthMask, "glDepthMask")                                   \
    X(PFNGLSTENCILMASKPROC, StencilMask, "glStencilMask")                             \
    X(PFNGLCLEARCOLORPROC, ClearColor, "glClearColor")                                \
    X(PFNGLCLEARDEPTHPROC, ClearDepth, "glClearDepth")                                \
    X(PFNGLCLEARSTENCILPROC, ClearStencil, "glClearStencil")                          \
    X(PFNGLCLEARPROC, Clear, "glClear")                                               \
    X(PFNGLFLUSHPROC, Flush, "glFlush")                                               \
    X(PFNGLPIXELSTOREIPROC, PixelStorei, "glPixelStorei")                             \
    X(PFNGLREADBUFFERPROC, ReadBuffer, "glReadBuffer")                                \
    X(PFNGLREADPIXELSPROC, ReadPixels, "glReadPixels")                                \
    X(PFNGLGENTEXTURESPROC, GenTextures, "glGenTextures")                             \
    X(PFNGLDELETETEXTURESPROC, DeleteTextures, "glDeleteTextures")                    \
    X(PFNGLBINDTEXTUREPROC, BindTexture, "glBindTexture")                             \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D, "glTexImage2D")                                \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri, "glTexParameteri")                       \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers, "glGenFramebuffers")                 \
    X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers, "glDeleteFramebuffers")        \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer, "glBindFramebuffer")                 \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D, "glFramebufferTexture2D")  \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer, "glFramebufferRenderbuffer") \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus, "glCheckFramebufferStatus") \
    X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers, "glGenRenderbuffers")              \
    X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers, "glDeleteRenderbuffers")     \
    X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer, "glBindRenderbuffer")              \
    X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage, "glRenderbufferStorage")     \
    X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, RenderbufferStorageMultisample, "glRenderbufferStorageMultisample") \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer, "glBlitFramebuffer")                 \
    X(PFNGLDRAWBUFFERSPROC, DrawBuffers, "glDrawBuffers")                             \
    X(PFNGLCLEARBUFFERFVPROC, ClearBufferfv, "glClearBufferfv")                       \
    X(PFNGLCLEARBUFFERFIPROC, ClearBufferfi, "glClearBufferfi")                       \
    X(PFNGLFINISHPROC, Finish, "glFinish")                                            \
    X(PFNGLGETSTRINGIPROC, GetStringi, "glGetStringi")                                \
    /* textures and samplers */                                                       \
    X(PFNGLACTIVETEXTUREPROC, ActiveTexture, "glActiveTexture")                       \
    X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D, "glTexSubImage2D")                       \
    X(PFNGLGENSAMPLERSPROC, GenSamplers, "glGenSamplers")                             \
    X(PFNGLDELETESAMPLERSPROC, DeleteSamplers, "glDeleteSamplers")                    \
    X(PFNGLBINDSAMPLERPROC, BindSampler, "glBindSampler")                             \
    X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri, "glSamplerParameteri")           \
    X(PFNGLSAMPLERPARAMETERFPROC, SamplerParameterf, "glSamplerParameterf")           \
    X(PFNGLSAMPLERPARAMETERFVPROC, SamplerParameterfv, "glSamplerParameterfv")        \
    /* fixed-function state */                                                        \
    X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate, "glBlendFuncSeparate")           \
    X(PFNGLBLENDEQUATIONPROC, BlendEquation, "glBlendEquation")                       \
    X(PFNGLBLENDCOLORPROC, BlendColor, "glBlendColor")                                \
    X(PFNGLDEPTHFUNCPROC, DepthFunc, "glDepthFunc")                                   \
    X(PFNGLSTENCILFUNCPROC, StencilFunc, "glStencilFunc")                             \
    X(PFNGLSTENCILOPPROC, StencilOp, "glStencilOp")                                   \
    X(PFNGLCULLFACEPROC, CullFace, "glCullFace")                                      \
    X(PFNGLFRONTFACEPROC, FrontFace, "glFrontFace")                                   \
    X(PFNGLPOLYGONMODEPROC, PolygonMode, "glPolygonMode")                             \
    /* shaders and programs */                                                        \
    X(PFNGLCREATESHADERPROC, CreateShader, "glCreateShader")                          \
    X(PFNGLSHADERSOURCEPROC, ShaderSource, "glShaderSource")                          \
    X(PFNGLCOMPILESHADERPROC, CompileShader, "glCompileShader")                       \
    X(PFNGLGETSHADERIVPROC, GetShaderiv, "glGetShaderiv")                             \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog, "glGetShaderInfoLog")              \
    X(PFNGLDELETESHADERPROC, DeleteShader, "glDeleteShader")                          \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram, "glCreateProgram")                       \
    X(PFNGLATTACHSHADERPROC, AttachShader, "glAttachShader")                          \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation, "glBindAttribLocation")        \
    X(PFNGLLINKPROGRAMPROC, LinkProgram, "glLinkProgram")                             \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv, "glGetProgramiv")                          \
    X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog, "glGetProgramInfoLog")           \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram, "glDeleteProgram")                       \
    X(PFNGLUSEPROGRAMPROC, UseProgram, "glUseProgram")                                \
    X(PFNGLGETUNIFORMBLOCKINDEXPROC, GetUniformBlockIndex, "glGetUniformBlockIndex")  \
    X(PFNGLUNIFORMBLOCKBINDINGPROC, UniformBlockBinding, "glUniformBlockBinding")     \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation, "glGetUniformLocation")        \
    X(PFNGLUNIFORM1IPROC, Uniform1i, "glUniform1i")                                   \
    X(PFNGLUNIFORM2FPROC, Uniform2f, "glUniform2f")                                   \
    X(PFNGLUNIFORMMATRIX4FVPROC, UniformMatrix4fv, "glUniformMatrix4fv")             \
    /* buffers, vertex arrays and drawing */                                          \
    X(PFNGLGENBUFFERSPROC, GenBuffers, "glGenBuffers")                                \
    X(PFNGLDELETEBUFFERSPROC, DeleteBuffers, "glDeleteBuffers")                       \
    X(PFNGLBINDBUFFERPROC, BindBuffer, "glBindBuffer")                                \
    X(PFNGLBUFFERDATAPROC, BufferData, "glBufferData")                                \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData, "glBufferSubData")                       \
    X(PFNGLMAPBUFFERRANGEPROC, MapBufferRange, "glMapBufferRange")                    \
    X(PFNGLUNMAPBUFFERPROC, UnmapBuffer, "glUnmapBuffer")                             \
    X(PFNGLBINDBUFFERBASEPROC, BindBufferBase, "glBindBufferBase")                    \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays, "glGenVertexArrays")                 \
    X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays, "glDeleteVertexArrays")        \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray, "glBindVertexArray")                 \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray, "glEnableVertexAttribArray") \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer, "glVertexAttribPointer")     \
    X(PFNGLVERTEXATTRIBIPOINTERPROC, VertexAttribIPointer, "glVertexAttribIPointer")  \
    X(PFNGLDRAWARRAYSPROC, DrawArrays, "glDrawArrays")                                \
    X(PFNGLDRAWELEMENTSPROC, DrawElements, "glDrawElements")

// Entry points of later versions and extensions, loaded when the driver names them and null
// otherwise; their absence refuses no context. A loader may hand out a pointer for a name the
// driver cannot serve, so the caller asks the version or the extension before calling one.
#define CORVANE_GL_OPTIONAL_FUNCTIONS(X) X(PFNGLGETINTERNALFORMATIVPROC, GetInternalformativ, "glGetInternalformativ")

// A plain set of function pointers that owns nothing: copying it copies the pointers, and dropping
// it releases nothing in the driver. GL_LoadApi relies on this when it fills a local table and
// assigns it whole to g_GL. A row in one of the two lists is all a new entry point needs, since
// the member here and the lookup there both come from it. Choose the list with care: a row among
// the required functions makes GL_LoadApi fail on a driver that lacks the name, even if the
// function is seldom called. Row order decides which absent name is reported first.
struct GLApi {
// Turns a row into a member, so X(PFNGLGETERRORPROC, GetError, "glGetError") becomes
// PFNGLGETERRORPROC GetError = nullptr; and callers write g_GL.GetError(). The driver's name goes
// unused here, but the parameter must stay because the rows pass three arguments; the lookup macro
// in GL_LoadApi is the one that reads it. The semicolon belongs to the macro, as the lists put
// nothing between their rows. The null initialiser makes even a plain local GLApi start empty, so
// a pointer not yet loaded can be told from a loaded one by comparing it with nullptr.
#define CORVANE_GL_MEMBER(type, member, name) type member = nullptr;
    // Both lists expand into the same struct, so a member name may appear only once across the
    // two; a repeat is a compile error. The struct itself does not show which list a member came
    // from, yet the difference matters to callers. After GL_LoadApi has returned true, the members
    // of this first list are known to be non-null and can be called without a test, while
    // GetInternalformativ from the optional list may still be null. Moving a row from here to the
    // optional list therefore means that the places calling it need a check of their own first.
    CORVANE_GL_FUNCTIONS(CORVANE_GL_MEMBER)
    CORVANE_GL_OPTIONAL_FUNCTIONS(CORVANE_GL_MEMBER)
#undef CORVANE_GL_MEMBER
};

// The table of the current context; all null before GL_LoadApi succeeded.
extern GLApi g_GL;

// Fills g_GL from the current context through the window system's loader. On failure the table
// is cleared and missing names the first entry point the driver did not offer.
bool GL_LoadApi(void* (*getProcAddress)(const char* name), const char** missing = nullptr);
// Sets the whole table back to null, optional entries included, without calling OpenGL: no
// texture, buffer or program is deleted by it. Anything that must be released through the driver
// has to go before this call, while the pointers and the context are still there. Afterwards a
// call through g_GL is a call through a null pointer until GL_LoadApi succeeds again, which is why
// code that may run late needs a guard, as BuiltinShaders_Destroy has in asking DisplayM_HasDevice
// before it deletes a program. Clearing an already empty table changes nothing.
void GL_ClearApi();
