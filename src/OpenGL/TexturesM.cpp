#include "OpenGL/TexturesM.h"

#include <algorithm>
#include <cstring>

#include "Files/Support/Common.h"
#include "Files/Support/ErrorReport.h"
#include "OpenGL/GLApi.h"
#include "OpenGL/GraphicsHooks.h"
#include "OpenGL/Graphics_DisplayM.h"
#include "OpenGL/StateManagerM.h"
#include "OpenGL/VertexBuilderM.h"

namespace {

constexpr int kTargetSlots = 4;
constexpr int kTargetLevels = 8;  // the render-target stack: level 0 is the base
// Beyond them, levels of the room drawing's own targets (the application surface, a view's surface
// inside it): a game nests as many targets in a draw event as anywhere else.
constexpr int kRoomLevels = 2;
constexpr int kAllLevels = kTargetLevels + kRoomLevels;
constexpr int32_t kWhiteSize = 16;

struct Textures {
    std::vector<GPUTexture*> all;  // every texture alive, for flushing them all
    GPUTexture* stages[kTextureStages] = {};
    GPUTexture* targets[kTargetSlots] = {};  // the stack's top level
    GPUTexture* below[kAllLevels][kTargetSlots] = {};  // the levels under the top
    bool roomLevel[kAllLevels] = {};                   // level i was pushed for a room target
    int top = 0;
    int roomLevels = 0;  // room levels up to the top
    GPUTexture* white = nullptr;
    GPUTexture* screen = nullptr;
    GLuint multiTargetFramebuffer = 0;  // the targets when more than slot 0 is set
    GLuint targetBlock = 0;             // the orientation the shaders read
    bool targetIsTexture = false;
};
Textures s_textures;

void DeleteResources(GPUTexture* t, bool deviceAlive) {
    if (deviceAlive) {
        if (t->framebuffer != 0) g_GL.DeleteFramebuffers(1, &t->framebuffer);
        if (t->texture != 0) g_GL.DeleteTextures(1, &t->texture);
        if (t->depthStencil != 0) g_GL.DeleteRenderbuffers(1, &t->depthStencil);
        if (t->multisampleColour != 0) g_GL.DeleteRenderbuffers(1, &t->multisampleColour);
        if (t->multisampleDepth != 0) g_GL.DeleteRenderbuffers(1, &t->multisampleDepth);
        if (t->resolveFramebuffer != 0) g_GL.DeleteFramebuffers(1, &t->resolveFramebuffer);
    }
    t->framebuffer = t->texture = t->depthStencil = 0;
    t->multisampleColour = t->multisampleDepth = t->resolveFramebuffer = 0;
    t->drawnSinceResolve = false;
    t->mipLevels = 0;
}

void BindStage(int32_t stage, GLuint name) {
    g_GL.ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(stage));
    g_GL.BindTexture(GL_TEXTURE_2D, name);
    g_GL.ActiveTexture(GL_TEXTURE0);
}

// Stage 0 is where textures are bound while they are made; this puts its texture back.
void RestoreStage0() {
    const GPUTexture* bound = s_textures.stages[0] != nullptr ? s_textures.stages[0] : s_textures.white;
    BindStage(0, bound != nullptr ? bound->texture : 0);
}

GLuint WhiteName() {
    if (s_textures.white == nullptr || !TexturesM_MakeResources(s_textures.white)) return 0;
    return s_textures.white->texture;
}

bool IsTarget(const GPUTexture* texture) {
    return std::find(std::begin(s_textures.targets), std::end(s_textures.targets), texture) !=
           std::end(s_textures.targets);
}

// Render targets are drawn with clip-space y turned over; the window keeps OpenGL's own
// orientation. Front faces are clockwise as the image shows them: with rows stored top first that
// is OpenGL's counter-clockwise. The height lets game shaders put the origin of a pixel's
// position at the top of the window.
void SetOrientation(bool topDown) {
    s_textures.targetIsTexture = topDown;
    const float block[4] = {topDown ? -1.0f : 1.0f, static_cast<float>(DisplayM_GetBackBufferHeight()), 0.0f, 0.0f};
    if (s_textures.targetBlock == 0) {
        g_GL.GenBuffers(1, &s_textures.targetBlock);
        g_GL.BindBuffer(GL_UNIFORM_BUFFER, s_textures.targetBlock);
        g_GL.BufferData(GL_UNIFORM_BUFFER, sizeof block, nullptr, GL_DYNAMIC_DRAW);
    }
    g_GL.BindBuffer(GL_UNIFORM_BUFFER, s_textures.targetBlock);
    g_GL.BufferSubData(GL_UNIFORM_BUFFER, 0, sizeof block, block);
    g_GL.BindBufferBase(GL_UNIFORM_BUFFER, kBlockTarget, s_textures.targetBlock);
    g_GL.FrontFace(topDown ? GL_CCW : GL_CW);
}

GLuint MultiTargetFramebuffer(GPUTexture* const targets[kTargetSlots]) {
    GLuint& fb = s_textures.multiTargetFramebuffer;
    if (fb == 0) g_GL.GenFramebuffers(1, &fb);
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, fb);
    GLenum buffers[kTargetSlots];
    for (int slot = 0; slot < kTargetSlots; ++slot) {
        const GLuint name = targets[slot] != nullptr ? targets[slot]->texture : 0;
        g_GL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(slot), GL_TEXTURE_2D, name,
                                  0);
        buffers[slot] = name != 0 ? GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(slot) : GL_NONE;
    }
    const GLuint depth = targets[0] != nullptr ? targets[0]->depthStencil : 0;
    g_GL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    g_GL.DrawBuffers(kTargetSlots, buffers);
    return fb;
}

// Copies a multisampled target's samples into its texture when it was drawn into since the last
// copy (or always, when forced: a target still bound may have been drawn into since).
void Resolve(GPUTexture* t, bool force) {
    if (t->resolveFramebuffer == 0 || !(t->drawnSinceResolve || force)) return;
    GLint read = 0, draw = 0, scissor = 0;
    g_GL.GetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    g_GL.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    g_GL.GetIntegerv(GL_SCISSOR_TEST, &scissor);
    g_GL.Disable(GL_SCISSOR_TEST);  // the scissor would cut the copy to the current view
    g_GL.BindFramebuffer(GL_READ_FRAMEBUFFER, t->framebuffer);
    g_GL.BindFramebuffer(GL_DRAW_FRAMEBUFFER, t->resolveFramebuffer);
    g_GL.BlitFramebuffer(0, 0, t->width, t->height, 0, 0, t->width, t->height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    g_GL.BindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    g_GL.BindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
    if (scissor != 0) g_GL.Enable(GL_SCISSOR_TEST);
    t->drawnSinceResolve = false;
    ++t->resolves;
}

bool IsTargetAtAnyLevel(const GPUTexture* texture) {
    if (IsTarget(texture)) return true;
    for (int level = 0; level < s_textures.top; ++level)
        if (std::find(std::begin(s_textures.below[level]), std::end(s_textures.below[level]), texture) !=
            std::end(s_textures.below[level]))
            return true;
    return false;
}

void Forget(GPUTexture* texture) {
    VertexBuilderM_ForgetTexture(texture);
    for (int stage = 0; stage < kTextureStages; ++stage)
        if (s_textures.stages[stage] == texture) {
            s_textures.stages[stage] = nullptr;
            if (DisplayM_HasDevice()) BindStage(stage, WhiteName());
        }
    bool wasTarget = false;
    for (GPUTexture*& target : s_textures.targets)
        if (target == texture) target = nullptr, wasTarget = true;
    for (int level = 0; level < s_textures.top; ++level)
        for (GPUTexture*& target : s_textures.below[level])
            if (target == texture) target = nullptr;
    if (wasTarget && DisplayM_HasDevice()) TexturesM_BindRenderTargets();
}

// Sends a rectangle of pixels (rows pitch bytes apart) to the first level of a made texture.
void Upload(GPUTexture* t, int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* rgba, int32_t pitch) {
    g_GL.BindTexture(GL_TEXTURE_2D, t->texture);
    g_GL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    g_GL.PixelStorei(GL_UNPACK_ROW_LENGTH, pitch / 4);
    g_GL.TexSubImage2D(GL_TEXTURE_2D, 0, x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    g_GL.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    DisplayM_CheckError("GR_D3D_Context->UpdateSubresource", __FILE__, __LINE__);
    RestoreStage0();
}

}  // namespace

namespace {
constexpr uint32_t kInvalidArgument = 0x80070057;  // the device's answer to a format it has not

struct FormatInfo {
    int32_t engineFormat;
    GLenum internalFormat;
    bool compressed;  // S3TC: only where the GL offers the extension
};
// The engine formats and the OpenGL formats that stand for them. 7 and 8 have none.
constexpr FormatInfo kFormats[] = {
    {1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, true}, {2, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, true},
    {3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, true}, {4, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, true},
    {5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, true}, {6, GL_RGBA8, false},
    {9, GL_R16F, false},                         {10, GL_R32F, false},
    {11, GL_RGBA8, false},  // 5:6:5 images are widened to 8 bits a channel when decoded
    {12, GL_RGBA16F, false},                     {13, GL_RGBA32F, false},
};

bool HasS3tc() {
    GLint count = 0;
    g_GL.GetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const auto* name = reinterpret_cast<const char*>(g_GL.GetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (name != nullptr && std::strcmp(name, "GL_EXT_texture_compression_s3tc") == 0) return true;
    }
    return false;
}
}  // namespace

uint32_t TexturesM_InternalFormat(int32_t format) {
    for (const FormatInfo& f : kFormats) {
        if (f.engineFormat != format) continue;
        if (f.compressed) {
            static const bool s3tc = HasS3tc();  // one device kind per process
            if (!s3tc) return 0;
        }
        return f.internalFormat;
    }
    return 0;
}

int32_t TexturesM_NextPowerOfTwo(int32_t n) {
    const int32_t largest = DisplayM_GetMaxTextureSize();
    int32_t size = 1;
    while (size < n && size < largest) size <<= 1;
    return size;
}

GPUTexture* TexturesM_Create(int32_t width, int32_t height, uint32_t flags, int32_t format, int32_t mipLimit) {
    auto* t = new GPUTexture;
    t->format = format;
    t->flags = flags;
    t->mipLimit = (flags & kTextureRenderTarget) != 0 ? 0 : mipLimit;
    if (width > 0 && height > 0) {
        const bool target = (flags & kTextureRenderTarget) != 0;
        t->width = target ? width : TexturesM_NextPowerOfTwo(width);
        t->height = target ? height : TexturesM_NextPowerOfTwo(height);
        if (!target) t->pixels.assign(static_cast<size_t>(t->width) * static_cast<size_t>(t->height) * 4, 0);
    }
    s_textures.all.push_back(t);
    return t;
}

namespace {
constexpr uint8_t kRawTag[4] = {'R', 'A', 'W', ' '};
constexpr uint8_t kPngStart[4] = {0x89, 'P', 'N', 'G'};
constexpr uint32_t kRawHeaderBytes = 16;
constexpr int32_t kTextureFormat565 = 11;

uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// A PNG decoded under the global texture scale comes out halved, while the texture keeps the
// image's own size: page entries and the table's factors are in the image's pixels, and read-backs
// address them too. Each decoded texel is spread over the block of the texture it stands for, so
// the scaled image draws in place with its coarser detail.
std::vector<uint8_t> StretchScaled(const std::vector<uint8_t>& in, int32_t w, int32_t h, int32_t width, int32_t height) {
    std::vector<uint8_t> out(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int32_t y = 0; y < height; ++y) {
        const size_t sy = static_cast<size_t>(int64_t(y) * h / height);
        for (int32_t x = 0; x < width; ++x) {
            const size_t sx = static_cast<size_t>(int64_t(x) * w / width);
            std::memcpy(out.data() + (static_cast<size_t>(y) * width + x) * 4, in.data() + (sy * w + sx) * 4, 4);
        }
    }
    return out;
}

// The RGBA pixels of an image texture: a RAW blob's (5:6:5 widened to 8 bits), or the decoded PNG.
std::vector<uint8_t> DecodeImage(const GPUTexture* t) {
    std::vector<uint8_t> out;
    if (std::memcmp(t->image, kRawTag, 4) == 0) {
        const uint8_t* in = t->image + kRawHeaderBytes;
        const size_t count = static_cast<size_t>(t->width) * static_cast<size_t>(t->height);
        if (t->format != kTextureFormat565) return std::vector<uint8_t>(in, in + count * 4);
        out.resize(count * 4);
        for (size_t i = 0; i < count; ++i) {
            const uint32_t p = uint32_t(in[i * 2]) | uint32_t(in[i * 2 + 1]) << 8;
            const uint32_t r = (p >> 11) & 31, g = (p >> 5) & 63, b = p & 31;
            out[i * 4] = static_cast<uint8_t>(r << 3 | r >> 2);
            out[i * 4 + 1] = static_cast<uint8_t>(g << 2 | g >> 4);
            out[i * 4 + 2] = static_cast<uint8_t>(b << 3 | b >> 2);
            out[i * 4 + 3] = 0xFF;
        }
        return out;
    }
    if (g_GraphicsHooks.decodePng == nullptr) return out;
    int32_t w = 0, h = 0;
    out = g_GraphicsHooks.decodePng(t->image, t->imageSize, w, h);
    if (w == t->width && h == t->height) return out;
    if (out.empty() || w <= 0 || h <= 0 || w > t->width || h > t->height) return {};
    return StretchScaled(out, w, h, t->width, t->height);
}
}  // namespace

GPUTexture* TexturesM_CreateFromImageData(const uint8_t* blob, uint32_t size, TextureInfo& info, bool copy) {
    if (blob == nullptr || size < 4) return nullptr;
    int32_t width = 0, height = 0, format = kTextureFormatRGBA;
    if (std::memcmp(blob, kRawTag, 4) == 0) {
        if (size < kRawHeaderBytes) return nullptr;
        width = static_cast<int32_t>(ReadU32(blob + 4));
        height = static_cast<int32_t>(ReadU32(blob + 8));
        format = ReadU32(blob + 12) == 1 ? kTextureFormat565 : kTextureFormatRGBA;
        const uint64_t bytes = uint64_t(kRawHeaderBytes) + uint64_t(uint32_t(width)) * uint32_t(height) *
                                                               (format == kTextureFormat565 ? 2 : 4);
        // The header is the blob's own claim: its pixels must fit inside it.
        if (width <= 0 || height <= 0 || bytes > size) {
            OutputConsole->Output("an error occured\n");
            return nullptr;
        }
    } else if (std::memcmp(blob, kPngStart, 4) == 0) {
        if (g_GraphicsHooks.pngInfo == nullptr || !g_GraphicsHooks.pngInfo(blob, size, width, height) || width <= 0 ||
            height <= 0) {
            OutputConsole->Output("an error occured\n");
            return nullptr;
        }
    } else {
        return nullptr;
    }
    auto* t = new GPUTexture;
    t->format = format;
    t->width = width;
    t->height = height;
    if (copy) {
        t->ownedImage.assign(blob, blob + size);
        t->image = t->ownedImage.data();
    } else {
        t->image = blob;
    }
    t->imageSize = size;
    s_textures.all.push_back(t);
    info.width = width;
    info.height = height;
    info.bitsPerPixel = format == kTextureFormatRGBA ? 32 : 16;
    info.format = format;
    return t;
}

GPUTexture* TexturesM_CreateFromPixels(const uint8_t* rgba, int32_t width, int32_t height) {
    GPUTexture* t = TexturesM_Create(width, height, 0);
    TexturesM_UpdatePixels(t, width, height, rgba);
    return t;
}

bool TexturesM_UpdatePixels(GPUTexture* t, int32_t sourceWidth, int32_t sourceHeight, const uint8_t* rgba) {
    if (t == nullptr || t->pixels.empty() || rgba == nullptr || sourceWidth <= 0 || sourceHeight <= 0) return true;
    const int32_t columns = std::min(sourceWidth, t->width), rows = std::min(sourceHeight, t->height);
    const auto texel = [&](int32_t x, int32_t y) { return t->pixels.data() + (static_cast<size_t>(y) * t->width + x) * 4; };
    for (int32_t y = 0; y < rows; ++y) {
        std::memcpy(texel(0, y), rgba + static_cast<size_t>(y) * sourceWidth * 4, static_cast<size_t>(columns) * 4);
        // One more column and row of the edge keep filtering from pulling in the empty rest.
        if (columns < t->width) std::memcpy(texel(columns, y), texel(columns - 1, y), 4);
    }
    if (rows < t->height) std::memcpy(texel(0, rows), texel(0, rows - 1), static_cast<size_t>(std::min(columns + 1, t->width)) * 4);
    // A texture without its objects yet makes them from the copy.
    if (t->texture != 0)
        TexturesM_WriteRect(t, 0, 0, t->width, t->height, t->pixels.data(), t->width * 4);
    else
        TexturesM_MakeResources(t);
    return true;
}

std::vector<uint8_t> TexturesM_HalveLevel(const uint8_t* rgba, int32_t width, int32_t height) {
    const int32_t w = std::max(width / 2, 1), h = std::max(height / 2, 1);
    std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
    const auto texel = [&](int32_t x, int32_t y) { return rgba + (static_cast<size_t>(y) * width + x) * 4; };
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const int32_t x0 = std::min(x * 2, width - 1), y0 = std::min(y * 2, height - 1);
            const int32_t x1 = width > 1 ? x0 + 1 : x0, y1 = height > 1 ? y0 + 1 : y0;
            const bool four = width > 1 && height > 1;
            for (int c = 0; c < 4; ++c) {
                const int sum = four ? texel(x0, y0)[c] + texel(x1, y0)[c] + texel(x0, y1)[c] + texel(x1, y1)[c]
                                     : texel(x0, y0)[c] + texel(x1, y1)[c];
                out[(static_cast<size_t>(y) * w + x) * 4 + c] = static_cast<uint8_t>(four ? sum / 4 : sum / 2);
            }
        }
    return out;
}

bool TexturesM_MakeResources(GPUTexture* t, int32_t mipMode) {
    if (t == nullptr || !DisplayM_HasDevice()) return false;
    const bool canMip = t->format == kTextureFormatRGBA && !t->IsRenderTarget() && (t->image != nullptr || !t->pixels.empty());
    const bool wantMips = canMip && (mipMode == 1 || (mipMode == 2 && t->BuildsMips()));
    if (t->texture != 0) {
        if (mipMode < 0 || wantMips == (t->mipLevels > 1)) return true;
        DeleteResources(t, true);  // made again with or without its chain
    }
    if (t->width <= 0 || t->height <= 0) return false;
    std::vector<uint8_t> decoded;
    if (t->image != nullptr) {
        decoded = DecodeImage(t);
        if (decoded.empty()) return false;
    }
    const uint8_t* source = !decoded.empty() ? decoded.data() : t->pixels.empty() ? nullptr : t->pixels.data();
    const GLenum internalFormat = TexturesM_InternalFormat(t->format);
    if (internalFormat == 0) {
        // No OpenGL format stands for this engine format: creation fails as the device reports it.
        DisplayM_CheckHResult(kInvalidArgument, "GR_D3D_Device->CreateTexture2D", __FILE__, __LINE__);
        return false;
    }
    g_GL.GenTextures(1, &t->texture);
    g_GL.BindTexture(GL_TEXTURE_2D, t->texture);
    g_GL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    g_GL.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    // Sources are always RGBA bytes (CPU copies, decoded images); the GL converts them to the
    // texture's format, compressing block formats in 4 x 4 blocks.
    g_GL.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internalFormat), t->width, t->height, 0, GL_RGBA,
                    GL_UNSIGNED_BYTE, source);
    t->mipLevels = 1;
    if (wantMips) {
        std::vector<uint8_t> level(source, source + static_cast<size_t>(t->width) * t->height * 4);
        const int32_t lastLevel = t->mipLimit > 0 ? t->mipLimit : INT32_MAX;
        for (int32_t w = t->width, h = t->height; (w > 1 || h > 1) && t->mipLevels <= lastLevel; ++t->mipLevels) {
            level = TexturesM_HalveLevel(level.data(), w, h);
            w = std::max(w / 2, 1), h = std::max(h / 2, 1);
            g_GL.TexImage2D(GL_TEXTURE_2D, t->mipLevels, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
        }
    }
    // The samplers' mip filters read only the levels that exist.
    g_GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, t->mipLevels - 1);
    const bool made = DisplayM_CheckError("GR_D3D_Device->CreateTexture2D", __FILE__, __LINE__);
    if (t->IsRenderTarget() && made) {
        // The screen texture is composed straight from its framebuffer: it is never multisampled.
        const int32_t samples = t != s_textures.screen ? DisplayM_GetAntialiasing() : 0;
        const auto storage = [&](GLuint& name, GLenum format, int32_t count) {
            g_GL.GenRenderbuffers(1, &name);
            g_GL.BindRenderbuffer(GL_RENDERBUFFER, name);
            if (count >= 2)
                g_GL.RenderbufferStorageMultisample(GL_RENDERBUFFER, count, format, t->width, t->height);
            else
                g_GL.RenderbufferStorage(GL_RENDERBUFFER, format, t->width, t->height);
        };
        storage(t->depthStencil, GL_DEPTH24_STENCIL8, samples);
        if (samples >= 2) storage(t->multisampleColour, internalFormat, samples);
        g_GL.BindRenderbuffer(GL_RENDERBUFFER, 0);
        GLint previous = 0;
        g_GL.GetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
        if (samples >= 2) {
            g_GL.GenFramebuffers(1, &t->resolveFramebuffer);
            g_GL.BindFramebuffer(GL_FRAMEBUFFER, t->resolveFramebuffer);
            g_GL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->texture, 0);
        }
        g_GL.GenFramebuffers(1, &t->framebuffer);
        g_GL.BindFramebuffer(GL_FRAMEBUFFER, t->framebuffer);
        if (samples >= 2)
            g_GL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, t->multisampleColour);
        else
            g_GL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->texture, 0);
        g_GL.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t->depthStencil);
        const GLenum status = g_GL.CheckFramebufferStatus(GL_FRAMEBUFFER);
        if (status != GL_FRAMEBUFFER_COMPLETE)
            DisplayM_CheckHResult(status, "GR_D3D_Device->CreateRenderTargetView", __FILE__, __LINE__);
        g_GL.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    }
    if (!made) DeleteResources(t, true);
    RestoreStage0();
    return made;
}

void TexturesM_Flush(GPUTexture* t) {
    if (t == nullptr) return;
    Forget(t);
    DeleteResources(t, DisplayM_HasDevice());
}

void TexturesM_Free(GPUTexture* t) {
    if (t == nullptr) return;
    VertexBuilderM_ForgetTexture(t);
    // A surface still drawn into at any level of the stack stays: freeing it would leave the stack
    // pointing at nothing. The screen texture goes whatever binds it (device shutdown, resets).
    if (t != s_textures.screen && IsTargetAtAnyLevel(t)) {
        ErrorReport("Cannot free this surface - call surface_reset_target before calling surface_free\n", false);
        return;
    }
    TexturesM_Flush(t);
    if (t == s_textures.white) s_textures.white = nullptr;
    if (t == s_textures.screen) s_textures.screen = nullptr;
    s_textures.all.erase(std::remove(s_textures.all.begin(), s_textures.all.end(), t), s_textures.all.end());
    delete t;
}

void TexturesM_FlushAll(bool deviceAlive) {
    for (GPUTexture* t : s_textures.all) DeleteResources(t, deviceAlive);
    if (deviceAlive) {
        if (s_textures.multiTargetFramebuffer != 0) g_GL.DeleteFramebuffers(1, &s_textures.multiTargetFramebuffer);
        if (s_textures.targetBlock != 0) g_GL.DeleteBuffers(1, &s_textures.targetBlock);
    }
    s_textures.multiTargetFramebuffer = s_textures.targetBlock = 0;
    for (GPUTexture*& stage : s_textures.stages) stage = nullptr;
    // The levels under the top belong to the device's frames; a new device starts at the base.
    s_textures.top = 0;
    s_textures.roomLevels = 0;
    std::fill(std::begin(s_textures.roomLevel), std::end(s_textures.roomLevel), false);
}

void TexturesM_SetTexture(int32_t stage, GPUTexture* texture) {
    if (stage < 0 || stage >= kTextureStages) return;
    // A current target is never bound for sampling (reading a texture in the draw that writes it
    // is undefined in OpenGL): the stage keeps what it had, so a surface drawn onto itself samples
    // the texture bound before it.
    if (s_textures.stages[stage] == texture || (texture != nullptr && IsTarget(texture))) return;
    if (!DisplayM_HasDevice()) return;
    if (s_textures.stages[stage] == nullptr && texture != nullptr) StateManager_MarkDirty(kDirtySampler0 << stage);
    s_textures.stages[stage] = texture;
    const int32_t mipMode = g_GraphicsHooks.samplerMipMode != nullptr ? g_GraphicsHooks.samplerMipMode(stage) : 0;
    if (texture != nullptr && TexturesM_MakeResources(texture, mipMode)) {
        Resolve(texture, false);
        BindStage(stage, texture->texture);
        ++g_DeviceFrameStats.textureBinds;
        return;
    }
    s_textures.stages[stage] = nullptr;
    BindStage(stage, WhiteName());
}

void TexturesM_ResetStages() {
    if (!DisplayM_HasDevice()) return;
    const GLuint white = WhiteName();
    for (int stage = 0; stage < kTextureStages; ++stage) {
        s_textures.stages[stage] = nullptr;
        BindStage(stage, white);
    }
}

bool TexturesM_StageHasTexture(int32_t stage) {
    return stage >= 0 && stage < kTextureStages && s_textures.stages[stage] != nullptr;
}
GPUTexture* TexturesM_GetStageTexture(int32_t stage) { return TexturesM_StageHasTexture(stage) ? s_textures.stages[stage] : nullptr; }

bool TexturesM_SetRenderTarget(int32_t slot, GPUTexture* texture) {
    if (slot < 0 || slot >= kTargetSlots) return false;
    VertexBuilderM_Flush();
    s_textures.targets[slot] = texture;
    TexturesM_BindRenderTargets();
    return true;
}

bool TexturesM_PushRenderTarget(bool roomTarget) {
    Textures& t = s_textures;
    const bool full = roomTarget ? t.roomLevels >= kRoomLevels : t.top - t.roomLevels >= kTargetLevels - 1;
    if (full) return false;
    std::copy(std::begin(t.targets), std::end(t.targets), t.below[t.top]);
    ++t.top;
    t.roomLevel[t.top] = roomTarget;
    if (roomTarget) ++t.roomLevels;
    return true;
}

bool TexturesM_PopRenderTarget() {
    VertexBuilderM_Flush();
    if (s_textures.top > 0) {
        if (s_textures.roomLevel[s_textures.top]) --s_textures.roomLevels;
        s_textures.roomLevel[s_textures.top] = false;
        --s_textures.top;
        std::copy(std::begin(s_textures.below[s_textures.top]), std::end(s_textures.below[s_textures.top]),
                  s_textures.targets);
    }
    TexturesM_BindRenderTargets();
    return true;
}

int32_t TexturesM_RenderTargetDepth() { return s_textures.top; }

GPUTexture* TexturesM_GetRenderTarget(int32_t slot) {
    return slot >= 0 && slot < kTargetSlots ? s_textures.targets[slot] : nullptr;
}

void TexturesM_GetTargetSize(int32_t& width, int32_t& height) {
    for (GPUTexture* target : s_textures.targets)
        if (target != nullptr && target->texture != 0) {
            width = target->width;
            height = target->height;
            return;
        }
    width = DisplayM_GetBackBufferWidth();
    height = DisplayM_GetBackBufferHeight();
}

bool TexturesM_TargetIsTexture() { return s_textures.targetIsTexture; }

void TexturesM_BindWindow() {
    if (!DisplayM_HasDevice()) return;
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, 0);
    SetOrientation(false);
    DisplayM_ApplyViewport();
}

void TexturesM_BindRenderTargets() {
    if (!DisplayM_HasDevice()) return;
    GPUTexture* targets[kTargetSlots] = {};
    int used = 0;
    for (int slot = 0; slot < kTargetSlots; ++slot) {
        GPUTexture* t = s_textures.targets[slot];
        if (t == nullptr || !TexturesM_MakeResources(t) || t->framebuffer == 0) continue;
        for (int stage = 0; stage < kTextureStages; ++stage)
            if (s_textures.stages[stage] == t) {
                s_textures.stages[stage] = nullptr;
                BindStage(stage, WhiteName());
            }
        targets[slot] = t;
        ++used;
    }
    GLuint framebuffer = 0;
    if (used == 1 && targets[0] != nullptr) {
        framebuffer = targets[0]->framebuffer;
        targets[0]->drawnSinceResolve = targets[0]->resolveFramebuffer != 0;
    } else if (used > 0)
        // Several targets draw into their textures directly (a multisampled buffer cannot share a
        // framebuffer with plain textures).
        framebuffer = MultiTargetFramebuffer(targets);
    g_GL.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    SetOrientation(framebuffer != 0);
    DisplayM_ApplyViewport();
}

void TexturesM_CreateOwn(int32_t screenWidth, int32_t screenHeight) {
    TexturesM_FreeOwn();
    s_textures.white = TexturesM_Create(kWhiteSize, kWhiteSize, 0, kTextureFormatRGBA, 1);
    std::fill(s_textures.white->pixels.begin(), s_textures.white->pixels.end(), 0xFF);
    TexturesM_MakeResources(s_textures.white);
    TexturesM_RecreateScreenTexture(screenWidth, screenHeight);
}

void TexturesM_RecreateScreenTexture(int32_t width, int32_t height) {
    const bool wasTarget = s_textures.screen != nullptr && IsTarget(s_textures.screen);
    TexturesM_Free(s_textures.screen);
    s_textures.screen = TexturesM_Create(width, height, kTextureRenderTarget);
    TexturesM_MakeResources(s_textures.screen);
    if (wasTarget) TexturesM_SetRenderTarget(0, s_textures.screen);
}

void TexturesM_FreeOwn() {
    TexturesM_Free(s_textures.screen);
    TexturesM_Free(s_textures.white);
}

GPUTexture* TexturesM_GetScreenTexture() { return s_textures.screen; }

bool TexturesM_ReadRect(GPUTexture* t, int32_t x, int32_t y, int32_t width, int32_t height, uint8_t* out) {
    if (!TexturesM_MakeResources(t)) return false;
    Resolve(t, IsTarget(t));
    GLuint framebuffer = t->resolveFramebuffer != 0 ? t->resolveFramebuffer : t->framebuffer;
    if (framebuffer == 0) {
        g_GL.GenFramebuffers(1, &framebuffer);
        g_GL.BindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
        g_GL.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->texture, 0);
    }
    DisplayM_ReadFramebuffer(framebuffer, x, y, width, height, out);
    if (framebuffer != t->framebuffer && framebuffer != t->resolveFramebuffer) g_GL.DeleteFramebuffers(1, &framebuffer);
    return true;
}

void TexturesM_WriteRect(GPUTexture* t, int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* rgba,
                         int32_t pitch) {
    if (t == nullptr) return;
    if (!t->pixels.empty() && rgba != t->pixels.data())
        for (int32_t row = 0; row < height; ++row)
            std::memcpy(t->pixels.data() + ((static_cast<size_t>(y) + row) * t->width + x) * 4,
                        rgba + static_cast<size_t>(row) * pitch, static_cast<size_t>(width) * 4);
    if (t->texture == 0) {
        TexturesM_MakeResources(t);  // made from the CPU copy, or empty for a render target
        if (!t->pixels.empty() || t->texture == 0) return;
    }
    Upload(t, x, y, width, height, rgba, pitch);
}

bool TexturesM_UpdateRect(GPUTexture* t, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (t == nullptr || t->pixels.empty()) return false;
    if (t->texture == 0) return true;
    const int32_t left = std::max(x, 0), top = std::max(y, 0);
    const int32_t right = static_cast<int32_t>(std::min<int64_t>(int64_t(x) + width, t->width));
    const int32_t bottom = static_cast<int32_t>(std::min<int64_t>(int64_t(y) + height, t->height));
    if (right <= left || bottom <= top) return true;
    Upload(t, left, top, right - left, bottom - top,
           t->pixels.data() + (static_cast<size_t>(top) * t->width + left) * 4, t->width * 4);
    return true;
}

void TexturesM_Prefetch(GPUTexture* t) {
    if (TexturesM_MakeResources(t)) Resolve(t, false);
}

