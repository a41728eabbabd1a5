// The game package as every chunk loader reads it: the loaded block, bounds-checked little-endian
// reads of a byte block, strings at package offsets and chunk tags. Nothing here reaches above the
// floor, so any loader can include it.
#pragma once
#include <cstdint>
#include <string>

// The loaded package: one block that stays put until shutdown; loaders keep pointers into it.
struct LoadedPackage {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    const uint8_t* base() const { return data; }
    const uint8_t* end() const { return data + size; }
};
extern LoadedPackage g_Package;

// What the loader's walks over the package remember for later owners.
struct PackageLists {
    const uint8_t* texturePages = nullptr;  // TPAG body, for the texture chunk
    uint32_t texturePagesLength = 0;
    uint32_t globalInitCount = 0;           // GLOB
    const uint8_t* globalInitEntries = nullptr;
    bool compiledCode = false;              // CODE met by the pre-pass
    uint32_t codeCount = 0;
    const uint8_t* codeOffsets = nullptr;
    uint32_t stringCount = 0;               // STRG
    const uint8_t* stringOffsets = nullptr;
    bool objectsMarked = false;  // OBJT: an object's sprite word carried the marker bit
};
extern PackageLists g_PackageLists;

// True when [offset, offset + length) lies inside the package.
bool Package_Contains(uint64_t offset, uint64_t length);

// Bounds-checked little-endian reads of a byte block (a chunk body, a whole package or file).
// Every read outside the block yields 0 and clears ok, so a reader can make all its reads and
// test ok once at the end.
struct ChunkReader {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    bool ok = true;

    ChunkReader(const uint8_t* d, uint32_t n) : data(d), size(d ? n : 0) {}

    // True when the bytes [offset, offset + count) lie inside the block (64-bit sum, no wrap).
    bool Has(uint64_t offset, uint64_t count) const { return offset + count <= size; }
    uint8_t U8(uint64_t offset);
    uint32_t U32(uint64_t offset);
    int32_t S32(uint64_t offset) { return static_cast<int32_t>(U32(offset)); }
    uint64_t U64(uint64_t offset);
    float F32(uint64_t offset);
    // Copies count bytes to out (zeros when they are not all inside).
    void Bytes(uint64_t offset, uint8_t* out, uint32_t count);
};

// A NUL-terminated string at an absolute offset of a block: offset 0 gives the empty string.
// False (out untouched) when the offset lies outside the block or the string's terminator does.
bool Package_ReadString(const uint8_t* base, uint32_t size, uint32_t offset, std::string& out);
// The same string found in place: its first character and its length, without a copy.
bool Package_FindString(const uint8_t* base, uint32_t size, uint32_t offset, const char** text, size_t* length);

// A chunk its loader refuses: writes "Error on load" and "The <tag> chunk is damaged: <why>" on the
// runner's console and keeps the reason, which the start-up failure line then carries on standard
// error. A null tag stands for the chunk being read (a loader shared by several tags). Gives
// false, for the loader to return.
bool Chunk_Damaged(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Keeps a reason without the console line, for a loader that writes its own.
void Chunk_NoteFailure(const char* tag, const std::string& why);
// The reason kept since the walk began, as said of the chunk tag that failed ("" when none was
// kept), and forgetting it before a walk.
std::string Chunk_FailureReason(uint32_t tag);
void Chunk_ClearFailure();

// A chunk tag as the walks compare it: the four letters in reading order, read little-endian.
constexpr uint32_t Chunk_Tag(const char (&letters)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(letters[0])) |
           static_cast<uint32_t>(static_cast<uint8_t>(letters[1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(letters[2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(letters[3])) << 24;
}
