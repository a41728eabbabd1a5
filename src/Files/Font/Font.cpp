#include "Files/Font/Font.h"

#include "Files/Runner/ResourceChunk.h"

namespace {
ResourceChunk s_fonts;
}

void Font_Init() {
    s_fonts.Clear();
}
bool Font_Load(const uint8_t* body, uint32_t length, const uint8_t* base) {
    (void)base;
    return s_fonts.Load(body, length);
}
bool Font_InitTextures() {
    return true;
}
void Font_FreeAll() {
    s_fonts.Clear();
}
void GR_Text_Free() {}
int32_t Font_Count() {
    return s_fonts.Count();
}
