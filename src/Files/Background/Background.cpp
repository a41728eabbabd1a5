#include "Files/Background/Background.h"

#include <cstring>
#include <memory>
#include <vector>

#include "Files/Runner/Console.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/GameLoader.h"

namespace {

// Fields of a BGND record, from its start.
enum : uint32_t {
    kRecordName = 0,
    kRecordTransparent = 4,
    kRecordSmooth = 8,
    kRecordPreload = 12,
    kRecordPageEntry = 16,
    kLegacyRecordBytes = 20,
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
    kRecordTileIds = 64,
};
constexpr uint32_t kTileSetSinceVersion = 2;
constexpr uint32_t kTileIdBytes = 4;

constexpr const char kUndefinedName[] = "<undefined>";

// Index -> background, null for an empty slot; the names run parallel.
std::vector<std::unique_ptr<CBackground>> s_backgrounds;
std::vector<std::string> s_names;

bool Refuse(const char** why, const char* reason) {
    *why = reason;
    return false;
}

int16_t PageField(const uint8_t* entry, uint32_t at) {
    int16_t value;
    std::memcpy(&value, entry + at, sizeof value);
    return value;
}

bool ReadTileSet(ChunkReader& package, uint64_t at, CBackground& b, const char** why) {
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
    if (ids > package.size / kTileIdBytes || !package.Has(at + kRecordTileIds, ids * kTileIdBytes))
        return Refuse(why, "its tile count times frames runs past the package");
    b.framesPerTile = static_cast<int32_t>(frames);
    b.tileCount = static_cast<int32_t>(tiles);
    b.tileIds = ids > 0 ? package.data + at + kRecordTileIds : nullptr;
    return true;
}

bool ReadRecord(ChunkReader& package, uint32_t at, CBackground& b, std::string& name, const char** why) {
    const bool versioned = g_GameHeader.isVersion2;
    if (!package.Has(at, versioned ? kVersionedRecordBytes : kLegacyRecordBytes))
        return Refuse(why, "the record lies outside the package");
    if (!Package_ReadString(package.data, package.size, package.U32(at + kRecordName), name))
        return Refuse(why, "its name lies outside the package");
    b.Clear();
    b.transparent = package.U32(at + kRecordTransparent) != 0;
    b.smooth = package.U32(at + kRecordSmooth) != 0;
    b.preload = package.U32(at + kRecordPreload) != 0;
    const uint32_t entry = package.U32(at + kRecordPageEntry);
    if (entry != 0) {
        if (!package.Has(entry, kPageEntryBytes)) return Refuse(why, "its page entry runs past the package");
        b.pageEntry = package.data + entry;
        b.width = PageField(b.pageEntry, kPageEntryFrameWidthAt);
        b.height = PageField(b.pageEntry, kPageEntryFrameHeightAt);
    }
    if (versioned && package.U32(at + kRecordVersion) >= kTileSetSinceVersion)
        return ReadTileSet(package, at, b, why);
    return true;
}

void Fit(size_t slots) {
    if (slots <= s_backgrounds.size()) return;
    s_backgrounds.resize(slots);
    s_names.resize(slots);
}

}  // namespace

void CBackground::Clear() {
    width = 0;
    height = 0;
    transparent = false;
    smooth = false;
    preload = false;
    pageEntry = nullptr;
    tileWidth = 0;
    tileHeight = 0;
    borderX = 0;
    borderY = 0;
    tileColumns = 0;
}

uint32_t CBackground::TileId(int32_t tile, int32_t frame) const {
    if (tileIds == nullptr || tile < 0 || tile >= tileCount || frame < 0 || frame >= framesPerTile) return 0;
    uint32_t id;
    std::memcpy(&id, tileIds + (int64_t(tile) * framesPerTile + frame) * kTileIdBytes, sizeof id);
    return id;
}

void Background_ClearTable() {
    s_backgrounds.clear();
    s_names.clear();
}

bool Background_Load(const uint8_t* body, uint32_t length, const uint8_t* base) {
    Background_ClearTable();
    ChunkReader chunk(body, length);
    const uint32_t count = chunk.U32(0);
    if (!chunk.ok || !chunk.Has(4, uint64_t(count) * 4)) {
        RunnerConsole->Output("Error on load\nThe BGND chunk is damaged: its background count runs past the chunk\n");
        return false;
    }
    // Offsets are absolute: they mean something only inside the loaded package.
    const bool loaded = base != nullptr && base == g_Package.data;
    ChunkReader package(loaded ? g_Package.data : nullptr, loaded ? g_Package.size : 0);
    Fit(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = chunk.U32(4 + 4ull * i);
        if (offset == 0) continue;
        auto background = std::make_unique<CBackground>();
        const char* why = "the record lies outside the package";
        if (!loaded || !ReadRecord(package, offset, *background, s_names[i], &why)) {
            RunnerConsole->Output("Error on load\nThe BGND chunk is damaged: background %u: %s\n", i, why);
            Background_ClearTable();
            return false;
        }
        s_backgrounds[i] = std::move(background);
    }
    return true;
}

bool Background_InitTextures() {
    return true;
}
void Background_FreeAll() {
    Background_ClearTable();
}
int32_t Background_Count() {
    return static_cast<int32_t>(s_backgrounds.size());
}

CBackground* Background_Get(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= s_backgrounds.size()) return nullptr;
    return s_backgrounds[static_cast<size_t>(index)].get();
}
bool Background_Exists(int32_t index) { return Background_Get(index) != nullptr; }

const char* Background_GetName(int32_t index) {
    if (!Background_Exists(index)) return kUndefinedName;
    return s_names[static_cast<size_t>(index)].c_str();
}

int32_t Background_Find(const char* name) {
    if (name == nullptr) return -1;
    for (size_t i = 0; i < s_backgrounds.size(); ++i)
        if (s_backgrounds[i] != nullptr && s_names[i] == name) return static_cast<int32_t>(i);
    return -1;
}

bool Background_Define(int32_t index, int32_t width, int32_t height, const char* name) {
    if (index < 0) return false;
    const auto at = static_cast<size_t>(index);
    Fit(at + 1);
    s_backgrounds[at] = std::make_unique<CBackground>();
    s_backgrounds[at]->width = width;
    s_backgrounds[at]->height = height;
    s_names[at] = name != nullptr ? name : "";
    return true;
}
