// The index over the debug-symbol file beside the package: per code entry its line table and its
// source text, and the instance names the remote debugger shows. The file's bytes belong to the
// loader; this index only points into them.
#pragma once
#include <cstdint>

// A list of u32 words inside the debug-symbol file, as found in one of its chunks.
struct DebugSymbolList {
    const uint8_t* words = nullptr;  // null: the chunk is absent or failed its checks
    uint32_t count = 0;
    uint32_t bytes = 0;  // bytes of the body after the count

    bool Present() const { return words != nullptr; }
};

struct DebugSymbols {
    const uint8_t* base = nullptr;
    uint32_t size = 0;
    DebugSymbolList lineTables;   // "DBGI": per code entry the offset of {n, n words}
    DebugSymbolList sourceTexts;  // "SCPT": per code entry the offset of a u32 text offset
    DebugSymbolList instances;    // "INST": count entries in the debugger's own layout
};

extern DebugSymbols g_DebugSymbols;

// One code entry's line table: count u32 words (little-endian, maybe unaligned).
struct DebugLineTable {
    const uint8_t* words = nullptr;
    uint32_t count = 0;

    uint32_t At(uint32_t i) const;
};

// Indexes a whole debug-symbol file. A file whose length word is not its size - 8 indexes nothing;
// a chunk that runs past the end stops the walk; a chunk whose list does not fit in its body is
// treated as absent. Logs "Process Chunk: %s   %d\n" on DebugConsole for every chunk met.
void DebugSymbols_PrePass(const uint8_t* data, uint32_t size);

// Forgets the file (the loader frees its bytes).
void DebugSymbols_Clear();

// The line table of code entry index: false when there is none or it does not lie in the file.
bool DebugSymbols_GetLineTable(int32_t index, DebugLineTable& table);

// The source text of code entry index, NUL-terminated inside the file; null when there is none or
// it does not lie in the file.
const char* DebugSymbols_GetSourceText(int32_t index);
// The name of the position-th entry of the instance table, or null when it has none there.
const char* DebugSymbols_GetInstanceName(int32_t position);
