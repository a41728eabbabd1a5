#include "Files/Platform/TBitmap.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <utility>

#include "Files/Support/Stream.h"
#include "Platform/MemoryManager.h"

namespace {

// Header fields, at their offsets from the blob's start.
constexpr uint32_t kPixelOffsetAt = 8;
constexpr uint32_t kHeaderSizeAt = 12;
constexpr uint32_t kWidthAt = 16;
constexpr uint32_t kHeightAt = 20;
constexpr uint32_t kPlanesAt = 24;
constexpr uint32_t kBitsAt = 26;
// A BMP file's offsets count its 2-byte tag, which the blob drops.
constexpr uint32_t kTagBytes = 2;
// No side of a bitmap read from a file is longer: larger headers are damaged or hostile, and
// stride x height stays far inside 32 bits.
constexpr int32_t kMaxSide = 32768;
// Blocks the memory manager hands out stay below 2 GiB, as streams do.
constexpr int64_t kMaxBlob = INT32_MAX;

uint32_t Get32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
uint16_t Get16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void Put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

int32_t FormatOfBits(int32_t bits) {
    switch (bits) {
        case 1: return kBitmap1Bit;
        case 4: return kBitmap4Bit;
        case 8: return kBitmap8Bit;
        case 15: return kBitmap15Bit;
        case 16: return kBitmap16Bit;
        case 24: return kBitmap24Bit;
        default: return kBitmap32Bit;
    }
}

uint8_t* AllocBlob(int64_t size) {
    if (size < 0 || size > kMaxBlob) return nullptr;
    return static_cast<uint8_t*>(MM_ALLOC(static_cast<uint32_t>(size), true));
}

// The in-memory header of a 32-bit bitmap: pixel offset 52, header size 40, one plane.
void WriteHeader32(uint8_t* blob, int32_t width, int32_t height) {
    Put32(blob + kPixelOffsetAt, kBitmapHeaderBytes);
    Put32(blob + kHeaderSizeAt, 40);
    Put32(blob + kWidthAt, static_cast<uint32_t>(width));
    Put32(blob + kHeightAt, static_cast<uint32_t>(height));
    Put16(blob + kPlanesAt, 1);
    Put16(blob + kBitsAt, 32);
}

}  // namespace

int32_t Bitmap_Stride(int32_t format, int32_t width) {
    int64_t stride;
    switch (format) {
        case kBitmap1Bit: stride = width / 8; break;
        case kBitmap4Bit: stride = width / 2; break;
        case kBitmap8Bit: stride = width; break;
        case kBitmap15Bit:
        case kBitmap16Bit: stride = 2 * int64_t{width}; break;
        case kBitmap24Bit: stride = 3 * int64_t{width}; break;
        default: stride = 4 * int64_t{width}; break;
    }
    // A width no bitmap can have still gives a stride, not an overflow; sizes are checked after.
    return static_cast<int32_t>(std::clamp<int64_t>(stride, INT32_MIN, INT32_MAX));
}

TBitmap::~TBitmap() { FreePixels(); }

int64_t TBitmap::PixelBytes() const {
    return m_blob == nullptr ? 0 : int64_t(m_blobSize) - (m_pixels - m_blob);
}

void TBitmap::SetWidth(int32_t width) {
    m_width = width;
    m_stride = Bitmap_Stride(m_format, m_width);
    ++m_changes;
}

void TBitmap::SetHeight(int32_t height) {
    m_height = height;
    m_stride = Bitmap_Stride(m_format, m_width);
    ++m_changes;
}

void TBitmap::SetPixelFormat(int32_t format) {
    m_format = format;
    m_stride = Bitmap_Stride(m_format, m_width);
    ++m_changes;
}

void TBitmap::FreePixels() {
    if (m_blob != nullptr) MemoryManager::Free(m_blob);
    m_blob = m_pixels = nullptr;
    m_blobSize = 0;
    ++m_changes;
}

void* TBitmap::Lock(int32_t row, uint8_t** rowPointer, int32_t* stride) {
    const int64_t needed = int64_t(m_stride) * (m_height > 0 ? m_height : 0);
    // A size or format set after the pixels were made can ask for more rows than the blob holds:
    // such pixels mean nothing any more, and a fresh block keeps writers inside memory.
    if (m_blob != nullptr && PixelBytes() < needed) FreePixels();
    if (m_blob == nullptr) {
        uint8_t* blob = m_stride < 0 ? nullptr : AllocBlob(needed + kBitmapHeaderBytes);
        if (blob == nullptr) {
            if (rowPointer != nullptr) *rowPointer = nullptr;
            if (stride != nullptr) *stride = m_stride;
            return nullptr;
        }
        Put32(blob + kPixelOffsetAt, kBitmapHeaderBytes);
        m_blob = blob;
        m_blobSize = static_cast<uint32_t>(needed + kBitmapHeaderBytes);
        m_pixels = blob + kBitmapHeaderBytes;
    }
    if (stride != nullptr) *stride = m_stride;
    if (rowPointer != nullptr) *rowPointer = row >= 0 && row <= m_height ? m_pixels + int64_t(row) * m_stride : nullptr;
    return m_pixels;
}

void TBitmap::TakeBlob(uint8_t* blob, uint32_t size, int64_t pixelStart, int32_t width, int32_t height,
                       int32_t format) {
    m_blob = blob;
    m_blobSize = size;
    m_pixels = blob + pixelStart;
    m_width = width;
    m_height = height;
    m_format = format;
    m_stride = Bitmap_Stride(format, width);
}

void TBitmap::LoadFromStream(CStream* stream) {
    FreePixels();
    if (stream == nullptr || stream->GetPosition() >= stream->GetSize()) return;
    char tag[2] = {};
    if (stream->Read(tag, 2) != 2 || tag[0] != 'B' || tag[1] != 'M') return;
    const int64_t size = stream->GetSize();
    uint8_t* blob = AllocBlob(size);
    if (blob == nullptr) return;
    stream->Seek(0, 0);
    stream->Read(tag, 2);
    stream->Read(blob, size - kTagBytes);
    if (!TakeFileBlob(blob, static_cast<uint32_t>(size - kTagBytes))) return;
    ++m_changes;
}

bool TBitmap::TakeFileBlob(uint8_t* blob, uint32_t size) {
    // The header is checked against the data before anything is read through it: a pixel offset,
    // size or palette outside the file leaves the bitmap without pixels.
    bool fits = size >= kBitmapHeaderBytes;
    int32_t width = 0, height = 0, format = kBitmap32Bit;
    int64_t start = 0;
    if (fits) {
        width = static_cast<int32_t>(Get32(blob + kWidthAt));
        height = static_cast<int32_t>(Get32(blob + kHeightAt));
        format = FormatOfBits(Get16(blob + kBitsAt));
        start = int64_t(Get32(blob + kPixelOffsetAt)) - kTagBytes;
        fits = width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && start >= kBitmapHeaderBytes &&
               start + int64_t(Bitmap_Stride(format, width)) * height <= size;
    }
    if (!fits) {
        MemoryManager::Free(blob);
        return false;
    }
    TakeBlob(blob, size, start, width, height, format);
    // BMP files hold their rows bottom first.
    for (int32_t i = 0, j = m_height - 1; i < j; ++i, --j) {
        uint8_t* a = m_pixels + int64_t(i) * m_stride;
        uint8_t* b = m_pixels + int64_t(j) * m_stride;
        for (int32_t k = 0; k < m_stride; ++k) std::swap(a[k], b[k]);
    }
    if (m_format == kBitmap8Bit && !WidenPalette()) {
        FreePixels();
        return false;
    }
    return true;
}

bool TBitmap::WidenPalette() {
    // The palette lies between the header and the pixels: an index whose entry falls outside it
    // would read pixel bytes or past the file.
    const int64_t paletteEnd = m_pixels - m_blob;
    const int64_t count = int64_t(m_width) * m_height;
    for (int64_t i = 0; i < count; ++i)
        if (kBitmapHeaderBytes + 4 * int64_t(m_pixels[i]) + 4 > paletteEnd) return false;
    const int64_t size = count * 4 + kBitmapHeaderBytes;
    uint8_t* wide = AllocBlob(size);
    if (wide == nullptr) return false;
    std::memcpy(wide, m_blob, kBitmapHeaderBytes);
    Put16(wide + kBitsAt, 32);
    Put32(wide + kPixelOffsetAt, kBitmapHeaderBytes);
    uint8_t* out = wide + kBitmapHeaderBytes;
    for (int64_t i = 0; i < count; ++i, out += 4) {
        // Entries are blue, green, red, reserved; the pixel is 0xFFRRGGBB.
        const uint8_t* entry = m_blob + kBitmapHeaderBytes + 4 * m_pixels[i];
        out[0] = entry[0];
        out[1] = entry[1];
        out[2] = entry[2];
        out[3] = 0xFF;
    }
    MemoryManager::Free(m_blob);
    m_blob = wide;
    m_blobSize = static_cast<uint32_t>(size);
    m_pixels = wide + kBitmapHeaderBytes;
    m_format = kBitmap32Bit;
    m_stride = Bitmap_Stride(m_format, m_width);
    return true;
}

void TBitmap::Attach(uint8_t* blob, uint32_t size) {
    FreePixels();
    if (blob == nullptr) return;
    const bool header = size >= kBitmapHeaderBytes;
    const int64_t start = header ? Get32(blob + kPixelOffsetAt) : 0;
    const int32_t width = header ? static_cast<int32_t>(Get32(blob + kWidthAt)) : 0;
    const int32_t height = header ? static_cast<int32_t>(Get32(blob + kHeightAt)) : 0;
    if (!header || width < 0 || height < 0 || start < kBitmapHeaderBytes ||
        start + int64_t(width) * height * 4 > size) {
        MemoryManager::Free(blob);
        return;
    }
    TakeBlob(blob, size, start, width, height, kBitmap32Bit);
    ++m_changes;
}

void TBitmap::Assign(const IBitmap* other) {
    if (other == this) return;
    FreePixels();
    if (other == nullptr) return;
    m_width = other->GetWidth();
    m_height = other->GetHeight();
    // Without pixels to copy the size and format still agree with the stride a Lock will use.
    m_format = other->GetPixelFormat();
    m_stride = Bitmap_Stride(m_format, m_width);
    const auto* source = dynamic_cast<const TBitmap*>(other);
    if (source == nullptr || source->m_blob == nullptr) return;
    uint8_t* blob = AllocBlob(source->m_blobSize);
    if (blob == nullptr) return;
    std::memcpy(blob, source->m_blob, source->m_blobSize);
    // The copy keeps the source's own pixel position and format: blobs made by Lock carry only a
    // pixel offset in their header, so parsing it again would lose the size.
    m_blob = blob;
    m_blobSize = source->m_blobSize;
    m_pixels = blob + (source->m_pixels - source->m_blob);
    m_format = source->m_format;
    m_stride = source->m_stride;
    ++m_changes;
}

TBitmap* TBitmap_Create() { return new (std::nothrow) TBitmap(); }

TBitmap* TBitmap_Create32(int32_t width, int32_t height, const uint8_t* rows, int32_t rowWidth, int32_t rowCount) {
    if (width < 1 || height < 1) return nullptr;
    TBitmap* bitmap = TBitmap_Create();
    if (bitmap == nullptr) return nullptr;
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    bitmap->SetPixelFormat(kBitmap32Bit);
    uint8_t* row = nullptr;
    int32_t stride = 0;
    void* token = bitmap->Lock(0, &row, &stride);
    if (token == nullptr) {
        delete bitmap;
        return nullptr;
    }
    const int32_t copyWidth = std::min(rowWidth, width), copyRows = std::min(rowCount, height);
    for (int32_t r = 0; rows != nullptr && copyWidth > 0 && r < copyRows; ++r)
        std::memcpy(row + int64_t(r) * stride, rows + int64_t(r) * rowWidth * 4, size_t(copyWidth) * 4);
    bitmap->Unlock(token);
    return bitmap;
}

BitmapLoader::~BitmapLoader() {
    if (m_blob != nullptr) MemoryManager::Free(m_blob);
}

IBitmap* BitmapLoader::CreateFrame(int32_t index) const {
    if (index < 0 || index >= m_frames || m_blob == nullptr) return nullptr;
    uint8_t* copy = AllocBlob(m_blobSize);
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, m_blob, m_blobSize);
    TBitmap* bitmap = TBitmap_Create();
    if (bitmap == nullptr) {
        MemoryManager::Free(copy);
        return nullptr;
    }
    bitmap->Attach(copy, m_blobSize);
    return bitmap;
}

BitmapLoader* BitmapLoader_CreateFromPixels(const uint32_t* pixels, int32_t width, int32_t height) {
    auto* loader = new (std::nothrow) BitmapLoader();
    if (loader == nullptr || width < 0 || height < 0) return loader;
    const int64_t bytes = int64_t(width) * height * 4;
    uint8_t* blob = AllocBlob(bytes + kBitmapHeaderBytes);
    if (blob == nullptr) return loader;
    WriteHeader32(blob, width, height);
    if (pixels != nullptr && bytes > 0) std::memcpy(blob + kBitmapHeaderBytes, pixels, static_cast<size_t>(bytes));
    loader->m_blob = blob;
    loader->m_blobSize = static_cast<uint32_t>(bytes + kBitmapHeaderBytes);
    loader->m_frames = 1;
    return loader;
}
