// The image codecs' door: PNG, JPEG and GIF bytes in memory become 32-bit pixels (bytes R, G, B,
// A; rows top first, no gaps), and 32-bit pixels are written as PNG files into the save area.
// libpng, libjpeg and giflib are included nowhere else.
//
// Every decode is self-contained: it owns its library state and returns its own pixel block, so
// decodes never see each other's images. Headers are checked against the data before anything is
// copied; every image comes out as 8-bit RGBA whatever its depth, palette or transparency.
//
// Every depth, palette and transparency is converted to 8-bit RGBA; headers are checked against the
// data and a side limit before any allocation; a JPEG's rows and a GIF's first frame (the only one
// read) are made as they decode, and data that stops short is refused; each decode owns its state.
#pragma once
#include <cstdint>
#include <vector>

// The global texture scale (texture_global_scale): PNG decodes that allow scaling halve the image
// while the remaining factor is 2 or more. 1 at start.
void ImageDecode_SetTextureScale(int32_t scale);
int32_t ImageDecode_GetTextureScale();
// The largest width or height any decode accepts; larger images are refused before allocation.
void ImageDecode_SetMaxSide(int32_t side);
int32_t ImageDecode_GetMaxSide();

// True when the bytes begin with the PNG signature.
bool ImageDecode_IsPNG(const uint8_t* data, uint32_t size);
// Decodes a PNG; on failure prints "ReadPNG :: a PNG error occured" (after "Not a PNG" for bytes
// without the signature), returns an empty block and sets the sizes to -1.
std::vector<uint8_t> ImageDecode_PNG(const uint8_t* data, uint32_t size, int32_t& width, int32_t& height,
                                     bool allowScale);
// Reads only the header: the size (divided by the texture scale when allowed), false with -1
// sizes on failure.
bool ImageDecode_PNGInfo(const uint8_t* data, uint32_t size, int32_t& width, int32_t& height, bool allowScale);
// JPEG and GIF (the first frame, on the logical screen; the file is read no further); empty on
// failure. Like a cut PNG or GIF, a JPEG whose data ends (or is cut by a marker) before its last
// block fails.
std::vector<uint8_t> ImageDecode_JPEG(const uint8_t* data, uint32_t size, int32_t& width, int32_t& height);
std::vector<uint8_t> ImageDecode_GIF(const uint8_t* data, uint32_t size, int32_t& width, int32_t& height);
// A JPEG whose tables come apart from it: a tables-only stream, then the image, which may leave
// the tables out (an abbreviated stream). Without tables, as ImageDecode_JPEG; empty on failure,
// including tables that are not a tables-only stream.
std::vector<uint8_t> ImageDecode_JPEGWithTables(const uint8_t* tables, uint32_t tablesSize, const uint8_t* data,
                                                uint32_t size, int32_t& width, int32_t& height);

// JPEG (FF D8 FF), GIF ("GIF8") or PNG (its signature) by the first bytes, each failing decode
// falling through to the next; empty for bytes of another kind or that none decodes. With
// restAsPng, bytes of every other kind go to the PNG decoder as well (a sprite's image file), which
// refuses them with its two lines.
std::vector<uint8_t> ImageDecode_ByContent(const uint8_t* data, uint32_t size, int32_t& width, int32_t& height,
                                           bool restAsPng = false);

// 2 x 2 box filter from oldWidth x oldHeight to newWidth x newHeight; out may be in.
void HalfTextureRGBA(int32_t newWidth, int32_t newHeight, uint8_t* out, int32_t oldWidth, int32_t oldHeight,
                     const uint8_t* in);

// Writes an 8-bit RGBA PNG of width x height pixels to the named file in the save area; false
// when any step failed (the file may then be partly written).
bool write_png_file(const char* fileName, const uint8_t* pixels, int32_t width, int32_t height);
