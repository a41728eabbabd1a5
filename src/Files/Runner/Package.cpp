/*
 * Holds the loaded package's globals and the primitives for reading it: checked little-endian
 * reads, string lookup by offset, and a record of why a chunk was refused. ChunkReader reports a
 * bad read through its ok flag, while the string functions return false. A refusal passes through
 * Chunk_Damaged into two static strings, which Chunk_FailureReason later words for the chunk that
 * failed. Those strings persist until Chunk_ClearFailure empties them.
 */
#include "Files/Runner/Package.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Files/Support/Common.h"

LoadedPackage g_Package;
PackageLists g_PackageLists;

namespace {
// The tag and reason of the last chunk a loader refused.
std::string s_failedTag;
std::string s_failure;
}  // namespace

// The reason is formatted once into a fixed buffer and cut at 511 characters, then used for both
// the console and the kept failure.
bool Chunk_Damaged(const char* tag, const char* format, ...) {
    char why[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(why, sizeof why, format, args);
    va_end(args);
    if (tag != nullptr) RunnerConsole->Output("Error on load\nThe %s chunk is damaged: %s\n", tag, why);
    else RunnerConsole->Output("Error on load\nThe chunk is damaged: %s\n", why);
    Chunk_NoteFailure(tag, std::string("damaged: ") + why);
    return false;
}

// A later call replaces the earlier reason. A null tag is kept as an empty one, which
// Chunk_FailureReason takes to mean the chunk it is asked about.
void Chunk_NoteFailure(const char* tag, const std::string& why) {
    s_failedTag = tag != nullptr ? tag : "";
    s_failure = why;
}

std::string Chunk_FailureReason(uint32_t tag) {
    if (s_failure.empty()) return {};
    // Undoes Chunk_Tag, lowest byte first: 0x4E54504F becomes "OPTN".
    const char letters[5] = {char(tag), char(tag >> 8), char(tag >> 16), char(tag >> 24), 0};
    if (s_failedTag.empty() || s_failedTag == letters) return s_failure;
    // A loader that reads what another chunk left (the textures read the texture pages).
    return "in the " + s_failedTag + " chunk it reads, " + s_failure;
}

void Chunk_ClearFailure() {
    s_failedTag.clear();
    s_failure.clear();
}

bool Package_Contains(uint64_t offset, uint64_t length) {
    // Subtracting instead of adding keeps huge values from wrapping: in a package of 100 bytes,
    // offset 90 with length 10 passes and length 11 fails.
    return g_Package.data != nullptr && offset <= g_Package.size && length <= g_Package.size - offset;
}

uint8_t ChunkReader::U8(uint64_t offset) {
    if (!Has(offset, 1)) {
        ok = false;
        return 0;
    }
    return data[offset];
}

uint32_t ChunkReader::U32(uint64_t offset) {
    if (!Has(offset, 4)) {
        ok = false;
        return 0;
    }
    // Built byte by byte, so the offset need not be aligned and the host's byte order does not
    // matter.
    const uint8_t* p = data + offset;
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

uint64_t ChunkReader::U64(uint64_t offset) {
    // Tests all eight bytes first, so a value cut off halfway gives 0 rather than its low half
    // alone.
    if (!Has(offset, 8)) {
        ok = false;
        return 0;
    }
    return static_cast<uint64_t>(U32(offset)) | static_cast<uint64_t>(U32(offset + 4)) << 32;
}

float ChunkReader::F32(uint64_t offset) {
    const uint32_t bits = U32(offset);
    float value;
    // Copies the bit pattern without converting the number; a failed read gives 0.0.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void ChunkReader::Bytes(uint64_t offset, uint8_t* out, uint32_t count) {
    if (!Has(offset, count)) {
        ok = false;
        std::memset(out, 0, count);
        return;
    }
    std::memcpy(out, data + offset, count);
}

bool Package_FindString(const uint8_t* base, uint32_t size, uint32_t offset, const char** text, size_t* length) {
    // Tested before base, so offset 0 succeeds even with no block at all.
    if (offset == 0) {
        *text = "";
        *length = 0;
        return true;
    }
    if (base == nullptr || offset >= size) return false;
    // The search stops at the end of the block, so an unterminated last string is refused instead
    // of read past.
    const void* end = std::memchr(base + offset, 0, size - offset);
    if (end == nullptr) return false;
    *text = reinterpret_cast<const char*>(base + offset);
    *length = static_cast<size_t>(static_cast<const uint8_t*>(end) - (base + offset));
    return true;
}

bool Package_ReadString(const uint8_t* base, uint32_t size, uint32_t offset, std::string& out) {
    const char* text = nullptr;
    size_t length = 0;
    if (!Package_FindString(base, size, offset, &text, &length)) return false;
    out.assign(text, length);
    return true;
}
