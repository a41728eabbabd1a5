// Two pieces of a saved game: the globals record (every global variable, then the declared-
// globals flags) and one instance record (a fixed 256-byte block of fields, then the instance's
// named variables and numbered variables). Both are little-endian, each value at the buffer's
// alignment (no padding at alignment 1, as in a saved game's file).
//
// Saved games are read back from files a player can edit. Each reader first walks the whole
// record over the bytes; a record that is cut short, carries a count larger than its bytes
// could hold or a damaged value is refused (false) before anything is changed.
#pragma once
#include <cstdint>
#include <vector>

#include "Files/Variable/RValue.h"

class CInstance;
class IBuffer;

// Bytes of the instance record's fixed part.
constexpr int32_t kInstanceRecordFixedBytes = 256;

void Variable_SaveGlobals(IBuffer* buffer);
// Reads the globals record into the global object. A stored global count other than the game's
// is the fatal "Save game format has changed"; the game's count of values is read either way.
// The declared-globals flags read become the flag table (freed when the record has none); flags,
// when given, receives a copy.
bool Variable_LoadGlobals(IBuffer* buffer, std::vector<uint8_t>* flags);

// Variable_LoadGlobals in two halves, for a saved game that applies its blocks only once all of
// them have read: the record read into values of its own (owned until applied; a stored count other
// than the game's is the fatal error as it is read), then moved into the global object.
struct SavedGlobals {
    SavedGlobals() = default;
    SavedGlobals(const SavedGlobals&) = delete;
    SavedGlobals& operator=(const SavedGlobals&) = delete;
    ~SavedGlobals();
    std::vector<RValue> values;
    // The slot each value goes to (-1: none), when the record named what the saving process made at
    // run time; empty: value n goes to slot n.
    std::vector<int32_t> slots;
    std::vector<uint8_t> flags;
};
bool Variable_ParseGlobals(IBuffer* buffer, SavedGlobals* out);
void Variable_ApplyGlobals(SavedGlobals* saved);

// Writes the instance record; a dirty bounding box is computed first.
void Instance_SaveToBuffer(CInstance* instance, IBuffer* buffer);
// Reads an instance record written for an instance of the same shape (object mode, slot count).
// The object's lists are joined only when addToObjectList is set and the instance is active.
bool Instance_LoadFromBuffer(CInstance* instance, IBuffer* buffer, bool addToObjectList);
