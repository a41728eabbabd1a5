// Backgrounds: the table of background resources.
#pragma once
#include <cstdint>

void Background_ClearTable();
bool Background_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
bool Background_InitTextures();
void Background_FreeAll();
int32_t Background_Count();
