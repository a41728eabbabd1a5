#include "Files/Graphics/BuiltinImages.h"

#include <algorithm>
#include <cstring>

#include "OpenGL/TexturesM.h"

namespace {

struct {
    const uint8_t* table = nullptr;
    uint32_t count = 0;
    uint64_t extent = 0;  // from the table's start to the end of its furthest image
} s_builtin;

uint32_t ReadWord(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, sizeof v);  // the table is little-endian, as is every target we build for
    return v;
}

bool InRange(int32_t i) { return s_builtin.table != nullptr && i >= 0 && static_cast<uint32_t>(i) < s_builtin.count; }

}  // namespace

int32_t BuiltinImages_Register(const uint8_t* table) {
    s_builtin.table = table;
    s_builtin.count = table != nullptr ? ReadWord(table) : 0;
    s_builtin.extent = 0;
    for (uint32_t i = 0; i < s_builtin.count; ++i) {
        const uint32_t size = ReadWord(table + 4 + 8 * i), offset = ReadWord(table + 8 + 8 * i);
        s_builtin.extent = std::max<uint64_t>(s_builtin.extent, uint64_t{offset} + size);
    }
    return static_cast<int32_t>(s_builtin.count);
}

const uint8_t* BuiltinImages_GetData(int32_t i) {
    return InRange(i) ? s_builtin.table + ReadWord(s_builtin.table + 8 + 8 * i) : nullptr;
}

uint32_t BuiltinImages_GetSize(int32_t i) { return InRange(i) ? ReadWord(s_builtin.table + 4 + 8 * i) : 0; }

GPUTexture* BuiltinImages_CreateTexture(int32_t i) {
    if (!InRange(i)) return nullptr;
    TextureInfo info;
    return TexturesM_CreateFromImageData(BuiltinImages_GetData(i), BuiltinImages_GetSize(i), info, false);
}

bool BuiltinImages_Contains(const void* pointer) {
    if (s_builtin.table == nullptr) return false;
    const auto p = reinterpret_cast<uintptr_t>(pointer), start = reinterpret_cast<uintptr_t>(s_builtin.table);
    // The whole span the images occupy: the sum of their sizes alone leaves out the header and the
    // padding, and so the last image's tail.
    return p >= start && p - start < s_builtin.extent;
}
