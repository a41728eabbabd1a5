// Linking the code, function, variable and texture chunks of the package. The bytecode names
// functions and variables through chains of placeholders; the function and variable chunks name
// each one once and list where it is used, and linking writes the runner's index into every use,
// in place, inside the loaded package. Every loader takes the chunk body, its length and the
// package base, which must be the loaded package (g_Package): offsets are checked against it.
#pragma once
#include <cstdint>

struct CodeVariableCounts {
    int32_t globals = 0;
    int32_t instances = 0;
    int32_t locals = 0;
};
// The counts of the new-layout variable chunk (all 0 for the old layout).
extern CodeVariableCounts g_VariableCounts;

// The pre-pass: names every variable (user names get indices), sizes the name tables and links
// every variable reference. False when the chunk is damaged, or when a name cannot be resolved
// (after a fatal error report "Error on load\nUnable to find variable %s\n"): the load fails.
bool VARI_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
// Old layout: renumbers the opcodes of every code entry. Both layouts: checks that every entry
// and its bytecode lie inside the package, and notes what the code names (Code_NamedKinds).
// False when one does not.
bool CODE_Link(const uint8_t* body, uint32_t length, const uint8_t* base);
// Old layout: the opcodes of one entry's bytecode renumbered in place into the new layout's.
void Code_RenumberOldBytecode(uint8_t* code, uint32_t length);
// Resolves every function name (built-ins, scripts, script_execute, extension functions) and
// links its references; the new layout's tail is the code-locals table. Failure as VARI_Load,
// with "Error on load\nUnable to find function %s\n".
bool FUNC_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
// What the code linked last names: calls by function index, variable references. Their operands
// are chain links until the function and variable chunks link them.
struct CodeNamedKinds {
    bool functions = false;
    bool variables = false;
};
CodeNamedKinds Code_NamedKinds();
// Keeps the texture records and renumbers the texture-page entries (remembered from "TPAG",
// which must come first) to the textures' ids. False when the chunk is damaged or came first.
bool TXTR_Load(const uint8_t* body, uint32_t length);

// One record of the texture chunk. The image runs at most to the end of the package.
struct TextureRecord {
    uint32_t flags = 0;  // bit 0 is handed to the texture
    uint32_t extra = 0;  // version-2 games only
    const uint8_t* image = nullptr;
    uint32_t imageBytes = 0;
};
int32_t TXTR_Count();
const TextureRecord* TXTR_Get(int32_t index);
// The texture id of record index, or -1. Until textures are created the id is the position.
int32_t TXTR_TextureId(int32_t index);

// Value slots of the global object: the larger of the global and instance variable counts.
int32_t Code_Variable_GlobalSlotCount();
// Forgets everything the linkers and the code tables keep (shutdown).
void Code_FreeAll();
