// CBitmap32: the in-memory image sprites and backgrounds are built from before they become
// textures, a plain array of 32-bit pixels 0xAARRGGBB (in memory B, G, R, A), rows top first. It is
// made from a platform bitmap, a colour, a gradient, a rectangle of another or a stream record,
// and offers the alpha operations of sprite and background loading.
//
// A bitmap is valid when it holds pixels; every operation on an invalid one does nothing and its
// conversions give null. A pixel is opaque when its alpha is not 0.
//
// Beside it, the colour helpers of the primitive and 3D drawing.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class CStream;
class IBitmap;
class TBitmap;

class CBitmap32 {
public:
    // An invalid, empty bitmap.
    CBitmap32() = default;
    // At least 1 x 1, every pixel opaque in the script colour (0xBBGGRR).
    CBitmap32(int32_t width, int32_t height, uint32_t scriptColour);
    virtual ~CBitmap32() = default;
    CBitmap32(const CBitmap32&) = default;
    CBitmap32& operator=(const CBitmap32&) = default;

    // The makers give a new bitmap (delete it), valid or not; null only without memory.
    // Kinds 0..5: left to right, top to bottom, border inward, nested ellipses, sides to the
    // middle, top and bottom to the middle. Opaque.
    static CBitmap32* CreateGradient(int32_t width, int32_t height, uint32_t colour1, uint32_t colour2, int32_t kind);
    // Opaque pixels from a bitmap of format 6 or 7 (others are copied first, which keeps their
    // format and so gives an invalid bitmap).
    static CBitmap32* FromBitmap(const IBitmap* bitmap, bool removeBackground, bool smoothEdges);
    static CBitmap32* ReadPixels(const IBitmap* bitmap, bool removeBackground, bool smoothEdges);
    // Format 7 only, alpha kept.
    static CBitmap32* FromBitmapWithAlpha(const IBitmap* bitmap, bool removeBackground, bool smoothEdges);
    static CBitmap32* FromBitmapEx(const IBitmap* bitmap, bool removeBackground, bool smoothEdges, bool keepAlpha);
    static CBitmap32* FromCopy(const CBitmap32& source);
    // Valid when the rectangle lies inside a valid source.
    static CBitmap32* FromRegion(const CBitmap32& source, int32_t x, int32_t y, int32_t width, int32_t height);
    // Version 540 (valid flag, then size and a compressed block) or 800 (size and a plain block);
    // the block must hold width x height x 4 bytes. Anything else gives an invalid bitmap.
    static CBitmap32* FromStream(CStream* stream);
    // From bytes R, G, B, A (the decoders' and textures' order), alpha kept; invalid when the block
    // is not width x height x 4 bytes.
    static CBitmap32* FromRGBA(const uint8_t* rgba, size_t size, int32_t width, int32_t height);
    // The pixels as bytes R, G, B, A; empty when invalid.
    std::vector<uint8_t> ToRGBA() const;
    // Every pixel opaque, its colour kept.
    void MakeOpaque();
    // The version-540 record.
    void WriteToStream(CStream* stream) const;

    void Assign(const CBitmap32& other) { *this = other; }
    // The bottom-left pixel's colour becomes transparent everywhere, then BleedTransparent.
    void RemoveBackground();
    // Each transparent pixel takes the colour (not the alpha) of its first opaque neighbour left,
    // right, above or below, in row-major order.
    void BleedTransparent();
    // Pixels next to a transparent one lose 32 of alpha (those with at least 32).
    void SmoothEdges();
    // Alpha = min(own alpha, mean of the other's red, green and blue) over the common area.
    void SetAlphaFromBitmap(const CBitmap32& other);
    // Nearest neighbour.
    void Resize(int32_t width, int32_t height);
    // {left, top, right, bottom} of the opaque pixels; starts as {width - 1, height - 1, 0, 0},
    // all zero when invalid or empty.
    std::array<int32_t, 4> GetOpaqueBounds() const;
    // New bitmaps of format 6 (B, G, R) and 7 (B, G, R, A); null when invalid.
    TBitmap* ToBitmap24() const { return ToBitmap(false); }
    TBitmap* ToBitmap32() const { return ToBitmap(true); }

    bool IsValid() const { return m_valid; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    int32_t GetByteSize() const { return m_width * m_height * 4; }
    uint32_t* GetPixelData() { return m_pixels.data(); }
    const uint32_t* GetPixelData() const { return m_pixels.data(); }
    uint32_t Pixel(int32_t x, int32_t y) const { return m_pixels[std::size_t(y) * m_width + x]; }

    // Per channel round(a × (1 − t) + b × t), halves to even; top byte 0. The gradients' mix.
    static uint32_t MergeColour(uint32_t a, uint32_t b, double t);

private:
    // width x height pixels of the value; false (invalid, empty) for a size that is negative or
    // larger than a memory block can hold, or without memory.
    bool Allocate(int32_t width, int32_t height, uint32_t fill = 0);
    TBitmap* ToBitmap(bool withAlpha) const;
    // The locked rows of a 24- or 32-bit bitmap, opaque or with their alpha; false when none.
    bool ReadLocked(const IBitmap* source, bool keepAlpha);
    void AfterRead(bool removeBackground, bool smoothEdges);

    bool m_valid = false;
    int32_t m_width = 0, m_height = 0;
    std::vector<uint32_t> m_pixels;
};

// alpha × 2^24 + (colour & 0xFFFFFF).
uint32_t GR_ColourWithAlpha(uint32_t colour, uint32_t alphaByte);
// Clamped to 0..1, times 255, truncated.
uint32_t GR_AlphaToByte(float alpha);
// Per channel round(a × (1 − t) + b × t) in single precision, halves to even; top byte 0.
uint32_t GR_MergeColour(uint32_t a, uint32_t b, float t);
// d × 2^24 + (a & 0xFF) × 2^16 + (b & 0xFF) × 2^8 + (c & 0xFF).
uint32_t GR_MakeColourWord(uint32_t a, uint32_t b, uint32_t c, uint32_t d);
