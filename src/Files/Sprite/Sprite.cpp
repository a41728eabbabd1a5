/*
 * Keeps the game's sprites in a table of numbered slots, filled from the SPRT chunk or with
 * sprites made at run time. Sprite_Load has ReadRecord turn a record into a CSprite and hands it
 * to Store, which ties sprite, slot index and name together. Frames either point at page entries
 * inside the package, which must then outlive the table, or come from bitmaps through
 * CreateTextures and then CreatePageEntries, in that order. Freeing textures is explicit: neither
 * the destructor nor Store does it, so code that drops a live sprite calls FreeTextures first.
 */
#include "Files/Sprite/Sprite.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Files/Animation/SkeletonSprite.h"
#include "Files/Code/AssetKinds.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/Package.h"
#include "Files/Runner/ResourceChunk.h"
#include "Files/Sprite/SpriteVector.h"

namespace {

// Fields of a SPRT record, from its start.
enum : uint32_t {
    kRecordName = 0,
    kRecordWidth = 4,
    kRecordHeight = 8,
    kRecordBoxLeft = 12,
    kRecordBoxRight = 16,
    kRecordBoxBottom = 20,
    kRecordBoxTop = 24,
    kRecordTransparent = 28,
    kRecordSmooth = 32,
    kRecordPreload = 36,
    kRecordBoxMode = 40,
    kRecordPrecise = 44,
    kRecordXOrigin = 48,
    kRecordYOrigin = 52,
    // Holds the frame count itself in the classic form; -1 marks the extended form, whose real
    // count comes from further on.
    kRecordFrameCount = 56,
    kClassicBody = 60,
    // The extended form (frame count word -1): a version word nobody reads, then the kind; newer
    // games follow it with the playback speed and its type.
    kRecordKind = 64,
    // The body starts at 68 in a legacy game, the same offset at which a newer game stores the
    // playback speed.
    kLegacyExtendedBody = 68,
    kRecordSpeed = 68,
    kRecordSpeedType = 72,
    kNewerExtendedBody = 76,
};
constexpr int32_t kExtendedForm = -1;
constexpr uint32_t kWord = 4;
constexpr uint32_t kSkeletonWords = 5;  // JSON, atlas text and image lengths, page width and height

constexpr const char kUndefinedName[] = "<undefined>";

// Index -> sprite, null for an empty slot; the names run parallel and the sprites point at them.
std::vector<std::unique_ptr<CSprite>> s_sprites;
// Held by pointer so that a string stays at its address when the vector grows; the keys of
// s_byName and the sprites' name pointers depend on that.
std::vector<std::unique_ptr<std::string>> s_names;
// Name -> index. Keys view the table's own name copies, so a lookup compares the whole name:
// two names of equal hash never stand for each other. When two slots share a name the first one
// stored answers.
std::unordered_map<std::string_view, int32_t> s_byName;

// Returns false so that a reader can set the reason and fail in one statement.
bool Refuse(const char** why, const char* reason) {
    *why = reason;
    return false;
}

// Needs a frame count of 0 or more. Moves at past the offset list, since the masks follow it: with
// 3 frames it ends 12 bytes further on.
bool ReadFrames(ChunkReader& package, uint64_t& at, CSprite& s, const char** why) {
    // Tested before the vector is sized, so a damaged count cannot ask for a huge allocation.
    if (!package.Has(at, uint64_t(s.frameCount) * kWord)) return Refuse(why, "its frame count runs past the package");
    s.pageEntries.assign(static_cast<size_t>(s.frameCount), nullptr);
    for (int32_t f = 0; f < s.frameCount; ++f, at += kWord) {
        const uint32_t entry = package.U32(at);
        // An offset of 0 leaves the frame's entry null, and GetPageEntry then gives null for that
        // frame.
        if (entry == 0) continue;
        if (!package.Has(entry, sizeof(TexturePageEntry))) return Refuse(why, "a frame's page entry runs past the package");
        // Points into the package bytes without copying them.
        s.pageEntries[static_cast<size_t>(f)] = reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(package.data) + entry);
    }
    return true;
}

// Reads a count word and then the masks, packed one bit per pixel with rows rounded up to whole
// bytes: a 17 by 10 sprite takes 3 bytes a row and 30 a mask. A count of 0 is accepted whatever
// the size.
bool ReadMasks(ChunkReader& package, uint64_t at, CSprite& s, const char** why) {
    if (!package.Has(at, kWord)) return Refuse(why, "its mask count lies outside the package");
    const uint32_t count = package.U32(at);
    at += kWord;
    if (count == 0) return true;
    if (s.width < 0 || s.height < 0) return Refuse(why, "it has masks but a negative size");
    // Each factor fits in 32 bits and the package in 32 bits: bounding by the package size before
    // multiplying by the count keeps the product from wrapping.
    const uint64_t maskBytes = (uint64_t(s.width) + 7) / 8 * uint64_t(s.height);
    // The first test matters when the sprite has no area: maskBytes is then 0, the product is 0
    // too, and a count of any height would pass the others.
    if (count > package.size || (maskBytes != 0 && count > package.size / maskBytes) ||
        !package.Has(at, maskBytes * count))
        return Refuse(why, "its masks run past the package");
    s.packedMasks = package.data + at;
    s.packedMaskCount = static_cast<int32_t>(count);
    // True when there is one mask for each frame; any other count clears it.
    s.separateMasks = static_cast<int32_t>(count) == s.frameCount;
    return true;
}

// The SPRT chunk's bytes, as package offsets: record data is read only inside them.
struct ChunkSpan {
    uint64_t begin = 0, end = 0;
    // The test at <= end comes before end - at, so the subtraction cannot wrap. In a span of 100
    // to 200, 20 bytes at 180 fit and 21 do not.
    bool Holds(uint64_t at, uint64_t count) const { return at >= begin && at <= end && count <= end - at; }
};

// Expects the five length and size words after the skipped one, then the JSON, atlas and image
// bytes back to back.
bool ReadSkeleton(ChunkReader& package, const ChunkSpan& chunk, uint64_t at, CSprite& s, const char** why) {
    at += kWord;  // not read
    if (!package.Has(at, kSkeletonWords * kWord)) return Refuse(why, "its skeleton lengths lie outside the package");
    const uint32_t json = package.U32(at), atlas = package.U32(at + 4), image = package.U32(at + 8);
    const int32_t width = package.S32(at + 12), height = package.S32(at + 16);
    // Summed in 64 bits, because three 32-bit lengths could wrap to a small total and slip through
    // the range checks.
    const uint64_t data = at + kSkeletonWords * kWord, total = uint64_t(json) + atlas + image;
    if (!package.Has(data, total)) return Refuse(why, "its skeleton data runs past the package");
    // Inside the package is not enough: the data must not reach into another chunk's bytes.
    if (!chunk.Holds(at, kSkeletonWords * kWord + total)) return Refuse(why, "its skeleton data runs past the SPRT chunk");
    // Every region's texture coordinates are divided by the page size.
    if (width <= 0 || height <= 0) return Refuse(why, "its skeleton page size is not above 0");
    // Shared, so a copied CSprite refers to the same skeleton instead of building another.
    s.skeleton = std::make_shared<CSkeletonSprite>(package.data + data, json, atlas, image, width, height);
    // Replaces whatever count the sprite held: the record carries none for a skeleton.
    s.frameCount = kSkeletonFrameCount;
    return true;
}

// chunkEnd: the SPRT chunk's end in the package, where a vector body ends.
bool ReadRecord(ChunkReader& package, const ChunkSpan& chunk, uint32_t at, uint64_t chunkEnd, CSprite& s,
                std::string& name,
                const char** why) {
    // Decides how long the extended header is and whether a bitmap body may begin with a count
    // word of its own.
    const bool newer = g_GameHeader.isVersion2;
    // Covers the whole fixed part at once, so the fields up to the frame count are read below
    // without further checks.
    if (!package.Has(at, kClassicBody)) return Refuse(why, "the record lies outside the package");
    if (!Package_ReadString(package.data, package.size, package.U32(at + kRecordName), name))
        return Refuse(why, "its name lies outside the package");
    // Has to come before the fields are filled in, as it resets them.
    s.Clear();
    s.width = package.S32(at + kRecordWidth);
    s.height = package.S32(at + kRecordHeight);
    s.bboxLeft = package.S32(at + kRecordBoxLeft);
    s.bboxRight = package.S32(at + kRecordBoxRight);
    s.bboxBottom = package.S32(at + kRecordBoxBottom);
    s.bboxTop = package.S32(at + kRecordBoxTop);
    s.transparent = package.U32(at + kRecordTransparent) != 0;
    s.smooth = package.U32(at + kRecordSmooth) != 0;
    s.preload = package.U32(at + kRecordPreload) != 0;
    s.bboxMode = package.S32(at + kRecordBoxMode);
    s.precise = package.U32(at + kRecordPrecise) != 0;
    s.xOrigin = package.S32(at + kRecordXOrigin);
    s.yOrigin = package.S32(at + kRecordYOrigin);
    const int32_t frames = package.S32(at + kRecordFrameCount);

    uint64_t body = at + kClassicBody;
    if (frames == kExtendedForm) {
        // The body of an extended record begins at 68 in a legacy game and at 76 in a newer one,
        // past the speed and its type.
        const uint32_t head = newer ? kNewerExtendedBody : kLegacyExtendedBody;
        if (!package.Has(at, head)) return Refuse(why, "the record lies outside the package");
        s.kind = package.S32(at + kRecordKind);
        if (newer) {
            s.playbackSpeed = package.F32(at + kRecordSpeed);
            s.playbackSpeedType = package.S32(at + kRecordSpeedType);
        }
        body = at + head;
    } else if (frames < 0) {
        return Refuse(why, "its frame count is negative");
    } else {
        s.frameCount = frames;
    }

    switch (s.kind) {
    case kSpriteKindBitmap:
        // In a newer game a count of 0 at this point is replaced by the word that opens the body,
        // and the frame offsets begin after that word.
        if (newer && s.frameCount == 0) {
            if (!package.Has(body, kWord)) return Refuse(why, "its frame count lies outside the package");
            const int32_t count = package.S32(body);
            if (count < 0) return Refuse(why, "its frame count is negative");
            s.frameCount = count;
            body += kWord;
        }
        // Takes body by reference: on return it stands at the mask count, where ReadMasks goes on.
        if (!ReadFrames(package, body, s, why)) return false;
        if (!ReadMasks(package, body, s, why)) return false;
        // Needs the size and origin, which are set by now.
        s.ComputeCullRadius();
        return true;
    case kSpriteKindVector:
        // One word nobody reads, then the vector data up to the chunk's end; the frames come from it.
        if (!package.Has(body, kWord) || body + kWord > chunkEnd || chunkEnd > package.size)
            return Refuse(why, "its vector data lies outside the chunk");
        s.vectorFromPackage = true;
        return s.LoadVector(package.data + body + kWord, size_t(chunkEnd - body - kWord), s.xOrigin, s.yOrigin, why);
    case kSpriteKindSkeleton: return ReadSkeleton(package, chunk, body, s, why);
    default: return Refuse(why, "its kind is unknown");
    }
}

// Only grows, and keeps both vectors the same length. Growing moves the owning pointers but not
// the sprites, so a CSprite pointer obtained earlier stays good.
void Fit(size_t slots) {
    if (slots <= s_sprites.size()) return;
    s_sprites.resize(slots);
    s_names.resize(slots);
}

// Takes the slot's name out of the lookup and frees it. The map key views the string, so the entry
// is erased before the string goes.
void Unname(size_t at) {
    if (s_names[at] == nullptr) return;
    const auto found = s_byName.find(*s_names[at]);
    // If another slot answers for this name, its entry stays as it is.
    if (found != s_byName.end() && found->second == static_cast<int32_t>(at)) {
        s_byName.erase(found);
        // Another slot of the same name answers from now on.
        for (size_t i = 0; i < s_sprites.size(); ++i)
            if (i != at && s_sprites[i] != nullptr && s_names[i] != nullptr && *s_names[i] == *s_names[at]) {
                // The lowest remaining index takes over: with the name in slots 2, 5 and 7,
                // removing it from 2 makes 5 answer.
                s_byName.emplace(*s_names[i], static_cast<int32_t>(i));
                break;
            }
    }
    s_names[at].reset();
}

// The name must not refer to the slot's own string, because Unname frees that before the copy is
// made; Sprite_Relink passes a copy for this reason.
void Store(size_t at, std::unique_ptr<CSprite> sprite, const std::string& name) {
    Fit(at + 1);
    Unname(at);
    s_names[at] = std::make_unique<std::string>(name);
    sprite->name = s_names[at]->c_str();
    sprite->index = static_cast<int32_t>(at);
    // Destroys a sprite already in the slot without freeing its textures, which the caller has to
    // do beforehand.
    s_sprites[at] = std::move(sprite);
    // emplace leaves an existing entry alone, which is how the first slot stored keeps the name.
    // An empty name is not entered, so looking one up gives -1.
    if (!s_names[at]->empty()) s_byName.emplace(*s_names[at], static_cast<int32_t>(at));
}

// Every mask must cover the frame exactly: the tests index it by frame pixel.
bool MasksFit(const CSprite& sprite) {
    if (sprite.masks.empty()) return true;
    if (sprite.width <= 0 || sprite.height <= 0) return false;
    // One byte for each pixel here, unlike the packed masks: a 16 by 8 sprite needs 128 cells in a
    // mask.
    const size_t cells = static_cast<size_t>(sprite.width) * static_cast<size_t>(sprite.height);
    for (const SpriteMask& mask : sprite.masks)
        if (mask.size() != cells) return false;
    return true;
}

// Wants four bytes a pixel, 512 for a 16 by 8 frame. GetFrameBounds indexes the pixels by width
// and height alone, so a shorter bitmap would be read past its end.
bool BitmapsFit(const CSprite& sprite) {
    if (sprite.bitmaps.empty()) return true;
    if (sprite.width <= 0 || sprite.height <= 0) return false;
    const size_t bytes = static_cast<size_t>(sprite.width) * static_cast<size_t>(sprite.height) * 4;
    for (const std::vector<uint8_t>& pixels : sprite.bitmaps)
        if (pixels.size() != bytes) return false;
    return true;
}

}  // namespace

// --- CSprite ---------------------------------------------------------------------------------

void CSprite::Clear() {
    // The ids and entries have to be given up while they are still known; the assignment below
    // wipes both.
    FreeTextures();
    GR_TPE_Forget(ownEntries.data(), ownEntries.size());
    // The playback speed is the sprite's setting, not its frames': new frames play at it.
    const float speed = playbackSpeed;
    const int32_t speedType = playbackSpeedType;
    *this = CSprite{};
    // A cleared sprite is 1 by 1 and precise until its new data says otherwise.
    width = height = 1;
    precise = true;
    playbackSpeed = speed;
    playbackSpeedType = speedType;
}

// Finds the distance from the origin to the farthest corner, so a circle of that radius about the
// origin covers the unscaled sprite at any rotation. Run it again after a change of size, box or
// origin.
void CSprite::ComputeCullRadius() {
    if (kind == kSpriteKindVector) {
        // The farthest corner of the box, in floats, truncated.
        float largest = 0.0f;
        for (const int32_t cx : {bboxLeft, bboxRight})
            for (const int32_t cy : {bboxTop, bboxBottom}) {
                const float dx = float(cx) - float(xOrigin), dy = float(cy) - float(yOrigin);
                largest = std::max(largest, std::sqrt(dx * dx + dy * dy));
            }
        // 2147483520 is the largest float below 2 to the power 31. INT32_MAX itself would round up
        // to that power as a float, and converting such a value overflows.
        cullRadius = largest < 2147483520.0f ? static_cast<int32_t>(largest) : INT32_MAX;
        return;
    }
    const double corners[4][2] = {{double(xOrigin), double(yOrigin)},
                                  {double(width) - xOrigin, double(yOrigin)},
                                  {double(xOrigin), double(height) - yOrigin},
                                  {double(width) - xOrigin, double(height) - yOrigin}};
    // Rounded up, unlike the vector case: a 32 by 32 sprite with its origin at 16, 16 has corners
    // 22.63 away and gets 23.
    double largest = 0.0;
    for (const auto& c : corners) largest = std::max(largest, std::ceil(std::sqrt(c[0] * c[0] + c[1] * c[1])));
    // Sizes and origins are 32-bit, so the distance stays far below the int32 range only for
    // sane records; a damaged one is held at the limit rather than overflowing the conversion.
    cullRadius = largest < 2147483647.0 ? static_cast<int32_t>(largest) : INT32_MAX;
}

// Brings any frame number into 0 to frameCount - 1; -1 means there are no frames. With 4 frames, 5
// gives 1 and -1 gives 3.
int32_t CSprite::WrapFrame(int32_t frame) const {
    if (frameCount <= 0) return -1;
    int32_t wrapped = frame % frameCount;
    // The remainder of a negative number is negative or 0 in C++, so it is moved up by one round.
    if (wrapped < 0) wrapped += frameCount;
    return wrapped;
}

// Package entries win over the sprite's own. The result can be null even for a valid frame, when
// its entry is empty or fewer entries are held than frameCount says.
TexturePageEntry* CSprite::GetPageEntry(int32_t frame) const {
    const int32_t f = WrapFrame(frame);
    if (f < 0) return nullptr;
    if (!pageEntries.empty()) return static_cast<size_t>(f) < pageEntries.size() ? pageEntries[size_t(f)] : nullptr;
    // Points into ownEntries, so it lasts only until those entries are cleared or rebuilt with
    // another count.
    if (static_cast<size_t>(f) < ownEntries.size()) return const_cast<TexturePageEntry*>(&ownEntries[size_t(f)]);
    return nullptr;
}

// The frames that have an entry slot behind them: a frameCount of 5 with 3 entries gives 3. An
// empty package entry still counts.
int32_t CSprite::StoredFrameCount() const {
    const size_t held = std::max(pageEntries.size(), ownEntries.size());
    return frameCount <= 0 ? 0 : static_cast<int32_t>(std::min(held, static_cast<size_t>(frameCount)));
}

// Gives an id only for frames with a texture of their own; package frames are reached through
// GetPageEntry instead.
int32_t CSprite::GetTexture(int32_t frame) const {
    const int32_t f = WrapFrame(frame);
    if (kind == kSpriteKindVector || f < 0 || HasPackageEntries()) return -1;
    return static_cast<size_t>(f) < textures.size() ? textures[size_t(f)] : -1;
}

// Writes left, top, right, bottom. The frame is not wrapped here: one out of range, or one with
// nothing to measure, leaves four zeros.
void CSprite::GetFrameBounds(int32_t frame, int32_t bounds[4]) const {
    bounds[0] = bounds[1] = bounds[2] = bounds[3] = 0;
    if (frame < 0 || frame >= frameCount) return;
    if (kind == kSpriteKindVector) {
        if (vectorData == nullptr || size_t(frame) >= vectorData->timeline.frames.size()) return;
        const float* b = vectorData->timeline.frames[size_t(frame)].bounds;  // min x, max x, min y, max y
        // The stored order is x pair then y pair, so the middle two values change places.
        bounds[0] = Vector_Truncate(b[0]), bounds[1] = Vector_Truncate(b[2]);
        bounds[2] = Vector_Truncate(b[1]), bounds[3] = Vector_Truncate(b[3]);
        return;
    }
    if (kind != kSpriteKindBitmap) return;
    if (const TexturePageEntry* e = GetPageEntry(frame)) {
        bounds[0] = e->Get(kTpeTargetX);
        bounds[1] = e->Get(kTpeTargetY);
        // The far edges are the offset plus the stored size: an offset of 3, 4 with a 10 by 20
        // image gives 3, 4, 13, 24.
        bounds[2] = bounds[0] + e->Get(kTpeSourceWidth);
        bounds[3] = bounds[1] + e->Get(kTpeSourceHeight);
        return;
    }
    if (static_cast<size_t>(frame) >= bitmaps.size()) return;
    // The pixels whose alpha is not 0.
    const std::vector<uint8_t>& pixels = bitmaps[size_t(frame)];
    // Starts inside out, so the first visible pixel sets all four edges; right stays -1 when there
    // is none.
    int32_t left = width, top = height, right = -1, bottom = -1;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (pixels[(size_t(y) * size_t(width) + size_t(x)) * 4 + 3] != 0) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    if (right < 0) return;
    // Right and bottom lie one past the last visible pixel: a single one at 5, 7 gives 5, 7, 6, 8.
    bounds[0] = left, bounds[1] = top, bounds[2] = right + 1, bounds[3] = bottom + 1;
}

// Runs while ownEntries still has its storage, which is what the call needs to name the entries.
CSprite::~CSprite() { GR_TPE_Forget(ownEntries.data(), ownEntries.size()); }

void CSprite::FreeTextures() {
    for (int32_t& id : textures) {
        if (id >= 0) GR_Texture_Free(id);
        // Marks the id as gone, so a second call does not free it twice.
        id = -1;
    }
}

// Can be repeated: the earlier textures are freed before new ones are made, one for each bitmap.
void CSprite::CreateTextures() {
    if (HasPackageEntries()) return;
    FreeTextures();
    textures.assign(bitmaps.size(), -1);
    for (size_t f = 0; f < bitmaps.size(); ++f)
        textures[f] = GR_Texture_Create(width, height, bitmaps[f].data(), static_cast<uint32_t>(bitmaps[f].size()));
}

// Takes its count and ids from textures, so CreateTextures has to run first.
void CSprite::CreatePageEntries() {
    if (HasPackageEntries()) return;
    // Same count, same storage: handles stay valid and see the new entries.
    if (ownEntries.size() != textures.size()) GR_TPE_Forget(ownEntries.data(), ownEntries.size());
    ownEntries.assign(textures.size(), TexturePageEntry{});
    const auto w = static_cast<int16_t>(width), h = static_cast<int16_t>(height);
    for (size_t f = 0; f < textures.size(); ++f) {
        TexturePageEntry& e = ownEntries[f];
        // The bitmap is the whole frame, untrimmed, so the source, target and frame sizes are all
        // the sprite's own.
        for (TexturePageField field : {kTpeSourceWidth, kTpeTargetWidth, kTpeFrameWidth}) e.Set(field, w);
        for (TexturePageField field : {kTpeSourceHeight, kTpeTargetHeight, kTpeFrameHeight}) e.Set(field, h);
        e.Set(kTpeTexture, static_cast<int16_t>(textures[f]));
    }
}

// --- The table -------------------------------------------------------------------------------

void Sprite_ClearTable() {
    for (auto& sprite : s_sprites)
        if (sprite != nullptr) sprite->FreeTextures();
    // The lookup goes first, since its keys view the strings in s_names.
    s_byName.clear();
    s_sprites.clear();
    s_names.clear();
}

// Replaces the whole table, and leaves it empty when reading fails, so no half-loaded set remains.
bool Sprite_Load(const uint8_t* body, uint32_t length, const uint8_t* base) {
    Sprite_ClearTable();
    ChunkSpan chunk;
    // Otherwise the span stays 0 to 0 and skeleton data at a real offset is refused.
    if (body != nullptr && base != nullptr && body >= base) {
        chunk.begin = uint64_t(body - base);
        chunk.end = chunk.begin + length;
    }
    // Absolute, as the record offsets are; 0 (no vector body fits) for a body outside the package.
    const uint64_t chunkEnd =
        base != nullptr && base == g_Package.data && body >= base ? uint64_t(body - base) + length : 0;
    const bool read = ResourceChunk_ReadRecords(
        body, length, base, g_Package.data, g_Package.size, "SPRT", "sprite", [](uint32_t count) { Fit(count); },
        [&chunk, chunkEnd](uint32_t slot, ChunkReader& package, uint32_t offset, const char** why) {
            // Built outside the table and stored only once it has been read in full.
            auto sprite = std::make_unique<CSprite>();
            std::string name;
            if (!ReadRecord(package, chunk, offset, chunkEnd, *sprite, name, why)) return false;
            Store(slot, std::move(sprite), name);
            return true;
        });
    if (!read) Sprite_ClearTable();
    return read;
}

// Sprites drawn from package entries pass through unchanged, as both calls return at once for
// them.
bool Sprite_InitTextures() {
    for (auto& sprite : s_sprites) {
        if (sprite == nullptr) continue;
        sprite->CreateTextures();
        sprite->CreatePageEntries();
    }
    return true;
}

void Sprite_FreeAll() { Sprite_ClearTable(); }

int32_t Sprite_GetCount() { return static_cast<int32_t>(s_sprites.size()); }

const CSprite* Sprite_Get(int32_t index) { return Sprite_GetMutable(index); }
CSprite* Sprite_GetMutable(int32_t index) {
    // Null stands for an index out of range as well as for an empty slot.
    if (index < 0 || static_cast<size_t>(index) >= s_sprites.size()) return nullptr;
    return s_sprites[static_cast<size_t>(index)].get();
}
bool Sprite_Exists(int32_t index) { return Sprite_Get(index) != nullptr; }

// Matches the whole name with case; -1 for a null, empty or unknown one.
int32_t Sprite_Find(const char* name) {
    if (name == nullptr) return -1;
    const auto found = s_byName.find(name);
    return found != s_byName.end() ? found->second : -1;
}

// The pointer is good only until the slot is renamed, deleted or cleared.
const char* Sprite_GetName(int32_t index) {
    if (!Sprite_Exists(index)) return kUndefinedName;
    return s_names[static_cast<size_t>(index)]->c_str();
}

// Empties the slot but keeps it, so the other sprites' indices and the table's count do not
// change.
bool Sprite_Delete(int32_t index) {
    if (!Sprite_Exists(index)) return false;
    const auto at = static_cast<size_t>(index);
    s_sprites[at]->FreeTextures();
    s_sprites[at].reset();
    Unname(at);
    return true;
}

// Stores a copy of the sprite, growing the table if the index lies past its end. The size checks
// come first, so a refusal leaves the table as it was.
bool Sprite_Define(int32_t index, const CSprite& sprite, const char* name) {
    if (index < 0 || !MasksFit(sprite) || !BitmapsFit(sprite)) return false;
    // Copied before the old occupant is touched, so the sprite passed in may be the one already in
    // this slot.
    auto stored = std::make_unique<CSprite>(sprite);
    if (!stored->masks.empty()) {
        // Any non-zero cell becomes 1, so masks from different callers hold the same two values.
        for (SpriteMask& mask : stored->masks)
            for (uint8_t& cell : mask) cell = cell != 0 ? 1 : 0;
        stored->masksBuilt = true;
        stored->separateMasks = static_cast<int32_t>(stored->masks.size()) == stored->frameCount;
    }
    // Comes after the unpacked masks, so the packed count decides when a sprite has both.
    if (stored->packedMasks != nullptr && stored->packedMaskCount > 0)
        stored->separateMasks = stored->packedMaskCount == stored->frameCount;
    // Other kinds keep the radius that came with the copy.
    if (stored->kind == kSpriteKindBitmap) stored->ComputeCullRadius();
    // Textures belong to the sprite that made them; the copy makes its own.
    stored->textures.clear();
    // Left in place, these entries would refer to the source sprite's textures.
    stored->ownEntries.clear();
    // Store would drop the old sprite with its textures still allocated.
    if (index < static_cast<int32_t>(s_sprites.size()) && s_sprites[size_t(index)] != nullptr)
        s_sprites[size_t(index)]->FreeTextures();
    Store(static_cast<size_t>(index), std::move(stored), name != nullptr ? name : "");
    // A sprite made while the game runs draws from textures of its own at once.
    CSprite& made = *s_sprites[size_t(index)];
    if (!made.bitmaps.empty()) {
        made.CreateTextures();
        made.CreatePageEntries();
    }
    return true;
}

// --- Slots for run-time sprites ----------------------------------------------------------------


namespace {
std::string NewSpriteName(size_t at) { return "__newsprite" + std::to_string(at); }
}  // namespace

// The new index is the old slot count, which also goes into the name: the sprite put in slot 12 is
// "__newsprite12".
int32_t Sprite_AppendSlot(std::unique_ptr<CSprite> sprite) {
    const size_t at = s_sprites.size();
    Store(at, std::move(sprite), NewSpriteName(at));
    return static_cast<int32_t>(at);
}

// Takes back the last slot whether or not it holds a sprite, shortening the table by one.
void Sprite_DropLastSlot() {
    if (s_sprites.empty()) return;
    const size_t at = s_sprites.size() - 1;
    if (s_sprites[at] != nullptr) s_sprites[at]->FreeTextures();
    // Must run before the pops, as it reads the name at this index.
    Unname(at);
    s_sprites.pop_back();
    s_names.pop_back();
}

// Gives the sprite to load into, making an empty one if the slot has none. The table is not grown:
// an index past the end gives null.
CSprite* Sprite_SlotForLoading(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= s_sprites.size()) return nullptr;
    auto& slot = s_sprites[size_t(index)];
    // The slot reference survives this call because the index is already inside the table, so
    // Store does not resize it.
    if (slot == nullptr) Store(size_t(index), std::make_unique<CSprite>(), NewSpriteName(size_t(index)));
    return slot.get();
}

// Restores the sprite's name pointer and index, which Clear wipes along with the other fields;
// call it after loading into a slot.
void Sprite_Relink(int32_t index) {
    if (!Sprite_Exists(index)) return;
    const auto at = static_cast<size_t>(index);
    std::unique_ptr<CSprite> sprite = std::move(s_sprites[at]);
    // A copy, since Store frees the slot's old string before it makes the new one. An unnamed slot
    // gets the run-time name.
    const std::string name = s_names[at] != nullptr && !s_names[at]->empty() ? *s_names[at] : NewSpriteName(at);
    Store(at, std::move(sprite), name);
}

namespace {
// The sprite table's row of the asset-kind registry.
[[maybe_unused]] const bool kAssetKindRow =
    AssetKind_Register({AssetKind::Sprite, Sprite_GetCount, Sprite_Exists, Sprite_GetName, Sprite_Find});
}  // namespace
