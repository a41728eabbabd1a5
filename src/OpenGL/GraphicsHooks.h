// What the graphics back end needs of the engine above it, as a table of callbacks the engine
// installs at start-up. The back end never includes engine headers: every null entry means "no
// such engine service" and the back end goes on without it, so the door also runs on its own
// (tests, benchmarks).
#pragma once
#include <cstdint>
#include <vector>

// A user vertex format as the batcher reads it: the stride, the usage mask (bit u for every usage
// u present: position 2, colour 4, normal 8, texture coordinates 16) and the input elements.
struct VertexInputElement {
    int32_t usage;          // 1 position, 2 colour, 3 normal, 4 texture coordinates, ... 14
    int32_t semanticIndex;  // how many earlier elements share the usage
    int32_t type;           // 1..4 float1..float4, 5 colour (four bytes, red first), 6 four unsigned bytes
    int32_t offset;         // bytes from the start of the vertex
};
struct VertexFormatInfo {
    int32_t byteSize = 0;
    uint32_t usageMask = 0;
    const VertexInputElement* elements = nullptr;
    int32_t elementCount = 0;
};

struct GraphicsHooks {
    // The engine's render-state cache, flushed after every batch flush (its pending changes reach
    // the batcher as they arise: VertexBuilderM_SetStatePending).
    void (*flushStateCache)() = nullptr;
    // Texture stage 0's repeat setting as the engine's cache keeps it (model batches draw with
    // repeat on); without a cache the back end sets the stage's addressing itself.
    bool (*getTextureRepeat)() = nullptr;
    void (*setTextureRepeat)(bool on) = nullptr;
    // A stage's mip mode as the engine's cache keeps it (0 off, 1 on, 2 marked textures only);
    // without a cache textures get no mip chain.
    int32_t (*samplerMipMode)(int32_t stage) = nullptr;
    // The culling rectangle follows the world matrix; marks it for recomputation.
    void (*markCullRectStale)() = nullptr;

    // PNG decoding for image textures: the header's size (the image's own), and the pixels (8-bit
    // RGBA) with the engine's texture scale applied. Without them PNG textures cannot be made.
    bool (*pngInfo)(const uint8_t* data, uint32_t size, int32_t& width, int32_t& height) = nullptr;
    std::vector<uint8_t> (*decodePng)(const uint8_t* data, uint32_t size, int32_t& width, int32_t& height) = nullptr;

    // A user vertex format by id (ids have bit 24 set); null when none has that id.
    const VertexFormatInfo* (*findVertexFormat)(int32_t id) = nullptr;
};

// The installed table; every entry null until GraphicsM_SetHooks.
extern GraphicsHooks g_GraphicsHooks;
void GraphicsM_SetHooks(const GraphicsHooks& hooks);
