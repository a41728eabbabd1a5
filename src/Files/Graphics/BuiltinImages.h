// The runner's own images, carried in its data whatever the package: image 0, the 14 particle
// shapes (image 1 + n is shape n), the debug overlay's font sheet (15) and the default splash (16).
#pragma once
#include <cstdint>

struct GPUTexture;

// The table the build generates: a count word, (size, offset) word pairs from byte 4, blobs from
// byte 256 each on a 128-byte boundary.
extern const uint8_t g_BuiltinImageTable[];

// Keeps the table, adds up the image sizes, and returns the count.
int32_t BuiltinImages_Register(const uint8_t* table = g_BuiltinImageTable);
// Image i's bytes (a "RAW " blob or a PNG file), or null when i is not below the count.
const uint8_t* BuiltinImages_GetData(int32_t i);
// Image i's byte size, or 0 when i is not below the count.
uint32_t BuiltinImages_GetSize(int32_t i);
// A texture that reads image i in place (never copying or freeing it); null when i is out of range.
GPUTexture* BuiltinImages_CreateTexture(int32_t i);
// True when the pointer lies in the table's images (from its start to the end of the last image).
bool BuiltinImages_Contains(const void* pointer);
