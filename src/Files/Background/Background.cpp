#include "Files/Background/Background.h"

#include "Files/Runner/ResourceChunk.h"

namespace {
ResourceChunk s_backgrounds;
}

void Background_ClearTable() {
    s_backgrounds.Clear();
}
bool Background_Load(const uint8_t* body, uint32_t length, const uint8_t* base) {
    (void)base;
    return s_backgrounds.Load(body, length);
}
bool Background_InitTextures() {
    return true;
}
void Background_FreeAll() {
    s_backgrounds.Clear();
}
int32_t Background_Count() {
    return s_backgrounds.Count();
}
