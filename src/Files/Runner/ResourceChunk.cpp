/*
 * Loads a chunk's offset list all or nothing: a failed load leaves it empty.
 */
#include "Files/Runner/ResourceChunk.h"

#include <cstring>

#include "Files/Runner/Package.h"

bool ResourceChunk::Load(const uint8_t* body, uint32_t length) {
    entries.clear();
    if (length < 4) return false;
    uint32_t count;
    std::memcpy(&count, body, 4);
    // Dividing keeps a huge count from wrapping in 32 bits; length 12 allows two entries.
    if (count > (length - 4) / 4) return false;
    entries.resize(count);
    if (count > 0) std::memcpy(entries.data(), body + 4, size_t(count) * 4);
    for (uint32_t offset : entries)
        if (offset != 0 && !Package_Contains(offset, 4)) {
            entries.clear();
            return false;
        }
    return true;
}
