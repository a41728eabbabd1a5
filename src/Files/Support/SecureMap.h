// Secure map files: a ds_map as an 80-digit header tied to this machine followed by the base64
// text of the map's JSON (with its terminating zero byte).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr int32_t kSecureHeaderDigits = 80;

// A new memory-manager text of the 80 header digits, made from the machine's identifier
// (Win32_GetMachineGuid); the caller frees it.
char* SecureMap_MachineHeader();
// True when the first 80 characters of text are this machine's header.
bool SecureMap_HeaderMatches(const char* text);

// The secure text of the map: the header and the base64 text, no terminator. An index naming no
// map gives the text of an empty object. The file and buffer forms both store exactly these bytes.
std::string SecureMap_Text(int32_t mapIndex);
// A new map from secure text of size bytes (read no further), or -1 (short, another machine's,
// damaged).
int32_t SecureMap_Decode(const uint8_t* data, size_t size);

// Writes the map (an index naming no map writes an empty object) to the save area.
void SecureMap_Save(int32_t mapIndex, const char* name);
// A new map from a secure file of the save area, or -1 (missing, short, another machine's,
// damaged).
int32_t SecureMap_Load(const char* name);
