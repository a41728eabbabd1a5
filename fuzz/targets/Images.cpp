// Image files as the runner meets them: sprites and backgrounds added from files decode by content
// (JPEG, GIF or PNG by their first bytes, each failing decode falling through to the next), and
// the package's PNG textures are measured, then decoded with the texture scale halving them.
#include <vector>

#include "FuzzSupport.h"
#include "Image/ImageDecode.h"

namespace {

// Callers copy width x height x 4 bytes out of a decode that gave pixels.
void ExpectWhole(const std::vector<uint8_t>& pixels, int32_t width, int32_t height) {
    if (pixels.empty()) return;
    Fuzz_Expect(width > 0 && height > 0 && pixels.size() == size_t(width) * size_t(height) * 4,
                "decoded pixels match the decoded size");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Start(false);
    // A scale of 2 halves every texture once, as texture_global_scale(2) does.
    ImageDecode_SetTextureScale(2);
    // The side limit the runner sets for a device whose largest texture is 512 (four times that).
    // With a device's usual 16384, a 50-byte GIF whose screen is the largest image accepted (2^28
    // pixels) takes seconds under the sanitizers; the checks against the limit run the same.
    ImageDecode_SetMaxSide(4 * 512);
    const auto bytes = static_cast<uint32_t>(size);
    int32_t width = 0, height = 0;
    if (ImageDecode_IsPNG(data, bytes)) {
        ImageDecode_PNGInfo(data, bytes, width, height, true);
        // The sizes are read after the decode that writes them, not in an order the compiler picks.
        const std::vector<uint8_t> pixels = ImageDecode_PNG(data, bytes, width, height, true);
        ExpectWhole(pixels, width, height);
    } else {
        const std::vector<uint8_t> pixels = ImageDecode_ByContent(data, bytes, width, height);
        ExpectWhole(pixels, width, height);
    }
    return 0;
}
