// Source lines of running code (from the debug-symbol file's line tables) and the script call
// stack, for error reports, the debugger and debug_get_callstack.
//
// A line table is a blob of 8-byte entries {code offset, source position}, code offsets rising.
// A source line "#line NAME N" (after a line feed) says the next line is line N of file NAME.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Code/Code_Function.h"

class VMBuffer;
class CCode;
class ZVObjectBase;
struct VMExecFrame;

struct VMLineEntry {
    bool found = false;
    int32_t codeOffset = 0;
    int32_t sourcePosition = 0;

    explicit operator bool() const { return found; }
};

// The last entry whose code offset is at or before codeOffset; not found for a null or empty
// table or when the first entry already lies beyond.
VMLineEntry VM_FindLineEntry(const VMBuffer* lineTable, int32_t codeOffset);

// The line of the entry's source position (a byte offset, clamped to the last byte), counted from
// the nearest line marker before it when there is one (its name then goes to *name). -1 without
// an entry, a source text or a position.
int32_t VM_GetLineNumber(const VMLineEntry& entry, const char* source, std::string* name = nullptr);

// The text of the line holding the entry's source position (counted in bytes, as for the line
// number), at most 255 bytes, in a buffer that the next call overwrites; "<unknown source line>"
// without an entry.
const char* VM_GetSourceLineText(const VMLineEntry& entry, const char* source);

// One place of the script call stack: the running function, or a caller at its saved pc.
struct VMStackPlace {
    const char* name;
    VMBuffer* lineTable;
    const char* source;
    int32_t offset;
};

// The frame's running place, then each caller outward: at most the frame's call depth records,
// ending at the bottom record. Empty for a null frame.
std::vector<VMStackPlace> VM_WalkCallStack(const VMExecFrame* frame);

// One script call of a frame as the debugger shows it: the caller's code entry, its pc, self and
// other, and the arguments it was running with.
struct VMCallPlace {
    const CCode* caller;
    int32_t pc;
    ZVObjectBase* self;
    ZVObjectBase* other;
    int32_t argc;
    const RValue* args;  // argc values, or null
};
// The frame's script calls, innermost first, at most its call depth; empty for a null frame.
std::vector<VMCallPlace> VM_WalkCallRecords(const VMExecFrame* frame);

// debug_get_callstack(): an array of "name:line" (or "name" without a line table) strings, the
// running function first.
BUILTIN(F_DebugGetCallstack);
