// MD5 (RFC 1321) and SHA-1 (FIPS 180-1, RFC 3174), computed incrementally through a context.
// Digests of the same bytes fed in one piece or in many are equal.
#pragma once
#include <cstddef>
#include <cstdint>

struct MD5Context {
    uint32_t bitCount[2];  // message bits so far (mod 2^64), low word first
    uint32_t state[4];     // A, B, C, D
    uint8_t block[64];     // the partial input block
    uint8_t digest[16];    // filled by MD5_Final: the state words little-endian
};

void MD5_Init(MD5Context* context);
void MD5_Update(MD5Context* context, const void* bytes, size_t length);
void MD5_Final(MD5Context* context);

struct SHA1Context {
    uint32_t state[5];  // H0..H4; the digest after SHA1_Result
    uint32_t lengthLow;
    uint32_t lengthHigh;  // message length in bits
    int32_t blockIndex;   // bytes in the partial block
    uint8_t block[64];
    int32_t computed;   // set by SHA1_Result
    int32_t corrupted;  // input after the result, or a bit length past 64 bits
};

void SHA1_Reset(SHA1Context* context);
// Nothing for length 0; a computed or corrupted context becomes corrupted and takes nothing.
void SHA1_Input(SHA1Context* context, const void* bytes, size_t length);
// False when corrupted; otherwise pads once and sets computed.
bool SHA1_Result(SHA1Context* context);

// Text forms callers rely on: MD5 as its 16 bytes in "%02x" (32 characters), SHA-1 as its five
// state words in "%08x" (40 characters). out receives the text and its NUL.
constexpr size_t kMD5TextBytes = 33;
constexpr size_t kSHA1TextBytes = 41;
void MD5_ToText(const MD5Context* context, char out[kMD5TextBytes]);
void SHA1_ToText(const SHA1Context* context, char out[kSHA1TextBytes]);

// Digests of a file named as the file built-ins name it: the save area first, else the game
// folder. The file is read in pieces of 2048 bytes to its end, whatever its size. False (out
// holds the empty text) when the file exists in neither place or cannot be opened.
bool MD5_FileText(const char* name, char out[kMD5TextBytes]);
bool SHA1_FileText(const char* name, char out[kSHA1TextBytes]);
// The same from a path the caller resolved.
bool MD5_PathText(const char* path, char out[kMD5TextBytes]);
bool SHA1_PathText(const char* path, char out[kSHA1TextBytes]);
