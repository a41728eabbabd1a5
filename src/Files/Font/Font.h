// Fonts: the table of font resources and the text rasteriser.
#pragma once
#include <cstdint>

void Font_Init();
bool Font_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
bool Font_InitTextures();
void Font_FreeAll();
void GR_Text_Free();
int32_t Font_Count();
