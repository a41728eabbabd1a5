// CRC-32 (reflected polynomial 0xEDB88320, start 0xFFFFFFFF, no final inversion): the hash of
// names and values and the checksum of packets. The result is the complement of the usual CRC-32.
#pragma once
#include <cstdint>

void Crc32_BuildTable();
uint32_t Crc32_Buffer(const void* data, int32_t length);
uint32_t Crc32_String(const char* text);
