/*
 * Keeps a table of backgrounds addressed by index and fills it from BGND records, image files,
 * downloads or copies. A package background points into the loaded package for its page entry and
 * tile ids, while one made at run time holds pixels, from which a texture and then a page entry
 * are built. That order matters: RefreshTexture has to run before BuildPageEntry, because the
 * entry records the texture's number. Files, downloads, colours and gradients end in
 * CreateFromPixels, which does both steps. Drawing goes through the page entry when there is one
 * and otherwise straight to the texture.
 */
#include "Files/Background/Background.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "Files/Code/AssetKinds.h"
#include "Files/Graphics/Bitmap32.h"
#include "Files/IO/LoadSave.h"
#include "Files/Networking/HTTP.h"
#include "Files/Services/AsyncRequests.h"
#include "Files/Support/Common.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/Package.h"
#include "Files/Runner/ResourceChunk.h"
#include "Files/Support/DsMap.h"
#include "Image/ImageDecode.h"
#include "Files/Graphics/Device.h"
#include "Platform/MemoryManager.h"

namespace {

// Fields of a BGND record, from its start.
enum : uint32_t {
    kRecordName = 0,
    kRecordTransparent = 4,
    kRecordSmooth = 8,
    kRecordPreload = 12,
    kRecordPageEntry = 16,
    kLegacyRecordBytes = 20,
    // Shares offset 20 with kLegacyRecordBytes: a legacy record ends where the newer layout puts
    // its version, so this field may be read only when the game header is version 2.
    kRecordVersion = 20,
    kVersionedRecordBytes = 24,
    kRecordTileWidth = 24,
    kRecordTileHeight = 28,
    kRecordBorderX = 32,
    kRecordBorderY = 36,
    kRecordTileColumns = 40,
    kRecordFramesPerTile = 44,
    kRecordTileCount = 48,
    kRecordFrameTime = 56,
    // The ids follow the fixed fields directly, so this offset also serves as the byte count that
    // ReadTileSet checks before reading those fields.
    kRecordTileIds = 64,
};
constexpr uint32_t kTileSetSinceVersion = 2;
constexpr uint32_t kTileIdBytes = 4;

constexpr const char kUndefinedName[] = "<undefined>";

// Index -> background, null for an empty slot; the names run parallel.
std::vector<std::unique_ptr<CBackground>> s_backgrounds;
// Fit and Background_ClearTable change both vectors together, so an index valid in one is valid in
// the other.
std::vector<std::string> s_names;

// Returns false so that a caller can set the reason and fail in a single return statement.
bool Refuse(const char** why, const char* reason) {
    *why = reason;
    return false;
}

bool ReadTileSet(ChunkReader& package, uint64_t at, CBackground& b, const char** why) {
    // One check covers the record up to byte 64, so the field reads below need none of their own.
    if (!package.Has(at, kRecordTileIds)) return Refuse(why, "its tile-set fields lie outside the package");
    b.tileWidth = package.S32(at + kRecordTileWidth);
    b.tileHeight = package.S32(at + kRecordTileHeight);
    b.borderX = package.S32(at + kRecordBorderX);
    b.borderY = package.S32(at + kRecordBorderY);
    b.tileColumns = package.S32(at + kRecordTileColumns);
    const uint32_t frames = package.U32(at + kRecordFramesPerTile);
    const uint32_t tiles = package.U32(at + kRecordTileCount);
    b.frameTime = static_cast<int64_t>(package.U64(at + kRecordFrameTime));
    // The product of two u32 fits in 64 bits; bounding it by the package first keeps the byte
    // count from wrapping.
    const uint64_t ids = uint64_t(tiles) * frames;
    // With 100 tiles of 4 frames there are 400 ids, so 1600 bytes must follow byte 64 of the
    // record. The counts are stored only after this passes, which keeps later lookups within the
    // package.
    if (ids > package.size / kTileIdBytes || !package.Has(at + kRecordTileIds, ids * kTileIdBytes))
        return Refuse(why, "its tile count times frames runs past the package");
    b.framesPerTile = static_cast<int32_t>(frames);
    b.tileCount = static_cast<int32_t>(tiles);
    // Points into the package instead of copying, so the ids are usable only while the package
    // stays loaded. Without ids the pointer is null, which TileIdAt answers with 0.
    b.tileIds = ids > 0 ? package.data + at + kRecordTileIds : nullptr;
    return true;
}

bool ReadRecord(ChunkReader& package, uint32_t at, CBackground& b, std::string& name, const char** why) {
    const bool versioned = g_GameHeader.isVersion2;
    // The required length depends on the header: 24 bytes when versioned, so that the version
    // field can be read further down, else 20.
    if (!package.Has(at, versioned ? kVersionedRecordBytes : kLegacyRecordBytes))
        return Refuse(why, "the record lies outside the package");
    if (!Package_ReadString(package.data, package.size, package.U32(at + kRecordName), name))
        return Refuse(why, "its name lies outside the package");
    // Has to come before the fields are filled, since it resets the size, the flags and the page
    // entry.
    b.Clear();
    b.transparent = package.U32(at + kRecordTransparent) != 0;
    b.smooth = package.U32(at + kRecordSmooth) != 0;
    b.preload = package.U32(at + kRecordPreload) != 0;
    const uint32_t entry = package.U32(at + kRecordPageEntry);
    // An offset of 0 means the record has no page entry; the width and height then stay 0 from
    // Clear.
    if (entry != 0) {
        if (!package.Has(entry, sizeof(TexturePageEntry))) return Refuse(why, "its page entry runs past the package");
        // The entry is used in place and ownPageEntry stays false, which is how BuildPageEntry
        // later knows to leave it alone.
        b.pageEntry = reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(package.data) + entry);
        b.width = b.pageEntry->Get(kTpeFrameWidth);
        b.height = b.pageEntry->Get(kTpeFrameHeight);
    }
    // Versioned records below 2, and all legacy ones, stop here and keep the tile fields as they
    // are.
    if (versioned && package.U32(at + kRecordVersion) >= kTileSetSinceVersion)
        return ReadTileSet(package, at, b, why);
    return true;
}

// Only ever grows the table. Growing moves the owning pointers, not the backgrounds, so a
// CBackground pointer held by a caller survives it.
void Fit(size_t slots) {
    if (slots <= s_backgrounds.size()) return;
    s_backgrounds.resize(slots);
    s_names.resize(slots);
}

constexpr float kPi = 3.1415927f;
float Radians(float degrees) { return degrees * kPi / 180.0f; }

constexpr char kHttp[] = "http://";
constexpr char kHttps[] = "https://";
bool IsUrl(const char* name) {
    return std::strncmp(name, kHttp, sizeof kHttp - 1) == 0 || std::strncmp(name, kHttps, sizeof kHttps - 1) == 0;
}

// The largest side a texture of the device takes; the decoders themselves refuse anything above
// a small multiple of it before allocating.
int32_t MaxTextureSide() {
    const int32_t side = GR_Display_GetMaxTextureSize();
    // Falls back to 16384 when the device reports no positive size, so the limit is always usable.
    return side > 0 ? side : 16384;
}

// Opaque, and with the background colour (the bottom-left pixel's) cleared when asked.
void MakeOpaque(std::vector<uint8_t>& rgba, int32_t w, int32_t h, bool removeBackground) {
    if (rgba.empty()) return;
    // Rows run top first, so the last one starts after h - 1 full rows: in a 4 x 3 image the key
    // pixel is at byte 2 * 4 * 4 = 32.
    const uint8_t* key = rgba.data() + size_t(h - 1) * size_t(w) * 4;
    const uint8_t kr = key[0], kg = key[1], kb = key[2];
    for (size_t i = 0; i < rgba.size(); i += 4) {
        const bool clear = removeBackground && rgba[i] == kr && rgba[i + 1] == kg && rgba[i + 2] == kb;
        // The alpha the image came with is lost either way: each pixel ends at 0 or 255.
        rgba[i + 3] = clear ? 0 : 0xFF;
    }
}

// The slot a download fills and the flags it was asked with.
struct BackgroundUrlRequest {
    int32_t index;
    // Transparent and preload without smooth, for example, give 1 | 4 = 5.
    int32_t flags;  // transparent | smooth << 1 | preload << 2
};

// Makes the result map whether or not the download succeeded, but fills the slot only on status
// 200 with data. In the map, "status" tells whether bytes arrived and "http_status" what the
// server answered. The slot is looked up by index now instead of through a kept pointer, so a
// background deleted during the download is simply skipped.
int32_t Background_OnUrlLoaded(HTTP_REQ_CONTEXT* node, void* userData, int32_t* outMap) {
    const auto* request = static_cast<const BackgroundUrlRequest*>(userData);
    const bool arrived = node->data != nullptr && node->dataSize > 0;
    *outMap = DsMap_CreateFromPairs(4, "filename", 0.0, node->url, "id", double(request->index), nullptr,
                                    "http_status", double(node->httpStatus), nullptr, "status",
                                    arrived ? 0.0 : -1.0, nullptr);
    CBackground* background = Background_Get(request->index);
    if (node->httpStatus == 200 && arrived && background != nullptr) {
        // keepAlpha is passed as the opposite of transparent: colour keying rewrites the alpha,
        // while an image without keying keeps the alpha of its file.
        const bool transparent = (request->flags & 1) != 0;
        background->LoadFromData(node->data, uint32_t(node->dataSize), HTTP_UrlForLog(node->url).c_str(), transparent,
                                 (request->flags & 2) != 0, (request->flags & 4) != 0, !transparent);
    }
    return kAsyncImageLoaded;
}

// Deletes the request that StartDownload allocated; clearing userData keeps the node from holding
// a dangling pointer.
void Background_FreeUrlRequest(HTTP_REQ_CONTEXT* node) {
    delete static_cast<BackgroundUrlRequest*>(node->userData);
    node->userData = nullptr;
}

// The save-area path of a name when the file is there, else the game-folder path when it is
// there; empty when neither holds it or the name is refused.
std::string ResolveImagePath(const char* name) {
    // Tests the two areas in the same order as LoadFromFile, so the file approved here is the one
    // read there.
    if (LoadSave_SaveFileExists(name)) return LoadSave_ResolveSavePath(name);
    if (LoadSave_BundleFileExists(name)) return LoadSave_ResolveBundlePath(name);
    return {};
}

}  // namespace

void CBackground::Clear() {
    width = 0;
    height = 0;
    transparent = false;
    smooth = false;
    preload = false;
    bitmap.clear();
    // clear alone keeps the vector's capacity; this asks for the pixel memory to be given back.
    bitmap.shrink_to_fit();
    pageEntry = nullptr;
    ownPageEntry = false;
    FreeTexture();
    tileWidth = 0;
    tileHeight = 0;
    borderX = 0;
    borderY = 0;
    tileColumns = 0;
}

uint32_t CBackground::TileId(int32_t tile, int32_t frame) const {
    // Tile and frame are checked separately because a frame past the end would otherwise land on
    // an id of the next tile.
    if (tile < 0 || tile >= tileCount || frame < 0 || frame >= framesPerTile) return 0;
    // With 4 frames per tile, tile 2 in frame 1 is entry 2 * 4 + 1 = 9. The product is widened to
    // 64 bits so that large counts cannot overflow it.
    return TileIdAt(int64_t(tile) * framesPerTile + frame);
}

uint32_t CBackground::TileIdAt(int64_t entry) const {
    if (tileIds == nullptr || tileCount <= 0 || framesPerTile <= 0 || entry < 0 ||
        entry >= int64_t(tileCount) * framesPerTile)
        return 0;
    uint32_t id;
    // Copied as bytes because tileIds is a byte pointer into the package, with no promise of
    // 4-byte alignment.
    std::memcpy(&id, tileIds + entry * kTileIdBytes, sizeof id);
    return id;
}

CBackground::~CBackground() {
    FreeTexture();
    // ownEntry lives inside this object, so its address stops being valid here.
    GR_TPE_Forget(&ownEntry, 1);
}

void CBackground::FreeTexture() {
    if (texture >= 0) GR_Texture_Free(texture);
    // -1 marks that no texture is held, so a second call frees nothing. Clear, RefreshTexture and
    // the destructor rely on that.
    texture = -1;
}

void CBackground::RefreshTexture() {
    FreeTexture();
    if (bitmap.empty()) return;
    // The width and height must already match the pixels; callers set them together with the
    // bitmap.
    texture = GR_Texture_Create(width, height, bitmap.data(), static_cast<uint32_t>(bitmap.size()));
    // Textures made from pixels are on the device as soon as they exist: preloading adds nothing.
}

void CBackground::BuildPageEntry() {
    // An entry that is set but not owned belongs to the package and is kept, even when the
    // background has pixels. A caller that wants an own entry has to null pageEntry first, as
    // ReadBackPageEntry does.
    if (pageEntry != nullptr && !ownPageEntry) return;
    pageEntry = nullptr;
    ownPageEntry = false;
    if (bitmap.empty()) return;
    // Starts from a fresh entry so that no field of an earlier image survives.
    ownEntry = TexturePageEntry{};
    const auto w = static_cast<int16_t>(width), h = static_cast<int16_t>(height);
    // Source, target and frame get the same size, so the entry describes the whole texture,
    // neither trimmed nor scaled.
    for (TexturePageField field : {kTpeSourceWidth, kTpeTargetWidth, kTpeFrameWidth}) ownEntry.Set(field, w);
    for (TexturePageField field : {kTpeSourceHeight, kTpeTargetHeight, kTpeFrameHeight}) ownEntry.Set(field, h);
    // The entry stores the texture's number, so it has to be built again after each
    // RefreshTexture.
    ownEntry.Set(kTpeTexture, static_cast<int16_t>(texture));
    pageEntry = &ownEntry;
    ownPageEntry = true;
}

void CBackground::CreateFromPixels(std::vector<uint8_t> rgba, int32_t w, int32_t h, bool transparentIn,
                                   bool smoothIn, bool preloadIn, bool keepAlpha) {
    Clear();
    // Set after Clear, which resets these three flags.
    transparent = transparentIn, smooth = smoothIn, preload = preloadIn;
    const int32_t limit = MaxTextureSide();
    if (w > limit || h > limit) {
        RunnerConsole->Output(
            "Error creating background: image width or height exceeds maximum texture size of %d\n", limit);
        // Each side is cut on its own: with a limit of 16384, an image of 20000 x 100 becomes a
        // red one of 16384 x 100.
        w = std::min(w, limit), h = std::min(h, limit);
        rgba.assign(size_t(w) * size_t(h) * 4, 0);
        for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = 0xFF, rgba[i + 3] = 0xFF;
        keepAlpha = true;
    }
    width = w, height = h;
    bitmap = std::move(rgba);
    if (!keepAlpha) {
        MakeOpaque(bitmap, w, h, transparent);
        // Pixels next to cleared ones fade a little, so the cut edge is not hard.
        if (transparent && smooth) {
            // Smoothing works on a CBitmap32, so the pixels make a round trip through one. If it
            // cannot be made, the hard-edged pixels stay in use.
            const std::unique_ptr<CBitmap32> image(CBitmap32::FromRGBA(bitmap.data(), bitmap.size(), w, h));
            if (image != nullptr && image->IsValid()) {
                image->SmoothEdges();
                bitmap = image->ToRGBA();
            }
        }
    }
    RefreshTexture();
    BuildPageEntry();
}

void CBackground::CreateFromColour(int32_t w, int32_t h, uint32_t colour, bool preloadIn) {
    // A side beyond the texture limit is refused by CreateFromPixels, which makes its own stand-in:
    // the pixels are made only for a size it keeps.
    const int32_t limit = MaxTextureSide();
    // A negative side counts as 0, because casting it to size_t would ask for a huge buffer.
    std::vector<uint8_t> rgba(w <= limit && h <= limit ? size_t(std::max(w, 0)) * size_t(std::max(h, 0)) * 4 : 0);
    // The low byte of the colour is red: 0xFF8040 gives red 0x40, green 0x80 and blue 0xFF.
    for (size_t i = 0; i < rgba.size(); i += 4)
        rgba[i] = colour & 0xFF, rgba[i + 1] = (colour >> 8) & 0xFF, rgba[i + 2] = (colour >> 16) & 0xFF, rgba[i + 3] = 0xFF;
    CreateFromPixels(std::move(rgba), w, h, false, false, preloadIn, true);
}

void CBackground::CreateGradient(int32_t w, int32_t h, uint32_t colour1, uint32_t colour2, int32_t kind,
                                 bool preloadIn) {
    const std::unique_ptr<CBitmap32> image(CBitmap32::CreateGradient(w, h, colour1, colour2, kind));
    // When no gradient can be made, the background is left empty with only the preload flag set.
    if (image == nullptr || !image->IsValid()) {
        Clear();
        preload = preloadIn;
        return;
    }
    // The size comes from the image and not from the arguments, so it agrees with the pixels
    // handed over.
    CreateFromPixels(image->ToRGBA(), image->GetWidth(), image->GetHeight(), false, false, preloadIn, true);
}

void CBackground::CreateFromBitmap(const CBitmap32& image, bool transparentIn, bool smoothIn, bool preloadIn,
                                   bool keepAlpha) {
    // An invalid image empties the background, flags included, instead of leaving the previous
    // picture in place.
    if (!image.IsValid()) {
        Clear();
        return;
    }
    CreateFromPixels(image.ToRGBA(), image.GetWidth(), image.GetHeight(), transparentIn, smoothIn, preloadIn,
                     keepAlpha);
}

void CBackground::SetAlphaFromBackground(const CBackground& other) {
    // Package backgrounds live on shared pages: only duplicated (bitmap-holding) ones can change.
    if (bitmap.empty() || other.bitmap.empty()) {
        RunnerConsole->Output("Both bitmaps need to be duplicated first\n");
        return;
    }
    const std::unique_ptr<CBitmap32> own(CBitmap32::FromRGBA(bitmap.data(), bitmap.size(), width, height));
    const std::unique_ptr<CBitmap32> from(
        CBitmap32::FromRGBA(other.bitmap.data(), other.bitmap.size(), other.width, other.height));
    // Nothing has been changed up to here, so returning leaves the pixels and the texture as they
    // were.
    if (own == nullptr || from == nullptr || !own->IsValid() || !from->IsValid()) return;
    own->SetAlphaFromBitmap(*from);
    bitmap = own->ToRGBA();
    // The device texture does not follow changes to the bitmap, so it is made again, and the entry
    // then has to take the new texture's number.
    RefreshTexture();
    BuildPageEntry();
}

int32_t CBackground::GetTexture() const {
    // -1 is the only marker for a missing own texture; a package background gets past this line
    // and answers with the texture of its page.
    if (texture >= 0) return texture;
    return pageEntry != nullptr ? pageEntry->Get(kTpeTexture) : -1;
}

bool CBackground::LoadFromData(const uint8_t* data, uint32_t size, const char* what, bool transparentIn,
                               bool smoothIn, bool preloadIn, bool keepAlpha) {
    FreeTexture();
    int32_t w = 0, h = 0;
    // The decoder sets w and h. Null data yields an empty vector and so takes the same failure
    // path as bytes that cannot be decoded.
    std::vector<uint8_t> pixels = data != nullptr ? ImageDecode_ByContent(data, size, w, h) : std::vector<uint8_t>{};
    if (pixels.empty()) {
        // Left empty: an own entry must not outlive the texture it names.
        Clear();
        RunnerConsole->Output("Failed to decode background data in %s\n", what);
        return false;
    }
    CreateFromPixels(std::move(pixels), w, h, transparentIn, smoothIn, preloadIn, keepAlpha);
    return true;
}

bool CBackground::LoadFromFile(const char* name, bool transparentIn, bool smoothIn, bool preloadIn, bool keepAlpha) {
    int32_t size = 0;
    uint8_t* data = nullptr;
    if (LoadSave_SaveFileExists(name)) data = LoadSave_ReadSaveFile(name, &size);
    else if (LoadSave_BundleFileExists(name)) data = LoadSave_ReadBundleFile(name, &size);
    // Runs even when no file was read: null data with size 0 then empties the background and logs
    // the name.
    LoadFromData(data, data != nullptr ? uint32_t(size) : 0, name, transparentIn, smoothIn, preloadIn, keepAlpha);
    // The file's bytes are released here, after decoding; the background holds only the decoded
    // pixels.
    MemoryManager::Free(data);
    return true;
}

void CBackground::Assign(const CBackground& other) {
    // Wipes this background before anything is read from the other, so the two must be different
    // objects. Background_Assign returns early for equal indexes.
    Clear();
    width = other.width, height = other.height;
    transparent = other.transparent, smooth = other.smooth, preload = other.preload;
    // A package entry can be shared by pointer because neither background owns it. An own entry
    // sits inside the other object and would dangle once that is destroyed, so in that case
    // BuildPageEntry makes a new one here.
    const bool sharedEntry = other.pageEntry != nullptr && !other.ownPageEntry;
    if (sharedEntry) pageEntry = other.pageEntry;
    bitmap = other.bitmap;
    RefreshTexture();
    if (!sharedEntry) BuildPageEntry();
}

bool CBackground::ReadBackPageEntry() {
    // Pixels already present are never overwritten by a read-back, and without an entry there is
    // no page to read from.
    if (!bitmap.empty() || pageEntry == nullptr) return false;
    const TexturePageEntry& e = *pageEntry;
    const int32_t sw = e.Get(kTpeSourceWidth), sh = e.Get(kTpeSourceHeight);
    if (sw <= 0 || sh <= 0) return false;
    std::vector<uint8_t> read = GR_Texture_ReadPixels(GR_Texture_GetGPUTexture(e.Get(kTpeTexture)),
                                                           e.Get(kTpeSourceX), e.Get(kTpeSourceY), sw, sh);
    if (read.empty()) return false;
    // A page holding the image reduced has target / source above 1. The division truncates, and a
    // page holding it enlarged would give 0: never below 1, so nothing divides by 0.
    const int32_t scale = std::max(1, e.Get(kTpeTargetWidth) / sw);
    // The new image is first built at the page's resolution. With a source width of 50, a target
    // width of 100 and a frame width of 128, scale is 2 and w is 64; a target offset of 20 becomes
    // 10.
    const int32_t w = e.Get(kTpeFrameWidth) / scale, h = e.Get(kTpeFrameHeight) / scale;
    if (w <= 0 || h <= 0) return false;
    const int32_t left = e.Get(kTpeTargetX) / scale, top = e.Get(kTpeTargetY) / scale;
    // Starts fully clear, so the trimmed border around the read rectangle stays transparent.
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4, 0);
    // The read rows go in at the trimmed offset, clipped to the new image.
    for (int32_t row = 0; row < sh; ++row) {
        const int32_t y = top + row;
        if (y < 0 || y >= h) continue;
        // These bound the columns that fall inside the image. With left -3, sw 10 and w 5 they are
        // 0 and 5, and copying starts at source column x0 - left = 3.
        const int32_t x0 = std::max(left, 0), x1 = std::min(left + sw, w);
        if (x1 <= x0) continue;
        std::memcpy(pixels.data() + (size_t(y) * size_t(w) + size_t(x0)) * 4,
                    read.data() + (size_t(row) * size_t(sw) + size_t(x0 - left)) * 4, size_t(x1 - x0) * 4);
    }
    // The copy keeps the size it is drawn at, which its width and height tell scripts and the
    // stretched and tiled drawing: a page holding the image reduced is scaled back up, as a
    // sprite's duplicated frames are.
    const std::unique_ptr<CBitmap32> image(CBitmap32::FromRGBA(pixels.data(), pixels.size(), w, h));
    if (image == nullptr) return false;
    image->Resize(w * scale, h * scale);
    bitmap = image->ToRGBA();
    // The size follows the resized pixels and not the frame: a frame width of 129 at scale 2 gives
    // w = 64 and a final width of 128.
    width = w * scale, height = h * scale;
    // Dropping the package entry first is what lets BuildPageEntry make an own one; otherwise
    // drawing would go on using the page instead of the new pixels.
    pageEntry = nullptr;
    ownPageEntry = false;
    RefreshTexture();
    BuildPageEntry();
    return true;
}

// --- Drawing -----------------------------------------------------------------------------------

void CBackground::Draw(float x, float y) const {
    if (pageEntry != nullptr) GR_TPE_Draw(pageEntry, x, y);
    else GR_Texture_Draw(texture, x, y);
}

void CBackground::DrawExt(float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                          float alpha) const {
    // The drawing functions take radians, so 90 degrees is passed as about 1.5708.
    const float a = Radians(angle);
    if (pageEntry != nullptr) GR_TPE_DrawExt(pageEntry, 0, 0, x, y, xscale, yscale, a, colour, alpha);
    else GR_Texture_DrawExt(texture, 0, 0, x, y, xscale, yscale, a, colour, alpha);
}

void CBackground::DrawPart(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                           uint32_t colour, float alpha) const {
    if (pageEntry != nullptr) GR_TPE_DrawPart(pageEntry, left, top, w, h, x, y, xscale, yscale, 0, colour, alpha);
    else GR_Texture_DrawPart(texture, left, top, w, h, x, y, xscale, yscale, 0, colour, alpha);
}

void CBackground::DrawGeneral(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                              float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) const {
    const float a = Radians(angle);
    if (pageEntry != nullptr)
        GR_TPE_DrawGeneral(pageEntry, left, top, w, h, x, y, xscale, yscale, a, c1, c2, c3, c4, alpha);
    else
        GR_Texture_DrawGeneral(texture, left, top, w, h, x, y, xscale, yscale, a, c1, c2, c3, c4, alpha);
}

void CBackground::DrawStretched(float x, float y, float w, float h, uint32_t colour, float alpha) const {
    // Written as !(w > 0) so that a NaN size is refused as well; the checks on width and height
    // keep the divisions below from dividing by 0.
    if (!(w > 0.0f) || !(h > 0.0f) || width <= 0 || height <= 0) return;
    // A background 64 wide stretched to 160 is drawn with an xscale of 2.5.
    DrawExt(x, y, w / float(width), h / float(height), 0.0f, colour, alpha);
}

// Both kinds tile over the view rectangle: the area is not used.
void CBackground::DrawTiled(float x, float y, float xscale, float yscale, bool htiled, bool vtiled, float, float,
                            float, float, uint32_t colour, float alpha) const {
    if (pageEntry != nullptr) GR_TPE_DrawTiled(pageEntry, 0, 0, x, y, xscale, yscale, htiled, vtiled, colour, alpha);
    else GR_Texture_DrawTiledInView(texture, 0, 0, x, y, xscale, yscale, htiled, vtiled, colour, alpha);
}

// --- The table ---------------------------------------------------------------------------------

void Background_ClearTable() {
    // Destroying the backgrounds also frees their textures, through ~CBackground, so pointers from
    // Background_Get are dead afterwards.
    s_backgrounds.clear();
    s_names.clear();
}

bool Background_Load(const uint8_t* body, uint32_t length, const uint8_t* base) {
    Background_ClearTable();
    // The first callback sizes the table and has to run before the second, which indexes s_names
    // and s_backgrounds by slot.
    const bool read = ResourceChunk_ReadRecords(
        body, length, base, g_Package.data, g_Package.size, "BGND", "background", [](uint32_t count) { Fit(count); },
        [](uint32_t slot, ChunkReader& package, uint32_t offset, const char** why) {
            auto background = std::make_unique<CBackground>();
            if (!ReadRecord(package, offset, *background, s_names[slot], why)) return false;
            // A background enters the table only after its whole record was accepted; on failure
            // the unique_ptr destroys it.
            s_backgrounds[slot] = std::move(background);
            return true;
        });
    // A failure part way leaves an empty table, not one holding the records read so far.
    if (!read) Background_ClearTable();
    return read;
}

bool Background_InitTextures() {
    for (auto& background : s_backgrounds) {
        if (background == nullptr) continue;
        // Without pixels this only leaves the texture at -1, and BuildPageEntry then keeps a
        // package entry, so package backgrounds pass through with their entry unchanged.
        background->RefreshTexture();
        background->BuildPageEntry();
    }
    return true;
}
void Background_FreeAll() {
    Background_ClearTable();
}
int32_t Background_GetCount() {
    return static_cast<int32_t>(s_backgrounds.size());
}

CBackground* Background_Get(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= s_backgrounds.size()) return nullptr;
    return s_backgrounds[static_cast<size_t>(index)].get();
}
bool Background_Exists(int32_t index) { return Background_Get(index) != nullptr; }

const char* Background_GetName(int32_t index) {
    if (!Background_Exists(index)) return kUndefinedName;
    // The pointer leads into the table's own string, so it goes stale when the slot is renamed or
    // deleted or the table grows or is cleared.
    return s_names[static_cast<size_t>(index)].c_str();
}

int32_t Background_Find(const char* name) {
    if (name == nullptr) return -1;
    // Searches in index order and skips slots without a background, whose name strings still exist
    // in the parallel vector.
    for (size_t i = 0; i < s_backgrounds.size(); ++i)
        if (s_backgrounds[i] != nullptr && s_names[i] == name) return static_cast<int32_t>(i);
    return -1;
}

bool Background_Define(int32_t index, int32_t width, int32_t height, const char* name) {
    if (index < 0) return false;
    const auto at = static_cast<size_t>(index);
    // Defining index 7 in a table of 3 grows it to 8 and leaves slots 3 to 6 empty.
    Fit(at + 1);
    // Assigning over an existing background destroys it together with its texture.
    s_backgrounds[at] = std::make_unique<CBackground>();
    s_backgrounds[at]->width = width;
    s_backgrounds[at]->height = height;
    s_names[at] = name != nullptr ? name : "";
    return true;
}

int32_t Background_AddEmpty() {
    const size_t at = s_backgrounds.size();
    Fit(at + 1);
    s_backgrounds[at] = std::make_unique<CBackground>();
    char name[32];
    // The number is the new slot's index: with 12 slots in the table, the next is index 12, named
    // "__newbackground12".
    std::snprintf(name, sizeof name, "__newbackground%d", static_cast<int32_t>(at));
    s_names[at] = name;
    return static_cast<int32_t>(at);
}

namespace {

// The background of a slot in range, made when the slot is empty; null for an index out of range.
CBackground* SlotForLoading(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= s_backgrounds.size()) return nullptr;
    auto& slot = s_backgrounds[size_t(index)];
    if (slot == nullptr) slot = std::make_unique<CBackground>();
    return slot.get();
}

// Starts the download that fills the slot in a later frame.
void StartDownload(const char* url, int32_t index, bool transparent, bool smooth, bool preload) {
    // Packs the flags into the bits that Background_OnUrlLoaded tests. The request outlives this
    // call and is deleted by Background_FreeUrlRequest.
    auto* request = new BackgroundUrlRequest{index, int32_t(transparent) | int32_t(smooth) << 1 | int32_t(preload) << 2};
    HTTP_SetUsed();
    HTTP_Get(url, 0, Background_OnUrlLoaded, Background_FreeUrlRequest, request);
}

}  // namespace

int32_t Background_Add(const char* name, bool transparent, bool smooth, bool preload) {
    if (name == nullptr) return -1;
    if (IsUrl(name)) {
        const int32_t index = Background_AddEmpty();
        StartDownload(name, index, transparent, smooth, preload);
        return index;
    }
    // Only a file the resolver finds (and allows) is read: the path never leaves the two areas.
    if (ResolveImagePath(name).empty()) return -1;
    // The slot is appended only once the file is known to exist, so a missing file leaves no empty
    // slot behind.
    const int32_t index = Background_AddEmpty();
    // The load result is not consulted: a file that exists but cannot be decoded still gets a
    // slot, holding an empty background.
    s_backgrounds[size_t(index)]->LoadFromFile(name, transparent, smooth, preload, !transparent);
    return index;
}

int32_t Background_AddAlpha(const char* name, bool preload) {
    if (name == nullptr || ResolveImagePath(name).empty()) return -1;
    const int32_t index = Background_AddEmpty();
    // Passing both transparent and keepAlpha sets the flag without colour keying: CreateFromPixels
    // leaves the alpha alone when keepAlpha is set.
    s_backgrounds[size_t(index)]->LoadFromFile(name, true, false, preload, true);
    return index;
}

bool Background_Replace(int32_t index, const char* name, bool transparent, bool smooth, bool preload) {
    if (name == nullptr || index < 0 || static_cast<size_t>(index) >= s_backgrounds.size()) return false;
    if (IsUrl(name)) {
        // An empty slot needs a background before the download ends, because
        // Background_OnUrlLoaded fills only one that exists. A background already there keeps its
        // picture until then.
        SlotForLoading(index);
        StartDownload(name, index, transparent, smooth, preload);
        return false;  // the download completes later
    }
    if (ResolveImagePath(name).empty()) return false;
    // The index was checked above, so SlotForLoading cannot return null here.
    SlotForLoading(index)->LoadFromFile(name, transparent, smooth, preload, !transparent);
    return true;
}

bool Background_ReplaceAlpha(int32_t index, const char* name, bool preload) {
    if (name == nullptr || index < 0 || static_cast<size_t>(index) >= s_backgrounds.size()) return false;
    // There is no download branch here: a URL is looked up like a file name.
    if (ResolveImagePath(name).empty()) return false;
    SlotForLoading(index)->LoadFromFile(name, true, false, preload, true);
    return true;
}

bool Background_Assign(int32_t target, int32_t source) {
    const CBackground* from = Background_Get(source);
    if (from == nullptr || target < 0 || static_cast<size_t>(target) >= s_backgrounds.size()) return false;
    // Returns before Assign, whose Clear would wipe the source.
    if (target == source) return true;
    // SlotForLoading may fill the slot but does not resize the table, and the source is a
    // different slot, so its pointer stays valid.
    SlotForLoading(target)->Assign(*from);
    return true;
}

int32_t Background_Duplicate(int32_t index) {
    const CBackground* source = Background_Get(index);
    if (source == nullptr) return -1;
    // Appending can move the table's storage, so the reference to the new slot is taken only
    // afterwards.
    const int32_t copy = Background_AddEmpty();
    CBackground& made = *s_backgrounds[size_t(copy)];
    made.Assign(*Background_Get(index));
    // The result is ignored on purpose: a source with pixels has already passed them on through
    // Assign, and when the read fails the copy goes on drawing through the shared package entry.
    made.ReadBackPageEntry();
    return copy;
}

bool Background_Delete(int32_t index) {
    if (!Background_Exists(index)) return false;
    // The slot is emptied and not erased, so the indexes of later backgrounds do not shift.
    s_backgrounds[size_t(index)].reset();
    s_names[size_t(index)].clear();
    return true;
}

namespace {
// The background table's row of the asset-kind registry.
[[maybe_unused]] const bool kAssetKindRow =
    AssetKind_Register({AssetKind::Background, Background_GetCount, Background_Exists, Background_GetName, Background_Find});
}  // namespace
