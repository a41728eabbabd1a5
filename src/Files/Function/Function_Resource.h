// The asset built-ins: sprites, backgrounds, legacy sound assets, fonts, scripts, paths, time
// lines, objects, rooms and the asset lookup, registered by InitResourceFunctions as one family.
//
// Some names exist only in newer-format games and some only in older ones; each segment marks
// its rows with the games that register them, and the registration keeps the order of the rows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Arguments.h"

enum class RowFormat : uint8_t {
    kAll,
    kNewerOnly,  // header major version 2 or more
    kOlderOnly,
};

struct ResourceRow {
    BuiltinRow row;
    RowFormat format = RowFormat::kAll;
};

// The segments in registration order (the font rows join between the sounds and the scripts).
std::span<const ResourceRow> Resource_SpriteRows();
std::span<const ResourceRow> Resource_BackgroundRows();
std::span<const ResourceRow> Resource_SoundRows();
std::span<const ResourceRow> Resource_ScriptAndPathRows();
std::span<const ResourceRow> Resource_ObjectRoomAssetRows();

// Adds the rows a game of that format registers, in order.
void Resource_AddRows(std::span<const ResourceRow> rows, bool newerFormat);
void Resource_AddRows(std::span<const BuiltinRow> rows, bool newerFormat);

template <TRoutine Handler, int32_t Count>
constexpr ResourceRow Resource_Row(const char* name, const char* signature, RowFormat format = RowFormat::kAll) {
    return {{name, signature, WithArgumentCount<Handler, Count>, Count}, format};
}
// The forms whose older meaning takes more arguments read the count themselves; takes lists them.
constexpr ResourceRow Resource_CountedRow(const char* name, const char* signature, TRoutine handler, int32_t count,
                                         BuiltinArgCounts takes) {
    return {{name, signature, handler, count, takes}, RowFormat::kAll};
}

class CBitmap32;
class TBitmap;
// A grabbed rectangle (screen or surface) as a bitmap with its alpha, the grab freed; null when
// nothing came back.
std::unique_ptr<CBitmap32> Resource_TakeGrab(TBitmap* grabbed);

// The texts of the *_multi residency built-ins about their array argument.
struct IndexArrayTexts {
    const char* notArray;
    const char* badArray;
    const char* wrongType;  // "%d": the element's position
};
// Walks a one-row array of indices, calling visit on each number (a non-number prints wrongType
// and is skipped); visit returning false ends the walk. The built-in's result: -1 for a bad
// argument or a walk ended early, else 0.
double Resource_ForEachIndex(const RValue& value, const IndexArrayTexts& texts, bool (*visit)(int32_t index, bool prefetch),
                             bool prefetch);

// Whether the index names something; when it does not, the text is reported and the result
// becomes `missing`.
bool Resource_Require(RValue* result, bool exists, const char* text, double missing);

// Texts without a final line break go through ErrorReport (non-fatal, with the call stack); texts
// ending in one are lines on the output console.
void Resource_Report(const char* text);

// Runs the script with copies of count arguments (at most 15) and puts its result in result; an
// error the script leaves in the interpreter is reported through Resource_Report.
void Resource_ExecuteScript(int32_t index, CInstance* self, CInstance* other, int32_t count, const RValue* args,
                            RValue* result);
