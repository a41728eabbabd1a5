// The platform bitmap: a block of pixels in one of seven formats, held as a BMP file image in
// memory without its "BM" tag. It carries pixels between screen and surface read-back, the 32-bit
// bitmaps sprites and backgrounds are built from, and the saved-sprite files.
//
// The blob (little-endian fields, offsets from the blob's start):
//
//    0     4  file size (not used)        20    4  height
//    4     4  reserved                    24    2  planes (1)
//    8     4  pixel offset                26    2  bits per pixel
//   12     4  header size (40)            28    4  compression (0)
//   16     4  width                       32   20  rest of the information header
//   52     -  palette (1, 4 and 8 bits a pixel), then the pixels
//
// A blob read from a BMP file keeps the file's pixel offset, which counts the tag: its pixels start
// at blob + offset - 2. A blob built in memory has offset 52 from its own start. Either way the
// pixels are rows top first with no padding between them, in every format (engine-written data
// relies on that), so the stride is the table's, not a BMP file's 4-byte-aligned one.
#pragma once
#include <cstdint>

class CStream;

// Pixel formats and their bits per pixel.
enum BitmapFormat : int32_t {
    kBitmap1Bit = 1,
    kBitmap4Bit = 2,
    kBitmap8Bit = 3,
    kBitmap15Bit = 4,
    kBitmap16Bit = 5,
    kBitmap24Bit = 6,
    kBitmap32Bit = 7,
};

constexpr uint32_t kBitmapHeaderBytes = 52;
// Row stride in bytes of a format (truncating divisions: a 1-bit row of width 10 is 1 byte).
int32_t Bitmap_Stride(int32_t format, int32_t width);

class IBitmap {
public:
    virtual ~IBitmap() = default;
    // Replaces the pixels with a BMP file read whole from the stream; a stream that is not a BMP,
    // or whose header does not fit its data, leaves the bitmap without pixels.
    virtual void LoadFromStream(CStream* stream) = 0;
    virtual void SetWidth(int32_t width) = 0;
    virtual int32_t GetWidth() const = 0;
    virtual void SetHeight(int32_t height) = 0;
    virtual int32_t GetHeight() const = 0;
    virtual void SetPixelFormat(int32_t format) = 0;
    virtual int32_t GetPixelFormat() const = 0;
    // The pixels as a token for Unlock, the address of a row and the stride. A bitmap without
    // pixels gets a zeroed block of stride x height first. Null when there is no memory.
    virtual void* Lock(int32_t row, uint8_t** rowPointer, int32_t* stride) = 0;
    virtual void Unlock(void* token) = 0;
    // An exact copy of the other's pixels, size and format (no pixels when it has none).
    virtual void Assign(const IBitmap* other) = 0;
    virtual void FreePixels() = 0;
    virtual int32_t GetFlag() const = 0;
    // Takes ownership of a memory-manager blob built in memory (pixel offset from its own start,
    // 32-bit pixels). A blob whose header does not fit its size is freed and leaves no pixels.
    virtual void Attach(uint8_t* blob, uint32_t size) = 0;
};

class TBitmap final : public IBitmap {
public:
    TBitmap() = default;
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    void LoadFromStream(CStream* stream) override;
    void SetWidth(int32_t width) override;
    int32_t GetWidth() const override { return m_width; }
    void SetHeight(int32_t height) override;
    int32_t GetHeight() const override { return m_height; }
    void SetPixelFormat(int32_t format) override;
    int32_t GetPixelFormat() const override { return m_format; }
    void* Lock(int32_t row, uint8_t** rowPointer, int32_t* stride) override;
    void Unlock(void*) override {}
    void Assign(const IBitmap* other) override;
    void FreePixels() override;
    int32_t GetFlag() const override { return m_flag; }
    void Attach(uint8_t* blob, uint32_t size) override;

    // Read-only views for callers and tests.
    const uint8_t* GetBlob() const { return m_blob; }
    uint32_t GetBlobSize() const { return m_blobSize; }
    const uint8_t* GetPixels() const { return m_pixels; }
    int32_t GetStride() const { return m_stride; }
    int32_t GetChangeCount() const { return m_changes; }

private:
    // Bytes of the blob from the first pixel to its end.
    int64_t PixelBytes() const;
    // Owns the blob from now on, its pixels at pixelStart.
    void TakeBlob(uint8_t* blob, uint32_t size, int64_t pixelStart, int32_t width, int32_t height, int32_t format);
    // Takes a filled blob read from a BMP file; false (blob freed) when its header does not fit.
    bool TakeFileBlob(uint8_t* blob, uint32_t size);
    // An 8-bit image widened to opaque 32-bit pixels through its palette; false when a pixel's
    // palette entry lies outside the palette area.
    bool WidenPalette();

    uint8_t* m_blob = nullptr;
    int32_t m_flag = 0;
    uint8_t* m_pixels = nullptr;
    uint32_t m_blobSize = 0;
    int32_t m_format = kBitmap32Bit;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_stride = 0;
    int32_t m_changes = -1;
};

// An empty bitmap: no pixels, format 7, 0 x 0. Null when there is no memory.
TBitmap* TBitmap_Create();
// A 32-bit bitmap of width x height whose first rowCount rows take rowWidth x 4 bytes each from
// rows, one after the other (the rest stays zero). Null without memory or for a size below 1.
TBitmap* TBitmap_Create32(int32_t width, int32_t height, const uint8_t* rows, int32_t rowWidth, int32_t rowCount);

class IBitmapLoader {
public:
    virtual ~IBitmapLoader() = default;
    virtual bool GetFlag() const = 0;
    virtual int32_t FrameCount() const = 0;
    // A new bitmap holding a copy of the frame; null past the frame count or without memory.
    virtual IBitmap* CreateFrame(int32_t index) const = 0;
};

class BitmapLoader final : public IBitmapLoader {
public:
    ~BitmapLoader() override;
    bool GetFlag() const override { return false; }
    int32_t FrameCount() const override { return m_frames; }
    IBitmap* CreateFrame(int32_t index) const override;

private:
    friend BitmapLoader* BitmapLoader_CreateFromPixels(const uint32_t*, int32_t, int32_t);
    uint8_t* m_blob = nullptr;
    uint32_t m_blobSize = 0;
    int32_t m_frames = 0;
};

// One frame of width x height 32-bit pixels (copied). A size that is negative or too large, or a
// blob that cannot be had, gives a loader of no frames. Null when the loader itself cannot be made.
BitmapLoader* BitmapLoader_CreateFromPixels(const uint32_t* pixels, int32_t width, int32_t height);
