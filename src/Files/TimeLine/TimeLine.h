// Time lines: the table of time-line resources.
#pragma once
#include <cstdint>

void TimeLine_ClearTable();
bool TimeLine_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
bool TimeLine_Prepare();
void TimeLine_FreeAll();
int32_t TimeLine_Count();
