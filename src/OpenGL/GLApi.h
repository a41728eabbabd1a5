// The OpenGL entry points the graphics back end uses, loaded from the current context's driver
// into a table of our own (global gl* names would clash with the system's GL library).
#pragma once
#include <GL/glcorearb.h>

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
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer, "glBlitFramebuffer")

struct GLApi {
#define CORVANE_GL_MEMBER(type, member, name) type member = nullptr;
    CORVANE_GL_FUNCTIONS(CORVANE_GL_MEMBER)
#undef CORVANE_GL_MEMBER
};

// The table of the current context; all null before GL_LoadApi succeeded.
extern GLApi g_GL;

// Fills g_GL from the current context through the window system's loader. On failure the table
// is cleared and missing names the first entry point the driver did not offer.
bool GL_LoadApi(void* (*getProcAddress)(const char* name), const char** missing = nullptr);
void GL_ClearApi();
