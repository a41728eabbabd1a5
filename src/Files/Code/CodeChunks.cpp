#include "Files/Code/CodeChunks.h"

#include <algorithm>

#include "Files/Runner/Console.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/ResourceChunk.h"

VariableCounts g_VariableCounts;

namespace {
ResourceChunk s_code;
ResourceChunk s_textures;
}  // namespace

// Checks the layout of the variable chunk and takes its counts. Names are bound to the runner's
// variable tables, and references linked, once those tables exist.
bool VARI_Load(const uint8_t* body, uint32_t length, const uint8_t*) {
    g_VariableCounts = VariableCounts{};
    if (!g_GameHeader.newBytecode) return length % 12 == 0;
    ChunkReader reader(body, length);
    int32_t globals = reader.S32(0);
    int32_t instances = reader.S32(4);
    int32_t locals = reader.S32(8);
    if (!reader.ok || (length - 12) % 20 != 0) return false;
    if (instances == 0) instances = 2;
    g_VariableCounts = VariableCounts{globals, instances, locals};
    DebugConsole->Output("got %d global variables\n", globals);
    DebugConsole->Output("got %d instance variables\n", instances);
    DebugConsole->Output("got %d local variables\n", locals);
    return true;
}

bool CODE_Link(const uint8_t* body, uint32_t length, const uint8_t*) { return s_code.Load(body, length); }

bool FUNC_Load(const uint8_t* body, uint32_t length, const uint8_t*) {
    if (!g_GameHeader.newBytecode) return length % 12 == 0;
    ChunkReader reader(body, length);
    uint32_t count = reader.U32(0);
    return reader.ok && reader.Has(4, uint64_t(count) * 12);
}

bool TXTR_Load(const uint8_t* body, uint32_t length) { return s_textures.Load(body, length); }

int32_t Code_Variable_GlobalSlotCount() { return std::max(g_VariableCounts.globals, g_VariableCounts.instances); }

void Code_FreeAll() {
    s_code.Clear();
    s_textures.Clear();
    g_VariableCounts = VariableCounts{};
}
