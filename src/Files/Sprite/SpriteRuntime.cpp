// Sprites made and changed while the game runs: frames cut from image files, downloads, screen
// and surface grabs, copies and merges. Frames made here are pixels of the sprite's own, each
// exactly width x height, with a texture and an own page entry per frame.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <strings.h>

#include "Files/Animation/SkeletonSprite.h"
#include "Files/Graphics/Bitmap32.h"
#include "Files/Graphics/Device.h"
#include "Files/IO/LoadSave.h"
#include "Files/Networking/HTTP.h"
#include "Files/Services/AsyncRequests.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/Common.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/ErrorReport.h"
#include "Image/ImageDecode.h"
#include "Platform/MemoryManager.h"

namespace {

// The most frames a strip is cut into when the count asked for is above the image's width too: each
// frame costs a texture and an entry, and frames past the width are all empty.
constexpr int32_t kMostStripFrames = 1024;

constexpr char kHttp[] = "http://";
constexpr char kHttps[] = "https://";
bool IsUrl(const char* name) {
    return std::strncmp(name, kHttp, sizeof kHttp - 1) == 0 || std::strncmp(name, kHttps, sizeof kHttps - 1) == 0;
}

// Compared without regard to case; the name must be longer than the extension.
bool EndsWith(const char* name, const char* extension) {
    const size_t n = std::strlen(name), e = std::strlen(extension);
    return n > e && strcasecmp(name + n - e, extension) == 0;
}

// Whether the resolver finds (and allows) the file in the save area or the game folder.
bool FileExistsForReading(const char* name) { return LoadSave_SaveFileExists(name) || LoadSave_BundleFileExists(name); }

// A frame as it is stored: alpha kept as given, or opaque with the background colour removed and
// the edges smoothed as asked.
CBitmap32 PrepareFrame(const CBitmap32& image, bool removeBackground, bool smooth, bool keepAlpha) {
    CBitmap32 frame(image);
    if (keepAlpha) return frame;
    frame.MakeOpaque();
    if (removeBackground) {
        frame.RemoveBackground();
        if (smooth) frame.SmoothEdges();
    }
    return frame;
}

std::unique_ptr<CBitmap32> FromPixels(const std::vector<uint8_t>& rgba, int32_t w, int32_t h) {
    return std::unique_ptr<CBitmap32>(CBitmap32::FromRGBA(rgba.data(), rgba.size(), w, h));
}

// The slot a download fills and what it was asked with.
struct SpriteUrlRequest {
    int32_t index;
    int32_t frames;
    int32_t xOrigin;
    int32_t yOrigin;
    uint8_t flags;  // bit 0 precise, 1 remove background, 2 smooth, 3 preload
};
enum : uint8_t { kUrlPrecise = 1, kUrlRemoveBackground = 2, kUrlSmooth = 4, kUrlPreload = 8 };

int32_t Sprite_OnHttpLoaded(HTTP_REQ_CONTEXT* node, void* userData, int32_t* outMap) {
    const auto* request = static_cast<const SpriteUrlRequest*>(userData);
    const bool arrived = node->data != nullptr && node->dataSize > 0;
    *outMap = DsMap_CreateFromPairs(4, "filename", 0.0, node->url, "id", double(request->index), nullptr,
                                    "http_status", double(node->httpStatus), nullptr, "status",
                                    arrived ? 0.0 : -1.0, nullptr);
    CSprite* sprite = Sprite_GetMutable(request->index);
    if (node->httpStatus == 200 && arrived && sprite != nullptr) {
        int32_t w = 0, h = 0;
        const std::vector<uint8_t> pixels = ImageDecode_ByContent(node->data, uint32_t(node->dataSize), w, h);
        const bool removeBackground = (request->flags & kUrlRemoveBackground) != 0;
        if (pixels.empty() ||
            !sprite->LoadFromImageData(pixels.data(), w, h, request->frames, (request->flags & kUrlPrecise) != 0,
                                       removeBackground, (request->flags & kUrlSmooth) != 0, request->xOrigin,
                                       request->yOrigin, !removeBackground))
            RunnerConsole->Output("Failed to decode data in Sprite_Add %s\n", HTTP_UrlForLog(node->url).c_str());
        Sprite_Relink(request->index);
    }
    return kAsyncImageLoaded;
}

void Sprite_FreeUrlRequest(HTTP_REQ_CONTEXT* node) {
    delete static_cast<SpriteUrlRequest*>(node->userData);
    node->userData = nullptr;
}

void StartDownload(const char* url, int32_t index, int32_t frames, bool precise, bool removeBackground, bool smooth,
                   bool preload, int32_t xOrigin, int32_t yOrigin) {
    const auto flags = static_cast<uint8_t>((precise ? kUrlPrecise : 0) | (removeBackground ? kUrlRemoveBackground : 0) |
                                            (smooth ? kUrlSmooth : 0) | (preload ? kUrlPreload : 0));
    auto* request = new SpriteUrlRequest{index, frames, xOrigin, yOrigin, flags};
    HTTP_SetUsed();
    HTTP_Get(url, 5, Sprite_OnHttpLoaded, Sprite_FreeUrlRequest, request);
}

}  // namespace

// --- CSprite -----------------------------------------------------------------------------------

namespace {
// Clear() forgets everything; a sprite that stays in its slot keeps its name and index.
void ClearKeepingSlot(CSprite& sprite) {
    const char* name = sprite.name;
    const int32_t index = sprite.index;
    sprite.Clear();
    sprite.name = name;
    sprite.index = index;
}

// Textures, page entries, bounding box, masks and cull radius after the frames changed.
void Remake(CSprite& sprite) {
    sprite.FreeTextures();
    sprite.ownEntries.clear();
    sprite.CreateTextures();
    sprite.CreatePageEntries();
    sprite.ComputeBoundingBox();
    sprite.BuildPreciseMasks();
    sprite.ComputeCullRadius();
}
}  // namespace

bool CSprite::LoadFromFile(const SpriteLoadSettings& settings) {
    // A ".json" file is first tried as a skeleton file pair; one that does not load is freed (its
    // page textures with it) and the file goes on to the image decoders.
    if (EndsWith(settings.file, ".json")) {
        auto pair = std::make_shared<CSkeletonSprite>(settings.file);
        if (pair->IsValid()) {
            ClearKeepingSlot(*this);
            kind = kSpriteKindSkeleton;
            frameCount = kSkeletonFrameCount;
            xOrigin = settings.xOrigin;
            yOrigin = settings.yOrigin;
            skeleton = std::move(pair);
            return true;
        }
    }
    int32_t size = 0;
    uint8_t* data = nullptr;
    if (LoadSave_SaveFileExists(settings.file)) data = LoadSave_ReadSaveFile(settings.file, &size);
    else if (LoadSave_BundleFileExists(settings.file)) data = LoadSave_ReadBundleFile(settings.file, &size);
    if (data == nullptr) return false;
    int32_t w = 0, h = 0;
    // Bytes that are neither JPEG nor GIF, and a JPEG or GIF that does not decode, go to the PNG
    // decoder, whose two lines tell the game that the file is no image it can read.
    const std::vector<uint8_t> pixels = ImageDecode_ByContent(data, uint32_t(size), w, h, true);
    MemoryManager::Free(data);
    if (pixels.empty()) return false;
    return LoadFromImageData(pixels.data(), w, h, settings.frames, settings.precise, settings.removeBackground,
                             settings.smooth, settings.xOrigin, settings.yOrigin, settings.keepAlpha);
}

bool CSprite::LoadFromImageData(const uint8_t* rgba, int32_t imageWidth, int32_t imageHeight, int32_t frames,
                                bool preciseIn, bool removeBackground, bool smoothIn, int32_t x, int32_t y,
                                bool keepAlpha) {
    if (rgba == nullptr || imageWidth <= 0 || imageHeight <= 0) return false;
    const std::unique_ptr<CBitmap32> image(
        CBitmap32::FromRGBA(rgba, size_t(imageWidth) * size_t(imageHeight) * 4, imageWidth, imageHeight));
    LoadStrip(image.get(), removeBackground, smoothIn, frames, keepAlpha);
    if (frameCount == 0) return false;
    precise = preciseIn;
    xOrigin = x;
    yOrigin = y;
    bboxMode = 0;
    preload = true;
    Remake(*this);
    return true;
}

void CSprite::LoadStrip(const CBitmap32* image, bool removeBackground, bool smoothIn, int32_t frames, bool keepAlpha) {
    ClearKeepingSlot(*this);
    if (image == nullptr || !image->IsValid() || image->GetWidth() <= 0 || image->GetHeight() <= 0) {
        RunnerConsole->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
        frameCount = 0;
        return;
    }
    transparent = removeBackground;
    smooth = smoothIn;
    // The frame count asked for stands, also above the image's width: its frames are then 0
    // pixels wide (a sprite of 97 frames of width 0 from a 96-wide strip). A count above both the
    // width and kMostStripFrames is held at the larger of the two.
    frameCount = std::min(std::max(frames, 1), std::max(image->GetWidth(), kMostStripFrames));
    width = image->GetWidth() / frameCount;
    height = image->GetHeight();
    const CBitmap32 source = PrepareFrame(*image, removeBackground, smoothIn, keepAlpha);
    bitmaps.clear();
    for (int32_t i = 0; i < frameCount; ++i) {
        const std::unique_ptr<CBitmap32> frame(CBitmap32::FromRegion(source, i * width, 0, width, height));
        bitmaps.push_back(frame != nullptr ? frame->ToRGBA() : std::vector<uint8_t>());
    }
}

void CSprite::CreateFromBitmap(const CBitmap32& bitmap, bool preciseIn, bool transparentIn, bool smoothIn,
                               bool preloadIn, int32_t x, int32_t y, bool keepAlpha) {
    ClearKeepingSlot(*this);
    frameCount = 0;
    if (!bitmap.IsValid() || bitmap.GetWidth() <= 0 || bitmap.GetHeight() <= 0) return;
    width = bitmap.GetWidth();
    height = bitmap.GetHeight();
    bitmaps.push_back(PrepareFrame(bitmap, transparentIn, smoothIn, keepAlpha).ToRGBA());
    frameCount = 1;
    precise = preciseIn;
    transparent = transparentIn;
    smooth = smoothIn;
    preload = preloadIn;
    xOrigin = x;
    yOrigin = y;
    bboxMode = 0;
    Remake(*this);
}

bool CSprite::AddFrameFromBitmap(const CBitmap32& bitmap, bool removeBackground, bool smoothIn, bool keepAlpha) {
    if (kind != kSpriteKindBitmap || !bitmap.IsValid()) return false;
    // Package frames live in texture pages: they become pixels of the sprite's own first.
    if (HasPackageEntries()) {
        if (!RebuildBitmapsFromTextures()) {
            ErrorReport("sprite_add_from: the sprite's frames could not be read back from its texture pages", false);
            return false;
        }
        pageEntries.clear();
    }
    if (frameCount <= 0 || bitmaps.empty()) {
        bitmaps.clear();
        frameCount = 0;
        width = bitmap.GetWidth();
        height = bitmap.GetHeight();
    }
    CBitmap32 frame = PrepareFrame(bitmap, removeBackground, smoothIn, keepAlpha);
    frame.Resize(width, height);
    bitmaps.push_back(frame.ToRGBA());
    frameCount = static_cast<int32_t>(bitmaps.size());
    Remake(*this);
    return true;
}

void CSprite::Merge(const CSprite& source) {
    if (source.frameCount <= 0) return;
    if (frameCount <= 0) {
        width = source.width;
        height = source.height;
    }
    if (frameCount > 0 && bitmaps.empty()) {
        ErrorReport("sprite_merge() requires the destination sprite to have been duplicated", false);
        return;
    }
    if (source.bitmaps.empty()) {
        ErrorReport("sprite_merge() requires the source sprite to have been duplicated", false);
        return;
    }
    // Copied first: the source may be this sprite.
    const std::vector<std::vector<uint8_t>> frames = source.bitmaps;
    for (const std::vector<uint8_t>& pixels : frames) {
        const std::unique_ptr<CBitmap32> frame = FromPixels(pixels, source.width, source.height);
        if (frame == nullptr || !frame->IsValid()) continue;
        frame->Resize(width, height);
        bitmaps.push_back(frame->ToRGBA());
    }
    frameCount = static_cast<int32_t>(bitmaps.size());
    kind = kSpriteKindBitmap;
    Remake(*this);
}

void CSprite::SetAlphaFromSprite(const CSprite& source) {
    if (source.frameCount <= 0) return;
    if (HasPackageEntries() || bitmaps.empty()) {
        ErrorReport("sprite_set_alpha_from_sprite() requires the destination sprite to have been duplicated", false);
        return;
    }
    if (source.HasPackageEntries() || source.bitmaps.empty()) {
        ErrorReport("sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated", false);
        return;
    }
    const std::vector<std::vector<uint8_t>> sourceFrames = source.bitmaps;
    for (size_t i = 0; i < bitmaps.size(); ++i) {
        const std::unique_ptr<CBitmap32> own = FromPixels(bitmaps[i], width, height);
        const std::unique_ptr<CBitmap32> other =
            FromPixels(sourceFrames[i % sourceFrames.size()], source.width, source.height);
        if (own == nullptr || other == nullptr) continue;
        own->SetAlphaFromBitmap(*other);
        bitmaps[i] = own->ToRGBA();
    }
    FreeTextures();
    ownEntries.clear();
    CreateTextures();
    CreatePageEntries();
}

void CSprite::CopyFrom(const CSprite& source) {
    if (&source == this || source.kind != kSpriteKindBitmap) return;
    ClearKeepingSlot(*this);
    width = source.width, height = source.height;
    bboxLeft = source.bboxLeft, bboxTop = source.bboxTop, bboxRight = source.bboxRight, bboxBottom = source.bboxBottom;
    transparent = source.transparent, smooth = source.smooth, preload = source.preload;
    bboxMode = source.bboxMode, precise = source.precise;
    xOrigin = source.xOrigin, yOrigin = source.yOrigin;
    frameCount = source.frameCount, cullRadius = source.cullRadius;
    playbackSpeed = source.playbackSpeed, playbackSpeedType = source.playbackSpeedType;
    // Package entries are shared, never owned: the package outlives every sprite.
    pageEntries = source.pageEntries;
    bitmaps = source.bitmaps;
    CreateTextures();
    CreatePageEntries();
    BuildPreciseMasks();
}

bool CSprite::RebuildBitmapsFromTextures() {
    if (kind != kSpriteKindBitmap || width <= 0 || height <= 0) return false;
    std::vector<std::vector<uint8_t>> rebuilt;
    for (int32_t f = 0; f < frameCount; ++f) {
        const TexturePageEntry* e = static_cast<size_t>(f) < pageEntries.size() ? pageEntries[size_t(f)] : nullptr;
        std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4, 0);
        if (e == nullptr) {
            rebuilt.push_back(std::move(pixels));
            continue;
        }
        const int32_t sw = e->Get(kTpeSourceWidth), sh = e->Get(kTpeSourceHeight);
        if (sw <= 0 || sh <= 0) return false;
        const std::vector<uint8_t> read = GR_Texture_ReadPixels(
            GR_Texture_GetGPUTexture(e->Get(kTpeTexture)), e->Get(kTpeSourceX), e->Get(kTpeSourceY), sw, sh);
        if (read.size() != size_t(sw) * size_t(sh) * 4) return false;
        // A page holding the frame reduced has target / source above 1; the truncated ratio would be
        // 0 for a page holding it enlarged, so it never drops below 1.
        const int32_t scale = std::max(1, static_cast<int32_t>(float(e->Get(kTpeTargetWidth)) / float(sw)));
        const int32_t w = std::max(1, e->Get(kTpeFrameWidth) / scale), h = std::max(1, e->Get(kTpeFrameHeight) / scale);
        const std::unique_ptr<CBitmap32> page(CBitmap32::FromRGBA(read.data(), read.size(), sw, sh));
        std::vector<uint8_t> placed(size_t(w) * size_t(h) * 4, 0);
        const int32_t left = e->Get(kTpeTargetX) / scale, top = e->Get(kTpeTargetY) / scale;
        for (int32_t row = 0; row < sh; ++row) {
            const int32_t y = top + row;
            const int32_t x0 = std::max(left, 0), x1 = std::min(left + sw, w);
            if (y < 0 || y >= h || x1 <= x0) continue;
            std::memcpy(placed.data() + (size_t(y) * size_t(w) + size_t(x0)) * 4,
                        read.data() + (size_t(row) * size_t(sw) + size_t(x0 - left)) * 4, size_t(x1 - x0) * 4);
        }
        // Every frame of the sprite's own is width x height: a reduced page is scaled back up.
        const std::unique_ptr<CBitmap32> frame = FromPixels(placed, w, h);
        if (frame == nullptr || !frame->IsValid()) return false;
        frame->Resize(width, height);
        rebuilt.push_back(frame->ToRGBA());
    }
    bitmaps = std::move(rebuilt);
    return true;
}

const std::vector<uint8_t>* CSprite::GetFrameBitmap(int32_t frame) const {
    if (frame < 0 || frame >= frameCount || static_cast<size_t>(frame) >= bitmaps.size()) return nullptr;
    const std::vector<uint8_t>& pixels = bitmaps[size_t(frame)];
    return pixels.size() == size_t(width) * size_t(height) * 4 ? &pixels : nullptr;
}

// --- The table ---------------------------------------------------------------------------------

int32_t Sprite_AddEmpty() {
    auto sprite = std::make_unique<CSprite>();
    sprite->Clear();
    sprite->frameCount = 0;
    return Sprite_AppendSlot(std::move(sprite));
}

namespace {

// A new slot loaded from a resolved local file; -1 (the slot taken back) when it does not load.
// A ".zvs" file is vector data; any other goes to the image decoders.
int32_t AddLoaded(const SpriteLoadSettings& settings) {
    const int32_t index = Sprite_AddEmpty();
    CSprite& sprite = *Sprite_GetMutable(index);
    const bool loaded = EndsWith(settings.file, ".zvs")
                            ? sprite.LoadVectorFile(settings.file, settings.xOrigin, settings.yOrigin)
                            : sprite.LoadFromFile(settings);
    if (!loaded) {
        Sprite_DropLastSlot();
        return -1;
    }
    Sprite_Relink(index);
    return index;
}

// Replacing reads every file as an image (or a skeleton pair): a ".zvs" vector file is only ever
// added, and as an image it does not decode.
bool ReplaceLoaded(int32_t index, const SpriteLoadSettings& settings) {
    CSprite* sprite = Sprite_SlotForLoading(index);
    const bool loaded = sprite->LoadFromFile(settings);
    Sprite_Relink(index);
    return loaded;
}

}  // namespace

int32_t Sprite_Add(const char* file, int32_t frames, bool precise, bool removeBackground, bool smooth, bool preload,
                   int32_t xOrigin, int32_t yOrigin) {
    if (file == nullptr) return -1;
    if (IsUrl(file)) {
        const int32_t index = Sprite_AddEmpty();
        StartDownload(file, index, frames, precise, removeBackground, smooth, preload, xOrigin, yOrigin);
        return index;
    }
    // Only a file the resolver finds (and allows) is read: the path never leaves the two areas.
    if (!FileExistsForReading(file)) return -1;
    return AddLoaded({file, frames, precise, removeBackground, smooth, preload, xOrigin, yOrigin, !removeBackground});
}

int32_t Sprite_AddAlpha(const char* file, int32_t frames, bool precise, bool preload, int32_t xOrigin, int32_t yOrigin) {
    if (file == nullptr || !FileExistsForReading(file)) return -1;
    return AddLoaded({file, frames, precise, true, false, preload, xOrigin, yOrigin, true});
}

int32_t Sprite_AddFromImageData(const uint8_t* rgba, int32_t width, int32_t height, int32_t frames, bool precise,
                                bool smooth, int32_t xOrigin, int32_t yOrigin) {
    const int32_t index = Sprite_AddEmpty();
    if (!Sprite_GetMutable(index)->LoadFromImageData(rgba, width, height, frames, precise, false, smooth, xOrigin,
                                                       yOrigin, true)) {
        Sprite_DropLastSlot();
        return -1;
    }
    Sprite_Relink(index);
    return index;
}

bool Sprite_Replace(int32_t index, const char* file, int32_t frames, bool precise, bool removeBackground, bool smooth,
                    bool preload, int32_t xOrigin, int32_t yOrigin) {
    if (file == nullptr || index < 0 || index >= Sprite_GetCount()) return false;
    if (IsUrl(file)) {
        Sprite_SlotForLoading(index);
        StartDownload(file, index, frames, precise, removeBackground, smooth, preload, xOrigin, yOrigin);
        return false;  // the download completes later
    }
    if (!FileExistsForReading(file)) return false;
    return ReplaceLoaded(index,
                         {file, frames, precise, removeBackground, smooth, preload, xOrigin, yOrigin, !removeBackground});
}

bool Sprite_ReplaceAlpha(int32_t index, const char* file, int32_t frames, bool precise, bool preload,
                         int32_t xOrigin, int32_t yOrigin) {
    if (file == nullptr || index < 0 || index >= Sprite_GetCount() || !FileExistsForReading(file)) return false;
    return ReplaceLoaded(index, {file, frames, precise, true, false, preload, xOrigin, yOrigin, true});
}

int32_t Sprite_Duplicate(int32_t index) {
    const CSprite* source = Sprite_Get(index);
    if (source == nullptr) return -1;
    const int32_t copy = Sprite_AddEmpty();
    CSprite& made = *Sprite_GetMutable(copy);
    made.CopyFrom(*Sprite_Get(index));
    // A package source: the copy gets frames of its own, drawn at the source's size. When the pages
    // cannot be read back it keeps drawing from the shared entries.
    if (made.HasPackageEntries() && made.RebuildBitmapsFromTextures()) {
        made.pageEntries.clear();
        // The box is the record's, which need not be the pixels' bounds: the copy keeps it, as a
        // copy of a sprite made in code does.
        const int32_t box[4] = {made.bboxLeft, made.bboxTop, made.bboxRight, made.bboxBottom};
        Remake(made);
        made.bboxLeft = box[0], made.bboxTop = box[1], made.bboxRight = box[2], made.bboxBottom = box[3];
    }
    Sprite_Relink(copy);
    return copy;
}

bool Sprite_Assign(int32_t target, int32_t source) {
    if (!Sprite_Exists(source) || target < 0 || target >= Sprite_GetCount()) return false;
    if (target == source) return true;
    Sprite_SlotForLoading(target)->CopyFrom(*Sprite_Get(source));
    Sprite_Relink(target);
    return true;
}
