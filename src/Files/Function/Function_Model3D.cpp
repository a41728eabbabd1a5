// The d3d_model_ built-ins of older games: the model table, the sixteen commands a model records,
// drawing, and the text form in files and buffers. A model is named by its index; an index that
// names no model does nothing.
#include <bit>
#include <string>

#include "Files/Function/Function_3D.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Model3D.h"
#include "Files/IO/FileSystem.h"
#include "Files/IO/LoadSave.h"
#include "Files/Support/Common.h"
#include "Files/Variable/RValueConvert.h"

namespace {

// Argument 0 names the model in the built-ins that take one. This merely converts it; whether the
// model exists is settled later, by the GR_3D functions or by an explicit check.
int32_t ModelArg(RValue* args) { return ZVGetInt32(args, 0); }

// One command from the arguments after the model, read as its kind's slots say.
template <uint32_t Kind>
void F_D3DModelCommand(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
    // Each kind gets its own instantiation, driven by its string in kModelCommandSlots. Letter i
    // describes script argument i + 1, because argument 0 is the model. The loop does not look at
    // argc, so the count registered for a kind must be at least its number of letters plus one.
    const int32_t model = ModelArg(args);
    ModelCommand c;
    c.kind = Kind;
    const char* slots = kModelCommandSlots[Kind];
    for (int i = 0; slots[i] != '\0'; ++i) {
        switch (slots[i]) {
            // Slots are 32-bit integers, so a float is stored by its bit pattern: 1.0f becomes
            // 0x3F800000. A plain numeric cast would store 1 and drop the fraction of a value such
            // as 0.5.
            case 'f': c.slots[i] = std::bit_cast<uint32_t>(ZVGetFloat(args, i + 1)); break;
            case 'b': c.slots[i] = ZVGetBool(args, i + 1) ? 1u : 0u; break;
            // Signed integers keep their 32 bits in the unsigned slot, so -1 is stored as
            // 0xFFFFFFFF and casts back to -1.
            default: c.slots[i] = static_cast<uint32_t>(ZVGetInt32(args, i + 1)); break;
        }
    }
    GR_3D_ModelAddCommand(model, c);
}

BUILTIN(F_D3DModelCreate) { RValue_SetReal(result, double(GR_3D_ModelCreate())); }
BUILTIN(F_D3DModelDestroy) { GR_3D_ModelDestroy(ModelArg(args)); }
BUILTIN(F_D3DModelClear) { GR_3D_ModelClear(ModelArg(args)); }

// Save area first, then the game folder; 1 when either holds the file, whatever its text.
BUILTIN(F_D3DModelLoad) {
    const int32_t model = ModelArg(args);
    const char* name = ZVGetString(args, 1);
    if (name == nullptr) return;
    std::string path;
    // A file of the same name in the save area hides the one shipped with the game, so a model the
    // player's game has saved is the one loaded.
    if (LoadSave_SaveFileExists(name))
        path = LoadSave_ResolveSavePath(name);
    else if (LoadSave_BundleFileExists(name))
        path = LoadSave_ResolveBundlePath(name);
    // Covers a name found in neither place as well as one that resolves to nothing. The result is
    // not written in either case.
    if (path.empty()) {
        OutputConsole->Output("d3d_model_load - unable to find file %s\n", name);
        return;
    }
    RValue_SetReal(result, 1.0);
    GR_3D_ModelLoad(model, path.c_str());
}

BUILTIN(F_D3DModelSave) {
    const int32_t model = ModelArg(args);
    const char* name = ZVGetString(args, 1);
    // Checked before the path is worked out, so an index without a model creates no folders.
    if (name == nullptr || !GR_3D_ModelExists(model)) return;
    const std::string path = LoadSave_ResolveSavePath(name);
    if (path.empty()) return;
    // Opening a file for writing does not create missing folders, so a name such as "models/a.txt"
    // needs its parent made first.
    File_EnsureParentDirectory(path.c_str());
    GR_3D_ModelSave(model, path.c_str());
}

BUILTIN(F_D3DModelLoadBuffer) {
    OutputConsole->Output("Calling d3d_model_load_buffer");
    const int32_t model = ModelArg(args);
    GR_3D_ModelLoadBuffer(model, ZVGetInt32(args, 1));
}

BUILTIN(F_D3DModelSaveBuffer) {
    const int32_t model = ModelArg(args);
    GR_3D_ModelSaveBuffer(model, ZVGetInt32(args, 1));
}

BUILTIN(F_D3DModelDraw) {
    const int32_t model = ModelArg(args);
    // The position is converted in its own statement, which fixes the left-to-right order. C++
    // leaves the order open between the arguments of a single call.
    const float x = ZVGetFloat(args, 1), y = ZVGetFloat(args, 2), z = ZVGetFloat(args, 3);
    GR_3D_ModelDraw(model, x, y, z, Graphics_TextureArg(args, 4));
}

// The handler and its argument count are template arguments, so they are fixed at compile time and
// the whole table can be constexpr.
template <TRoutine Handler, int32_t Count>
constexpr ResourceRow Row(const char* name, const char* signature) {
    return Older<Handler, Count>(name, signature);
}
// Count includes the model, so it is one more than the values the command records: a vertex with
// x, y and z is registered with 4.
template <uint32_t Kind, int32_t Count>
constexpr ResourceRow CommandRow(const char* name, const char* signature) {
    return Older<F_D3DModelCommand<Kind>, Count>(name, signature);
}

// The number in each CommandRow selects the slot string and is stored as the command's kind, so it
// must agree with kModelCommandSlots. The colour and color spellings share a kind and record
// identical commands.
constexpr ResourceRow kModelRows[] = {
    Row<F_D3DModelCreate, 0>("d3d_model_create", "-> id"),
    Row<F_D3DModelDestroy, 1>("d3d_model_destroy", "model I"),
    Row<F_D3DModelClear, 1>("d3d_model_clear", "model I"),
    Row<F_D3DModelLoad, 2>("d3d_model_load", "model I, file name S -> bool"),
    Row<F_D3DModelSave, 2>("d3d_model_save", "model I, file name S"),
    Row<F_D3DModelLoadBuffer, 2>("d3d_model_load_buffer", "model I, buffer index I"),
    Row<F_D3DModelSaveBuffer, 2>("d3d_model_save_buffer", "model I, buffer index I"),
    Row<F_D3DModelDraw, 5>("d3d_model_draw", "model I, x F, y F, z F, texture V"),
    CommandRow<0, 2>("d3d_model_primitive_begin", "model I, kind F"),
    CommandRow<1, 1>("d3d_model_primitive_end", "model I"),
    CommandRow<2, 4>("d3d_model_vertex", "model I, x F, y F, z F"),
    CommandRow<3, 6>("d3d_model_vertex_colour", "model I, x F, y F, z F, colour I, alpha F"),
    CommandRow<3, 6>("d3d_model_vertex_color", "model I, x F, y F, z F, colour I, alpha F"),
    CommandRow<4, 6>("d3d_model_vertex_texture", "model I, x F, y F, z F, u F, v F"),
    CommandRow<5, 8>("d3d_model_vertex_texture_colour", "model I, x F, y F, z F, u F, v F, colour I, alpha F"),
    CommandRow<5, 8>("d3d_model_vertex_texture_color", "model I, x F, y F, z F, u F, v F, colour I, alpha F"),
    CommandRow<6, 7>("d3d_model_vertex_normal", "model I, x F, y F, z F, nx F, ny F, nz F"),
    CommandRow<7, 9>("d3d_model_vertex_normal_colour", "model I, x F, y F, z F, nx F, ny F, nz F, colour I, alpha F"),
    CommandRow<7, 9>("d3d_model_vertex_normal_color", "model I, x F, y F, z F, nx F, ny F, nz F, colour I, alpha F"),
    CommandRow<8, 9>("d3d_model_vertex_normal_texture", "model I, x F, y F, z F, nx F, ny F, nz F, u F, v F"),
    CommandRow<9, 11>("d3d_model_vertex_normal_texture_colour", "model I, x F, y F, z F, nx F, ny F, nz F, u F, v F, colour I, alpha F"),
    CommandRow<9, 11>("d3d_model_vertex_normal_texture_color", "model I, x F, y F, z F, nx F, ny F, nz F, u F, v F, colour I, alpha F"),
    CommandRow<10, 9>("d3d_model_block", "model I, x1 F, y1 F, z1 F, x2 F, y2 F, z2 F, hrepeat F, vrepeat F"),
    CommandRow<11, 11>("d3d_model_cylinder", "model I, x1 F, y1 F, z1 F, x2 F, y2 F, z2 F, hrepeat F, vrepeat F, closed B, steps I"),
    CommandRow<12, 11>("d3d_model_cone", "model I, x1 F, y1 F, z1 F, x2 F, y2 F, z2 F, hrepeat F, vrepeat F, closed B, steps I"),
    CommandRow<13, 10>("d3d_model_ellipsoid", "model I, x1 F, y1 F, z1 F, x2 F, y2 F, z2 F, hrepeat F, vrepeat F, steps I"),
    CommandRow<14, 9>("d3d_model_wall", "model I, x1 F, y1 F, z1 F, x2 F, y2 F, z2 F, hrepeat F, vrepeat F"),
    CommandRow<15, 9>("d3d_model_floor", "model I, x1 F, y1 F, z1 F, x2 F, y2 F, z2 F, hrepeat F, vrepeat F"),
};
// The 28 are 8 model functions, 16 command kinds and 4 second spellings, for kinds 3, 5, 7 and 9.
// A row added or removed has to be matched here or the build stops.
static_assert(std::size(kModelRows) == 28, "the model family registers 28 names");

}  // namespace

// The span refers to a table with static storage, so it stays valid for the whole run.
std::span<const ResourceRow> Model3D_Rows() { return kModelRows; }
