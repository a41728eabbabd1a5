// The records the debugger reads the game's state through, and its edits of data structures. They
// live here, beside the debugger's wire, so the interpreter knows nothing of the formats.
//
//   DebugValue      u32 kind word, then by kind: f64 (number, bool), counted string (string),
//                   u64 reference (array, pointer, object), s32 (int32), u64 (int64), else nothing
//   DebugPageHeader u32 size, u32 n: start < 0 gives n = size when size <= 50, else 0;
//                   start >= 0 gives n = size - start, clamped to 0 .. 50
//   DebugInstance   the instance's fields in a fixed order, 18 physics words, its time line, then
//                   its variables (u32 count, then s32 100000 + slot and DebugValue each)
//   DebugFrameState the paused interpreter: code address, pc, self, other, locals, self's record,
//                   call stack, globals, captured output, structure counts, instances, graphics
//                   state, surfaces, the pending error (flag bits 0..6 choose the optional parts)
//
// References. An array, pointer or object given to the debugger is written as an id in a table of
// live records, never as an address: the debugger hands ids back (commands 8 and 12) and an id
// whose record has gone names nothing. Arrays are held by the table (a counted reference) while
// their id is known; objects leave the table when they are freed; pointers are only shown. Ids
// are never reused within a connection.
//
// Bytecode addresses are (code index + 1) << 32 plus a byte offset into the code.
#pragma once
#include <cstdint>

#include "Files/Variable/RValue.h"

class CInstance;
class CCode;
class DebugWriter;
struct VMExecFrame;

// Flag bits of DebugFrameState and DebugFrameSummary (command 11).
enum : int32_t {
    kFrameInstances = 1 << 0,
    kFrameGraphics = 1 << 1,
    kFrameSurfaces = 1 << 2,
    kFrameGlobals = 1 << 3,
    kFrameLocals = 1 << 4,
    kFrameSelf = 1 << 5,
    kFrameCallStack = 1 << 6,
};

// Data-structure types of pages and edits (commands 13 and 17).
enum : uint32_t {
    kDebugDsList = 0,
    kDebugDsMap = 1,
    kDebugDsStack = 2,
    kDebugDsQueue = 3,
    kDebugDsPriority = 4,
    kDebugDsGrid = 5,
};

constexpr uint32_t kDebugMissing = 0xFFFFFFFF;
constexpr int32_t kDebugPageEntries = 50;
constexpr int32_t kDebugGridCellsShown = 400;

// --- References --------------------------------------------------------------------------------

uint64_t DebugRef_OfArray(RValueArray* array);
uint64_t DebugRef_OfObject(ZVObjectBase* object);
uint64_t DebugRef_OfPointer(void* pointer);
// The live record of an id, or null (unknown id, another kind, or a record that has gone).
RValueArray* DebugRef_Array(uint64_t id);
ZVObjectBase* DebugRef_Object(uint64_t id);
// Forgets every id and lets go of the arrays held (disconnect, shutdown).
void DebugRef_Clear();
// Ids known (tests).
int32_t DebugRef_Count();

// --- Code addresses ----------------------------------------------------------------------------

uint64_t Debug_CodeAddress(const CCode* code, int32_t offset = 0);
// The code entry an address names and the offset in it: false unless the offset lies on an
// instruction of that entry's code (its end excluded).
bool Debug_ResolveCodeAddress(uint64_t address, CCode** code, int32_t* offset);

// --- Records -----------------------------------------------------------------------------------

void Debug_WriteValue(const RValue* value, DebugWriter& out);
void Debug_WriteInstance(DebugWriter& out, CInstance* instance);
// The variables of an object that hold a value: u32 count, then (s32 base + slot, DebugValue).
void Debug_WriteVariables(DebugWriter& out, ZVObjectBase* object, int32_t base);
void Debug_WriteFrameState(DebugWriter& out, int32_t flags);
void Debug_WriteFrameSummary(DebugWriter& out, int32_t flags);
void Debug_WriteObjectProperties(DebugWriter& out, ZVObjectBase* object);
void Debug_WriteDsPage(DebugWriter& out, uint32_t type, int32_t index, int32_t start);
// Replaces one element: true when it exists. A string value shares the text's record.
bool Debug_WriteDsValue(uint32_t type, int32_t index, int32_t element, int32_t row, const RValue* value);
void Debug_WritePageHeader(DebugWriter& out, int32_t size, int32_t start, int32_t* first, int32_t* n);
