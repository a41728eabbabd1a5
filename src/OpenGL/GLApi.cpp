/*
 * Looks up the listed OpenGL entry points into a local table and publishes it in g_GL only once
 * the required ones have been checked.
 */
#include "OpenGL/GLApi.h"

GLApi g_GL;

bool GL_LoadApi(void* (*getProcAddress)(const char* name), const char** missing) {
    GLApi api;
    const char* absent = nullptr;
#define CORVANE_GL_LOAD(type, member, name)                                   \
    api.member = reinterpret_cast<type>(getProcAddress(name));               \
    if (api.member == nullptr && absent == nullptr) absent = name;
    CORVANE_GL_FUNCTIONS(CORVANE_GL_LOAD)
#undef CORVANE_GL_LOAD
#define CORVANE_GL_LOAD_OPTIONAL(type, member, name) api.member = reinterpret_cast<type>(getProcAddress(name));
    CORVANE_GL_OPTIONAL_FUNCTIONS(CORVANE_GL_LOAD_OPTIONAL)
#undef CORVANE_GL_LOAD_OPTIONAL
    if (missing != nullptr) *missing = absent;
    // One absent required name leaves g_GL wholly empty, so pointers from an earlier load cannot
    // linger.
    g_GL = absent == nullptr ? api : GLApi{};
    return absent == nullptr;
}

void GL_ClearApi() { g_GL = GLApi{}; }
