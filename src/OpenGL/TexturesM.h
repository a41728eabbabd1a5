// The back end's textures (GPUTexture): the eight texture stages, the render targets drawing goes
// to, and the two textures of the back end's own: a 16 x 16 white texture bound to empty stages
// and the screen texture, the window-sized render target every frame is drawn into.
//
// A texture keeps what it needs to make its OpenGL objects at any time (a CPU copy of its pixels,
// or nothing for a render target); the objects are made on first use and can be dropped at any
// time (flush, device reset) to be made again.
//
// Orientation: every texture, render targets included, holds its image top row first, so uploads,
// texture coordinates (v = 0 is the top row), viewports, scissors and read-back need no flips.
// Drawing into a render target therefore turns clip-space y over (the shaders read the sign from
// the target block), and the front-face winding is set so that front faces stay clockwise as the
// image shows them; the window's own framebuffer keeps OpenGL's bottom-up rows and is only
// composed into (Graphics_DisplayM).
//
// TexturesM keeps GPUTextures with their CPU copy, or the package's encoded blob ("RAW " or PNG,
// decoded through the engine's decodePng hook when its objects are first made), eight stages with a
// white texture, the screen texture and four render-target slots. A texture's mip limit caps the
// chain, and a rectangle of the CPU copy can be sent alone (TexturesM_UpdateRect). Engine formats
// map to OpenGL formats in one table (TexturesM_InternalFormat: S3TC only where the GL has the
// extension; 7 and 8 have none and fail as a device error). Render targets made while the surface
// sample count is 2 or more draw into multisampled buffers and are resolved into their texture once
// after each time they were bound for drawing, before a sample or read; the screen texture is never
// multisampled. A texture that is a current render target is never sampled: binding it to a stage
// leaves the stage as it was, and making a bound texture a target empties its stages.
#pragma once
#include <cstdint>
#include <vector>

// Creation flags.
enum : uint32_t {
    kTextureRenderTarget = 0x2,
    kTextureBuildMips = 0x20,  // a mip chain when the stage's mip mode is 2 (marked textures only)
};

// The engine's texture formats this back end makes: 6 is RGBA, 8 bits a channel.
constexpr int32_t kTextureFormatRGBA = 6;

struct GPUTexture {
    int32_t format = kTextureFormatRGBA;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t flags = 0;
    std::vector<uint8_t> pixels;  // CPU copy, width x height x 4; empty for render targets and image textures
    // The encoded image ("RAW " or PNG) an image texture decodes when its objects are made: a blob
    // of the package (not owned), or ownedImage's bytes.
    const uint8_t* image = nullptr;
    uint32_t imageSize = 0;
    std::vector<uint8_t> ownedImage;
    // OpenGL objects by their names, made on first use.
    uint32_t texture = 0;
    uint32_t framebuffer = 0;   // render targets: the texture with its depth-stencil buffer
    uint32_t depthStencil = 0;  // render targets
    int32_t mipLevels = 0;    // levels of the OpenGL texture (0 until made)
    int32_t mipLimit = 0;     // at most this many levels past the first in a mip chain; 0: no limit
    // Multisampled render targets (made while the surface sample count is 2 or more): drawing goes
    // to a multisampled buffer in framebuffer, and a resolve copies it into the texture, once after
    // each time the target was bound for drawing, before the texture is sampled or read.
    uint32_t multisampleColour = 0;
    uint32_t multisampleDepth = 0;
    uint32_t resolveFramebuffer = 0;  // the texture, as the resolve's destination and for reads
    bool drawnSinceResolve = false;
    int32_t resolves = 0;  // resolves done, for the debug overlay and tests

    bool BuildsMips() const { return (flags & kTextureBuildMips) != 0; }
    bool IsRenderTarget() const { return (flags & kTextureRenderTarget) != 0; }
};

// A texture of width x height: a render target of exactly that size (no mip limit), or a texture
// rounded up to powers of two with a zeroed CPU copy. 0 x 0 gives an empty texture.
GPUTexture* TexturesM_Create(int32_t width, int32_t height, uint32_t flags, int32_t format = kTextureFormatRGBA,
                             int32_t mipLimit = 0);
// A texture rounded up to powers of two, holding these pixels (RGBA, rows top first).
GPUTexture* TexturesM_CreateFromPixels(const uint8_t* rgba, int32_t width, int32_t height);
// The size and format of an image texture, as the texture table records them.
struct TextureInfo {
    int32_t width = 0, height = 0;
    int32_t bitsPerPixel = 0;
    int32_t format = 0;
};
// A texture that keeps an encoded blob and decodes it when its objects are made: "RAW " (width,
// height and format words at bytes 4, 8, 12, pixels from 16; format 1 is 16-bit 5:6:5) or PNG
// (measured now at its own size; decoded under the global texture scale when the texture is made,
// each decoded texel filling the block it stands for). Null for any other blob, and for a RAW blob
// whose pixels do not fit in it or a PNG whose header cannot be read ("an error occured"). copy
// keeps a copy of the bytes.
GPUTexture* TexturesM_CreateFromImageData(const uint8_t* blob, uint32_t size, TextureInfo& info, bool copy = false);
// Copies pixels into the CPU copy (repeating the last column and row once past a smaller source)
// and uploads it.
bool TexturesM_UpdatePixels(GPUTexture* texture, int32_t sourceWidth, int32_t sourceHeight, const uint8_t* rgba);
// Uploads a rectangle of the CPU copy, clipped to the texture, to the texture's first level. False
// without a CPU copy; true and nothing else while the OpenGL objects are not made yet (they will
// be made from the copy).
bool TexturesM_UpdateRect(GPUTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
// Makes the texture's OpenGL objects now, resolving a multisampled target drawn into.
void TexturesM_Prefetch(GPUTexture* texture);
// Drops the texture's OpenGL objects (made again on next use).
void TexturesM_Flush(GPUTexture* texture);
// Unbinds, drops and deletes the texture.
void TexturesM_Free(GPUTexture* texture);
// Makes the OpenGL objects when missing; false when that failed or there is no device. Mip mode
// 1 (every texture) or 2 (textures made with kTextureBuildMips) gives a 32-bit texture with pixels
// its mip chain, built on the CPU; a texture whose chain does not match the mode is made again.
// -1 keeps whatever exists.
bool TexturesM_MakeResources(GPUTexture* texture, int32_t mipMode = -1);
// The next level of a mip chain: each texel the per-channel average of the 2 x 2 block it covers
// (2 texels where the level is 1 wide or high).
std::vector<uint8_t> TexturesM_HalveLevel(const uint8_t* rgba, int32_t width, int32_t height);
// Every texture forgets its OpenGL objects; deviceAlive says whether to delete them first.
void TexturesM_FlushAll(bool deviceAlive);

// The OpenGL internal format of an engine format: 1 and 2 DXT1, 3 and 4 DXT3, 5 DXT5 (0 when the
// GL has no S3TC), 6 and 11 RGBA8, 9 R16F, 10 R32F, 12 RGBA16F, 13 RGBA32F; 0 for any other (7, 8),
// for which making the texture fails with the device's failure message.
uint32_t TexturesM_InternalFormat(int32_t format);

// Smallest power of two >= n, at most the device's largest texture size.
int32_t TexturesM_NextPowerOfTwo(int32_t n);

// Binds a texture (null: the white texture) to a stage 0..7. Binding a texture to an empty stage
// marks the stage's sampler for the next draw.
void TexturesM_SetTexture(int32_t stage, GPUTexture* texture);
void TexturesM_ResetStages();
bool TexturesM_StageHasTexture(int32_t stage);
GPUTexture* TexturesM_GetStageTexture(int32_t stage);

// Render target slots 0..3 (false above); slot 0 also gives the depth buffer. With no target the
// window's framebuffer is drawn to.
bool TexturesM_SetRenderTarget(int32_t slot, GPUTexture* texture);
GPUTexture* TexturesM_GetRenderTarget(int32_t slot);
// The render-target stack of 8 levels: a push copies the top level's slots into a new level
// (false when 7 levels are pushed); a pop draws the batch, goes back to the level below (staying
// at 0) and binds its targets. While a texture is a target of the top level it cannot be bound to
// a stage. Two more levels are kept for the room drawing's own targets (roomTarget), which count
// neither against the 7 nor take from them.
bool TexturesM_PushRenderTarget(bool roomTarget = false);
bool TexturesM_PopRenderTarget();
int32_t TexturesM_RenderTargetDepth();
// The size of what drawing goes to now: the first target, else the window's framebuffer.
void TexturesM_GetTargetSize(int32_t& width, int32_t& height);
// True while drawing goes to a render target (rows top first), false for the window.
bool TexturesM_TargetIsTexture();
// Makes the window's framebuffer current for drawing without forgetting the targets (composition);
// TexturesM_BindRenderTargets makes the targets current again.
void TexturesM_BindWindow();
void TexturesM_BindRenderTargets();

// The white and the screen texture: made again (start-up, device reset), the screen texture alone
// after a window-mode change, and freed.
void TexturesM_CreateOwn(int32_t screenWidth, int32_t screenHeight);
void TexturesM_RecreateScreenTexture(int32_t width, int32_t height);
void TexturesM_FreeOwn();
GPUTexture* TexturesM_GetScreenTexture();

// Reads a rectangle of a texture's image, rows top first, as RGBA bytes; false when its objects
// cannot be made. The rectangle must lie inside the texture.
bool TexturesM_ReadRect(GPUTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* out);
// Writes a rectangle inside the texture (and its CPU copy), rows of width x 4 bytes at the given
// pitch.
void TexturesM_WriteRect(GPUTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* rgba,
                         int32_t pitch);
