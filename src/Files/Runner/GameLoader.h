// Finding and loading the game package, and the two walks over its chunks.
//
// RunnerLoadGame resolves the game file through the file layer (game folder first, else the save
// area), reads options.ini and <name>.zvdebug beside it, and reads the package whole into one
// memory-manager block that lives until shutdown; every loader keeps pointers into it. Two walks go
// over the chunks (WalkChunks): the pre-pass (header, code list, string list, variables, and the
// built-in registration) and the main walk, whose table kMainWalk routes each tag to its owner.
// Every read is bounds-checked: a package that is not a FORM, whose FORM length is not the file
// size minus 8, whose chunk runs past the end, whose header or options body is shorter than its
// fields, or that names an unknown chunk is refused ("Failed to load the game", exit code 1), and
// the first reason found is written to standard error as one line, "<path>: <reason>"
// (Chunk_CheckForm words the FORM faults; Runner_StartFailure writes the line).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Runner/Package.h"

// Finds the package named (absolute; empty: none), reads options.ini and the debug-symbol file
// beside it, reads the package whole; the file layer keeps the path found (LoadSave_GameFile).
// False when start-up must stop (no package in a game started by another game).
bool RunnerLoadGame(const std::string& named);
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

