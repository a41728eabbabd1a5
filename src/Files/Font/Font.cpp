/*
 * Holds the font table and builds fonts from FONT chunk records, sprite frames, generated built-in
 * data and, through CreateFreeType, font files. The table is two parallel vectors, fonts and
 * names, and a font's index is its slot; deletion empties a slot without moving the others.
 * Loading resets the table, reads the records, then copies the character table that later sprite
 * fonts draw on. Text measuring reaches glyphs through FindGlyph, a binary search, so a font's
 * glyph list has to be sorted by character. Font_ResetTable also starts FreeType, so it has to run
 * before a font file is opened.
 */
#include "Files/Font/Font.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "Files/Code/AssetKinds.h"
#include "Files/Font/BuiltinFonts.h"
#include "Files/Font/GlyphCache.h"
#include "Files/Graphics/BuiltinImages.h"
#include "Files/IO/LoadSave.h"
#include "Files/Runner/Package.h"
#include "Files/Runner/ResourceChunk.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Support/Common.h"
#include "FontConfig/FontConfigLookup.h"
#include "FreeType/FreeTypeFace.h"
#include "Platform/Utf8.h"

namespace {

constexpr const char kUndefinedName[] = "<undefined>";
// The character table Font_AddSprite reads: the last 512 bytes of the FONT chunk.
constexpr int32_t kCharacterTableEntries = 256;
constexpr uint32_t kCharacterTableBytes = kCharacterTableEntries * 2;
constexpr uint32_t kFontRecordBytes = 44;
// A run-time addition at full capacity grows the table by this many slots.
constexpr size_t kTableGrowth = 5;

// A null entry is a deleted font whose index stays taken. The fonts sit behind pointers, so
// growing the vector does not move them; a pointer from Font_Get lasts until its slot is replaced
// or deleted or the table is reset.
std::vector<std::unique_ptr<CFontCV>> s_fonts;
// Kept at the same length as s_fonts, slot for slot. These are the names Font_Find matches,
// separate from the face or file name in CFontCV::name.
std::vector<std::string> s_names;
uint16_t s_characterTable[kCharacterTableEntries];
// Set only after Font_LoadChunk has read all the records; while it is false, TableCharacters gives
// an empty text.
bool s_haveCharacterTable = false;
int32_t s_dynamicTextureSize = 1024;

// Joins two single bytes, low byte first, so odd offsets work: the bytes 20 01 (hex) give 288 and
// FF FF gives -1.
int16_t S16(ChunkReader& r, uint64_t at) { return static_cast<int16_t>(r.U8(at) | r.U8(at + 1) << 8); }

// Keeps the pointer, not a copy, so the reason has to be a string literal or something else that
// outlives the caller.
bool Refuse(const char** why, const char* text) {
    *why = text;
    return false;
}

// A glyph record and its kerning pairs, copied out of the package.
bool ReadGlyph(ChunkReader& package, uint32_t at, CFontGlyph& g, const char** why) {
    if (!package.Has(at, kFontGlyphRecordBytes)) return Refuse(why, "a glyph lies outside the package");
    // S16 returns codes above 32767 as negative numbers; the cast restores them, as 0xFF21 is read
    // as -223 and stored as 65313.
    g.character = static_cast<uint16_t>(S16(package, at));
    g.x = S16(package, at + 2), g.y = S16(package, at + 4);
    g.width = S16(package, at + 6), g.height = S16(package, at + 8);
    g.shift = S16(package, at + 10), g.offset = S16(package, at + 12);
    const int16_t pairs = S16(package, at + 14);
    // Has to come before the widening to 64 bits below, where -1 would become a huge unsigned
    // count.
    if (pairs < 0) return Refuse(why, "a glyph's kerning count is negative");
    if (!package.Has(at + kFontGlyphRecordBytes, uint64_t(pairs) * 4))
        return Refuse(why, "a glyph's kerning pairs run past the package");
    // Two values per pair: three pairs take 12 bytes after the record and give six entries.
    g.kerning.resize(size_t(pairs) * 2);
    for (size_t i = 0; i < g.kerning.size(); ++i) g.kerning[i] = S16(package, at + kFontGlyphRecordBytes + i * 2);
    return true;
}

// Fills f from a 44-byte head followed by one 32-bit package offset per glyph. The table name goes
// back to the caller for s_names, while the face name becomes f.name. After a false return f may
// be half filled, so the caller has to drop it.
bool ReadRecord(ChunkReader& package, uint32_t at, CFontCV& f, std::string& tableName, const char** why) {
    if (!package.Has(at, kFontRecordBytes)) return Refuse(why, "the record lies outside the package");
    std::string face;
    if (!Package_ReadString(package.data, package.size, package.U32(at), tableName) ||
        !Package_ReadString(package.data, package.size, package.U32(at + 4), face))
        return Refuse(why, "its name lies outside the package");
    f.Clear();
    f.name = face;
    f.size = package.S32(at + 8);
    f.bold = package.U32(at + 12) != 0;
    f.italic = package.U32(at + 16) != 0;
    // Three values share this word: the first character in the low 16 bits, the charset in the
    // next 8, the antialias level plus one in the top 8. 0x04010020 gives first 32, charset 1 and
    // antialias 3. A zero charset or antialias byte leaves the field as it was.
    const uint32_t range = package.U32(at + 20);
    f.first = static_cast<int32_t>(range & 0xFFFF);
    if (((range >> 16) & 0xFF) != 0) f.charset = static_cast<int32_t>((range >> 16) & 0xFF);
    if ((range >> 24) != 0) f.antialias = static_cast<int32_t>(range >> 24) - 1;
    f.last = package.S32(at + 24);
    if (const uint32_t entry = package.U32(at + 28); entry != 0) {
        if (!package.Has(entry, sizeof(TexturePageEntry))) return Refuse(why, "its page entry runs past the package");
        // The entry is used in place, so the package data has to outlive the font, and a write
        // through pageEntry would change the package itself.
        f.pageEntry = reinterpret_cast<TexturePageEntry*>(const_cast<uint8_t*>(package.data) + entry);
        f.textureWidth = f.pageEntry->Get(kTpeSourceWidth);
        f.textureHeight = f.pageEntry->Get(kTpeSourceHeight);
    }
    f.xScale = package.F32(at + 32);
    f.yScale = package.F32(at + 36);
    const uint32_t count = package.U32(at + 40);
    // Checked before the resize so that a damaged count cannot ask for a giant allocation. The
    // product is 64 bits wide because 0x40000000 * 4 would wrap to 0 in 32.
    if (!package.Has(at + kFontRecordBytes, uint64_t(count) * 4)) return Refuse(why, "its glyph count runs past the package");
    f.glyphs.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        if (!ReadGlyph(package, package.U32(at + kFontRecordBytes + uint64_t(i) * 4), f.glyphs[i], why)) return false;
        // Clear left the height at 0, so this ends as the tallest glyph's height and stays 0 for a
        // font without glyphs.
        f.height = std::max<int32_t>(f.height, f.glyphs[i].height);
    }
    // Lookups search by character; records are listed in ascending order, but a damaged list must
    // not break the search.
    std::stable_sort(f.glyphs.begin(), f.glyphs.end(),
                     [](const CFontGlyph& a, const CFontGlyph& b) { return a.character < b.character; });
    return true;
}

// Says only that the slot is there; it may be empty. The replace functions test this, so they can
// refill a deleted slot, while Font_Delete and Font_GetName need Font_Exists.
bool ValidIndex(int32_t index) { return index >= 0 && size_t(index) < s_fonts.size(); }

// Appends a slot named "__newfont%d", growing the arrays by five slots at full capacity.
int32_t AppendSlot(std::unique_ptr<CFontCV> font) {
    if (s_fonts.size() == s_fonts.capacity()) {
        s_fonts.reserve(s_fonts.size() + kTableGrowth);
        s_names.reserve(s_fonts.size() + kTableGrowth);
    }
    // New fonts go at the end even when deleted slots are free, so an index held by a caller does
    // not come to mean a newly added font. Slot 7 is named "__newfont7".
    const auto index = static_cast<int32_t>(s_fonts.size());
    s_fonts.push_back(std::move(font));
    s_names.push_back("__newfont" + std::to_string(index));
    return index;
}

// Fills a slot the caller has checked with ValidIndex. The slot's name survives a replacement, so
// Font_Find still finds it; only a name emptied by Font_Delete is made anew.
void Place(int32_t index, std::unique_ptr<CFontCV> font) {
    s_fonts[size_t(index)] = std::move(font);
    if (s_names[size_t(index)].empty()) s_names[size_t(index)] = "__newfont" + std::to_string(index);
}

// The characters a sprite font takes from the character table, one per frame from entry first.
// Entries past the table's end (or a package without one) are missing and stop the text.
std::u16string TableCharacters(int32_t sprite, int32_t first) {
    std::u16string text;
    const CSprite* s = Sprite_Get(sprite);
    if (s == nullptr || !s_haveCharacterTable) return text;
    // With first 250 and 10 frames, entries 250 to 255 give six characters and entry 256 ends the
    // loop. A negative first gives none, since the loop stops at its first entry.
    for (int32_t i = 0; i < s->frameCount; ++i) {
        const int64_t entry = int64_t(first) + i;
        if (entry < 0 || entry >= kCharacterTableEntries) break;
        text.push_back(static_cast<char16_t>(s_characterTable[entry]));
    }
    return text;
}

// One character per frame from first on, as 16-bit codes: at most the 65536 codes there are (a
// skeleton sprite counts 2^31 - 1 frames), wrapping past the last.
std::u16string RunCharacters(int32_t sprite, int32_t first) {
    constexpr int64_t kCodes = 0x10000;
    std::u16string text;
    const CSprite* s = Sprite_Get(sprite);
    if (s == nullptr) return text;
    const int64_t count = std::min<int64_t>(s->frameCount, kCodes);
    // The sum is taken in 64 bits and cut to 16, so first 65535 with three frames gives the codes
    // 65535, 0 and 1.
    for (int64_t i = 0; i < count; ++i) text.push_back(static_cast<char16_t>(uint16_t(int64_t{first} + i)));
    return text;
}

std::unique_ptr<CFontCV> SpriteFont(int32_t sprite, const std::u16string& characters, bool proportional,
                                    int32_t separation) {
    auto font = std::make_unique<CFontCV>();
    font->CreateFromSprite(sprite, characters, proportional, separation);
    return font;
}

// Family names compare without case ("DejaVu Sans" and "dejavu sans" are one face).
bool SameFamily(const char* a, const char* b) {
    // The casts matter because tolower is undefined for negative char values. The loop stops at
    // the shorter name's end, and the final comparison then tells "Roboto" from "Roboto Mono".
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

// Returns a font even when the file cannot be read or opened; such a font has no glyphs, and the
// cause is on the console.
std::unique_ptr<CFontCV> FreeTypeFont(const char* file, int32_t size, bool bold, bool italic, int32_t first,
                                      int32_t last) {
    auto font = std::make_unique<CFontCV>();
    font->CreateFreeType(file, size, bold, italic, first, last);
    return font;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The font.

void FreeTypeFaceCloser::operator()(FreeTypeFace* f) const { FreeType_CloseFace(f); }

CFontCV::CFontCV() = default;
CFontCV::~CFontCV() {
    FreeTexture();
    Clear();
}

void CFontCV::Clear() {
    name.clear();
    systemFile.clear();
    // The cache holds a plain pointer to the face, and the face reads from fileData, so they go in
    // this order: cache, face, file bytes.
    cache.reset();
    face.reset();
    fileData.clear();
    glyphs.clear();
    FreeTexture();
    alphaMap.clear();
    xScale = yScale = 1.0f;
    size = 12;
    bold = italic = false;
    first = 32;
    last = 128;
    quadMargin = 0.0f;
    sprite = -1;
    height = 0;
    pageEntry = nullptr;
}

// The pointer returned leads into the glyphs vector and is good until that list is rebuilt. With
// duplicate characters, lower_bound picks the first in the list.
CFontGlyph* CFontCV::FindGlyph(uint16_t c) {
    const auto find = [this](uint16_t ch) -> CFontGlyph* {
        auto it = std::lower_bound(glyphs.begin(), glyphs.end(), ch,
                                   [](const CFontGlyph& g, uint16_t v) { return g.character < v; });
        return it != glyphs.end() && it->character == ch ? &*it : nullptr;
    };
    CFontGlyph* glyph = find(c);
    if (glyph == nullptr && c != kMissingGlyphCharacter) glyph = find(kMissingGlyphCharacter);
    // Touches the glyph that was found, so when the U+25AF substitute stands in, it is the
    // substitute that takes a cache cell.
    if (glyph != nullptr && cache != nullptr) cache->Touch(*this, *glyph);
    return glyph;
}

int32_t CFontCV::GetCharShift(uint16_t c) {
    const CFontGlyph* g = FindGlyph(c);
    return g != nullptr ? g->shift : 0;
}

// Adds up pen advances only; kerning is left out. In a FreeType font each lookup goes through
// FindGlyph, so merely measuring a text can render glyphs into the cache.
int32_t CFontCV::GetTextWidth(const uint16_t* text) {
    if (text == nullptr) return 0;
    int32_t width = 0;
    for (; *text != 0; ++text) width += GetCharShift(*text);
    return width;
}

// A page entry takes precedence over the font's own texture, and ex and ey are its corner on the
// page, 0 without one. On a null return the four outputs are left unset.
GPUTexture* CFontCV::DrawTexture(float& uFactor, float& vFactor, float& ex, float& ey) const {
    const TextureEntry* slot = GR_Texture_Get(pageEntry != nullptr ? pageEntry->Get(kTpeTexture) : texture);
    if (slot == nullptr) return nullptr;
    uFactor = slot->uFactor, vFactor = slot->vFactor;
    ex = pageEntry != nullptr ? pageEntry->Get(kTpeSourceX) : 0.0f;
    ey = pageEntry != nullptr ? pageEntry->Get(kTpeSourceY) : 0.0f;
    return slot->texture;
}

void CFontCV::CreateFromSprite(int32_t spriteIndex, const std::u16string& characters, bool proportional,
                               int32_t separation) {
    Clear();
    sprite = spriteIndex;
    const CSprite* s = Sprite_Get(spriteIndex);
    const bool hadSpace = characters.find(u' ') != std::u16string::npos;
    const int32_t frames = s != nullptr ? std::max(s->frameCount, 0) : 0;
    // The shorter of frames and characters decides: five frames with "AB" give glyphs for frames 0
    // and 1, and the added space makes n 3.
    int32_t n = std::min<int32_t>(frames, static_cast<int32_t>(characters.size()));
    std::u16string chars = characters.substr(0, size_t(n));
    if (!hadSpace) chars.push_back(u' '), ++n;
    glyphs.resize(size_t(n));
    const int32_t spriteHeight = s != nullptr ? s->height : 0;
    const int32_t spriteWidth = s != nullptr ? s->width : 0;
    for (int32_t j = 0; j < n; ++j) {
        CFontGlyph& g = glyphs[size_t(j)];
        g.character = chars[size_t(j)];
        // The frame index is stored in the glyph itself, so the sort below does not lose which
        // frame belongs to which character.
        g.width = static_cast<int16_t>(j);
        g.height = static_cast<int16_t>(spriteHeight);
        int32_t left = 0, right = spriteWidth;
        // Proportional glyphs are narrowed to the frame's used columns: from the page entry's
        // target rectangle for package sprites, from the frame's measured bounds for others. A
        // package frame without an entry keeps the full sprite width.
        if (j < frames && proportional && s != nullptr) {
            if (const TexturePageEntry* e = s->HasPackageEntries() ? s->GetPageEntry(j) : nullptr) {
                left = e->Get(kTpeTargetX);
                right = left + e->Get(kTpeTargetWidth);
            } else if (!s->HasPackageEntries()) {
                int32_t bounds[4];
                s->GetFrameBounds(j, bounds);
                left = bounds[0], right = bounds[2];
            }
        }
        // A frame used from column 3 to 11 with separation 2 advances 2 + 11 - 3 = 10 and is drawn
        // 3 pixels to the left, so its first used column falls on the pen.
        g.shift = static_cast<int16_t>(separation + right - left);
        g.offset = static_cast<int16_t>(-left);
    }
    height = spriteHeight;
    if (!hadSpace) {
        // The added space advances as far as the widest other glyph: shifts of 10, 14 and 9 give
        // it 14. This has to run before the sort, while the space is still the last glyph.
        int32_t widest = -999;
        for (int32_t j = 0; j + 1 < n; ++j)
            if (glyphs[size_t(j)].character != u' ') widest = std::max<int32_t>(widest, glyphs[size_t(j)].shift);
        glyphs[size_t(n - 1)].shift = static_cast<int16_t>(widest);
    }
    // FindGlyph needs ascending order. A stable sort keeps repeated characters in frame order, so
    // the earliest frame is the one found.
    std::stable_sort(glyphs.begin(), glyphs.end(),
                     [](const CFontGlyph& a, const CFontGlyph& b) { return a.character < b.character; });
    first = glyphs.empty() ? 0 : glyphs.front().character;
    last = first + n;
}

void CFontCV::CreateDebug() {
    Clear();
    name = "debug";
    size = 10;
    charset = 0;
    antialias = 3;
    first = 32;
    last = 32 + kDebugFontGlyphCount - 1;
    quadMargin = 0.5f;
    if (GPUTexture* image = BuiltinImages_CreateTexture(15)) texture = GR_Texture_AddExisting(image, 256, 128);
    ownEntry = TexturePageEntry{};
    for (TexturePageField f : {kTpeSourceWidth, kTpeTargetWidth, kTpeFrameWidth}) ownEntry.Set(f, 256);
    for (TexturePageField f : {kTpeSourceHeight, kTpeTargetHeight, kTpeFrameHeight}) ownEntry.Set(f, 128);
    ownEntry.Set(kTpeTexture, static_cast<int16_t>(texture));
    // Pointing at the font's own entry lets DrawTexture treat this font like a package font, and
    // keeps Font_InitTextures from replacing its texture. Without a texture the pointer stays
    // null.
    pageEntry = texture >= 0 ? &ownEntry : nullptr;
    textureWidth = 256, textureHeight = 128;
    glyphs.resize(kDebugFontGlyphCount);
    for (int32_t i = 0; i < kDebugFontGlyphCount; ++i) {
        CFontGlyph& g = glyphs[size_t(i)];
        const uint8_t* r = g_DebugFontGlyphs[i];
        g.character = static_cast<uint16_t>(32 + i);
        g.x = r[0], g.y = r[1], g.width = r[2], g.height = r[3];
        // The advance is simply the glyph's width, so the table needs only four bytes per
        // character.
        g.shift = r[2];
        g.offset = 0;
    }
    height = kDebugFontHeight;
}

void CFontCV::CreateBuiltin() {
    Clear();
    name = "Roboto Mono";
    size = 11;
    bold = true;
    first = 32;
    charset = 1;
    antialias = 2;
    last = 127;
    constexpr int32_t w = kBuiltinFontPageWidth, h = kBuiltinFontPageHeight;
    texture = GR_Texture_Create(w, h, g_BuiltinFontPage, uint32_t(w) * h * 4);
    ownEntry = TexturePageEntry{};
    for (TexturePageField f : {kTpeSourceWidth, kTpeTargetWidth, kTpeFrameWidth}) ownEntry.Set(f, w);
    for (TexturePageField f : {kTpeSourceHeight, kTpeTargetHeight, kTpeFrameHeight}) ownEntry.Set(f, h);
    ownEntry.Set(kTpeTexture, static_cast<int16_t>(texture));
    pageEntry = texture >= 0 ? &ownEntry : nullptr;
    textureWidth = w, textureHeight = h;
    glyphs.resize(kBuiltinFontGlyphCount);
    for (int32_t i = 0; i < kBuiltinFontGlyphCount; ++i) {
        const BuiltinFontGlyph& b = g_BuiltinFontGlyphs[i];
        CFontGlyph& g = glyphs[size_t(i)];
        g.character = b.character;
        g.x = b.x, g.y = b.y, g.width = b.width, g.height = b.height, g.shift = b.shift, g.offset = b.offset;
        // The generated data counts pairs while the vector holds single values, hence the
        // doubling. A glyph without pairs has a null pointer, which must not reach assign.
        if (b.kerning != nullptr) g.kerning.assign(b.kerning, b.kerning + size_t(b.kerningCount) * 2);
        height = std::max<int32_t>(height, g.height);
    }
}

// Rebuilds the font's own texture from the alpha map. Sprite fonts and fonts without a name end up
// with none, because the old texture is freed before that test.
void CFontCV::RefreshTexture() {
    FreeTexture();
    if (IsSpriteFont() || name.empty()) return;
    texture = GR_Texture_CreateFromAlphaMap(textureWidth, textureHeight, alphaMap.empty() ? nullptr : alphaMap.data());
}

void CFontCV::FreeTexture() {
    // The page entry's texture belongs to the package or, for the built-in fonts, is the own one.
    if (texture >= 0) GR_Texture_Free(texture);
    texture = -1;
}

// ---------------------------------------------------------------------------------------------
// The table.

void Font_ResetTable() {
    // The fonts close their faces before the library that made them stops.
    s_fonts.clear();
    s_names.clear();
    // AppendSlot decides from the capacity when to grow, so it is given back here; with none left,
    // the first run-time font reserves five slots.
    s_fonts.shrink_to_fit();
    s_names.shrink_to_fit();
    s_haveCharacterTable = false;
    int32_t error = 0;
    if (!FreeType_Start(error)) RunnerConsole->Output("Error while initialising FreeType %d\n", error);
}

bool Font_LoadChunk(const uint8_t* body, uint32_t length, const uint8_t* base) {
    Font_ResetTable();
    ChunkReader chunk(body, length);
    const uint32_t count = length >= 4 ? chunk.U32(0) : 0;
    // The character table closes the chunk, after the offset list.
    if (length < 4 || uint64_t(count) * 4 + 4 + kCharacterTableBytes > length) {
        return Chunk_Damaged("FONT", "its character table is cut short");
    }
    const bool read = ResourceChunk_ReadRecords(
        body, length, base, g_Package.data, g_Package.size, "FONT", "font",
        [](uint32_t n) {
            s_fonts.resize(n);
            s_names.resize(n);
        },
        [](uint32_t slot, ChunkReader& package, uint32_t offset, const char** why) {
            auto font = std::make_unique<CFontCV>();
            std::string tableName;
            if (!ReadRecord(package, offset, *font, tableName, why)) return false;
            s_fonts[slot] = std::move(font);
            s_names[slot] = tableName;
            return true;
        });
    // Slots before the failing record may be filled already, so the table is emptied again rather
    // than left half loaded.
    if (!read) {
        Font_ResetTable();
        return false;
    }
    ChunkReader table(body, length);
    // The table is found from the end of the chunk, entry i at length - 512 + 2 * i, so bytes
    // between the offset list and the table do not matter.
    for (int32_t i = 0; i < kCharacterTableEntries; ++i)
        s_characterTable[i] = static_cast<uint16_t>(S16(table, length - kCharacterTableBytes + uint64_t(i) * 2));
    s_haveCharacterTable = true;
    return true;
}

// Passes over fonts that draw from a page entry or a glyph cache, since those have their texture
// already; RefreshTexture itself turns away sprite fonts.
bool Font_InitTextures() {
    for (auto& font : s_fonts)
        if (font != nullptr && font->pageEntry == nullptr && !font->IsFreeType()) font->RefreshTexture();
    return true;
}

void Font_Shutdown() {
    for (auto& font : s_fonts)
        if (font != nullptr) font->FreeTexture();
    // The reset destroys the fonts, which closes their faces, and also calls FreeType_Start, so
    // FreeType_Stop has to come after it.
    Font_ResetTable();
    FreeType_Stop();
}

CFontCV* Font_Get(int32_t index) { return ValidIndex(index) ? s_fonts[size_t(index)].get() : nullptr; }
bool Font_Exists(int32_t index) { return Font_Get(index) != nullptr; }

// Matches the exact name, case included, and returns the lowest index when several fonts share it.
// Deleted slots are skipped, so their empty names cannot match.
int32_t Font_Find(const char* name) {
    if (name == nullptr) return -1;
    for (size_t i = 0; i < s_fonts.size(); ++i)
        if (s_fonts[i] != nullptr && s_names[i] == name) return static_cast<int32_t>(i);
    return -1;
}

// The pointer belongs to the name table: adding, deleting or replacing fonts can invalidate it, so
// copy the text to keep it.
const char* Font_GetName(int32_t index) { return Font_Exists(index) ? s_names[size_t(index)].c_str() : kUndefinedName; }
int32_t Font_GetCount() { return static_cast<int32_t>(s_fonts.size()); }

int32_t Font_Add(const char* fileName, int32_t size, bool bold, bool italic, int32_t first, int32_t last) {
    return AppendSlot(FreeTypeFont(fileName, size, bold, italic, first, last));
}

int32_t Font_AddFace(const char* face, int32_t size, bool bold, bool italic, int32_t first, int32_t last) {
    // A font shipped beside the game under a bare name is the game's, whatever the system holds.
    if (face != nullptr && (LoadSave_SaveFileExists(face) || LoadSave_BundleFileExists(face)))
        return Font_Add(face, size, bold, italic, first, last);
    std::string path, family;
    const bool found = FontConfig_FindFace(face, bold, italic, path, &family);
    if (found && !SameFamily(face, family.c_str()))
        RunnerConsole->Output("FreeType :: no font face %s, drawing with %s\n", face, family.c_str());
    auto font = std::make_unique<CFontCV>();
    // With nothing found, the null path leaves CreateFreeType to look for the name itself and
    // report the missing file. The font without glyphs still takes a slot and gets an index.
    font->CreateFreeType(face, size, bold, italic, first, last, found ? path.c_str() : nullptr);
    return AppendSlot(std::move(font));
}

int32_t Font_AddSprite(int32_t sprite, int32_t first, bool proportional, int32_t separation) {
    return AppendSlot(SpriteFont(sprite, TableCharacters(sprite, first), proportional, separation));
}

int32_t Font_AddSpriteExt(int32_t sprite, const char* characters, bool proportional, int32_t separation) {
    return AppendSlot(SpriteFont(sprite, Font_DecodeUtf8(characters), proportional, separation));
}

bool Font_Replace(int32_t index, const char* fileName, int32_t size, bool bold, bool italic, int32_t first,
                  int32_t last) {
    if (!ValidIndex(index)) return false;
    // The old font goes first, so its texture, face and file bytes are released before the new
    // ones are made. There is no way back: if the new file fails, the slot holds a font without
    // glyphs and the result is still true.
    s_fonts[size_t(index)].reset();
    Place(index, FreeTypeFont(fileName, size, bold, italic, first, last));
    return true;
}

bool Font_ReplaceSprite(int32_t index, int32_t sprite, int32_t first, bool proportional, int32_t separation) {
    if (!ValidIndex(index)) return false;
    s_fonts[size_t(index)].reset();
    // Here first is a character code and the frames take consecutive codes from it, whereas
    // Font_AddSprite uses first as an index into the character table.
    Place(index, SpriteFont(sprite, RunCharacters(sprite, first), proportional, separation));
    return true;
}

bool Font_ReplaceSpriteExt(int32_t index, int32_t sprite, const char* characters, bool proportional,
                           int32_t separation) {
    if (!ValidIndex(index)) return false;
    s_fonts[size_t(index)].reset();
    Place(index, SpriteFont(sprite, Font_DecodeUtf8(characters), proportional, separation));
    return true;
}

// The slot stays, so the other indices and Font_GetCount do not change. Deleting the same index
// twice returns false the second time.
bool Font_Delete(int32_t index) {
    if (!Font_Exists(index)) return false;
    s_fonts[size_t(index)].reset();
    s_names[size_t(index)].clear();
    return true;
}

int32_t Font_GetDynamicTextureSize() { return s_dynamicTextureSize; }
// Affects only caches made afterwards. The value is not checked here; GlyphCache::Init refuses
// sizes below 1 or above 16384.
void Font_SetDynamicTextureSize(int32_t size) { s_dynamicTextureSize = size; }

int32_t Utf16Length(const uint16_t* text) {
    int32_t n = 0;
    if (text != nullptr)
        while (text[n] != 0) ++n;
    return n;
}

std::u16string Font_DecodeUtf8(const char* text) {
    std::u16string out;
    if (text == nullptr) return out;
    const char* end = text + std::strlen(text);
    // Utf8Next moves p forward. Each decoded code gives one 16-bit entry, which keeps characters
    // and sprite frames in step.
    for (const char* p = text; p < end;) out.push_back(static_cast<char16_t>(Utf8Next(p, end)));
    return out;
}

namespace {
// The font table's row of the asset-kind registry.
[[maybe_unused]] const bool kAssetKindRow =
    AssetKind_Register({AssetKind::Font, Font_GetCount, Font_Exists, Font_GetName, Font_Find});
}  // namespace
