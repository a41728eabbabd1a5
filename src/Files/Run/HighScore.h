// The high-score table: the ten best scores with a name each, kept in "hiscore.dat" in the save
// area. The file: "HISC", the total length (u32), then ten entries {name length n, n name bytes
// padded with 0xF0 to a multiple of 4 when n > 0, score (i32)}; all little-endian.
#pragma once
#include <cstdint>

constexpr int kHighScoreEntries = 10;

// Every entry becomes (the cleared-entry name, 0). The changed mark stays as it was: start-up
// clears the table before anything is loaded.
void HighScore_Clear();
// A game's clear (highscore_clear, action_highscore_clear): the same, and the table counts as
// changed, so that the cleared table is what the next start reads.
void HighScore_ClearByGame();
// Inserts (a copy of name, score) above the first entry with a lower score; ties stay above it.
// Nothing changes when no entry is lower.
void HighScore_Add(const char* name, int32_t score);
// The entry at rank 1..10: its name (null for a name-less entry or a rank outside) and score.
const char* HighScore_GetName(int32_t rank);
int32_t HighScore_GetValue(int32_t rank);
// The table shows nowhere: the back end of highscore_show does nothing.
void HighScore_Show();

// The name cleared entries get: "<nobody>" until highscore_set_strings replaces it.
void HighScore_SetClearedName(const char* name);
const char* HighScore_GetClearedName();
bool HighScore_IsChanged();

// Reads the table from a save-area file. A file that is missing, has another magic, is shorter
// than its length field or holds a damaged entry leaves the entries from there on as they were.
// The table counts as unchanged afterwards in every case.
void HighScore_Load(const char* path);
// Writes the table to a save-area file (making its folders); the table counts as unchanged.
void HighScore_Save(const char* path);
// The same on the save area's "hiscore.dat".
void HighScore_LoadDefault();
void HighScore_SaveIfChanged();
// Start-up's form of HighScore_LoadDefault.
inline void HighScore_Load() { HighScore_LoadDefault(); }
