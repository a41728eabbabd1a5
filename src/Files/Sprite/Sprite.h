// Sprites: the table of sprite resources.
#pragma once
#include <cstdint>

void Sprite_ClearTable();
bool Sprite_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
bool Sprite_InitTextures();
void Sprite_FreeAll();
int32_t Sprite_Count();
