/*
 * Turns positions of the package's code table into entries that can run, and runs them. A position
 * gives an entry offset, Code_ReadEntry checks that entry against the package, and the CCode
 * constructor wraps the bytecode in a VMBuffer that points straight into the package bytes, so the
 * package must stay loaded while entries live. The code array owns what Code_Add creates, while
 * the global list merely links entries. A run needs execution switched on and code present; it
 * clears g_ErrorFlag and reaches the interpreter, inside a profiler zone when profiling is on.
 */
#include "Files/Code/Code_Code.h"

#include <cstring>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Code/DebugSymbols.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_Record.h"
#include "Files/Context/CommandLine.h"
#include "Files/Services/Profiler.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/Package.h"
#include "Platform/MemoryManager.h"

namespace {

// Fields of a package code entry, from its start.
enum : uint32_t {
    kEntryName = 0,
    kEntryLength = 4,
    kEntryOldBytecode = 8,  // old layout: the bytecode follows the length
    kEntryLocals = 8,       // new layout: u16 locals, u16 arguments
    kEntryArguments = 10,
    kEntryBytecodePosition = 12,  // relative to this field
    kEntryStartOffset = 16,
    kNewEntryBytes = 20,
};

// Owns nothing: the constructor links entries in and the destructor takes them out, whoever
// created them.
CCode* s_firstCode = nullptr;
std::vector<CCode*> s_codeArray;

// The package's code table entry offset at a position, or 0 when there is none.
uint32_t CodeTableEntry(int32_t codeIndex) {
    if (codeIndex < 0 || static_cast<uint32_t>(codeIndex) >= g_PackageLists.codeCount || g_PackageLists.codeOffsets == nullptr)
        return 0;
    uint32_t offset;
    // Copied as bytes, so the table needs no alignment; index 3 reads bytes 12 to 15.
    std::memcpy(&offset, g_PackageLists.codeOffsets + static_cast<size_t>(codeIndex) * 4, 4);
    return offset;
}

}  // namespace

bool Package_TextAt(uint32_t offset, const char*& out) {
    out = nullptr;
    if (offset == 0) return true;
    if (!Package_Contains(offset, 1)) return false;
    const uint8_t* at = g_Package.data + offset;
    // The search ends with the package, so a text without a terminator is refused and out stays
    // null.
    if (std::memchr(at, 0, g_Package.size - offset) == nullptr) return false;
    out = reinterpret_cast<const char*>(at);
    return true;
}

VMBuffer::~VMBuffer() {
    VM_FreeRecords(this);
    MemoryManager::Free(handlers);
    MemoryManager::Free(offsetMap);
}

uint32_t VMBuffer::WordAt(int32_t byteOffset) const {
    // The sum is widened so that an offset near the 32-bit limit cannot wrap. With size 8, offset
    // 4 is read and offset 5 gives 0.
    if (words == nullptr || byteOffset < 0 || static_cast<int64_t>(byteOffset) + 4 > size) return 0;
    uint32_t word;
    std::memcpy(&word, words + byteOffset, 4);
    return word;
}

// On false, out may be partly filled, so its fields count only after true.
bool Code_ReadEntry(uint32_t entryOffset, bool newLayout, CodeEntryLayout& out) {
    out = CodeEntryLayout{};
    ChunkReader package(g_Package.data, g_Package.size);
    out.nameOffset = package.U32(uint64_t(entryOffset) + kEntryName);
    out.length = package.U32(uint64_t(entryOffset) + kEntryLength);
    if (newLayout) {
        const uint32_t fields = package.U32(uint64_t(entryOffset) + kEntryLocals);
        // One word holds both counts, locals in the low half: 0x00020005 means 5 locals and 2
        // arguments.
        out.locals = static_cast<uint16_t>(fields);
        out.arguments = static_cast<uint16_t>(fields >> 16);
        const int64_t position = package.S32(uint64_t(entryOffset) + kEntryBytecodePosition);
        out.startOffset = package.U32(uint64_t(entryOffset) + kEntryStartOffset);
        // The position is signed and counts from its own field, so bytecode may lie before its
        // entry: an entry at 1000 with position -500 has its code at 1000 + 12 - 500 = 512.
        const int64_t at = int64_t(entryOffset) + kEntryBytecodePosition + position;
        if (!package.ok || at < 0 || at > UINT32_MAX || out.startOffset > out.length) return false;
        out.bytecodeAt = static_cast<uint32_t>(at);
    } else {
        out.bytecodeAt = entryOffset + kEntryOldBytecode;
        if (!package.ok || !Package_Contains(entryOffset, kEntryOldBytecode)) return false;
    }
    if (!package.ok || !Package_Contains(out.bytecodeAt, out.length)) return false;
    if (newLayout && !Package_Contains(entryOffset, kNewEntryBytes)) return false;
    // The instruction words are read 32 bits at a time: a length that is not whole words is damage.
    if (out.length % 4 != 0) return false;
    return Package_TextAt(out.nameOffset, out.name);
}

// With offset 0 or a refused entry, code stays null, which the run functions take as nothing to
// do; the index is kept all the same.
CCode::CCode(int32_t codeIndex) : index(codeIndex) {
    const uint32_t entryOffset = CodeTableEntry(codeIndex);
    CodeEntryLayout layout;
    if (entryOffset != 0 && Code_ReadEntry(entryOffset, g_GameHeader.newBytecode, layout)) {
        code = new VMBuffer();
        code->size = static_cast<int32_t>(layout.length);
        code->words = g_Package.data + layout.bytecodeAt;
        code->locals = layout.locals;
        code->arguments = layout.arguments;
        name = layout.name;
        if (g_GameHeader.newBytecode) {
            locals = layout.locals;
            arguments = layout.arguments;
            startOffset = static_cast<int32_t>(layout.startOffset);
            code->start = startOffset;
        }
        source = DebugSymbols_GetSourceText(codeIndex);
        DebugLineTable table;
        if (DebugSymbols_GetLineTable(codeIndex, table)) {
            lineTable = new VMBuffer();
            lineTable->words = table.words;
            lineTable->size = static_cast<int32_t>(table.count * 4);
        }
    } else {
        source = "";
    }
    // An entry with a negative index never joins the list; the destructor's search then simply
    // finds nothing.
    if (index >= 0) {
        next = s_firstCode;
        s_firstCode = this;
    }
}

CCode::~CCode() {
    // Walking the links rather than the entries lets the head and a later entry be removed by the
    // same assignment.
    for (CCode** link = &s_firstCode; *link != nullptr; link = &(*link)->next) {
        if (*link == this) {
            *link = next;
            break;
        }
    }
    delete code;
    delete lineTable;
}

CCode* Code_FirstEntry() { return s_firstCode; }

int32_t Code_Add(int32_t codeIndex) {
    if (s_codeArray.empty()) s_codeArray.reserve(g_PackageLists.codeCount);
    const bool hasCode = g_PackageLists.compiledCode && codeIndex != -1;
    // A null still takes a slot, so the returned position is a place in this array and not the
    // code index: a first call with index 7 returns 0.
    s_codeArray.push_back(hasCode ? new CCode(codeIndex) : nullptr);
    return static_cast<int32_t>(s_codeArray.size()) - 1;
}

CCode* Code_Get(int32_t position) {
    if (position < 0 || static_cast<size_t>(position) >= s_codeArray.size()) return nullptr;
    return s_codeArray[static_cast<size_t>(position)];
}

int32_t Code_Count() { return static_cast<int32_t>(s_codeArray.size()); }

void Code_FreeEntries() {
    // Each destructor also unlinks its entry from the global list; pointers obtained from Code_Get
    // are dead afterwards.
    for (CCode* entry : s_codeArray) delete entry;
    s_codeArray.clear();
    s_codeArray.shrink_to_fit();
}

namespace {

// A run of a code entry: a zone of the profiler while it is on (one test when it is off).
template <typename Run>
void RunInZone(const CCode* code, Run run) {
    // The flag is tested once per run, so a zone that was begun is also ended if the flag changes
    // while the code runs.
    if (__builtin_expect(g_ProfilerActive, 0)) {
        CProfiler_BeginZone(kZoneCode, code->index);
        run();
        CProfiler_EndZone();
    } else {
        run();
    }
}

bool RunEntry(ZVObjectBase* self, ZVObjectBase* other, CCode* code, RValue* result, int32_t reserved, int32_t argc,
              RValue* args) {
    if (!g_CommandLine.newInterpreter) return true;  // "-oldexec": execution is switched off
    // Cleared before the test for code, so a run without code also leaves the flag false; under
    // "-oldexec" it keeps its old value.
    g_ErrorFlag = false;
    if (code == nullptr || code->code == nullptr || code->code->size <= 0) return true;
    RunInZone(code, [&] { VM_Execute(code, self, other, result, nullptr, argc, args, reserved, nullptr); });
    return true;
}

}  // namespace

bool Code_Execute(ZVObjectBase* self, ZVObjectBase* other, CCode* code, RValue* result, int32_t reserved) {
    return RunEntry(self, other, code, result, reserved, 0, nullptr);
}

bool Code_ExecuteChecked(ZVObjectBase* self, ZVObjectBase* other, CCode* code, RValue* result, int32_t reserved) {
    return RunEntry(self, other, code, result, reserved, 0, nullptr);
}

// Repeats the tests of RunEntry because the run goes through the frame; the frame is not touched
// when there is nothing to run.
bool Code_ExecuteEvent(VMEventFrame* frame, ZVObjectBase* self, CCode* code, RValue* result) {
    if (!g_CommandLine.newInterpreter) return true;
    g_ErrorFlag = false;
    if (code == nullptr || code->code == nullptr || code->code->size <= 0) return true;
    RunInZone(code, [&] { frame->Run(code, self, result); });
    return true;
}

// These conditions must stay in step with the tests in Code_ExecuteEvent.
bool Code_EventRunsPlain(const CCode* code) {
    return g_CommandLine.newInterpreter && code != nullptr && code->code != nullptr && code->code->size > 0;
}

bool Code_ExecuteOrError(ZVObjectBase* self, ZVObjectBase* other, CCode* code, RValue* result, int32_t reserved) {
    // Count and pointer are passed by value, so the run keeps these arguments even if the globals
    // change meanwhile.
    return RunEntry(self, other, code, result, reserved, VM_ArgCount, VM_Args);
}
