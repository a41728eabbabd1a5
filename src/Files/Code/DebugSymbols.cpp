/*
 * Walks a chunked file once and keeps, for three of its chunks, where the list inside begins;
 * lookups then follow the offsets held in those lists on demand. The pre-pass fills the shared
 * g_DebugSymbols and the getters read only that, so they find nothing before it has run or after a
 * clear. Nothing is copied: the line tables and texts handed out point into the caller's buffer
 * and die with it. Offsets found in the lists are checked against the file size at lookup, not
 * during the walk.
 */
#include "Files/Code/DebugSymbols.h"

#include <cstring>

#include "Files/Support/Common.h"
#include "Files/Runner/GameHeader.h"

DebugSymbols g_DebugSymbols;

namespace {

constexpr uint32_t kAtFormLength = 4;
constexpr uint32_t kFirstChunk = 8;
constexpr uint32_t kChunkHeaderBytes = 8;

struct SectionTag {
    uint32_t tag;
    DebugSymbolList DebugSymbols::*list;
    bool oneWordPerEntry;  // the list must hold count u32 words
};
const SectionTag kSections[] = {
    {Chunk_Tag("DBGI"), &DebugSymbols::lineTables, true},
    {Chunk_Tag("SCPT"), &DebugSymbols::sourceTexts, true},
    {Chunk_Tag("INST"), &DebugSymbols::instances, false},
};

// The list after a body's count, or an absent list when it does not fit in the body.
DebugSymbolList ReadList(const uint8_t* body, uint32_t length, bool oneWordPerEntry) {
    ChunkReader r(body, length);
    const uint32_t count = r.U32(0);
    if (!r.ok) return {};
    // The product is taken in 64 bits: a count of 0x40000001 times 4 would wrap to 4 in 32 bits
    // and pass for a tiny list.
    if (oneWordPerEntry && !r.Has(4, static_cast<uint64_t>(count) * 4)) return {};
    return {body + 4, count, length - 4};
}

// The file offset held by entry index of a list (0 when the entry does not exist).
uint32_t ListEntry(const DebugSymbolList& list, int32_t index) {
    if (!list.Present() || index < 0 || static_cast<uint32_t>(index) >= list.count) return 0;
    // Bounded by the body's bytes and not by count alone, because the INST list is accepted
    // without checking that its count fits.
    return ChunkReader(list.words, list.bytes).U32(static_cast<uint64_t>(index) * 4);
}

}  // namespace

uint32_t DebugLineTable::At(uint32_t i) const {
    return i < count ? ChunkReader(words, count * 4).U32(static_cast<uint64_t>(i) * 4) : 0;
}

void DebugSymbols_Clear() { g_DebugSymbols = DebugSymbols{}; }

void DebugSymbols_PrePass(const uint8_t* data, uint32_t size) {
    DebugSymbols_Clear();
    g_DebugSymbols.base = data;
    g_DebugSymbols.size = data != nullptr ? size : 0;

    ChunkReader file(data, g_DebugSymbols.size);
    const uint32_t formLength = file.U32(kAtFormLength);
    if (!file.ok || formLength != size - kFirstChunk) return;

    uint64_t offset = kFirstChunk;
    while (offset < size && file.Has(offset, kChunkHeaderBytes)) {
        const uint32_t tag = file.U32(offset);
        const uint32_t length = file.U32(offset + 4);
        char tagText[5];
        std::memcpy(tagText, data + offset, 4);
        tagText[4] = '\0';
        DebugConsole->Output("Process Chunk: %s   %d\n", tagText, static_cast<int>(length));

        const uint64_t bodyAt = offset + kChunkHeaderBytes;
        if (!file.Has(bodyAt, length)) break;  // runs past the end of the file
        if (length != 0) {
            for (const SectionTag& s : kSections) {
                if (tag == s.tag) {
                    // A later chunk with the same tag replaces the list of an earlier one, even
                    // when the later list is refused and so absent.
                    g_DebugSymbols.*s.list = ReadList(data + bodyAt, length, s.oneWordPerEntry);
                }
            }
        }
        // The offset is 64 bits wide, so adding a large length cannot wrap it back into the file.
        offset = bodyAt + length;
    }
}

bool DebugSymbols_GetLineTable(int32_t index, DebugLineTable& table) {
    const uint32_t at = ListEntry(g_DebugSymbols.lineTables, index);
    if (at == 0) return false;
    ChunkReader file(g_DebugSymbols.base, g_DebugSymbols.size);
    const uint32_t n = file.U32(at);
    if (!file.ok || !file.Has(static_cast<uint64_t>(at) + 4, static_cast<uint64_t>(n) * 4)) {
        return false;
    }
    table.words = g_DebugSymbols.base + at + 4;
    table.count = n;
    return true;
}

const char* DebugSymbols_GetSourceText(int32_t index) {
    const uint32_t holder = ListEntry(g_DebugSymbols.sourceTexts, index);
    if (holder == 0) return nullptr;
    ChunkReader file(g_DebugSymbols.base, g_DebugSymbols.size);
    // Two steps lead to the text: the list entry gives the place of a word, and that word gives
    // the text's offset.
    const uint32_t at = file.U32(holder);
    if (!file.ok || at == 0 || at >= g_DebugSymbols.size) return nullptr;
    const uint8_t* text = g_DebugSymbols.base + at;
    if (std::memchr(text, 0, g_DebugSymbols.size - at) == nullptr) return nullptr;
    return reinterpret_cast<const char*>(text);
}

const char* DebugSymbols_GetInstanceName(int32_t position) {
    const uint32_t at = ListEntry(g_DebugSymbols.instances, position);
    if (at == 0 || at >= g_DebugSymbols.size) return nullptr;
    const uint8_t* text = g_DebugSymbols.base + at;
    // The terminator must lie inside the file, else a caller reading the text as a C string would
    // run past the buffer.
    if (std::memchr(text, 0, g_DebugSymbols.size - at) == nullptr) return nullptr;
    return reinterpret_cast<const char*>(text);
}
