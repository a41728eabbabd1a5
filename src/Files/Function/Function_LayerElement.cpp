// The background, sprite and single-tile element built-ins: creating and destroying elements,
// finding them by layer and name, and one setting each. Setters answer -1; a getter answers its
// setting, or its own default when the id names no element of its kind. An id of the wrong kind
// is silent.
#include <array>
#include <string>

#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_LayerShared.h"
#include "Files/Variable/RValueConvert.h"

namespace {

// The settings of each kind, or null for an element of another kind (or a background without its
// record).
LayerBackgroundRecord* BackgroundOf(CLayerElement* e) {
    // The kind tag is tested before the downcast, because static_cast checks nothing at run time.
    // Unlike the two helpers below, this one returns the separate record the element points to, so
    // a caller must handle null even for a true background element.
    return e != nullptr && e->kind == kLayerElementBackground ? static_cast<CLayerBackgroundElement*>(e)->background
                                                              : nullptr;
}
// Null goes in and null comes out, so the result of an element lookup can be handed over without a
// test of its own.
CLayerSpriteElement* SpriteOf(CLayerElement* e) {
    return e != nullptr && e->kind == kLayerElementSprite ? static_cast<CLayerSpriteElement*>(e) : nullptr;
}
// Also used directly by the two region functions, which handle four fields at once and so do not
// fit the one-setting table.
CLayerTileElement* TileOf(CLayerElement* e) {
    return e != nullptr && e->kind == kLayerElementTile ? static_cast<CLayerTileElement*>(e) : nullptr;
}

// How args[1] becomes the stored type.
bool ReadFlag(const RValue* a) { return ZVGetBool(a, 1); }  // more than 0.5
// Index 1 is fixed in all these readers: args[0] holds the element id and args[1] the new value. A
// setter must therefore have checked its count of two before a reader runs.
int32_t ReadInt(const RValue* a) { return ZVGetInt32(a, 1); }
float ReadReal(const RValue* a) { return ZVGetFloat(a, 1); }
// Tiles read their flag and colour as reals: any value but 0 shows the tile, and the colour is the
// real truncated toward zero with its low 32 bits kept.
bool ReadNonZero(const RValue* a) { return ZVGetReal(a, 1) != 0.0; }
// The steps through unsigned types keep the low 32 bits without a floating-point conversion that
// could overflow. For example 4294967295.0 becomes 0xFFFFFFFF and is stored as -1, 4294967301.0 is
// stored as 5, and -1.5 is stored as -1.
int32_t ReadTruncated(const RValue* a) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Number_Trunc64(ZVGetReal(a, 1)))));
}

// One setting of one kind: the name its count report carries, the getter's default, and how it is
// read or written (exactly one of the two).
struct ElementField {
    // Passed to LayerFn_Count, so it is the text a wrong argument count is reported under. It need
    // not equal the name in the function table.
    const char* report;
    // F_ElementGet answers this when there is no target room. Setters fill it with -1 only to
    // complete the initialiser; F_ElementSet does not look at it.
    double fallback;
    // Must accept a null element, since F_ElementGet passes on the lookup result untested. Null in
    // a setter's entry.
    double (*read)(CLayerElement*);
    // Called with a non-null element, though possibly one of another kind, which it must leave
    // alone. Null in a getter's entry.
    void (*write)(CLayerElement*, const RValue*);
};

// The lambda captures nothing, so it converts to a plain function pointer and the entry can be
// constexpr, which its use as a template argument relies on. Of returns null for an element of
// another kind, and then nothing is written.
#define ELEMENT_SET(var, report, Of, field, Read)                                              \
    constexpr ElementField var{report, -1, nullptr, [](CLayerElement* e, const RValue* a) {    \
                                   if (auto* r = Of(e)) r->field = Read(a);                    \
                               }}
// The fallback is pasted in twice: into the entry for the case without a room, and into the lambda
// for an element that is missing or of another kind. A lambda without captures cannot reach the
// entry's copy by itself, and taking both from one macro argument keeps them equal. Flags,
// integers and floats all leave as double.
#define ELEMENT_GET(var, report, fallback, Of, field)                                          \
    constexpr ElementField var{report, fallback,                                               \
                               [](CLayerElement* e) -> double {                                \
                                   const auto* r = Of(e);                                      \
                                   return r != nullptr ? static_cast<double>(r->field) : (fallback); \
                               },                                                              \
                               nullptr}

// Background flags go through ReadFlag, so 0.5 turns a setting off and 0.6 turns it on.
ELEMENT_SET(kBgVisible, "layer_background_visible", BackgroundOf, visible, ReadFlag);
ELEMENT_SET(kBgHTiled, "layer_background_htiled", BackgroundOf, htiled, ReadFlag);
ELEMENT_SET(kBgVTiled, "layer_background_vtiled", BackgroundOf, vtiled, ReadFlag);
ELEMENT_SET(kBgXScale, "layer_background_xscale", BackgroundOf, xscale, ReadReal);
ELEMENT_SET(kBgYScale, "layer_background_yscale", BackgroundOf, yscale, ReadReal);
ELEMENT_SET(kBgStretch, "layer_background_stretch", BackgroundOf, stretch, ReadFlag);
// Backgrounds and sprites take the colour through ReadInt, while tiles use ReadTruncated. The two
// conversions are separate on purpose of the stored entry, so changing one kind's reader leaves
// the others as they are.
ELEMENT_SET(kBgBlend, "layer_background_blend", BackgroundOf, blend, ReadInt);
ELEMENT_SET(kBgAlpha, "layer_background_alpha", BackgroundOf, alpha, ReadReal);
// The frame is stored as a real, so a fractional index is not cut to a whole number here.
ELEMENT_SET(kBgIndex, "layer_background_index", BackgroundOf, frame, ReadReal);
ELEMENT_SET(kBgSpeed, "layer_background_speed", BackgroundOf, speed, ReadReal);
// layer_background_change runs this handler too, and reports under this name.
ELEMENT_SET(kBgSprite, "layer_background_sprite", BackgroundOf, sprite, ReadInt);
// A missing background reads as visible and, further down, as having scale 1, while its flags for
// tiling and stretching read as 0. A script cannot tell these defaults from real settings.
ELEMENT_GET(kBgGetVisible, "layer_background_get_visible", 1, BackgroundOf, visible);
// The fallback -1 equals the answer for a wrong argument count, so here the two cases look the
// same to the script.
ELEMENT_GET(kBgGetSprite, "layer_background_get_sprite", -1, BackgroundOf, sprite);
ELEMENT_GET(kBgGetHTiled, "layer_background_get_htiled", 0, BackgroundOf, htiled);
ELEMENT_GET(kBgGetVTiled, "layer_background_get_vtiled", 0, BackgroundOf, vtiled);
ELEMENT_GET(kBgGetXScale, "layer_background_get_xscale", 1, BackgroundOf, xscale);
ELEMENT_GET(kBgGetYScale, "layer_background_get_yscale", 1, BackgroundOf, yscale);
ELEMENT_GET(kBgGetStretch, "layer_background_get_stretch", 0, BackgroundOf, stretch);
ELEMENT_GET(kBgGetBlend, "layer_background_get_blend", 0, BackgroundOf, blend);
ELEMENT_GET(kBgGetAlpha, "layer_background_get_alpha", 0, BackgroundOf, alpha);
ELEMENT_GET(kBgGetIndex, "layer_background_get_index", -1, BackgroundOf, frame);
ELEMENT_GET(kBgGetSpeed, "layer_background_get_speed", 0, BackgroundOf, speed);

// Replaces the sprite alone; frame, speed, scale and the other settings of the element keep their
// values.
ELEMENT_SET(kSpChange, "layer_sprite_change", SpriteOf, sprite, ReadInt);
ELEMENT_SET(kSpIndex, "layer_sprite_index", SpriteOf, frame, ReadReal);
ELEMENT_SET(kSpSpeed, "layer_sprite_speed", SpriteOf, speed, ReadReal);
ELEMENT_SET(kSpXScale, "layer_sprite_xscale", SpriteOf, xscale, ReadReal);
ELEMENT_SET(kSpYScale, "layer_sprite_yscale", SpriteOf, yscale, ReadReal);
ELEMENT_SET(kSpAngle, "layer_sprite_angle", SpriteOf, angle, ReadReal);
ELEMENT_SET(kSpBlend, "layer_sprite_blend", SpriteOf, blend, ReadInt);
ELEMENT_SET(kSpAlpha, "layer_sprite_alpha", SpriteOf, alpha, ReadReal);
ELEMENT_SET(kSpX, "layer_sprite_x", SpriteOf, x, ReadReal);
ELEMENT_SET(kSpY, "layer_sprite_y", SpriteOf, y, ReadReal);
// The sprite getters use the same defaults as the background getters for the settings both kinds
// have: -1 for sprite and frame, 1 for the scales, 0 for speed, blend and alpha.
ELEMENT_GET(kSpGetSprite, "layer_sprite_get_sprite", -1, SpriteOf, sprite);
ELEMENT_GET(kSpGetIndex, "layer_sprite_get_index", -1, SpriteOf, frame);
ELEMENT_GET(kSpGetSpeed, "layer_sprite_get_speed", 0, SpriteOf, speed);
ELEMENT_GET(kSpGetXScale, "layer_sprite_get_xscale", 1, SpriteOf, xscale);
ELEMENT_GET(kSpGetYScale, "layer_sprite_get_yscale", 1, SpriteOf, yscale);
ELEMENT_GET(kSpGetAngle, "layer_sprite_get_angle", 0, SpriteOf, angle);
ELEMENT_GET(kSpGetBlend, "layer_sprite_get_blend", 0, SpriteOf, blend);
ELEMENT_GET(kSpGetAlpha, "layer_sprite_get_alpha", 0, SpriteOf, alpha);
// A missing element reads as position 0, which is also a valid position, so a script that needs to
// know should ask layer_sprite_exists.
ELEMENT_GET(kSpGetX, "layer_sprite_get_x", 0, SpriteOf, x);
ELEMENT_GET(kSpGetY, "layer_sprite_get_y", 0, SpriteOf, y);

// Most tile members report their name in double quotes; games match these texts.
ELEMENT_SET(kTlChange, "\"layer_tile_change\"", TileOf, sprite, ReadInt);
// The escaped quotes are part of the reported text and must stay. The function table further down
// lists the same member without them.
ELEMENT_SET(kTlXScale, "\"layer_tile_xscale\"", TileOf, xscale, ReadReal);
ELEMENT_SET(kTlYScale, "\"layer_tile_yscale\"", TileOf, yscale, ReadReal);
// Uses the truncating reader, so a colour given as 255.9 is stored as 255.
ELEMENT_SET(kTlBlend, "\"layer_tile_blend\"", TileOf, blend, ReadTruncated);
ELEMENT_SET(kTlAlpha, "\"layer_tile_alpha\"", TileOf, alpha, ReadReal);
ELEMENT_SET(kTlX, "\"layer_tile_x\"", TileOf, x, ReadReal);
ELEMENT_SET(kTlY, "\"layer_tile_y\"", TileOf, y, ReadReal);
// Differs from the background flag: 0.3 or -1 shows a tile, whereas ReadFlag would take both as
// off.
ELEMENT_SET(kTlVisible, "\"layer_tile_visible\"", TileOf, visible, ReadNonZero);
ELEMENT_GET(kTlGetSprite, "\"layer_tile_get_sprite\"", -1, TileOf, sprite);
ELEMENT_GET(kTlGetXScale, "\"layer_tile_get_xscale\"", 1, TileOf, xscale);
ELEMENT_GET(kTlGetYScale, "\"layer_tile_get_yscale\"", 1, TileOf, yscale);
ELEMENT_GET(kTlGetBlend, "\"layer_tile_get_blend\"", 0, TileOf, blend);
ELEMENT_GET(kTlGetAlpha, "\"layer_tile_get_alpha\"", 0, TileOf, alpha);
ELEMENT_GET(kTlGetX, "\"layer_tile_get_x\"", 0, TileOf, x);
ELEMENT_GET(kTlGetY, "\"layer_tile_get_y\"", 0, TileOf, y);
// A missing tile reads as hidden, the opposite of the background getter, whose default is 1.
ELEMENT_GET(kTlGetVisible, "\"layer_tile_get_visible\"", 0, TileOf, visible);

#undef ELEMENT_SET
#undef ELEMENT_GET

// The entry is a template argument, so each setting gets its own function with the plain built-in
// signature that a table row can point to. This works because the entries are constexpr objects
// with static storage.
template <const ElementField& field>
BUILTIN(F_ElementSet) {
    // Set first, so that every way out leaves an answer. A successful write does not change it,
    // and a script cannot learn from it whether the element was found.
    LayerFn_SetReal(result, -1);
    // Must come before the write, which reads args[1].
    if (!LayerFn_Count(argc, 2, field.report)) return;
    // The lookup settles only that the element exists; whether it is of the right kind is decided
    // inside write.
    if (CLayerElement* element = LayerFn_ElementArg(Layer_GetTargetRoom(), args, 0)) field.write(element, args);
}

// The answer is overwritten in stages, and the stage reached tells what happened. For
// layer_background_get_xscale, a wrong count leaves -1, no target room leaves 1, an unknown id or
// a sprite's id also gives 1, and a background gives its stored scale.
template <const ElementField& field>
BUILTIN(F_ElementGet) {
    LayerFn_SetReal(result, -1);
    if (!LayerFn_Count(argc, 1, field.report)) return;
    // From here on the count is right, so the default replaces -1 before the room is tested.
    LayerFn_SetReal(result, field.fallback);
    CRoom* room = Layer_GetTargetRoom();
    if (room == nullptr) return;
    // The lookup may yield null; read turns that into the same default.
    LayerFn_SetReal(result, field.read(LayerFn_ElementArg(room, args, 0)));
}

// --- Creating, destroying, finding --------------------------------------------------------------

// Attaches a new element to the layer of args[0]; prints notFound when there is none. The element
// is initialised exactly when the room is the running one.
template <typename Element>
Element* NewElementOnLayer(RValue* result, const RValue* args, int32_t kind, const char* notFound,
                           void (*fill)(Element*, const RValue*)) {
    // The early returns do not touch result, so callers must have set it to -1 beforehand, as the
    // three create functions do.
    CRoom* room = Layer_GetTargetRoom();
    if (room == nullptr) return nullptr;
    CLayer* layer = LayerFn_LayerArg(room, args, 0);
    if (layer == nullptr) {
        LayerFn_Console(notFound);
        return nullptr;
    }
    // The cast is unchecked: kind and Element have to name the same type, and each caller passes
    // them as a pair.
    auto* element = static_cast<Element*>(Layer_AllocElement(kind));
    if (element == nullptr) return nullptr;
    // Filling comes before attaching, because attaching may initialise the element and should then
    // find its sprite and position already set.
    fill(element, args);
    // The value from attaching becomes the script's element id. The last argument is false when
    // the target room is another room than the running one.
    LayerFn_SetReal(result, Layer_AttachElement(room, layer, element, room == Run_CurrentRoom));
    // The create functions here ignore the pointer; the script gets its answer through result.
    return element;
}

// A background needs one more step than the other kinds: its settings live in a record allocated
// here and hung on the element.
BUILTIN(F_LayerBackgroundCreate) {
    LayerFn_SetReal(result, -1);
    if (!LayerFn_Count(argc, 2, "layer_background_create")) return;
    // This member's line has no line break.
    NewElementOnLayer<CLayerBackgroundElement>(
        result, args, kLayerElementBackground, "layer_background_create() - could not find specified layer in current room",
        [](CLayerBackgroundElement* e, const RValue* a) {
            // The empty braces value-initialise the record, so the settings not assigned below
            // start from defined values instead of leftover memory.
            auto* record = new LayerBackgroundRecord{};
            record->sprite = ZVGetInt32(a, 1);
            // All 32 bits set, which as a signed integer is -1.
            record->blend = static_cast<int32_t>(0xFFFFFFFF);
            record->speed = 1.0f;
            // Until this pointer is set, BackgroundOf returns null and the background setters and
            // getters would treat the element as missing.
            e->background = record;
        });
}

BUILTIN(F_LayerSpriteCreate) {
    LayerFn_SetReal(result, -1);
    if (!LayerFn_Count(argc, 4, "layer_sprite_create")) return;
    // The element type is spelled out because it cannot be deduced from a lambda, which has to be
    // converted to the function pointer parameter.
    NewElementOnLayer<CLayerSpriteElement>(result, args, kLayerElementSprite,
                                           "layer_sprite_create() - could not find specified layer in current room\n",
                                           [](CLayerSpriteElement* e, const RValue* a) {
                                               // The indexes follow the script's order of layer, x,
                                               // y, sprite. The position comes before the sprite,
                                               // unlike layer_background_create, where the sprite
                                               // is argument 1.
                                               e->x = ZVGetFloat(a, 1);
                                               e->y = ZVGetFloat(a, 2);
                                               e->sprite = ZVGetInt32(a, 3);
                                           });
}

BUILTIN(F_LayerTileCreate) {
    LayerFn_SetReal(result, -1);
    if (!LayerFn_Count(argc, 8, "layer_tile_create")) return;
    // Eight arguments in all: the layer, the position, the sprite, and then the four numbers that
    // layer_tile_region can change later.
    NewElementOnLayer<CLayerTileElement>(result, args, kLayerElementTile,
                                         "layer_tile_create() - could not find specified layer in current room\n",
                                         [](CLayerTileElement* e, const RValue* a) {
                                             e->x = ZVGetFloat(a, 1);
                                             e->y = ZVGetFloat(a, 2);
                                             e->sprite = ZVGetInt32(a, 3);
                                             // The region starts at argument 4 here but at
                                             // argument 1 in F_LayerTileRegion, so the two index
                                             // lists must not be copied into each other.
                                             e->left = ZVGetInt32(a, 4);
                                             e->top = ZVGetInt32(a, 5);
                                             e->width = ZVGetInt32(a, 6);
                                             e->height = ZVGetInt32(a, 7);
                                             // Set explicitly, as no argument carries it;
                                             // layer_tile_visible can change it afterwards.
                                             e->visible = true;
                                         });
}

// Destroying takes any kind of element, whatever the member's name says.
template <const char* Name>
BUILTIN(F_ElementDestroy) {
    // Stays -1 whether or not an element was destroyed.
    LayerFn_SetReal(result, -1);
    if (!LayerFn_Count(argc, 1, Name)) return;
    CRoom* room = Layer_GetTargetRoom();
    if (room != nullptr) LayerFn_DestroyElement(room, ZVGetInt32(args, 0));
}
// Names given as template arguments must be objects with static storage; a string literal is not
// allowed there, hence these arrays.
constexpr char kBackgroundDestroy[] = "layer_background_destroy";
constexpr char kSpriteDestroy[] = "layer_sprite_destroy";
constexpr char kTileDestroy[] = "layer_tile_destroy";

// 1 when the first element of the layer with the id is of the kind.
template <const char* Name, int32_t Kind>
BUILTIN(F_ElementExists) {
    // Existence checks start from 0 instead of -1, so a wrong count or a missing layer also reads
    // as false.
    LayerFn_SetReal(result, 0);
    if (!LayerFn_Count(argc, 2, Name)) return;
    CLayer* layer = LayerFn_LayerArg(Layer_GetTargetRoom(), args, 0);
    // The element has to be on the given layer: an id that lives on another layer of the same room
    // answers 0.
    if (layer != nullptr && LayerFn_LayerHoldsKind(layer, ZVGetInt32(args, 1), Kind)) LayerFn_SetReal(result, 1);
}
// Tiles have no entry here, because layer_tile_exists also accepts a single argument and has its
// own function.
constexpr char kBackgroundExists[] = "layer_background_exists";
constexpr char kSpriteExists[] = "layer_sprite_exists";

// One argument: any element of the id in the room; two: a tile element of that layer.
BUILTIN(F_LayerTileExists) {
    LayerFn_SetReal(result, 0);
    // The count is tested by hand, since LayerFn_Count is given one expected number and two are
    // valid here.
    if (argc != 1 && argc != 2) {
        ShowError("layer_tile_exists() - takes one or two parameters", false);
        return;
    }
    CRoom* room = Layer_GetTargetRoom();
    if (room == nullptr) return;
    // The meaning of args[0] depends on the count: alone it is an element id, with a second
    // argument it is the layer.
    if (argc == 1) {
        // No kind is tested in this form. A sprite's id answers 1 here, yet 0 in the form with two
        // arguments.
        if (LayerFn_ElementArg(room, args, 0) != nullptr) LayerFn_SetReal(result, 1);
        return;
    }
    CLayer* layer = LayerFn_LayerArg(room, args, 0);
    if (layer != nullptr && LayerFn_LayerHoldsKind(layer, ZVGetInt32(args, 1), kLayerElementTile))
        LayerFn_SetReal(result, 1);
}

// The background element a layer loaded from the package carries under the layer's own name.
BUILTIN(F_LayerBackgroundGetId) {
    LayerFn_SetReal(result, -1);
    if (!LayerFn_Count(argc, 1, "layer_background_get_id")) return;
    CLayer* layer = LayerFn_LayerArg(Layer_GetTargetRoom(), args, 0);
    // Searching by kind as well as name keeps an element of another kind with the same name from
    // being returned.
    if (layer != nullptr) LayerFn_SetReal(result, LayerFn_NamedElementOfKind(layer, layer->name, kLayerElementBackground));
}

BUILTIN(F_LayerSpriteGetId) {
    LayerFn_SetReal(result, -1);
    if (!LayerFn_Count(argc, 2, "layer_sprite_get_id")) return;
    CLayer* layer = LayerFn_LayerArg(Layer_GetTargetRoom(), args, 0);
    if (layer == nullptr) return;
    // Unlike the background lookup, the name comes from the script, because a layer can carry
    // several sprites.
    LayerFn_SetReal(result, LayerFn_NamedElementOfKind(layer, ZVGetString(args, 1), kLayerElementSprite));
}

// Replaces the whole region at once; to change one number a script has to pass the other three
// again. The answer is -1 in every case.
BUILTIN(F_LayerTileRegion) {
    LayerFn_SetReal(result, -1);
    if (!LayerFn_Count(argc, 5, "layer_tile_region")) return;
    CLayerTileElement* tile = TileOf(LayerFn_ElementArg(Layer_GetTargetRoom(), args, 0));
    if (tile == nullptr) return;
    tile->left = ZVGetInt32(args, 1);
    tile->top = ZVGetInt32(args, 2);
    tile->width = ZVGetInt32(args, 3);
    tile->height = ZVGetInt32(args, 4);
}

// The answer changes type: an array of four reals for a tile, the plain real -1 otherwise. A
// script has to tell them apart before indexing.
BUILTIN(F_LayerTileGetRegion) {
    LayerFn_SetReal(result, -1);
    if (!LayerFn_Count(argc, 1, "layer_tile_get_region")) return;
    const CLayerTileElement* tile = TileOf(LayerFn_ElementArg(Layer_GetTargetRoom(), args, 0));
    if (tile == nullptr) return;
    // The order matches the arguments of layer_tile_region, so entry 0 goes back in as argument 1
    // and entry 3 as argument 4. A region set with 16, 0, 32, 32 reads back as those four numbers.
    const std::array<double, 4> region{static_cast<double>(tile->left), static_cast<double>(tile->top),
                                       static_cast<double>(tile->width), static_cast<double>(tile->height)};
    LayerFn_SetRealArray(result, region);
}

// Each row holds the script name, a text of its parameters, the function and the argument count.
// The count repeats the number the function itself passes to LayerFn_Count, so both must change
// together.
constexpr BuiltinRow kBackgroundSpriteRows[] = {
    {"layer_background_get_id", "layer V -> id", F_LayerBackgroundGetId, 1},
    {"layer_background_exists", "layer V, element id I -> bool", F_ElementExists<kBackgroundExists, kLayerElementBackground>, 2},
    {"layer_background_create", "layer V, sprite I -> id", F_LayerBackgroundCreate, 2},
    {"layer_background_destroy", "element id I", F_ElementDestroy<kBackgroundDestroy>, 1},
    {"layer_background_visible", "id I, visible B", F_ElementSet<kBgVisible>, 2},
    {"layer_background_htiled", "id I, htiled B", F_ElementSet<kBgHTiled>, 2},
    {"layer_background_vtiled", "id I, vtiled B", F_ElementSet<kBgVTiled>, 2},
    {"layer_background_xscale", "id I, xscale F", F_ElementSet<kBgXScale>, 2},
    {"layer_background_yscale", "id I, yscale F", F_ElementSet<kBgYScale>, 2},
    {"layer_background_stretch", "id I, stretch B", F_ElementSet<kBgStretch>, 2},
    {"layer_background_blend", "id I, blend I", F_ElementSet<kBgBlend>, 2},
    {"layer_background_alpha", "id I, alpha F", F_ElementSet<kBgAlpha>, 2},
    {"layer_background_index", "id I, index F", F_ElementSet<kBgIndex>, 2},
    {"layer_background_speed", "id I, speed F", F_ElementSet<kBgSpeed>, 2},
    {"layer_background_sprite", "id I, sprite I", F_ElementSet<kBgSprite>, 2},
    {"layer_background_change", "id I, sprite I", F_ElementSet<kBgSprite>, 2},
    {"layer_background_get_visible", "id I -> bool", F_ElementGet<kBgGetVisible>, 1},
    {"layer_background_get_sprite", "id I -> id", F_ElementGet<kBgGetSprite>, 1},
    {"layer_background_get_htiled", "id I -> bool", F_ElementGet<kBgGetHTiled>, 1},
    {"layer_background_get_vtiled", "id I -> bool", F_ElementGet<kBgGetVTiled>, 1},
    {"layer_background_get_xscale", "id I -> real", F_ElementGet<kBgGetXScale>, 1},
    {"layer_background_get_yscale", "id I -> real", F_ElementGet<kBgGetYScale>, 1},
    {"layer_background_get_stretch", "id I -> bool", F_ElementGet<kBgGetStretch>, 1},
    {"layer_background_get_blend", "id I -> real", F_ElementGet<kBgGetBlend>, 1},
    {"layer_background_get_alpha", "id I -> real", F_ElementGet<kBgGetAlpha>, 1},
    {"layer_background_get_index", "id I -> real", F_ElementGet<kBgGetIndex>, 1},
    {"layer_background_get_speed", "id I -> real", F_ElementGet<kBgGetSpeed>, 1},
    {"layer_sprite_get_id", "layer V, element name S -> id", F_LayerSpriteGetId, 2},
    {"layer_sprite_exists", "layer V, element id I -> bool", F_ElementExists<kSpriteExists, kLayerElementSprite>, 2},
    {"layer_sprite_create", "layer V, x F, y F, sprite I -> id", F_LayerSpriteCreate, 4},
    {"layer_sprite_destroy", "element id I", F_ElementDestroy<kSpriteDestroy>, 1},
    {"layer_sprite_change", "id I, sprite I", F_ElementSet<kSpChange>, 2},
    {"layer_sprite_index", "id I, index F", F_ElementSet<kSpIndex>, 2},
    {"layer_sprite_speed", "id I, speed F", F_ElementSet<kSpSpeed>, 2},
    {"layer_sprite_xscale", "id I, xscale F", F_ElementSet<kSpXScale>, 2},
    {"layer_sprite_yscale", "id I, yscale F", F_ElementSet<kSpYScale>, 2},
    {"layer_sprite_angle", "id I, angle F", F_ElementSet<kSpAngle>, 2},
    {"layer_sprite_blend", "id I, blend I", F_ElementSet<kSpBlend>, 2},
    {"layer_sprite_alpha", "id I, alpha F", F_ElementSet<kSpAlpha>, 2},
    {"layer_sprite_x", "id I, x F", F_ElementSet<kSpX>, 2},
    {"layer_sprite_y", "id I, y F", F_ElementSet<kSpY>, 2},
    {"layer_sprite_get_sprite", "id I -> id", F_ElementGet<kSpGetSprite>, 1},
    {"layer_sprite_get_index", "id I -> real", F_ElementGet<kSpGetIndex>, 1},
    {"layer_sprite_get_speed", "id I -> real", F_ElementGet<kSpGetSpeed>, 1},
    {"layer_sprite_get_xscale", "id I -> real", F_ElementGet<kSpGetXScale>, 1},
    {"layer_sprite_get_yscale", "id I -> real", F_ElementGet<kSpGetYScale>, 1},
    {"layer_sprite_get_angle", "id I -> real", F_ElementGet<kSpGetAngle>, 1},
    {"layer_sprite_get_blend", "id I -> real", F_ElementGet<kSpGetBlend>, 1},
    {"layer_sprite_get_alpha", "id I -> real", F_ElementGet<kSpGetAlpha>, 1},
    {"layer_sprite_get_x", "id I -> real", F_ElementGet<kSpGetX>, 1},
    {"layer_sprite_get_y", "id I -> real", F_ElementGet<kSpGetY>, 1},
};

constexpr BuiltinRow kTileElementRows[] = {
    {"layer_tile_exists", "layer or element id V, [element id I] -> bool", F_LayerTileExists, 2, ArgCounts({1, 2})},
    {"layer_tile_create", "layer V, x F, y F, sprite I, left I, top I, width I, height I -> id", F_LayerTileCreate, 8},
    {"layer_tile_destroy", "element id I", F_ElementDestroy<kTileDestroy>, 1},
    {"layer_tile_change", "id I, sprite I", F_ElementSet<kTlChange>, 2},
    {"layer_tile_xscale", "id I, xscale F", F_ElementSet<kTlXScale>, 2},
    {"layer_tile_yscale", "id I, yscale F", F_ElementSet<kTlYScale>, 2},
    {"layer_tile_blend", "id I, blend F", F_ElementSet<kTlBlend>, 2},
    {"layer_tile_alpha", "id I, alpha F", F_ElementSet<kTlAlpha>, 2},
    {"layer_tile_x", "id I, x F", F_ElementSet<kTlX>, 2},
    {"layer_tile_y", "id I, y F", F_ElementSet<kTlY>, 2},
    {"layer_tile_region", "id I, left I, top I, width I, height I", F_LayerTileRegion, 5},
    {"layer_tile_visible", "id I, visible F", F_ElementSet<kTlVisible>, 2},
    {"layer_tile_get_sprite", "id I -> id", F_ElementGet<kTlGetSprite>, 1},
    {"layer_tile_get_xscale", "id I -> real", F_ElementGet<kTlGetXScale>, 1},
    {"layer_tile_get_yscale", "id I -> real", F_ElementGet<kTlGetYScale>, 1},
    {"layer_tile_get_blend", "id I -> real", F_ElementGet<kTlGetBlend>, 1},
    {"layer_tile_get_alpha", "id I -> real", F_ElementGet<kTlGetAlpha>, 1},
    {"layer_tile_get_x", "id I -> real", F_ElementGet<kTlGetX>, 1},
    {"layer_tile_get_y", "id I -> real", F_ElementGet<kTlGetY>, 1},
    {"layer_tile_get_region", "id I -> array", F_LayerTileGetRegion, 1},
    {"layer_tile_get_visible", "id I -> bool", F_ElementGet<kTlGetVisible>, 1},
};

}  // namespace

// These two functions are all that is visible outside, as everything above sits in the unnamed
// namespace. The span refers to the array without copying it, and stays valid because the array
// has static storage.
std::span<const BuiltinRow> LayerFn_BackgroundSpriteRows() { return kBackgroundSpriteRows; }
// Kept as a list of its own, so a caller that wants both sets of rows has to ask for each.
std::span<const BuiltinRow> LayerFn_TileElementRows() { return kTileElementRows; }
