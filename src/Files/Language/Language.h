// The language table of the package: one column of translated texts per language, one row per
// text id, and the current language.
#pragma once
#include <cstdint>

// The LANG chunk: {unused, language count L, entry count E, E entry-id offsets, then L times
// {name offset, region offset, E text offsets}}. A table without languages or entries is empty
// with no current language. False, with a message on the runner console, when the words or a text
// lie outside the package; the table is then empty.
bool Language_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
// Empties the table.
void Language_Clear();
// The current language's index, -1 when there is none.
int32_t Language_CurrentIndex();
// Copies (VM_StrDup) of the current language's name and region, or null for both when there is
// no current language. A null out pointer receives nothing.
void Language_GetCurrent(char** name, char** region);
// Makes current the language of that name and region; else the first of that name, replaced by a
// later one of that name without a region; else the first language.
void Language_Select(const char* name, const char* region);
