/*
 * Hashes buffers and C strings bytewise through one shared table, so a string and a buffer holding
 * its bytes without the terminator give equal results.
 */
#include "Platform/Crc32.h"

namespace {

struct Crc32Table {
    uint32_t entries[256];
    constexpr Crc32Table() : entries() {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t crc = i;
            // Entry 128 shifts down to 1 in seven rounds; the eighth makes it 0xEDB88320.
            for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
            entries[i] = crc;
        }
    }
};

// Built at compile time, so hashing before start-up (static tables) is safe too.
constexpr Crc32Table kTable;

inline uint32_t Step(uint32_t crc, uint8_t byte) { return (crc >> 8) ^ kTable.entries[(crc ^ byte) & 0xFF]; }

}  // namespace

void Crc32_BuildTable() {}

uint32_t Crc32_Buffer(const void* data, int32_t length) {
    uint32_t crc = 0xFFFFFFFFu;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // A zero or negative length reads nothing and returns 0xFFFFFFFF.
    for (int32_t i = 0; i < length; ++i) crc = Step(crc, bytes[i]);
    return crc;
}

uint32_t Crc32_String(const char* text) {
    uint32_t crc = 0xFFFFFFFFu;
    // Null hashes like an empty string.
    if (text == nullptr) return crc;
    for (const auto* p = reinterpret_cast<const uint8_t*>(text); *p; ++p) crc = Step(crc, *p);
    return crc;
}
