// Device operations on the current render target.
#pragma once
#include <cstdint>

// Which buffers a clear touches.
enum : uint32_t {
    kClearColour = 0x1,
    kClearDepth = 0x2,
    kClearStencil = 0x4,
    kClearAll = kClearColour | kClearDepth | kClearStencil,
};

// Clears the chosen buffers of the current render target inside the scissor rectangle: colour
// to an ARGB word, depth to a value in 0..1, stencil to a value. Nothing without a device.
void GraphicsM_Clear(uint32_t argb, float depth, int32_t stencil, uint32_t targets);
