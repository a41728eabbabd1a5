// Code entries: one compiled piece of script (an event's code, a script, a room's creation code,
// a global initialisation block) as it lies in the package's code chunk, with its bytecode and,
// when the debug-symbol file was loaded, its line table and source text.
#pragma once
#include <cstdint>

#include "Files/Variable/RValue.h"

struct VMExecFrame;
class ZVObjectBase;

// An instruction handler of the predecoded form: (word, stack pointer, operand, frame) -> the new
// stack pointer.
using VMInstructionHandler = uint8_t* (*)(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExecFrame* frame);

// A blob of instruction words inside the package (or, for a line table, pairs {code offset,
// source position} inside the debug-symbol file). The words belong to their file; the predecoded
// arrays belong to the blob.
class VMBuffer {
public:
    virtual ~VMBuffer();

    int32_t size = 0;    // bytes
    int32_t locals = 0;  // copied from the package entry
    int32_t arguments = 0;
    // Where the code entry begins running (a sharing entry's label in its owner's words): the
    // stack check follows the code from there.
    int32_t start = 0;
    const uint8_t* words = nullptr;
    VMInstructionHandler* handlers = nullptr;  // memory-manager block; null until predecoded
    int32_t* offsetMap = nullptr;              // memory-manager block; null until predecoded
    // The register-resident loop's records (VM_Record.h), recordCount + 1 of them: a memory-manager
    // block; null until predecoded, and for a blob that failed its checks.
    struct VMRecord* records = nullptr;
    int32_t recordCount = 0;
    struct VMMicro* micro = nullptr;  // the fused runs' micro programs (memory-manager block, or null)
    // Set by predecoding when the words are not sound code (what is wrong, and the byte offset of
    // the instruction): such a blob never runs.
    const char* fault = nullptr;
    int32_t faultOffset = 0;
    // The most bytes one straight run of instructions (no branch inside) can push: the engine
    // keeps that much room below the stack pointer at every branch and call.
    int32_t pushBound = 0;
    // Set by predecoding when no instruction of the blob can read or make a locals object: a run
    // of it in the register-resident loop needs none.
    bool noLocals = false;

    bool Prepared() const { return handlers != nullptr || fault != nullptr; }
    // A byte offset where an instruction begins (or the end of the code); needs a prepared blob.
    // Instruction 0 is the only one numbered 0; operand words keep 0 in the map.
    bool IsInstructionStart(int32_t byteOffset) const {
        if (byteOffset < 0 || byteOffset > size || byteOffset % 4 != 0 || offsetMap == nullptr) return false;
        return byteOffset == 0 || byteOffset == size || offsetMap[byteOffset / 4] != 0;
    }

    // The 32-bit little-endian word at a byte offset; 0 outside the blob.
    uint32_t WordAt(int32_t byteOffset) const;
};

class CCode {
public:
    // An entry for a position of the package's code table; a position outside it gives an entry
    // without code (no blob, no name, source text "").
    explicit CCode(int32_t codeIndex);
    virtual ~CCode();
    CCode(const CCode&) = delete;
    CCode& operator=(const CCode&) = delete;

    CCode* next = nullptr;  // the global code list, newest first
    int32_t kind = 1;
    const char* source = nullptr;  // inside the debug-symbol file, or "" for an entry without code
    VMBuffer* code = nullptr;      // null when the index is outside the code table
    VMBuffer* lineTable = nullptr;
    const char* name = nullptr;  // inside the package; null when the entry has none
    int32_t index = -1;
    int32_t startOffset = 0;  // byte offset where execution begins (new layout)
    int32_t locals = 0;       // new layout only
    int32_t arguments = 0;
    // Set once the interpreter found the blob predecoded and sound and the start an instruction of
    // it: later runs skip the checks.
    bool ready = false;
};

// Where an entry of the package's code table lies, read and checked against the package; the
// code linker and the entries share it.
struct CodeEntryLayout {
    uint32_t nameOffset = 0;
    const char* name = nullptr;  // null for name offset 0
    uint32_t bytecodeAt = 0;     // absolute offset of the bytecode
    uint32_t length = 0;         // bytes
    uint16_t locals = 0, arguments = 0;  // new layout
    uint32_t startOffset = 0;            // new layout: nonzero when the bytecode is another's
};
// False when the entry, its name or its bytecode does not lie inside the package, or its start
// offset lies outside its bytecode.
bool Code_ReadEntry(uint32_t entryOffset, bool newLayout, CodeEntryLayout& out);

// A NUL-terminated text at an absolute offset of the loaded package, pointing into it: null for
// offset 0; false when the text or its terminator lies outside the package.
bool Package_TextAt(uint32_t offset, const char*& out);

// The head of the global code list.
CCode* Code_FirstEntry();

// The code array of entries that rooms and others create while loading.
// Appends an entry for codeIndex (a null entry when the package has no code chunk or the index is
// -1) and returns its position.
int32_t Code_Add(int32_t codeIndex);
// The entry at a position, or null outside 0..count-1.
CCode* Code_Get(int32_t position);
int32_t Code_Count();
// Deletes the entries of the code array.
void Code_FreeEntries();

// Runs a code entry for self and other (events, rooms, scripts); the value the code leaves goes
// to result (untouched when it leaves none). Nothing runs under "-oldexec" or for an entry without
// code. Always true.
bool Code_Execute(ZVObjectBase* self, ZVObjectBase* other, CCode* code, RValue* result, int32_t reserved = 0);
// The same for events, the room switch and the global initialisation code.
bool Code_ExecuteChecked(ZVObjectBase* self, ZVObjectBase* other, CCode* code, RValue* result, int32_t reserved = 0);
// Code_ExecuteChecked of an event pass's run on self (self and other), on the pass's frame.
bool Code_ExecuteEvent(class VMEventFrame* frame, ZVObjectBase* self, CCode* code, RValue* result);
// Whether Code_ExecuteEvent of code comes down to clearing the error flag and the frame's run
// while the profiler is off (code to run, and execution on): a pass asks once per handler's code.
bool Code_EventRunsPlain(const CCode* code);
// The same for Script_Execute: the arguments it has made current (VM_ArgCount, VM_Args) are the
// code's arguments.
bool Code_ExecuteOrError(ZVObjectBase* self, ZVObjectBase* other, CCode* code, RValue* result, int32_t reserved = 0);
