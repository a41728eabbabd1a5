// Software decoders for compressed GPU textures: PVRTC (2 and 4 bits a pixel), ETC1, and the
// header and twiddling routines of the PVR container (version 2 header). They turn compressed
// data into RGBA pixels (bytes R, G, B, A, rows top first) for a device without hardware support.
// Self-contained: no library, only the C allocator; nothing else in the engine calls them yet.
//
// Every decoder takes the length of the data it is given. When the data is shorter than the size
// asks for, or the size's byte counts would overflow, nothing is decoded and no pixel is written:
// a size is never trusted to say how much there is to read.
#pragma once
#include <cstddef>
#include <cstdint>

// The largest side any decoder accepts; with it every byte count fits in 32 bits.
constexpr int32_t kTextureDecodeMaxSide = 16384;

// PVRTC: blocks of 8 x 4 (2-bit) or 4 x 4 (4-bit) pixels, at least two blocks each way, stored in
// Morton order of the block coordinates. wrap: the neighbours of an edge block are those across the
// image (a tiling texture); otherwise the edge block itself. Output: width x height pixels. False
// (nothing written) for a size out of range or data shorter than the blocks the size needs.
bool PVRTC_Decompress(const uint8_t* data, size_t length, bool twoBit, int32_t width, int32_t height, bool wrap,
                      uint8_t* rgba);
// With wrapping on.
bool PVRTC_DecompressImage(const uint8_t* data, size_t length, bool twoBit, int32_t width, int32_t height,
                           uint8_t* rgba);
// The bytes of PVRTC data a size needs (0 for a size out of range).
size_t PVRTC_DataSize(bool twoBit, int32_t width, int32_t height);

// ETC1: 4 x 4 blocks of 8 bytes in row-major block order; alpha 255. A size below 4 either way
// decodes one block row or column into a work block and copies out the part asked for. Gives the
// bytes of compressed data of the decoded area as the format counts them (width x height / 2), 0
// when nothing was decoded. mode has no effect.
int32_t ETC1_Decompress(const uint8_t* data, size_t length, int32_t width, int32_t height, uint8_t* rgba,
                        int32_t mode);
// The block decoder for sizes of at least 4 x 4 (a partial block at the right or bottom edge is
// cut); false (nothing written) as above.
bool ETC1_DecompressBlocks(const uint8_t* data, size_t length, int32_t width, int32_t height, uint8_t* rgba,
                           int32_t mode);
// The bytes of ETC1 data a size needs (0 for a size out of range).
size_t ETC1_DataSize(int32_t width, int32_t height);

// The PVR version-2 header: thirteen little-endian 32-bit words, 52 bytes, the data after it.
struct PVRTextureHeaderV2 {
    uint32_t headerSize;  // 52
    uint32_t height;
    uint32_t width;
    uint32_t mipMapCount;  // 0
    uint32_t pixelFormatFlags;  // 0
    uint32_t dataSize;
    uint32_t bitsPerPixel;
    uint32_t redMask, greenMask, blueMask, alphaMask;  // 0
    uint32_t containerTag;  // 0
    uint32_t surfaceCount;  // 1
};
static_assert(sizeof(PVRTextureHeaderV2) == 52, "the container's header is 52 bytes");

// A new block (malloc; the caller frees it) holding the header and room for the data: bits per
// pixel x the sum over the levels of max(width, minimum width) x max(height, minimum height) / 8,
// level 0 only without mip-maps, else halving down to 1 x 1. Null for a size out of range or a
// data size beyond 32 bits.
uint8_t* PVR_CreateTextureHeader(int32_t width, int32_t height, int32_t minWidth, int32_t minHeight,
                                 int32_t bitsPerPixel, bool mipMaps);

// Fills a width x height destination in linear order from a source of sourceWidth x sourceHeight
// pixels of bytesPerPixel bytes, twiddled (Morton order) or linear, wrapping to the source's size.
// Nothing for sizes out of range or a source shorter than its size says.
void Texture_CopyTwiddled(uint8_t* destination, int32_t width, int32_t height, const uint8_t* source,
                          size_t sourceLength, int32_t sourceWidth, int32_t sourceHeight, int32_t bytesPerPixel,
                          bool twiddled);

// The Morton code of (x, y): x in the odd bits, y in the even bits (16 bits of each).
void Morton_Interleave(uint32_t* out, uint32_t x, uint32_t y);
