// The exchange of pixels between buffers and surfaces.
#include <cstring>

#include "Files/Buffer/Buffer.h"
#include "Files/Graphics/GraphicsTexture.h"
#include "Files/Graphics/Surface.h"
#include "Files/Graphics/Device.h"

namespace {

// The surface's texture and size; false when it does not exist or holds no pixels.
bool SurfacePixels(int32_t id, GPUTexture*& texture, int32_t& width, int32_t& height) {
    if (!GR_Surface_Exists(id)) return false;
    texture = GR_Texture_GetGPUTexture(GR_Surface_GetTexture(id));
    width = GR_Surface_GetWidth(id);
    height = GR_Surface_GetHeight(id);
    return texture != nullptr && width > 0 && height > 0;
}

// Rows of rowBytes each, starting step bytes apart from offset, all inside size bytes. Worked out
// in 64 bits: a script's offset and modulo are any 32-bit values, and a negative step runs the
// rows backwards.
bool RowsInside(int64_t offset, int64_t step, int64_t rowBytes, int64_t rows, int64_t size) {
    const int64_t last = offset + (rows - 1) * step;
    return offset >= 0 && last >= 0 && offset + rowBytes <= size && last + rowBytes <= size;
}

}  // namespace

void IBuffer::GetSurface(int32_t surface, int32_t, int32_t offset, int32_t modulo) {
    GPUTexture* texture = nullptr;
    int32_t w = 0, h = 0;
    if (!SurfacePixels(surface, texture, w, h)) return;
    const int64_t rowBytes = int64_t(w) * 4, step = rowBytes + modulo;
    if (!RowsInside(offset, step, rowBytes, h, size)) return;
    const std::vector<uint8_t> pixels = GR_Texture_ReadPixels(texture, 0, 0, w, h);
    if (pixels.size() < size_t(rowBytes) * size_t(h)) return;
    for (int64_t r = 0; r < h; ++r) std::memcpy(data + offset + r * step, pixels.data() + r * rowBytes, size_t(rowBytes));
}

void IBuffer::SetSurface(int32_t surface, int32_t offset, int32_t) {
    GPUTexture* texture = nullptr;
    int32_t w = 0, h = 0;
    if (!SurfacePixels(surface, texture, w, h)) return;
    if (!RowsInside(offset, 0, int64_t(w) * 4 * h, 1, size)) return;
    GR_Texture_WritePixels(data + offset, texture, 0, 0, w, h);
}
