// Finding and loading the game package, and the two walks over its chunks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Runner/Package.h"

// Finds the package, reads options.ini and the debug-symbol file beside it, reads the package
// whole. False when start-up must stop (no package in a game started by another game).
bool RunnerLoadGame();
// Why a file is not a game package whose chunks fit it ("not a game package (no FORM header)",
// a FORM length other than the file size - 8, a chunk past the end); empty when it is one.
std::string Chunk_CheckForm(const uint8_t* base, uint32_t size);
// The early walk: header, code, strings and variables. False when the package is damaged.
bool Chunk_PrePass(const uint8_t* base, uint32_t size);
// The main walk: every chunk to its owner in file order. False on an unknown tag or damage.
// With onlyTags, the tables are set up alike but only chunks of those tags are read (one reader
// alone, as the fuzz targets drive it); the rest are passed over.
bool Chunk_Process(const uint8_t* base, uint32_t size, const std::vector<uint32_t>* onlyTags = nullptr);
bool LoadGameData();
void Runner_FreeGameData();

// Offers an open-file dialog to choose a game; empty when cancelled or no display can show one.
std::string Runner_OpenGameDialog();

// The first game file of this process (the game to return to from another game).
extern std::string g_FirstGameFile;
