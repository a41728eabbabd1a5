// The tilemap and tile built-ins: tilemap elements and their cells, tile data words, the global and
// per-tilemap masks, and drawing a tilemap or one tile outside the layer drawing.
#include <string>

#include "Files/Background/Background.h"
#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_LayerShared.h"
#include "Files/Graphics/LayerRenderers.h"
#include "Files/Room/Tilemap.h"
#include "Files/Support/Common.h"
#include "Files/Variable/RValueConvert.h"

namespace {

// A tilemap may hold at most this many cells: words past it would not fit the byte count the
// cells are allocated with.
constexpr int64_t kMaxTilemapCells = int64_t{1} << 24;

// The downcast is valid only because LayerFn_ElementOfKind has already matched the element kind; a
// null from it stays null through the cast. With no target room the answer is null too, so callers
// need one test for a missing room, a missing id and an element of another kind.
CLayerTilemapElement* TilemapArg(const RValue* args, CLayer** layerOut = nullptr) {
    return static_cast<CLayerTilemapElement*>(
        LayerFn_ElementOfKind(Layer_GetTargetRoom(), args, 0, kLayerElementTilemap, layerOut));
}

// A missing tilemap is only a console line, while ReportCorrupted goes through ShowError. Keep the
// two apart when adding a built-in, since scripts see them as different severities.
void ReportNotFound(const char* name) { OutputConsole->Output("%s() - couldn't find specified tilemap\n", name); }

void ReportCorrupted(const char* name) { ShowError((std::string(name) + "() - tilemap element corrupted").c_str(), false); }

// The tilemap of args[0] when it has cells; null after the member's report otherwise.
const CLayerTilemapElement* TilemapWithCells(const RValue* args, const char* name) {
    // A null from here means the report is already out, so callers just return and leave their
    // preset result standing. Built-ins that treat a tilemap without cells differently, such as
    // tilemap_set, call TilemapArg themselves.
    const CLayerTilemapElement* tilemap = TilemapArg(args);
    if (tilemap == nullptr) {
        ReportNotFound(name);
        return nullptr;
    }
    if (tilemap->cells == nullptr) {
        ReportCorrupted(name);
        return nullptr;
    }
    return tilemap;
}

// The index of a new word with the masks applied must name a tile of the set; a missing set lets
// every word through.
bool IndexFits(const CLayerTilemapElement* tilemap, uint32_t word) {
    // Only a masked copy of the word is tested; callers go on to store the whole word, flags
    // included. With tileCount 10, index 9 passes and 10 fails, but under an effective mask of 7
    // the index 12 becomes 4 and passes.
    const CBackground* tileSet = Background_Get(tilemap->tileSet);
    if (tileSet == nullptr) return true;
    return static_cast<int64_t>(word & Tilemap_EffectiveMask(tilemap) & kTileIndexMask) < tileSet->tileCount;
}

// --- Tilemap elements ---------------------------------------------------------------------------

BUILTIN(F_LayerTilemapCreate) {
    // The failure answer is written first, so each early return below leaves -1 and only a
    // successful attach replaces it.
    LayerFn_SetReal(result, -1);
    if (!LayerFn_Count(argc, 6, "layer_tilemap_create")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (room == nullptr) return;
    CLayer* layer = LayerFn_LayerArg(room, args, 0);
    if (layer == nullptr) {
        LayerFn_Console("layer_tilemap_create() - could not find specified layer in current room\n");
        return;
    }
    // Both sizes are read before anything is allocated. The product in the test below is taken in
    // 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and slip under the limit.
    const int32_t width = ZVGetInt32(args, 4), height = ZVGetInt32(args, 5);
    // A width or height of 0 makes a tilemap without cells, which the cell built-ins report as
    // 0 by 0. Negative or huge sizes would make the cell count disagree with the grid.
    if (width < 0 || height < 0 || int64_t{width} * height > kMaxTilemapCells) {
        // The limit itself is allowed: 4096 by 4096 is exactly 16777216 cells and passes, while
        // 4097 by 4096 ends here.
        LayerFn_Console("layer_tilemap_create() - invalid tilemap size\n");
        return;
    }
    // Until Layer_AttachElement takes it, the new element belongs to this function, so a failure
    // after this line has to hand it back with Layer_FreeElement.
    auto* tilemap = static_cast<CLayerTilemapElement*>(Layer_AllocElement(kLayerElementTilemap));
    if (tilemap == nullptr) return;
    tilemap->x = ZVGetFloat(args, 1);
    tilemap->y = ZVGetFloat(args, 2);
    // The tile set id is stored as given, without a lookup. IndexFits, PixelTilemap and the tile
    // size getters look it up at the time of use and each handle a set that is not there.
    tilemap->tileSet = ZVGetInt32(args, 3);
    tilemap->width = width;
    tilemap->height = height;
    // Width and height must be set before this call, because the cell count is worked out from the
    // tilemap. The null argument means there are no source words to copy from.
    if (!Tilemap_CopyCells(tilemap, nullptr, Tilemap_CellCount(tilemap))) {
        Layer_FreeElement(tilemap);
        return;
    }
    // The element joins the layer only once it is complete. The last argument tells the attach
    // whether the target room is the one now running, as a script may be building another room.
    LayerFn_SetReal(result, Layer_AttachElement(room, layer, tilemap, room == Run_CurrentRoom));
}

BUILTIN(F_LayerTilemapDestroy) {
    LayerFn_SetReal(result, -1);
    if (!LayerFn_Count(argc, 1, "layer_tilemap_destroy")) return;
    CRoom* room = Layer_GetTargetRoom();
    // The id goes on without a test that it names a tilemap, and nothing is reported when it names
    // no element. The result stays -1 on success as well, so a script cannot tell the outcomes
    // apart by it.
    if (room != nullptr) LayerFn_DestroyElement(room, ZVGetInt32(args, 0));
}

BUILTIN(F_LayerTilemapExists) {
    // The answer is a real 0 or 1 rather than a boolean value, unlike the tilemap setters, which
    // use LayerFn_SetBool.
    LayerFn_SetReal(result, 0);
    if (!LayerFn_Count(argc, 2, "layer_tilemap_exists")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (room == nullptr) return;
    CLayer* layer = LayerFn_LayerArg(room, args, 0);
    if (layer == nullptr) {
        LayerFn_Console("layer_tilemap_exists() - specified tilemap not found\n");
        return;
    }
    // The element must sit on the layer given in args[0]; a tilemap that exists on another layer
    // of the room still answers 0.
    if (LayerFn_LayerHoldsKind(layer, ZVGetInt32(args, 1), kLayerElementTilemap)) LayerFn_SetReal(result, 1);
}

// Finds the tilemap a tile layer loaded from the package carries under the layer's name, not one
// a script made (those have no name).
BUILTIN(F_LayerTilemapGetId) {
    LayerFn_SetReal(result, -1);
    if (!LayerFn_Count(argc, 1, "layer_tilemap_get_id")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (room == nullptr) return;
    CLayer* layer = LayerFn_LayerArg(room, args, 0);
    if (layer == nullptr) {
        LayerFn_Console("layer_tilemap_get_id() - specified tilemap not found\n");
        return;
    }
    // The layer's own name is the search key. When the first element of that name is of another
    // kind, the helper gives -1, which is the same answer as for no match.
    LayerFn_SetReal(result, LayerFn_NamedElementOfKind(layer, layer->name, kLayerElementTilemap));
}

// --- Tilemap fields -----------------------------------------------------------------------------

struct TilemapField {
    // Both the argument-count report and the missing-tilemap report print this name. A descriptor
    // fills in either read or write and leaves the other null, so it may only be used with the
    // template that calls the one it has.
    const char* name;
    bool reportMissing;  // a console line when no tilemap is found
    double (*read)(const CLayerTilemapElement&);
    void (*write)(CLayerTilemapElement&, const RValue* args);  // reads args[1]
};

// Changing the tile set leaves the cells alone. Words already stored are not checked against the
// new set's tile count; IndexFits looks only at words being written.
constexpr TilemapField kSetTileset{"tilemap_tileset", false, nullptr,
                                   [](CLayerTilemapElement& t, const RValue* a) { t.tileSet = ZVGetInt32(a, 1); }};
constexpr TilemapField kSetX{"tilemap_x", false, nullptr,
                             [](CLayerTilemapElement& t, const RValue* a) { t.x = ZVGetFloat(a, 1); }};
constexpr TilemapField kSetY{"tilemap_y", false, nullptr,
                             [](CLayerTilemapElement& t, const RValue* a) { t.y = ZVGetFloat(a, 1); }};
// The mask is kept as an unsigned word, so its top bit is an ordinary bit and the getter below
// hands it back as a positive number, up to 4294967295.
constexpr TilemapField kSetMask{"tilemap_set_mask", true, nullptr,
                                [](CLayerTilemapElement& t, const RValue* a) { t.mask = ZVGetUint32(a, 1); }};
constexpr TilemapField kGetTileset{"tilemap_get_tileset", false,
                                   [](const CLayerTilemapElement& t) -> double { return t.tileSet; }, nullptr};
constexpr TilemapField kGetWidth{"tilemap_get_width", false,
                                 [](const CLayerTilemapElement& t) -> double { return t.width; }, nullptr};
constexpr TilemapField kGetHeight{"tilemap_get_height", false,
                                  [](const CLayerTilemapElement& t) -> double { return t.height; }, nullptr};
constexpr TilemapField kGetX{"tilemap_get_x", false, [](const CLayerTilemapElement& t) -> double { return t.x; },
                             nullptr};
constexpr TilemapField kGetY{"tilemap_get_y", false, [](const CLayerTilemapElement& t) -> double { return t.y; },
                             nullptr};
constexpr TilemapField kGetFrame{"tilemap_get_frame", true,
                                 [](const CLayerTilemapElement& t) -> double { return t.frame; }, nullptr};
constexpr TilemapField kGetMask{"tilemap_get_mask", true,
                                [](const CLayerTilemapElement& t) -> double { return t.mask; }, nullptr};

// The descriptor is a template argument, so each one yields a handler of its own with the plain
// built-in signature the table needs. Pass only descriptors with a write function; a getter's
// descriptor holds null there.
template <const TilemapField& field>
BUILTIN(F_TilemapSetField) {
    // This -1 is also the answer after a successful write: the setters return nothing useful.
    LayerFn_SetReal(result, -1);
    if (!LayerFn_Count(argc, 2, field.name)) return;
    if (CLayerTilemapElement* tilemap = TilemapArg(args))
        field.write(*tilemap, args);
    else if (field.reportMissing)
        ReportNotFound(field.name);
}

// The reading twin of F_TilemapSetField, for descriptors that have a read function. The value
// passes through a double, which holds 32-bit integers and single-precision positions exactly.
template <const TilemapField& field>
BUILTIN(F_TilemapGetField) {
    LayerFn_SetReal(result, -1);
    if (!LayerFn_Count(argc, 1, field.name)) return;
    if (const CLayerTilemapElement* tilemap = TilemapArg(args))
        LayerFn_SetReal(result, field.read(*tilemap));
    else if (field.reportMissing)
        ReportNotFound(field.name);
}

// The tile size of the tilemap's tile set.
template <const char* Name, int32_t CBackground::*Size>
BUILTIN(F_TilemapGetTileSize) {
    LayerFn_SetReal(result, -1);
    if (!LayerFn_Count(argc, 1, Name)) return;
    // A missing tilemap is passed over silently here, while a tilemap whose tile set cannot be
    // found is reported as an error. Both leave -1.
    const CLayerTilemapElement* tilemap = TilemapArg(args);
    if (tilemap == nullptr) return;
    const CBackground* tileSet = Background_Get(tilemap->tileSet);
    if (tileSet == nullptr) {
        ShowError((std::string(Name) + "() - could not find tileset for this map").c_str(), false);
        return;
    }
    // The member pointer picks the field at compile time, so one body serves both width and
    // height.
    LayerFn_SetReal(result, tileSet->*Size);
}
// These are named arrays because a string literal cannot be a template argument; an array with
// static storage can.
constexpr char kGetTileWidth[] = "tilemap_get_tile_width";
constexpr char kGetTileHeight[] = "tilemap_get_tile_height";

BUILTIN(F_TilemapSetGlobalMask) {
    LayerFn_SetReal(result, -1);
    // One mask for all tilemaps, set without a tilemap argument. The result is -1 whether or not
    // the mask was stored.
    if (LayerFn_Count(argc, 1, "tilemap_set_global_mask")) Tilemap_GlobalMask = ZVGetUint32(args, 0);
}

// No argument count is checked, as there is nothing to read from args; the table row records 0
// arguments.
BUILTIN(F_TilemapGetGlobalMask) { LayerFn_SetReal(result, Tilemap_GlobalMask); }

// --- Cells --------------------------------------------------------------------------------------

BUILTIN(F_TilemapGet) {
    LayerFn_SetReal(result, -1);
    if (!LayerFn_Count(argc, 3, "tilemap_get")) return;
    const CLayerTilemapElement* tilemap = TilemapWithCells(args, "tilemap_get");
    if (tilemap == nullptr) return;
    const int32_t column = ZVGetInt32(args, 1), row = ZVGetInt32(args, 2);
    // A cell outside the grid is a quiet -1 with no report. On a 10 by 5 tilemap the columns run
    // from 0 to 9 and the rows from 0 to 4.
    if (column < 0 || row < 0 || column >= tilemap->width || row >= tilemap->height) return;
    LayerFn_SetReal(result, Tilemap_GetCell(tilemap, column, row));
}

BUILTIN(F_TilemapSet) {
    LayerFn_SetBool(result, false);
    if (!LayerFn_Count(argc, 4, "tilemap_set", "wrong number of arguments\n")) return;
    CLayerTilemapElement* tilemap = TilemapArg(args);
    if (tilemap == nullptr) {
        ReportNotFound("tilemap_set");
        return;
    }
    // Here a tilemap without cells is an ordinary case with a console line, whereas tilemap_get
    // reports the same state as an error.
    if (tilemap->cells == nullptr) {
        LayerFn_Console("tilemap_set() - tilemap is 0 by 0, not setting anything\n");
        return;
    }
    // The word comes before the cell in the argument list: args[1] is the word, args[2] the column
    // and args[3] the row.
    const uint32_t word = ZVGetUint32(args, 1);
    const int32_t column = ZVGetInt32(args, 2), row = ZVGetInt32(args, 3);
    // The grid is tested before the tile index, so a write outside the grid answers false in
    // silence even when its index is also out of range.
    if (column < 0 || row < 0 || column >= tilemap->width || row >= tilemap->height) return;
    if (!IndexFits(tilemap, word)) {
        LayerFn_Console("tilemap_set() - tile index outside tile set size\n");
        return;
    }
    // The answer is what the cell write reports, so true means that the word was stored.
    LayerFn_SetBool(result, Tilemap_SetCell(tilemap, column, row, word));
}

// The tilemap of args[0] for the built-ins that address cells by pixel (which need its layer's
// offset): null, after the member's report, when it is missing, has no cells or no tile set. The
// texts of the setter end in a line break.
CLayerTilemapElement* PixelTilemap(const RValue* args, const char* name, CLayer** layer, bool lineBreak = false) {
    // Callers start their layer pointer at null, and both the tilemap and its layer must be found,
    // since the pixel conversion takes the layer as well.
    CLayerTilemapElement* tilemap = TilemapArg(args, layer);
    if (tilemap == nullptr || *layer == nullptr) {
        ReportNotFound(name);
        return nullptr;
    }
    const char* end = lineBreak ? "\n" : "";
    if (tilemap->cells == nullptr) {
        ShowError((std::string(name) + "() - tilemap element corrupted" + end).c_str(), false);
        return nullptr;
    }
    // Requiring the tile set here means that Tilemap_PixelToCell is only reached with a set that
    // can be looked up.
    if (Background_Get(tilemap->tileSet) == nullptr) {
        ShowError((std::string(name) + "() - could not find tileset for this map" + end).c_str(), false);
        return nullptr;
    }
    return tilemap;
}

// The cell under the pixel of arguments first and first + 1, read in that order.
bool PixelArgumentCell(const CLayerTilemapElement* tilemap, const CLayer* layer, const RValue* args, int32_t first,
                       int32_t* column, int32_t* row, bool clamp = true) {
    // Two declarators in one declaration are evaluated left to right. Passing both reads straight
    // to the call below would leave their order, and that of any reports they make, up to the
    // compiler.
    const float x = ZVGetFloat(args, first), y = ZVGetFloat(args, first + 1);
    return Tilemap_PixelToCell(tilemap, layer, x, y, column, row, clamp);
}

BUILTIN(F_TilemapGetAtPixel) {
    LayerFn_SetReal(result, -1);
    if (!LayerFn_Count(argc, 3, "tilemap_get_at_pixel")) return;
    CLayer* layer = nullptr;
    // On failure PixelTilemap has already reported. The test below then short-circuits, so neither
    // the pixel arguments nor the layer pointer is used and -1 stands.
    const CLayerTilemapElement* tilemap = PixelTilemap(args, "tilemap_get_at_pixel", &layer);
    int32_t column = 0, row = 0;
    if (tilemap != nullptr && PixelArgumentCell(tilemap, layer, args, 1, &column, &row))
        LayerFn_SetReal(result, Tilemap_GetCell(tilemap, column, row));
}

BUILTIN(F_TilemapSetAtPixel) {
    LayerFn_SetBool(result, false);
    if (!LayerFn_Count(argc, 4, "tilemap_set_at_pixel")) return;
    CLayer* layer = nullptr;
    CLayerTilemapElement* tilemap = PixelTilemap(args, "tilemap_set_at_pixel", &layer, true);
    if (tilemap == nullptr) return;
    // The word is read before the pixel, which keeps the conversions in argument order; the pixel
    // therefore starts at args[2] here and at args[1] in the getters.
    const uint32_t word = ZVGetUint32(args, 1);
    int32_t column = 0, row = 0;
    if (!PixelArgumentCell(tilemap, layer, args, 2, &column, &row)) return;
    // The same index rule as tilemap_set, applied once the pixel has been turned into a cell. A
    // pixel that gives no cell returns false above without a message.
    if (!IndexFits(tilemap, word)) {
        LayerFn_Console("tilemap_set_at_pixel() - tile index outside tile set count\n");
        return;
    }
    LayerFn_SetBool(result, Tilemap_SetCell(tilemap, column, row, word));
}

template <const char* Name, bool Column>
BUILTIN(F_TilemapGetCellAtPixel) {
    LayerFn_SetReal(result, -1);
    if (!LayerFn_Count(argc, 3, Name)) return;
    CLayer* layer = nullptr;
    // The lookup and its reports match tilemap_get_at_pixel. The difference is the final false
    // below, which turns clamping off in the pixel conversion, and that the answer is a coordinate
    // instead of the cell's word.
    const CLayerTilemapElement* tilemap = PixelTilemap(args, Name, &layer);
    int32_t column = 0, row = 0;
    if (tilemap != nullptr && PixelArgumentCell(tilemap, layer, args, 1, &column, &row, false))
        LayerFn_SetReal(result, Column ? column : row);
}
constexpr char kCellXAtPixel[] = "tilemap_get_cell_x_at_pixel";
constexpr char kCellYAtPixel[] = "tilemap_get_cell_y_at_pixel";

BUILTIN(F_TilemapClear) {
    LayerFn_SetReal(result, -1);
    if (!LayerFn_Count(argc, 2, "tilemap_clear")) return;
    CLayer* layer = nullptr;
    // The layer is fetched only to be tested: a tilemap without one is left alone, without a
    // report.
    CLayerTilemapElement* tilemap = TilemapArg(args, &layer);
    if (tilemap == nullptr || layer == nullptr) return;
    if (tilemap->cells == nullptr) {
        ReportCorrupted("tilemap_clear");
        return;
    }
    // The word is read as signed and then reinterpreted, so -1 fills the cells with all bits set.
    // Unlike the single-cell setters there is no IndexFits test here.
    const auto word = static_cast<uint32_t>(ZVGetInt32(args, 1));
    // The first refused cell write ends the whole fill. Cells already written, which are the rows
    // above and the earlier columns of this row, keep the new word.
    for (int32_t row = 0; row < tilemap->height; ++row)
        for (int32_t column = 0; column < tilemap->width; ++column)
            if (!Tilemap_SetCell(tilemap, column, row, word)) return;
}

// --- Tile data words ----------------------------------------------------------------------------

// Every word built-in reads its word as a signed 32-bit integer and answers an integer.
struct WordOp {
    const char* report;  // the name the count report carries
    // Also the bound on what apply may touch: an operation with a count of 1 must not read
    // args[1].
    int32_t argc;
    int32_t (*apply)(int32_t word, const RValue* args);
};

// Brings the unsigned bit constants to the signed type of the words, so the operators below work
// on int32_t throughout and a result with the top bit set comes back negative.
constexpr int32_t Bit(uint32_t bits) { return static_cast<int32_t>(bits); }
// A flag argument sets its bit when, read as a real and taken in single precision, it exceeds 0.5.
int32_t WithFlag(int32_t word, const RValue* args, uint32_t bit) {
    // Exactly 0.5 clears the bit and 0.6 sets it. The single-precision step matters just above the
    // limit: 0.50000001 rounds to 0.5 and clears. Bits other than the given one are kept.
    return static_cast<float>(ZVGetReal(args, 1)) > 0.5f ? (word | Bit(bit)) : (word & ~Bit(bit));
}
// Everything outside the index field, so tile_set_empty and tile_set_index also keep high bits
// that have no getter here.
constexpr int32_t kFlagBits = Bit(~kTileIndexMask);

// The getters report under the tilemap_tile_ names; games match these texts.
constexpr WordOp kGetEmpty{"tilemap_tile_get_empty", 1,
                           [](int32_t w, const RValue*) { return (w & Bit(kTileIndexMask)) == 0 ? 1 : 0; }};
constexpr WordOp kGetIndex{"tilemap_tile_get_index", 1, [](int32_t w, const RValue*) { return w & Bit(kTileIndexMask); }};
// The shift copies the sign bit downwards when bit 31 is set, and the final & 1 drops those
// copies: for a word with only bit 31 set the shift gives -8, and the answer is 0.
constexpr WordOp kGetMirror{"tilemap_tile_get_mirror", 1, [](int32_t w, const RValue*) { return (w >> 28) & 1; }};
constexpr WordOp kGetFlip{"tilemap_tile_get_flip", 1, [](int32_t w, const RValue*) { return (w >> 29) & 1; }};
constexpr WordOp kGetRotate{"tilemap_tile_get_rotate", 1, [](int32_t w, const RValue*) { return (w >> 30) & 1; }};
constexpr WordOp kSetEmpty{"tile_set_empty", 1, [](int32_t w, const RValue*) { return w & kFlagBits; }};
// The index is not masked: its bits above the index field reach the flags.
constexpr WordOp kSetIndex{"tile_set_index", 2,
                           [](int32_t w, const RValue* a) { return ZVGetInt32(a, 1) | (w & kFlagBits); }};
constexpr WordOp kSetMirror{"tile_set_mirror", 2, [](int32_t w, const RValue* a) { return WithFlag(w, a, kTileMirror); }};
constexpr WordOp kSetFlip{"tile_set_flip", 2, [](int32_t w, const RValue* a) { return WithFlag(w, a, kTileFlip); }};
constexpr WordOp kSetRotate{"tile_set_rotate", 2, [](int32_t w, const RValue* a) { return WithFlag(w, a, kTileRotate); }};

template <const WordOp& op>
BUILTIN(F_TileWord) {
    LayerFn_SetReal(result, -1);
    if (!LayerFn_Count(argc, op.argc, op.report)) return;
    // The word argument is converted before apply runs, so argument 0 is read before argument 1.
    LayerFn_SetReal(result, op.apply(ZVGetInt32(args, 0), args));
}

// --- Drawing outside the layers -----------------------------------------------------------------

// Both draw at the calling instance's depth; without one, at depth 0.
float CallerDepth(const CInstance* self) { return self != nullptr ? self->i_depth : 0.0f; }

BUILTIN(F_DrawTilemap) {
    LayerFn_SetReal(result, -1);
    if (!LayerFn_Count(argc, 3, "draw_tilemap")) return;
    const CLayerTilemapElement* tilemap = TilemapWithCells(args, "draw_tilemap");
    if (tilemap == nullptr) return;
    const float x = ZVGetFloat(args, 1), y = ZVGetFloat(args, 2);
    // No layer is passed: the position comes from the script's x and y. The result stays -1 after
    // drawing.
    LayerRenderer_Tilemap(Draw_CurrentViewRect(), nullptr, tilemap, x, y, CallerDepth(self));
}

BUILTIN(F_DrawTile) {
    LayerFn_SetReal(result, -1);
    if (!LayerFn_Count(argc, 5, "draw_tile")) return;
    // Here args[0] is a tile set id and not an element id, so no tilemap, layer or room is
    // involved.
    const CBackground* tileSet = Background_Get(ZVGetInt32(args, 0));
    if (tileSet == nullptr) {
        LayerFn_Console("draw_tile() - couldn't find specified tilemap\n");
        return;
    }
    // The masks do not apply here.
    const auto word = static_cast<uint32_t>(ZVGetInt32(args, 1));
    // The index must be below the tile count: with 10 tiles, 9 is drawn and 10 is refused.
    // Widening to 64 bits compares the unsigned index by value.
    if (static_cast<int64_t>(TileData_Index(word)) >= tileSet->tileCount) {
        LayerFn_Console("draw_tile() - tile index outside tile set count\n");
        return;
    }
    const int32_t frame = ZVGetInt32(args, 2);
    const float x = ZVGetFloat(args, 3), y = ZVGetFloat(args, 4);
    // The whole word is handed on and not just the index, so its flag bits reach the drawing code.
    Tile_DrawFromTileset(Draw_CurrentViewRect(), tileSet, word, frame, x, y, CallerDepth(self));
}

// The order is the registration order, so rows should not be moved. The last number of a row has
// to agree with the count its handler passes to LayerFn_Count, and a templated handler must be
// paired with a descriptor of its own kind.
constexpr BuiltinRow kTilemapRows[] = {
    {"layer_tilemap_get_id", "layer V -> id", F_LayerTilemapGetId, 1},
    {"layer_tilemap_exists", "layer V, element I -> bool", F_LayerTilemapExists, 2},
    {"layer_tilemap_create", "layer V, x F, y F, tile set I, width I, height I -> id", F_LayerTilemapCreate, 6},
    {"layer_tilemap_destroy", "element I", F_LayerTilemapDestroy, 1},
    {"tilemap_tileset", "element I, tile set I", F_TilemapSetField<kSetTileset>, 2},
    {"tilemap_x", "element I, value F", F_TilemapSetField<kSetX>, 2},
    {"tilemap_y", "element I, value F", F_TilemapSetField<kSetY>, 2},
    {"tilemap_set", "element I, word I, column I, row I -> bool", F_TilemapSet, 4},
    {"tilemap_set_at_pixel", "element I, word I, x F, y F -> bool", F_TilemapSetAtPixel, 4},
    {"tilemap_get_tileset", "element I -> id", F_TilemapGetField<kGetTileset>, 1},
    {"tilemap_get_tile_width", "element I -> real", F_TilemapGetTileSize<kGetTileWidth, &CBackground::tileWidth>, 1},
    {"tilemap_get_tile_height", "element I -> real", F_TilemapGetTileSize<kGetTileHeight, &CBackground::tileHeight>, 1},
    {"tilemap_get_width", "element I -> real", F_TilemapGetField<kGetWidth>, 1},
    {"tilemap_get_height", "element I -> real", F_TilemapGetField<kGetHeight>, 1},
    {"tilemap_get_x", "element I -> real", F_TilemapGetField<kGetX>, 1},
    {"tilemap_get_y", "element I -> real", F_TilemapGetField<kGetY>, 1},
    {"tilemap_get", "element I, column I, row I -> real", F_TilemapGet, 3},
    {"tilemap_get_at_pixel", "element I, x F, y F -> real", F_TilemapGetAtPixel, 3},
    {"tilemap_get_cell_x_at_pixel", "element I, x F, y F -> real", F_TilemapGetCellAtPixel<kCellXAtPixel, true>, 3},
    {"tilemap_get_cell_y_at_pixel", "element I, x F, y F -> real", F_TilemapGetCellAtPixel<kCellYAtPixel, false>, 3},
    {"tilemap_clear", "element I, word I", F_TilemapClear, 2},
    {"draw_tilemap", "element I, x F, y F", F_DrawTilemap, 3},
    {"draw_tile", "tile set I, word I, frame I, x F, y F", F_DrawTile, 5},
    {"tilemap_set_global_mask", "mask I", F_TilemapSetGlobalMask, 1},
    {"tilemap_get_global_mask", "-> real", F_TilemapGetGlobalMask, 0},
    {"tilemap_set_mask", "element I, mask I", F_TilemapSetField<kSetMask>, 2},
    {"tilemap_get_mask", "element I -> real", F_TilemapGetField<kGetMask>, 1},
    {"tilemap_get_frame", "element I -> real", F_TilemapGetField<kGetFrame>, 1},
    {"tile_set_empty", "word I -> real", F_TileWord<kSetEmpty>, 1},
    {"tile_set_index", "word I, index I -> real", F_TileWord<kSetIndex>, 2},
    {"tile_set_flip", "word I, flag F -> real", F_TileWord<kSetFlip>, 2},
    {"tile_set_mirror", "word I, flag F -> real", F_TileWord<kSetMirror>, 2},
    {"tile_set_rotate", "word I, flag F -> real", F_TileWord<kSetRotate>, 2},
    {"tile_get_empty", "word I -> bool", F_TileWord<kGetEmpty>, 1},
    {"tile_get_index", "word I -> real", F_TileWord<kGetIndex>, 1},
    {"tile_get_flip", "word I -> bool", F_TileWord<kGetFlip>, 1},
    {"tile_get_mirror", "word I -> bool", F_TileWord<kGetMirror>, 1},
    {"tile_get_rotate", "word I -> bool", F_TileWord<kGetRotate>, 1},
};

}  // namespace

// The span only points at the table, which has static storage, so it stays valid for the whole
// run.
std::span<const BuiltinRow> LayerFn_TilemapRows() { return kTilemapRows; }
