/*
 * Computes MD5 and SHA-1 over memory or whole files and writes the digests as lower-case hex. A
 * context is initialised, fed any number of times, closed, and only then turned into text. Both
 * digests collect input in a 64-byte block, transform it whenever it fills, and finish with 0x80,
 * zeros and the message length in bits. MD5 handles words and length low byte first, SHA-1 high
 * byte first. The path functions read through FeedFile and leave an empty text when they fail.
 */
#include "Files/Support/Digest.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "Files/IO/LoadSave.h"

namespace {

// Has to stay a power of two, because MD5 finds its fill position with the mask kBlockBytes - 1.
constexpr size_t kBlockBytes = 64;
// The length field sits in the last 8 bytes of the final block.
constexpr size_t kLengthOffset = 56;
// Only the read size: both digests carry partial blocks over between calls, so it has no effect on
// the result.
constexpr size_t kFilePiece = 2048;
constexpr uint8_t kPadStart = 0x80;

// Needs n in 1..31, since n = 0 would shift by 32, which is undefined for a 32-bit value.
constexpr uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// ---- MD5 ----

constexpr uint32_t kMD5Init[4] = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};

// Per step: additive constant (floor(2^32 * |sin(i + 1)|)), rotation, message word.
struct MD5Step {
    uint32_t k;
    uint8_t shift;
    uint8_t word;
};

// Each group of 16 steps reads every block word once, in an order of its own. A wrong entry breaks
// no build and shows only as wrong digests.
constexpr MD5Step kMD5Steps[64] = {
    {0xd76aa478, 7, 0},   {0xe8c7b756, 12, 1},  {0x242070db, 17, 2},  {0xc1bdceee, 22, 3},
    {0xf57c0faf, 7, 4},   {0x4787c62a, 12, 5},  {0xa8304613, 17, 6},  {0xfd469501, 22, 7},
    {0x698098d8, 7, 8},   {0x8b44f7af, 12, 9},  {0xffff5bb1, 17, 10}, {0x895cd7be, 22, 11},
    {0x6b901122, 7, 12},  {0xfd987193, 12, 13}, {0xa679438e, 17, 14}, {0x49b40821, 22, 15},
    {0xf61e2562, 5, 1},   {0xc040b340, 9, 6},   {0x265e5a51, 14, 11}, {0xe9b6c7aa, 20, 0},
    {0xd62f105d, 5, 5},   {0x02441453, 9, 10},  {0xd8a1e681, 14, 15}, {0xe7d3fbc8, 20, 4},
    {0x21e1cde6, 5, 9},   {0xc33707d6, 9, 14},  {0xf4d50d87, 14, 3},  {0x455a14ed, 20, 8},
    {0xa9e3e905, 5, 13},  {0xfcefa3f8, 9, 2},   {0x676f02d9, 14, 7},  {0x8d2a4c8a, 20, 12},
    {0xfffa3942, 4, 5},   {0x8771f681, 11, 8},  {0x6d9d6122, 16, 11}, {0xfde5380c, 23, 14},
    {0xa4beea44, 4, 1},   {0x4bdecfa9, 11, 4},  {0xf6bb4b60, 16, 7},  {0xbebfbc70, 23, 10},
    {0x289b7ec6, 4, 13},  {0xeaa127fa, 11, 0},  {0xd4ef3085, 16, 3},  {0x04881d05, 23, 6},
    {0xd9d4d039, 4, 9},   {0xe6db99e5, 11, 12}, {0x1fa27cf8, 16, 15}, {0xc4ac5665, 23, 2},
    {0xf4292244, 6, 0},   {0x432aff97, 10, 7},  {0xab9423a7, 15, 14}, {0xfc93a039, 21, 5},
    {0x655b59c3, 6, 12},  {0x8f0ccc92, 10, 3},  {0xffeff47d, 15, 10}, {0x85845dd1, 21, 1},
    {0x6fa87e4f, 6, 8},   {0xfe2ce6e0, 10, 15}, {0xa3014314, 15, 6},  {0x4e0811a1, 21, 13},
    {0xf7537e82, 6, 4},   {0xbd3af235, 10, 11}, {0x2ad7d2bb, 15, 2},  {0xeb86d391, 21, 9},
};

uint32_t LoadLE32(const uint8_t* p) {
    // Built from single bytes, so the result depends on neither the machine's byte order nor the
    // alignment of p.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void StoreLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t LoadBE32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
void StoreBE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// The round function of each group of 16 steps.
uint32_t MD5Round(int step, uint32_t b, uint32_t c, uint32_t d) {
    switch (step / 16) {
        case 0: return (b & c) | (~b & d);
        case 1: return (b & d) | (c & ~d);
        case 2: return b ^ c ^ d;
        default: return c ^ (b | ~d);
    }
}

void MD5_Transform(uint32_t state[4], const uint8_t block[kBlockBytes]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLE32(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        const MD5Step& s = kMD5Steps[i];
        // Computed from the old a, b, c and d before the four move on one place, so the order of
        // these assignments matters.
        const uint32_t next = b + RotateLeft(a + MD5Round(i, b, c, d) + x[s.word] + s.k, s.shift);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // Adding to the previous state, rather than replacing it, chains each block to those before
    // it.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

// ---- SHA-1 ----

constexpr uint32_t kSHA1Init[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
constexpr uint32_t kSHA1K[4] = {0x5A827999u, 0x6ED9EBA1u, 0x8F1BBCDCu, 0xCA62C1D6u};

uint32_t SHA1Round(int t, uint32_t b, uint32_t c, uint32_t d) {
    // Steps 20..39 and 60..79 share the default branch and differ only in their constant from
    // kSHA1K.
    switch (t / 20) {
        case 0: return (b & c) | (~b & d);
        case 2: return (b & c) | (b & d) | (c & d);
        default: return b ^ c ^ d;
    }
}

void SHA1_ProcessBlock(SHA1Context* ctx) {
    uint32_t w[80];
    for (int t = 0; t < 16; ++t) w[t] = LoadBE32(ctx->block + 4 * t);
    // Each word uses words 3 to 16 places back, so the schedule must be filled in rising order.
    for (int t = 16; t < 80; ++t) w[t] = RotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    uint32_t a = ctx->state[0], b = ctx->state[1], c = ctx->state[2], d = ctx->state[3],
             e = ctx->state[4];
    for (int t = 0; t < 80; ++t) {
        const uint32_t temp = RotateLeft(a, 5) + SHA1Round(t, b, c, d) + e + w[t] + kSHA1K[t / 20];
        e = d;
        d = c;
        c = RotateLeft(b, 30);
        b = a;
        a = temp;
    }
    ctx->state[0] += a;
    ctx->state[1] += b;
    ctx->state[2] += c;
    ctx->state[3] += d;
    ctx->state[4] += e;
    // SHA1_Input and SHA1_PadMessage rely on this to go on writing at the start of the block.
    ctx->blockIndex = 0;
}

void SHA1_PadMessage(SHA1Context* ctx) {
    // There is always room for this byte, because SHA1_Input processes a block as soon as it is
    // full.
    ctx->block[ctx->blockIndex++] = kPadStart;
    // Tests whether the length still fits. With 55 bytes in the block the index is now 56 and one
    // block is enough; with 56 it is 57, so this block is zero-filled and processed and the length
    // goes into a second one.
    if (ctx->blockIndex > static_cast<int32_t>(kLengthOffset)) {
        std::memset(ctx->block + ctx->blockIndex, 0, kBlockBytes - ctx->blockIndex);
        SHA1_ProcessBlock(ctx);
    }
    std::memset(ctx->block + ctx->blockIndex, 0, kLengthOffset - ctx->blockIndex);
    StoreBE32(ctx->block + kLengthOffset, ctx->lengthHigh);
    StoreBE32(ctx->block + kLengthOffset + 4, ctx->lengthLow);
    SHA1_ProcessBlock(ctx);
}

void AppendHex(char*& out, uint32_t value, int digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // The highest digit comes first and leading zeros are kept, so 10 in two digits is "0a".
    // Because out is a reference, successive calls append.
    for (int i = digits - 1; i >= 0; --i) *out++ = kDigits[(value >> (4 * i)) & 15];
}

// Feeds a file to a digest in fixed pieces until a read brings nothing: no length is taken
// beforehand, so files of any size are read whole.
template <class Feed>
bool FeedFile(const char* path, Feed feed) {
    if (path == nullptr || path[0] == '\0') return false;
    FILE* file = LoadSave_FOpenUtf8(path, "rb");
    if (file == nullptr) return false;
    uint8_t piece[kFilePiece];
    size_t got;
    while ((got = std::fread(piece, 1, sizeof piece, file)) > 0) feed(piece, got);
    // fread returns 0 both at the end and on an error; without this check a file read only in part
    // would yield a digest that looks valid.
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

}  // namespace

void MD5_Init(MD5Context* ctx) {
    ctx->bitCount[0] = ctx->bitCount[1] = 0;
    std::memcpy(ctx->state, kMD5Init, sizeof ctx->state);
    std::memset(ctx->block, 0, sizeof ctx->block);
    std::memset(ctx->digest, 0, sizeof ctx->digest);
}

void MD5_Update(MD5Context* ctx, const void* bytes, size_t length) {
    if (length == 0) return;
    const auto* in = static_cast<const uint8_t*>(bytes);
    // The fill position comes from the bit count, so it must be read before the count is raised.
    // After 70 bytes the count is 560, 560 >> 3 is 70, and 70 & 63 leaves 6 bytes waiting.
    size_t used = (ctx->bitCount[0] >> 3) & (kBlockBytes - 1);
    // Adding in 64 bits carries from the low word into the high one.
    const uint64_t bits = ((uint64_t(ctx->bitCount[1]) << 32) | ctx->bitCount[0]) + (uint64_t(length) << 3);
    ctx->bitCount[0] = static_cast<uint32_t>(bits);
    ctx->bitCount[1] = static_cast<uint32_t>(bits >> 32);
    while (length > 0) {
        const size_t take = std::min(length, kBlockBytes - used);
        std::memcpy(ctx->block + used, in, take);
        used += take;
        in += take;
        length -= take;
        if (used == kBlockBytes) {
            MD5_Transform(ctx->state, ctx->block);
            used = 0;
        }
    }
}

// To be called once per message: it feeds the padding through MD5_Update, so a second call would
// alter the state and the digest.
void MD5_Final(MD5Context* ctx) {
    uint8_t lengthBytes[8];
    // The length is saved first, because the padding fed below raises bitCount as well.
    StoreLE32(lengthBytes, ctx->bitCount[0]);
    StoreLE32(lengthBytes + 4, ctx->bitCount[1]);
    const size_t used = (ctx->bitCount[0] >> 3) & (kBlockBytes - 1);
    // Pads up to offset 56 of a block: 3 waiting bytes need 53, 55 need 1, and 56 need a full 64,
    // running into the next block. The result is thus 1 to 64 and fits pad.
    const size_t padding = used < kLengthOffset ? kLengthOffset - used : kBlockBytes + kLengthOffset - used;
    uint8_t pad[kBlockBytes] = {kPadStart};
    MD5_Update(ctx, pad, padding);
    // These 8 bytes complete the block, so the last transform runs here and the state is final
    // afterwards.
    MD5_Update(ctx, lengthBytes, sizeof lengthBytes);
    for (int i = 0; i < 4; ++i) StoreLE32(ctx->digest + 4 * i, ctx->state[i]);
}

void SHA1_Reset(SHA1Context* ctx) {
    std::memcpy(ctx->state, kSHA1Init, sizeof ctx->state);
    ctx->lengthLow = ctx->lengthHigh = 0;
    ctx->blockIndex = 0;
    std::memset(ctx->block, 0, sizeof ctx->block);
    ctx->computed = ctx->corrupted = 0;
}

void SHA1_Input(SHA1Context* ctx, const void* bytes, size_t length) {
    if (length == 0) return;
    // Input after SHA1_Result spoils the context: later results are false until SHA1_Reset.
    if (ctx->computed || ctx->corrupted) {
        ctx->corrupted = 1;
        return;
    }
    const auto* in = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < length; ++i) {
        ctx->block[ctx->blockIndex++] = in[i];
        ctx->lengthLow += 8;
        // The low word returns to 0 after 2^29 bytes, and the carry then goes to the high word.
        if (ctx->lengthLow == 0 && ++ctx->lengthHigh == 0) {
            ctx->corrupted = 1;  // more than 2^64 bits
            return;
        }
        if (ctx->blockIndex == static_cast<int32_t>(kBlockBytes)) SHA1_ProcessBlock(ctx);
    }
}

bool SHA1_Result(SHA1Context* ctx) {
    if (ctx->corrupted) return false;
    // Padding runs only once, so asking again returns true with the same state.
    if (!ctx->computed) {
        SHA1_PadMessage(ctx);
        std::memset(ctx->block, 0, sizeof ctx->block);  // the message is no longer kept
        ctx->computed = 1;
    }
    return true;
}

// Reads digest, which holds zeros until MD5_Final has filled it.
void MD5_ToText(const MD5Context* ctx, char out[kMD5TextBytes]) {
    char* p = out;
    for (uint8_t byte : ctx->digest) AppendHex(p, byte, 2);
    *p = '\0';
}

void SHA1_ToText(const SHA1Context* ctx, char out[kSHA1TextBytes]) {
    char* p = out;
    // Printing each word from its highest digit gives SHA-1's byte order without a conversion: 5
    // words of 8 digits make 40 characters.
    for (uint32_t word : ctx->state) AppendHex(p, word, 8);
    *p = '\0';
}

bool MD5_PathText(const char* path, char out[kMD5TextBytes]) {
    // Cleared first so that each failing return below leaves an empty text.
    out[0] = '\0';
    MD5Context ctx;
    MD5_Init(&ctx);
    if (!FeedFile(path, [&](const uint8_t* p, size_t n) { MD5_Update(&ctx, p, n); })) return false;
    MD5_Final(&ctx);
    MD5_ToText(&ctx, out);
    return true;
}

bool SHA1_PathText(const char* path, char out[kSHA1TextBytes]) {
    out[0] = '\0';
    SHA1Context ctx;
    SHA1_Reset(&ctx);
    if (!FeedFile(path, [&](const uint8_t* p, size_t n) { SHA1_Input(&ctx, p, n); })) return false;
    if (!SHA1_Result(&ctx)) return false;
    SHA1_ToText(&ctx, out);
    return true;
}

// Resolves the name to a path first, whereas MD5_PathText opens its path as given; an empty
// resolved path gives false.
bool MD5_FileText(const char* name, char out[kMD5TextBytes]) {
    return MD5_PathText(LoadSave_ResolveExistingFile(name).c_str(), out);
}

bool SHA1_FileText(const char* name, char out[kSHA1TextBytes]) {
    return SHA1_PathText(LoadSave_ResolveExistingFile(name).c_str(), out);
}
