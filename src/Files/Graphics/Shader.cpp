#include "Files/Graphics/Shader.h"

#include "Files/Runner/ResourceChunk.h"

namespace {
ResourceChunk s_shaders;
}

bool Shader_Load(const uint8_t* body, uint32_t length, const uint8_t* base) {
    (void)base;
    return s_shaders.Load(body, length);
}
int32_t Shader_Count() {
    return s_shaders.Count();
}
