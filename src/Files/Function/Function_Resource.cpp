// The asset family's registration: one table of segments in the order scripts see the names.
#include "Files/Function/Function_Resource.h"

#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_FontAsset.h"
#include "Files/Graphics/Bitmap32.h"
#include "Files/Platform/TBitmap.h"
#include "Files/Support/Common.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Function/Function_TimeLine.h"
#include "Files/Runner/GameHeader.h"

namespace {

// Feeds the asset tables to the script function registry and gives handlers two helpers, one
// turning a grabbed bitmap into a 32-bit image, the other walking a script array of indices.
// InitResourceFunctions reads the header's version flag once and passes it to the row segments, so
// the header must be filled in first. Rows that carry a format are then filtered here against that
// flag.
bool Registers(RowFormat format, bool newerFormat) {
    switch (format) {
        case RowFormat::kNewerOnly: return newerFormat;
        case RowFormat::kOlderOnly: return !newerFormat;
        case RowFormat::kAll: break;
    }
    return true;
}

}  // namespace

void Resource_AddRows(std::span<const ResourceRow> rows, bool newerFormat) {
    for (const ResourceRow& r : rows)
        if (Registers(r.format, newerFormat)) Code_AddFunction(r.row.name, r.row.handler, r.row.argc, r.row.takes, r.row.signature);
}

// Plain rows carry no format, so the flag is ignored; the parameter lets them be registered with
// the same call as filtered segments.
void Resource_AddRows(std::span<const BuiltinRow> rows, bool) {
    Code_AddFunctions(rows.data(), rows.size());
}

void InitResourceFunctions() {
    const bool newer = g_GameHeader.isVersion2;
    Resource_AddRows(Resource_SpriteRows(), newer);
    Resource_AddRows(Resource_BackgroundRows(), newer);
    Resource_AddRows(Resource_SoundRows(), newer);
    Resource_AddRows(kFontAssetBuiltinRows, newer);
    Resource_AddRows(Resource_ScriptAndPathRows(), newer);
    TimeLine_RegisterFunctions();
    Resource_AddRows(Resource_ObjectRoomAssetRows(), newer);
}

// Takes ownership of the grab: it is freed on every return, including the failures that yield
// null.
std::unique_ptr<CBitmap32> Resource_TakeGrab(TBitmap* grabbed) {
    const std::unique_ptr<TBitmap> owned(grabbed);
    if (owned == nullptr || owned->GetPixelFormat() != kBitmap32Bit || owned->GetPixels() == nullptr) return nullptr;
    const int32_t w = owned->GetWidth(), h = owned->GetHeight();
    // The byte count passed below is w * h * 4, so rows must be unpadded and the stride positive:
    // width 10 needs exactly 40, and 48 or -40 is refused. Widening to 64 bits keeps w * 4 from
    // overflowing.
    if (w <= 0 || h <= 0 || int64_t{owned->GetStride()} != int64_t{w} * 4) return nullptr;
    // A grab holds the device's read-back bytes in R, G, B, A order, not the B, G, R, A of a
    // bitmap read from a file: read as the latter, red and blue would trade places.
    std::unique_ptr<CBitmap32> image(CBitmap32::FromRGBA(owned->GetPixels(), size_t(w) * size_t(h) * 4, w, h));
    if (image == nullptr || !image->IsValid()) return nullptr;
    return image;
}

double Resource_ForEachIndex(const RValue& value, const IndexArrayTexts& texts, bool (*visit)(int32_t, bool),
                             bool prefetch) {
    if (value.Kind() != VALUE_ARRAY) {
        OutputConsole->Output("%s", texts.notArray);
        return -1;
    }
    const RValueArray* array = value.arr;
    if (array == nullptr || array->rowCount != 1) {
        OutputConsole->Output("%s", texts.badArray);
        return -1;
    }
    // An empty row skips the loop and returns 0.
    const RValueArrayRow& row = array->rows[0];
    for (int32_t i = 0; i < row.length; ++i) {
        const RValue& element = row.items[i];
        const uint32_t kind = element.Kind();
        if (kind != VALUE_REAL && kind != VALUE_INT32 && kind != VALUE_INT64 && kind != VALUE_BOOL) {
            // This text is itself the format string, so it must consume exactly one int, the
            // element's position. A bad element doesn't fail the call: 3, "a", 5 visits 3, reports
            // 1, visits 5 and returns 0.
            OutputConsole->Output(texts.wrongType, i);
            continue;
        }
        // A false from the visitor ends the walk, but earlier visits are not undone.
        if (!visit(ZVGetInt32(&element, 0), prefetch)) return -1;
    }
    return 0;
}
