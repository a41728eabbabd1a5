/*
 * Reads, checks and seals bytecode containers held in memory. Dxbc_Seal and Dxbc_Check share
 * Dxbc_Checksum, so a sealed container passes the checksum test. Dxbc_Check works from the outside
 * in: magic and checksum, total size, chunk table, then each chunk, with ReadSignature taking the
 * signature chunks apart. Every offset and count is tested against the bytes that hold it before
 * it is followed, and the first failure ends the check through Fail.
 */
#include "ShaderTranslate/Dxbc.h"

#include <cstring>

#include "Files/Support/Digest.h"

namespace {

// Assembles the word byte by byte, so it reads little-endian on any host and p needs no alignment.
uint32_t Load32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void Store32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

constexpr size_t kHeaderBytes = 32;
// The hash starts after the magic (4 bytes) and the checksum field (16 bytes), so writing the
// checksum does not change what is hashed.
constexpr size_t kHashedFrom = 20;
constexpr size_t kSignatureElementBytes = 24;

// Returns false so that a caller can report and leave in one statement; a null error drops the
// text.
bool Fail(std::string* error, const char* text) {
    if (error != nullptr) *error = text;
    return false;
}

bool ReadSignature(const uint8_t* data, uint32_t size, std::vector<DxbcSignatureElement>& out, std::string* error) {
    if (size < 8) return Fail(error, "signature chunk too small");
    const uint32_t count = Load32(data);
    const uint32_t first = Load32(data + 4);
    // The order matters: first is tested before it is subtracted, so the difference can't wrap,
    // and dividing avoids a product that could overflow. With size 56 and first 8, 48 / 24 allows
    // at most 2 elements.
    if (first > size || count > (size - first) / kSignatureElementBytes)
        return Fail(error, "signature elements outside their chunk");
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = data + first + size_t(i) * kSignatureElementBytes;
        const uint32_t nameOffset = Load32(e);
        if (nameOffset >= size) return Fail(error, "signature name outside its chunk");
        // The search for the terminator stays inside the chunk, so the assign below, which reads
        // up to a zero byte, can't run past its end.
        const void* end = std::memchr(data + nameOffset, 0, size - nameOffset);
        if (end == nullptr) return Fail(error, "signature name not terminated");
        DxbcSignatureElement element;
        element.name.assign(reinterpret_cast<const char*>(data + nameOffset));
        element.semanticIndex = Load32(e + 4);
        element.systemValue = Load32(e + 8);
        element.componentType = Load32(e + 12);
        element.reg = Load32(e + 16);
        element.mask = e[20];
        out.push_back(std::move(element));
    }
    return true;
}

}  // namespace

// MD5's compression function over the bytes after the checksum field, but with the bit count in
// the first word of the last block and (bits >> 2) | 1 in its last word instead of MD5's padding.
void Dxbc_Checksum(const uint8_t* bytes, size_t size, uint32_t out[4]) {
    MD5Context ctx;
    MD5_Init(&ctx);
    const uint8_t* data = bytes + kHashedFrom;
    const size_t length = size > kHashedFrom ? size - kHashedFrom : 0;
    // The count covers only the hashed bytes, not the whole container. A bare 32-byte header
    // hashes 12 bytes, so bits is 96 and the last word becomes (96 >> 2) | 1 = 25.
    const uint32_t bits = static_cast<uint32_t>(length * 8);
    const size_t leftover = length % 64;
    // Whole blocks only: MD5_Update compresses each as it fills, and the state is read directly.
    MD5_Update(&ctx, data, length - leftover);
    uint8_t block[64] = {};
    // The last block has room for the count word, up to 55 bytes, the 0x80 marker and the closing
    // word: 4 + 55 puts the marker at byte 59, just before byte 60. From 56 leftover bytes on,
    // they get a zero-padded block of their own, and the last block carries only the two words.
    if (leftover >= 56) {
        std::memcpy(block, data + length - leftover, leftover);
        block[leftover] = 0x80;
        MD5_Update(&ctx, block, 64);
        std::memset(block, 0, sizeof block);
        Store32(block, bits);
    } else {
        Store32(block, bits);
        std::memcpy(block + 4, data + length - leftover, leftover);
        block[4 + leftover] = 0x80;
    }
    Store32(block + 60, (bits >> 2) | 1);
    MD5_Update(&ctx, block, 64);
    for (int i = 0; i < 4; ++i) out[i] = ctx.state[i];
}

// Call this last: the size field, chunk table and chunk data are all hashed, so a later change to
// any of them makes the checksum stale. A container shorter than its header is left unchanged.
void Dxbc_Seal(std::vector<uint8_t>& container) {
    if (container.size() < kHeaderBytes) return;
    uint32_t sum[4];
    Dxbc_Checksum(container.data(), container.size(), sum);
    for (int i = 0; i < 4; ++i) Store32(container.data() + 4 + 4 * i, sum[i]);
}

bool Dxbc_Check(const uint8_t* bytes, size_t size, DxbcStage stage, DxbcShader* out, std::string* error) {
    // Filled locally and moved to *out only at the end, so a failed check leaves the caller's
    // record untouched.
    DxbcShader shader;
    if (bytes == nullptr || size < kHeaderBytes || std::memcmp(bytes, "DXBC", 4) != 0)
        return Fail(error, "not a bytecode container");
    uint32_t sum[4];
    Dxbc_Checksum(bytes, size, sum);
    for (int i = 0; i < 4; ++i)
        if (Load32(bytes + 4 + 4 * i) != sum[i]) return Fail(error, "invalid container checksum");
    if (Load32(bytes + 24) != size) return Fail(error, "container size differs from the blob's");
    const uint32_t chunks = Load32(bytes + 28);
    // Bounds the table by the bytes after the header: a 100-byte container has room for at most 17
    // offsets.
    if (chunks > (size - kHeaderBytes) / 4) return Fail(error, "chunk table outside the container");
    bool haveProgram = false;
    for (uint32_t c = 0; c < chunks; ++c) {
        const uint32_t offset = Load32(bytes + kHeaderBytes + 4 * size_t(c));
        // Leaves room for the tag and size, which are read next; it also keeps size - offset - 8
        // below from wrapping. Chunks with other tags pass through the same bounds tests and are
        // then skipped.
        if (offset > size || size - offset < 8) return Fail(error, "chunk outside the container");
        const uint8_t* chunk = bytes + offset;
        const uint32_t chunkSize = Load32(chunk + 4);
        if (chunkSize > size - offset - 8) return Fail(error, "chunk outside the container");
        const uint8_t* data = chunk + 8;
        if (std::memcmp(chunk, "ISGN", 4) == 0) {
            if (!ReadSignature(data, chunkSize, shader.inputs, error)) return false;
        } else if (std::memcmp(chunk, "OSGN", 4) == 0) {
            if (!ReadSignature(data, chunkSize, shader.outputs, error)) return false;
        } else if (std::memcmp(chunk, "SHDR", 4) == 0 || std::memcmp(chunk, "SHEX", 4) == 0) {
            if (haveProgram) return Fail(error, "more than one program chunk");
            haveProgram = true;
            if (chunkSize < 8) return Fail(error, "program chunk too small");
            const uint32_t version = Load32(data);
            const uint32_t tokens = Load32(data + 4);
            // The length counts the version and length tokens themselves, hence the minimum of 2.
            if (tokens < 2 || tokens > chunkSize / 4) return Fail(error, "program length outside its chunk");
            shader.major = (version >> 4) & 0xF;
            if (shader.major != 4 && shader.major != 5) return Fail(error, "not a shader model 4 or 5 program");
            // A version token of 0x00010050 gives type 1 and major version 5, a vertex program of
            // shader model 5. The lowest four bits are not looked at.
            const uint32_t type = version >> 16;
            if (type != (stage == DxbcStage::Pixel ? 0u : 1u))
                return Fail(error, stage == DxbcStage::Pixel ? "not a pixel program" : "not a vertex program");
        }
    }
    if (!haveProgram) return Fail(error, "no program chunk");
    shader.stage = stage;
    if (out != nullptr) *out = std::move(shader);
    return true;
}
