/*
 * Maps code offsets of running bytecode to lines of source text, and follows the call records on a
 * frame's value stack to list the active script calls. A line lookup takes two steps: the line
 * table turns a code offset into a byte position, then the source text around that position gives
 * a line number or the line's text. Both walks start at the frame's current call record and go
 * outward through each record's distance from the stack block's end. They read the saved pc and
 * that distance, so records laid partial by the fast loop must be completed before a walk.
 */
#include "Files/Code/VM_Debug.h"

#include <cstdlib>
#include <cstring>

#include "Files/Code/VM.h"
#include "Files/Variable/RValueArray.h"
#include "Files/Variable/RValueString.h"

namespace {

constexpr int32_t kLineEntryBytes = 8;
constexpr char kLineMarker[] = "#line ";
// Without the terminating zero, so that the comparison covers just the six characters and matches
// a marker with text after it.
constexpr size_t kLineMarkerLength = sizeof kLineMarker - 1;
constexpr int32_t kSourceLineBytes = 256;

char s_sourceLine[kSourceLineBytes];

// UTF-8 bytes after the first of a character have the form 10xxxxxx: for C3 A9, A9 & C0 is 80,
// while C3 & C0 is C0.
bool IsContinuationByte(char c) { return (static_cast<uint8_t>(c) & 0xC0) == 0x80; }
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The line a marker "#line NAME N" declares for the line after it; the name goes to *name.
int32_t ReadLineMarker(const char* marker, std::string* name) {
    const char* p = marker + kLineMarkerLength;
    const char* nameStart = p;
    while (*p != '\0' && !IsBlank(*p)) ++p;
    if (name != nullptr) name->assign(nameStart, p);
    while (*p != '\0' && IsBlank(*p)) ++p;
    // Parsing stops at the first non-digit, so the rest of the source after the number does no
    // harm; without digits the result is 0.
    return static_cast<int32_t>(std::strtol(p, nullptr, 10));
}

// A call record lies on the value stack wherever the entries put it: read it by copy.
VMCallRecord ReadRecord(const uint8_t* at) {
    VMCallRecord record;
    std::memcpy(&record, at, sizeof record);
    return record;
}

// The record a frame's call record names as its predecessor, or null when none lies in the block.
const uint8_t* PreviousRecord(const VMExecFrame* frame, const VMCallRecord& record) {
    // The bottom record stores -1 here, which the lower bound rejects. The bounds also keep the
    // record's whole extent inside the stack block.
    const int64_t fromEnd = record.previousFromEnd;
    if (fromEnd < static_cast<int64_t>(sizeof(VMCallRecord)) || fromEnd > frame->stackSize) return nullptr;
    return frame->stackBase + frame->stackSize - fromEnd;
}

// "name:line" with a line table, else the name alone.
std::string CallStackEntry(const VMStackPlace& place) {
    std::string text = place.name != nullptr ? place.name : "";
    if (place.lineTable != nullptr) {
        // A place before the table's first entry, or one without source text, gives line -1, so
        // the text reads "name:-1".
        const int32_t line = VM_GetLineNumber(VM_FindLineEntry(place.lineTable, place.offset), place.source);
        text.append(":").append(std::to_string(line));
    }
    return text;
}

}  // namespace

VMLineEntry VM_FindLineEntry(const VMBuffer* lineTable, int32_t codeOffset) {
    VMLineEntry found;
    if (lineTable == nullptr) return found;
    // The division drops an incomplete entry at the end of the table.
    const int32_t count = lineTable->size / kLineEntryBytes;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t at = i * kLineEntryBytes;
        const int32_t entryOffset = static_cast<int32_t>(lineTable->WordAt(at));
        // Stopping here relies on rising code offsets. With entries at 0, 12 and 40, offset 20
        // keeps the entry at 12.
        if (codeOffset < entryOffset) break;
        found.found = true;
        found.codeOffset = entryOffset;
        found.sourcePosition = static_cast<int32_t>(lineTable->WordAt(at + 4));
    }
    return found;
}

int32_t VM_GetLineNumber(const VMLineEntry& entry, const char* source, std::string* name) {
    if (!entry || source == nullptr) return -1;
    const int64_t length = static_cast<int64_t>(std::strlen(source));
    int64_t p = entry.sourcePosition;
    // A position equal to the length stays on the terminating zero, which counts as part of the
    // last line.
    if (p > length) p = length - 1;
    if (p < 0) return -1;

    int32_t newlines = 0;
    for (int64_t at = p; at > 0;) {
        if (source[at] == '\n') {
            const char* next = source + at + 1;
            if (std::strncmp(next, kLineMarker, kLineMarkerLength) == 0) {
                // The count includes the line feed that ends the marker's own line, hence the
                // minus 1: for a marker declaring 10, the line right after it has count 1 and
                // gives 10, the next gives 11.
                return newlines + ReadLineMarker(next, name) - 1;
            }
            ++newlines;
        }
        // Steps back by whole characters; a line feed is never a continuation byte, so none is
        // skipped.
        do {
            --at;
        } while (at > 0 && IsContinuationByte(source[at]));
    }
    return newlines + 1;
}

const char* VM_GetSourceLineText(const VMLineEntry& entry, const char* source) {
    if (!entry) return "<unknown source line>";
    if (source == nullptr) source = "";
    // The position counts bytes, as for the line number: the package writer's line tables hold
    // byte positions, and a count of characters would run past the line in a text with
    // multi-byte characters before it.
    const int64_t length = static_cast<int64_t>(std::strlen(source));
    int64_t n = entry.sourcePosition;
    if (n > length) n = length - 1;

    const char* lineStart = source;
    for (int64_t i = 0; i < n; ++i) {
        if (source[i] == '\n') lineStart = source + i + 1;
    }
    int32_t written = 0;
    // The limit leaves room for the terminating zero and counts bytes, so a long line may end
    // inside a multi-byte character.
    for (const char* c = lineStart; *c != '\0' && *c != '\n' && written < kSourceLineBytes - 1; ++c) {
        s_sourceLine[written++] = *c;
    }
    s_sourceLine[written] = '\0';
    return s_sourceLine;
}

std::vector<VMStackPlace> VM_WalkCallStack(const VMExecFrame* frame) {
    std::vector<VMStackPlace> places;
    if (frame == nullptr) return places;
    places.push_back({VM_FrameName(frame), VM_FrameLineTable(frame), VM_FrameSource(frame), frame->currentOffset});

    const uint8_t* at = reinterpret_cast<const uint8_t*>(frame->callRecord);
    for (int32_t depth = 0; depth < frame->callDepth && at != nullptr; ++depth) {
        const VMCallRecord record = ReadRecord(at);
        const CCode* caller = record.savedCode;
        if (caller == nullptr) break;  // the bottom record: nothing called this frame's code
        // The saved pc is where the caller goes on after the call returns.
        places.push_back({caller->name, caller->lineTable, caller->source, record.savedPc});
        at = PreviousRecord(frame, record);
    }
    return places;
}

std::vector<VMCallPlace> VM_WalkCallRecords(const VMExecFrame* frame) {
    std::vector<VMCallPlace> places;
    if (frame == nullptr) return places;
    const uint8_t* at = reinterpret_cast<const uint8_t*>(frame->callRecord);
    for (int32_t depth = 0; depth < frame->callDepth && at != nullptr; ++depth) {
        const VMCallRecord record = ReadRecord(at);
        if (record.savedCode == nullptr) break;
        const uint8_t* previous = PreviousRecord(frame, record);
        // The caller's arguments lie directly above the record before this one.
        const RValue* args = previous != nullptr && record.callerArgCount > 0
                                 ? reinterpret_cast<const RValue*>(previous + sizeof(VMCallRecord))
                                 : nullptr;
        // The arguments are not copied: the pointer leads into the frame's stack block and holds
        // only while that block and the call stay in place.
        places.push_back({record.savedCode, record.savedPc, record.savedSelf, record.savedOther,
                          args != nullptr ? record.callerArgCount : 0, args});
        at = previous;
    }
    return places;
}

void F_DebugGetCallstack(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    const std::vector<VMStackPlace> places = VM_WalkCallStack(VM_CurrentFrame);
    // The old value must go before the kind and pointer that describe it are overwritten.
    RValue_Release(result);
    result->flags = 0;
    result->kind = VALUE_ARRAY;
    result->arr = RValueArray_Create(result);
    if (result->arr == nullptr || !RValueArray_GrowRows(result->arr, 1) ||
        !RValueArray_GrowRow(result->arr, 0, static_cast<int32_t>(places.size()))) {
        return;
    }
    RValue* items = result->arr->rows[0].items;
    for (size_t i = 0; i < places.size(); ++i) {
        RValue_SetString(&items[i], CallStackEntry(places[i]).c_str());
    }
}
