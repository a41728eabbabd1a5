// Reading the game's options: the package's options chunk and options.ini beside the package.
#pragma once
#include <cstdint>

#include "Files/Context/Options.h"

class CIniFile;

enum class OptionsLoadResult {
    Loaded,
    OtherLayoutVersion,  // a new layout that is not version 2: nothing read, the defaults stand
    Damaged,             // the body is too short or a string lies outside the package
};

// Resets the options chunk's values (and turns the show-errors flag back on). The sleep margin,
// the version numbers and the fast-collision pair keep their values.
void Options_SetDefaults();

// Reads an "OPTN" body of either layout. String offsets are resolved against the package block
// [packageBase, packageBase+packageSize). Nothing changes unless the result is Loaded.
OptionsLoadResult Options_Load(const uint8_t* body, uint32_t length, const uint8_t* packageBase,
                               uint32_t packageSize);

// options.ini: the "Windows" section, then "DEFAULT".
void Runner_ReadOptionsIni(CIniFile* ini);
void Runner_ReadWindowsIni(CIniFile* ini);
