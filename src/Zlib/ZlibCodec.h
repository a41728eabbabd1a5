// The zlib door: the one place that calls zlib. A codec compresses or inflates one zlib stream in
// steps: the caller hands it input and a block to fill, and loops until the stream is done.
// Result codes keep zlib's values: streams and buffers hand them on to scripts and tests.
#pragma once
#include <cstddef>
#include <cstdint>

struct ZlibCodec;

enum : int32_t {
    kZlibOk = 0,
    kZlibStreamEnd = 1,
    kZlibNeedDictionary = 2,
    kZlibStreamError = -2,
    kZlibDataError = -3,
    kZlibMemoryError = -4,
    kZlibBufferError = -5,
};
// The library's default trade of speed for size (level 6).
constexpr int32_t kZlibDefaultLevel = -1;

// A compressor at level (-1, 0..9) with zlib's own allocator, or null with *result the error.
ZlibCodec* Zlib_NewDeflater(int32_t level, int32_t* result);
// An inflater whose working memory comes from the memory manager, or null with *result the error.
ZlibCodec* Zlib_NewInflater(int32_t* result);
// Ends the stream and frees the codec; null is ignored.
void Zlib_Free(ZlibCodec* codec);

// The next input; it must stay valid until the codec has taken it (Zlib_InputLeft is 0).
void Zlib_SetInput(ZlibCodec* codec, const uint8_t* data, size_t size);
size_t Zlib_InputLeft(const ZlibCodec* codec);

// One step of the codec's work into out; *produced gets the count written. finish (deflate only)
// asks for the end of the stream. zlib's result for the step.
int32_t Zlib_Deflate(ZlibCodec* codec, uint8_t* out, size_t capacity, bool finish, size_t* produced);
int32_t Zlib_Inflate(ZlibCodec* codec, uint8_t* out, size_t capacity, size_t* produced);
