// Compressed texture data: PVRTC (both bit rates, wrapped and clamped) and ETC1 on arbitrary blocks
// at sizes the input's first bytes choose, each into an output of exactly the size asked, so an
// overrun of either buffer shows.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Files/Graphics/TextureDecoders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    // Sides of 1 to 64 keep each run fast; larger sides only change the counts checked up front.
    const int32_t width = 1 + data[0] % 64, height = 1 + data[1] % 64;
    const uint8_t flags = data[2];
    const uint8_t* blocks = data + 3;
    const size_t length = size - 3;
    std::vector<uint8_t> out(size_t(width) * size_t(height) * 4);
    PVRTC_Decompress(blocks, length, (flags & 1) != 0, width, height, (flags & 2) != 0, out.data());
    ETC1_Decompress(blocks, length, width, height, out.data(), 0);
    std::vector<uint8_t> copy(size_t(width) * size_t(height) * 2);
    Texture_CopyTwiddled(copy.data(), width, height, blocks, length, 1 + (flags >> 4), 1 + (flags >> 4), 2,
                         (flags & 4) != 0);
    std::free(PVR_CreateTextureHeader(width, height, flags & 15, flags >> 4, 1 + (data[3] & 31), (flags & 8) != 0));
    return 0;
}
