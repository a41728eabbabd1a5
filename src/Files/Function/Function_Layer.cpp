// The layer built-ins: layers as a whole, elements of any kind, activating instances by layer, the
// target room and the forced draw depth; and the registration of the whole layer family (the
// tilemap, tile and element built-ins live in their own files).
#include <string>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_Arguments.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_LayerShared.h"
#include "Files/Object/Object.h"
#include "Files/Room/ChangeLists.h"
#include "Files/Support/Common.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/RValueArray.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"

// --- Shared by the family -----------------------------------------------------------------------

void LayerFn_SetReal(RValue* result, double number) {
    // The old value is released before it is overwritten, or a string or array held in result
    // would leak. This means result must already hold a valid value, which matters because the
    // built-ins often call this twice: once for the fallback, once for the answer.
    RValue_Release(result);
    *result = RValue_MakeReal(number);
}

// Leaves a value of boolean kind, whereas the layer built-ins below that answer yes or no write
// the reals 1 and 0.
void LayerFn_SetBool(RValue* result, bool flag) {
    RValue_Release(result);
    *result = RValue_MakeBool(flag);
}

// Replaces result with a one-row array of reals. Three numbers are written at indices 2, 1, 0; an
// empty span starts the loop at -1, so nothing is written and the array has length 0.
void LayerFn_SetRealArray(RValue* result, std::span<const double> numbers) {
    RValue_Release(result);
    result->flags = 0;
    result->kind = VALUE_ARRAY;
    result->arr = RValueArray_Create(result);
    if (result->arr == nullptr) return;
    // The row exists even when empty, so the value reads as an array of length 0.
    RValueArray_GrowRows(result->arr, 1);
    // From the last element down, so the row grows once.
    for (auto i = static_cast<int32_t>(numbers.size()) - 1; i >= 0; --i) {
        RValue number = RValue_MakeReal(numbers[static_cast<size_t>(i)]);
        Array_SetValue(result, &number, i);
    }
}

// Demands the exact count and otherwise shows an error built as name() - what. Callers write their
// fallback result before calling it, so they can return at once on false.
bool LayerFn_Count(int32_t argc, int32_t expected, const char* name, const char* what) {
    if (argc == expected) return true;
    ShowError((std::string(name) + "() - " + what).c_str(), false);
    return false;
}

// The text goes through a %s format, so a percent sign in it is printed and not read as a format
// code. No newline is added; the messages bring their own.
void LayerFn_Console(const char* text) { OutputConsole->Output("%s", text); }

// A string argument is looked up as a name, any other kind is converted to an integer id. A null
// room gives null, so callers that need no separate room check may pass Layer_GetTargetRoom()
// straight in.
CLayer* LayerFn_LayerArg(CRoom* room, const RValue* args, int32_t index) {
    if (room == nullptr) return nullptr;
    if (args[index].Kind() == VALUE_STRING) return Layer_FindByName(room, RValue_GetStringText(&args[index]));
    return Layer_FindById(room, ZVGetInt32(args, index));
}

// Elements are found by id only, with no lookup by name. When the room is null, layerOut is not
// written.
CLayerElement* LayerFn_ElementArg(CRoom* room, const RValue* args, int32_t index, CLayer** layerOut) {
    if (room == nullptr) return nullptr;
    return Layer_FindElement(room, ZVGetInt32(args, index), layerOut);
}

// An element of another kind counts as not found. The returned pointer is what tells success;
// layerOut is passed on before the kind is tested.
CLayerElement* LayerFn_ElementOfKind(CRoom* room, const RValue* args, int32_t index, int32_t kind, CLayer** layerOut) {
    CLayerElement* element = LayerFn_ElementArg(room, args, index, layerOut);
    return element != nullptr && element->kind == kind ? element : nullptr;
}

// A null layer is allowed and answers false, so the result of a layer lookup can be passed in
// without a test.
bool LayerFn_LayerHoldsKind(CLayer* layer, int32_t id, int32_t kind) {
    const CLayerElement* element = layer != nullptr ? Layer_FindElementOnLayer(layer, id) : nullptr;
    return element != nullptr && element->kind == kind;
}

// The kind is tested on the one element the name lookup returns; if that is of another kind, the
// answer is -1.
int32_t LayerFn_NamedElementOfKind(CLayer* layer, const char* name, int32_t kind) {
    if (layer == nullptr || name == nullptr) return -1;
    const CLayerElement* element = Layer_FindElementByName(layer, name);
    return element != nullptr && element->kind == kind ? element->id : -1;
}

void LayerFn_DestroyElement(CRoom* room, int32_t id) {
    if (room != nullptr) Layer_DeleteElement(room, id, true, false);
}

namespace {

// --- Fields of a layer, each built-in named with the field it reads or writes ---------------------

struct LayerField {
    // Used in the error for a wrong argument count, so it must be the name scripts call.
    const char* name;
    // Matters to getter rows only: F_LayerSetField answers -1 whatever the row says here.
    double fallback;         // the getter's result when no layer is found
    const char* notFound;    // console line when no layer is found; null for none
    // Null in a setter row, just as write is null in a getter row. The two templates call their
    // pointer without testing it, so a row must be paired with the matching template in the
    // registration table.
    double (*read)(const CLayer&);
    void (*write)(CLayer&, const RValue* args);  // reads args[1]
};

constexpr char kSetVisibleMissing[] = "layer_set_visible() - could not find specified layer in current room\n";
constexpr char kGetVisibleMissing[] = "layer_get_visible() - could not find specified layer in current room\n";
constexpr char kGetDepthMissing[] = "layer_get_depth() - layer not found in current room\n";

// The setter rows. Lambdas without captures turn into plain function pointers, which lets the rows
// be constexpr and serve as template arguments.
constexpr LayerField kX{"layer_x", 0, nullptr, nullptr, [](CLayer& l, const RValue* a) { l.x = ZVGetFloat(a, 1); }};
constexpr LayerField kY{"layer_y", 0, nullptr, nullptr, [](CLayer& l, const RValue* a) { l.y = ZVGetFloat(a, 1); }};
constexpr LayerField kHSpeed{"layer_hspeed", 0, nullptr, nullptr,
                             [](CLayer& l, const RValue* a) { l.hspeed = ZVGetFloat(a, 1); }};
constexpr LayerField kVSpeed{"layer_vspeed", 0, nullptr, nullptr,
                             [](CLayer& l, const RValue* a) { l.vspeed = ZVGetFloat(a, 1); }};
constexpr LayerField kSetVisible{"layer_set_visible", 0, kSetVisibleMissing, nullptr,
                                 [](CLayer& l, const RValue* a) { l.visible = ZVGetBool(a, 1); }};
// The script argument goes through Function_ScriptArg instead of a plain integer conversion, here
// and in the end-script row.
constexpr LayerField kScriptBegin{"layer_script_begin", 0, nullptr, nullptr,
                                  [](CLayer& l, const RValue* a) { l.beginScript = Function_ScriptArg(a, 1); }};
constexpr LayerField kScriptEnd{"layer_script_end", 0, nullptr, nullptr,
                                [](CLayer& l, const RValue* a) { l.endScript = Function_ScriptArg(a, 1); }};
constexpr LayerField kShader{"layer_shader", 0, nullptr, nullptr,
                             [](CLayer& l, const RValue* a) { l.shader = ZVGetInt32(a, 1); }};

// The getter rows. The lambdas name double as return type so that float, integer and flag fields
// all fit the one pointer type of read.
constexpr LayerField kGetX{"layer_get_x", 0, nullptr, [](const CLayer& l) -> double { return l.x; }, nullptr};
constexpr LayerField kGetY{"layer_get_y", 0, nullptr, [](const CLayer& l) -> double { return l.y; }, nullptr};
constexpr LayerField kGetHSpeed{"layer_get_hspeed", 0, nullptr, [](const CLayer& l) -> double { return l.hspeed; },
                                nullptr};
constexpr LayerField kGetVSpeed{"layer_get_vspeed", 0, nullptr, [](const CLayer& l) -> double { return l.vspeed; },
                                nullptr};
constexpr LayerField kGetVisible{"layer_get_visible", 0, kGetVisibleMissing,
                                 [](const CLayer& l) -> double { return l.visible ? 1 : 0; }, nullptr};
// The fallback is -1 for scripts and shaders, where 0 could be a real index; the position and
// speed getters fall back to 0.
constexpr LayerField kGetScriptBegin{"layer_get_script_begin", -1, nullptr,
                                     [](const CLayer& l) -> double { return l.beginScript; }, nullptr};
constexpr LayerField kGetScriptEnd{"layer_get_script_end", -1, nullptr,
                                   [](const CLayer& l) -> double { return l.endScript; }, nullptr};
constexpr LayerField kGetShader{"layer_get_shader", -1, nullptr, [](const CLayer& l) -> double { return l.shader; },
                                nullptr};
// A layer may really lie at depth -1, so the result alone can't tell a missing layer; the console
// line does.
constexpr LayerField kGetDepth{"layer_get_depth", -1, kGetDepthMissing,
                               [](const CLayer& l) -> double { return l.depth; }, nullptr};

// The row is a template argument, so every row yields a separate function whose address goes into
// the table. The result is -1 on success as well as on failure; a script can't learn from it
// whether the field was written.
template <const LayerField& field>
BUILTIN(F_LayerSetField) {
    LayerFn_SetReal(result, -1);
    if (!LayerFn_Count(argc, 2, field.name)) return;
    CRoom* room = Layer_GetTargetRoom();
    if (room == nullptr) return;
    if (CLayer* layer = LayerFn_LayerArg(room, args, 0))
        field.write(*layer, args);
    else if (field.notFound != nullptr)
        LayerFn_Console(field.notFound);
}

template <const LayerField& field>
BUILTIN(F_LayerGetField) {
    // The fallback is written before any test, so each early return leaves a defined result: a
    // wrong argument count in layer_get_depth, for example, shows the error and gives -1.
    LayerFn_SetReal(result, field.fallback);
    if (!LayerFn_Count(argc, 1, field.name)) return;
    CRoom* room = Layer_GetTargetRoom();
    if (room == nullptr) return;
    if (const CLayer* layer = LayerFn_LayerArg(room, args, 0))
        LayerFn_SetReal(result, field.read(*layer));
    else if (field.notFound != nullptr)
        LayerFn_Console(field.notFound);
}

// --- Layers -------------------------------------------------------------------------------------

BUILTIN(F_LayerGetId) {
    LayerFn_SetReal(result, -1);
    if (!LayerFn_Count(argc, 1, "layer_get_id")) return;
    CRoom* room = Layer_GetTargetRoom();
    const char* name = ZVGetString(args, 0);
    // Room and name are both tested inside the initialiser; if either is null the lookup is
    // skipped and -1 stands.
    if (const CLayer* layer = room != nullptr && name != nullptr ? Layer_FindByName(room, name) : nullptr)
        LayerFn_SetReal(result, layer->id);
}

BUILTIN(F_LayerGetIdAtDepth) {
    // The result is an array in every case, even after a wrong argument count or without a room.
    std::vector<double> ids;
    CRoom* room = nullptr;
    if (LayerFn_Count(argc, 1, "layer_get_id_at_depth", "takes a single argument")) {
        room = Layer_GetTargetRoom();
        const int32_t depth = ZVGetInt32(args, 0);
        // Several layers may share a depth, and all of them are collected in list order: two
        // layers with ids 3 and 7 at depth 100 give [3, 7].
        for (const CLayer* l = room != nullptr ? room->layerFirst : nullptr; l != nullptr; l = l->next)
            if (l->depth == depth) ids.push_back(l->id);
    }
    // No match gives [-1] and not an empty array, so a script can read index 0 without looking at
    // the length.
    if (ids.empty()) ids.push_back(-1);
    LayerFn_SetRealArray(result, ids);
}

BUILTIN(F_LayerCreate) {
    LayerFn_SetReal(result, -1);
    // The name is optional, so LayerFn_Count with its one exact number does not fit, and only the
    // lower limit is tested here.
    if (argc < 1) {
        ShowError("layer_create() - must have at least 1 argument", false);
        return;
    }
    CRoom* room = Layer_GetTargetRoom();
    if (room == nullptr) return;
    const int32_t depth = ZVGetInt32(args, 0);
    // Without a second argument Layer_Create receives a null name.
    const char* name = argc > 1 ? ZVGetString(args, 1) : nullptr;
    const CLayer* layer = Layer_Create(room, depth, name);
    if (layer == nullptr) {
        ShowError("layer_create() - can't create layer", false);
        return;
    }
    LayerFn_SetReal(result, layer->id);
}

BUILTIN(F_LayerDestroy) {
    LayerFn_SetReal(result, -1);
    if (!LayerFn_Count(argc, 1, "layer_destroy")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (room == nullptr) return;
    // The argument may be a name or an id, but the removal goes by id, so the layer is looked up
    // first. Its pointer must not be used after the call.
    if (const CLayer* layer = LayerFn_LayerArg(room, args, 0))
        Layer_Destroy(room, layer->id);
    else
        LayerFn_Console("layer_destroy() - layer not found in current room\n");
}

BUILTIN(F_LayerDestroyInstances) {
    LayerFn_SetReal(result, -1);
    if (!LayerFn_Count(argc, 1, "layer_destroy_instances", "takes one argument")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (room == nullptr) return;
    CLayer* layer = LayerFn_LayerArg(room, args, 0);
    if (layer == nullptr) {
        LayerFn_Console("layer_destroy_instances() - can't find specified layer\n");
        return;
    }
    // Each removal goes on from the removed element's predecessor, or from the front again. A
    // destroy event that makes an instance on this layer puts its element at the front: instances
    // made after the walk began (a pass value of its own tells them) stay, or the walk would meet
    // new ones for ever.
    const uint64_t pass = EventPassCounter++;
    for (CLayerElement* e = layer->first; e != nullptr;) {
        // An instance element may have no bound instance. Then bound is null, the creation test
        // below can't apply, and the element is removed like the others.
        const CInstance* bound =
            e->kind == kLayerElementInstance ? static_cast<CLayerInstanceElement*>(e)->instance : nullptr;
        // Elements of other kinds stay on the layer. With a pass value of 40, an instance stamped
        // 41 was made during the walk and stays, while one stamped 40 or less goes.
        if (e->kind != kLayerElementInstance || (bound != nullptr && bound->i_createcounter > pass)) {
            e = e->next;
            continue;
        }
        // Taken before the removal, because e must not be read afterwards.
        CLayerElement* before = e->prev;
        Layer_RemoveElement(room, layer, e, true);
        // The destroy event may have moved the predecessor to another layer, and following its
        // next pointer would lead the walk into that layer's list. Starting again from the front
        // costs only time: the elements kept so far are skipped once more.
        e = before != nullptr && before->layer == layer ? before->next : layer->first;
    }
}

BUILTIN(F_LayerExists) {
    // The fallback is 0 here, not -1, so a missing room or layer reads as false.
    LayerFn_SetReal(result, 0);
    if (!LayerFn_Count(argc, 1, "layer_exists")) return;
    if (LayerFn_LayerArg(Layer_GetTargetRoom(), args, 0) != nullptr) LayerFn_SetReal(result, 1);
}

BUILTIN(F_LayerGetAll) {
    LayerFn_SetReal(result, -1);
    if (!LayerFn_Count(argc, 0, "layer_get_all", "doesn't take any arguments")) return;
    const CRoom* room = Layer_GetTargetRoom();
    if (room == nullptr) return;
    std::vector<double> ids;
    // Layers flagged autoCreated are left out, so a room holding only such layers gives an empty
    // array, while a missing room gives -1.
    for (const CLayer* l = room->layerFirst; l != nullptr; l = l->next)
        if (!l->autoCreated) ids.push_back(l->id);
    LayerFn_SetRealArray(result, ids);
}

BUILTIN(F_LayerGetAllElements) {
    LayerFn_SetReal(result, -1);
    if (!LayerFn_Count(argc, 1, "layer_get_all_elements", "takes one argument")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (room == nullptr) return;
    const CLayer* layer = LayerFn_LayerArg(room, args, 0);
    if (layer == nullptr) {
        LayerFn_Console("layer_get_all_elements() - can't find specified layer\n");
        return;
    }
    // Takes elements of every kind in list order. An empty layer gives an array of length 0; -1 is
    // kept for a layer that was not found.
    std::vector<double> ids;
    for (const CLayerElement* e = layer->first; e != nullptr; e = e->next) ids.push_back(e->id);
    LayerFn_SetRealArray(result, ids);
}

BUILTIN(F_LayerGetName) {
    LayerFn_SetReal(result, -1);
    if (!LayerFn_Count(argc, 1, "layer_get_name", "takes a layer name or ID")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (room == nullptr) return;
    const CLayer* layer = LayerFn_LayerArg(room, args, 0);
    if (layer == nullptr) {
        LayerFn_Console("layer_get_name() - can't find specified layer\n");
        return;
    }
    // The -1 written at the start is released before the string takes its place. A layer without a
    // name gives an empty string, which keeps it apart from a missing layer.
    RValue_Release(result);
    *result = RValue_MakeString(layer->name != nullptr ? layer->name : "");
}

BUILTIN(F_LayerDepth) {
    LayerFn_SetReal(result, -1);
    if (!LayerFn_Count(argc, 2, "layer_depth", "wrong number of parameters")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (room == nullptr) return;
    CLayer* layer = LayerFn_LayerArg(room, args, 0);
    if (layer == nullptr) {
        LayerFn_Console("layer_depth() - can't find specified layer\n");
        return;
    }
    const int32_t depth = ZVGetInt32(args, 1);
    // Leaving early on an equal depth also keeps the instances off DepthChangeList, where they
    // would be queued for no change.
    if (depth == layer->depth) return;
    // Never merged: a layer a script moves keeps its identity, named or not.
    Layer_SetDepth(room, layer, depth, false);
    // Each instance carries a depth of its own, so moving the layer alone would leave the two
    // apart. The new depth is written to every bound instance, and each is queued in
    // DepthChangeList at most once. Elements of other kinds and elements without a bound instance
    // are passed over.
    for (const CLayerElement* e = layer->first; e != nullptr; e = e->next) {
        if (e->kind != kLayerElementInstance) continue;
        if (CInstance* instance = static_cast<const CLayerInstanceElement*>(e)->instance) {
            instance->i_depth = static_cast<float>(depth);
            DepthChangeList.AddUnique(instance);
        }
    }
}

// --- Elements of any kind -----------------------------------------------------------------------

// The element of args[0] for the element built-ins that report a missing room and element on the
// console; null after the report.
CLayerElement* ReportedElement(CRoom* room, const RValue* args, const char* name) {
    // The built-in's name goes into both messages, so callers must pass the name scripts use. The
    // result value is not touched here; callers set their fallback beforehand.
    if (room == nullptr) {
        OutputConsole->Output("%s() - room is invalid\n", name);
        return nullptr;
    }
    CLayerElement* element = LayerFn_ElementArg(room, args, 0);
    if (element == nullptr) OutputConsole->Output("%s() - can't find specified element\n", name);
    return element;
}

BUILTIN(F_LayerGetElementLayer) {
    LayerFn_SetReal(result, -1);
    if (!LayerFn_Count(argc, 1, "layer_get_element_layer", "takes a single parameter")) return;
    const CLayerElement* element = ReportedElement(Layer_GetTargetRoom(), args, "layer_get_element_layer");
    if (element == nullptr) return;
    // The element was found but belongs to no layer, a case with its own message, since
    // ReportedElement covers only a missing room or element.
    if (element->layer == nullptr) {
        LayerFn_Console("layer_get_element_layer() - element is not on a valid layer\n");
        return;
    }
    LayerFn_SetReal(result, element->layer->id);
}

BUILTIN(F_LayerGetElementType) {
    LayerFn_SetReal(result, -1);
    if (!LayerFn_Count(argc, 1, "layer_get_element_type", "takes a single parameter")) return;
    // The kind is given as its plain number; -1 means that no element was found.
    if (const CLayerElement* element = ReportedElement(Layer_GetTargetRoom(), args, "layer_get_element_type"))
        LayerFn_SetReal(result, element->kind);
}

BUILTIN(F_LayerElementMove) {
    LayerFn_SetReal(result, -1);
    if (!LayerFn_Count(argc, 2, "layer_element_move", "takes two parameters")) return;
    CRoom* room = Layer_GetTargetRoom();
    CLayerElement* element = ReportedElement(room, args, "layer_element_move");
    // A non-null element also proves the room is there, since ReportedElement returns null without
    // one; the room can be used below with no further test.
    if (element == nullptr) return;
    // Only an id names the target layer.
    CLayer* target = Layer_FindById(room, ZVGetInt32(args, 1));
    if (target == nullptr) {
        LayerFn_Console("layer_element_move() - can't find target layer\n");
        return;
    }
    Layer_MoveElement(room, element, target);
}

BUILTIN(F_LayerInstanceGetInstance) {
    // A miss gives -4, because -1 used as an instance target would mean self.
    LayerFn_SetReal(result, -4);
    if (!LayerFn_Count(argc, 1, "layer_instance_get_instance")) return;
    // The id is read from the element and not from a bound instance, so it is available even where
    // no live instance is bound.
    if (const CLayerElement* e = LayerFn_ElementOfKind(Layer_GetTargetRoom(), args, 0, kLayerElementInstance))
        LayerFn_SetReal(result, static_cast<const CLayerInstanceElement*>(e)->instanceId);
}

// --- Instances on layers ------------------------------------------------------------------------

BUILTIN(F_LayerAddInstance) {
    LayerFn_SetReal(result, -1);
    if (!LayerFn_Count(argc, 2, "layer_add_instance")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (room == nullptr) return;
    CLayer* layer = LayerFn_LayerArg(room, args, 0);
    if (layer == nullptr) {
        ShowError("layer_add_instance() - could not find specified layer in current room", false);
        return;
    }
    const int32_t id = Function_TargetArg(args, 1);
    // The current room has live instances to move; any other room has only its stored elements, so
    // the two cases take separate paths.
    if (room == Run_CurrentRoom) {
        CInstance* instance = Instance_FindById(id);
        // An instance already marked counts as missing, just like an id that finds nothing.
        if (instance == nullptr || instance->i_marked) {
            ShowError("layer_add_instance() - could not find specified instance", false);
            return;
        }
        // Detached from its old layer before it is attached to the new one, or it would be listed
        // on two layers at once.
        Layer_DetachInstance(room, instance);
        Layer_AttachInstanceToLayer(room, layer, instance);
        return;
    }
    // A stored room holds only the ids its instances will be made with on the next visit.
    if (auto* held = static_cast<CLayerElement*>(room->instanceElements.Find(id))) Layer_RemoveInstanceElementById(room, held->layer, id);
    auto* element = static_cast<CLayerInstanceElement*>(Layer_AllocElement(kLayerElementInstance));
    if (element == nullptr) return;
    element->instanceId = id;
    Layer_AttachElement(room, layer, element, false);
}

// Arguments from this value up are taken as instance ids, smaller ones as object indices: 100000
// asks about one instance, 99999 about an object.
constexpr int32_t kFirstInstanceId = 100000;

BUILTIN(F_LayerHasInstance) {
    LayerFn_SetReal(result, -1);
    if (!LayerFn_Count(argc, 2, "layer_has_instance")) return;
    CRoom* room = Layer_GetTargetRoom();
    if (room == nullptr) return;
    const CLayer* layer = LayerFn_LayerArg(room, args, 0);
    if (layer == nullptr) {
        LayerFn_Console("layer_has_instance() - could not find specified layer in current room\n");
        return;
    }
    // From here on the layer is known, so the answer changes from -1 to 0: -1 tells of a call that
    // could not be carried out, 0 of a layer that does not hold what was asked for.
    LayerFn_SetReal(result, 0);
    const int32_t which = Function_TargetArg(args, 1);
    if (which >= kFirstInstanceId) {
        const CInstance* instance = Instance_FindById(which);
        if (instance == nullptr) {
            LayerFn_Console("layer_has_instance() - could not find specified instance\n");
            return;
        }
        // For a single instance its own fields answer, without a walk over the elements. The id
        // counts only together with i_onlayer, which says whether the instance is on a layer at
        // all.
        if (instance->i_onlayer && instance->i_layerid == layer->id) LayerFn_SetReal(result, 1);
        return;
    }
    // For an object the elements are walked until the first match. Descendants count too, so an
    // instance of a child object answers for its parent. Elements with no bound instance or no
    // object are passed over.
    for (const CLayerElement* e = layer->first; e != nullptr; e = e->next) {
        if (e->kind != kLayerElementInstance) continue;
        const CInstance* instance = static_cast<const CLayerInstanceElement*>(e)->instance;
        const CObjectType* object = instance != nullptr ? instance->i_object : nullptr;
        if (object != nullptr && (object->index == which || object->IsDescendantOf(which))) {
            LayerFn_SetReal(result, 1);
            return;
        }
    }
}

// The bound instance of an instance element, or null.
CInstance* BoundInstance(const CLayerElement* e) {
    // Gives null both for other kinds and for unbound instance elements, so the two walks below
    // step over either without ending.
    return e->kind == kLayerElementInstance ? static_cast<const CLayerInstanceElement*>(e)->instance : nullptr;
}

// Active instances lie before deactivated ones, and a change of state moves the element to the
// other end: each walk keeps the neighbour it saved before the change and stops at the first
// instance already in the state it sets. The room's lists follow when the pass's activation
// changes are applied.
BUILTIN(F_InstanceActivateLayer) {
    LayerFn_SetReal(result, 0);
    if (!LayerFn_Count(argc, 1, "instance_activate_layer")) return;
    const CLayer* layer = LayerFn_LayerArg(Layer_GetTargetRoom(), args, 0);
    // Walks from the back, where the deactivated instances lie. With A1 A2 D1 D2, D2 and D1 are
    // activated and the walk stops at A2. A missing room or layer leaves the loop without a pass
    // and prints nothing.
    for (CLayerElement* e = layer != nullptr ? layer->last : nullptr; e != nullptr;) {
        // Once activated, e lies at the front end, and its prev pointer read there would no longer
        // lead to the instances still to be handled.
        CLayerElement* before = e->prev;
        if (CInstance* instance = BoundInstance(e)) {
            if (!instance->i_deactivated) break;
            // Queued before the state changes. AddUnique keeps an instance from being listed twice
            // when a script switches it back and forth before the changes are applied.
            ActivationChangeList.AddUnique(instance);
            instance->SetDeactivated(false);
        }
        e = before;
    }
}

BUILTIN(F_InstanceDeactivateLayer) {
    LayerFn_SetReal(result, 0);
    if (!LayerFn_Count(argc, 1, "instance_deactivate_layer")) return;
    const CLayer* layer = LayerFn_LayerArg(Layer_GetTargetRoom(), args, 0);
    // The mirror image of activation: from the front, where the active instances lie. With A1 A2
    // D1, A1 and A2 are deactivated; the walk then ends at D1.
    for (CLayerElement* e = layer != nullptr ? layer->first : nullptr; e != nullptr;) {
        // Saved first because e moves to the back when it is deactivated; its next pointer from
        // there would skip the active instances that remain.
        CLayerElement* after = e->next;
        if (CInstance* instance = BoundInstance(e)) {
            if (instance->i_deactivated) break;
            ActivationChangeList.AddUnique(instance);
            instance->SetDeactivated(true);
        }
        e = after;
    }
}

// --- Target room and forced draw depth ----------------------------------------------------------

BUILTIN(F_LayerSetTargetRoom) {
    // A missing argument is ignored without an error, and the result is not written.
    if (argc >= 1) Layer_SetTargetRoom(ZVGetInt32(args, 0));
}

BUILTIN(F_LayerGetTargetRoom) { LayerFn_SetReal(result, Layer_TargetRoomIndex()); }

// Uses the same setter with index -1, so layer_set_target_room(-1) has the same effect.
BUILTIN(F_LayerResetTargetRoom) { Layer_SetTargetRoom(-1); }

BUILTIN(F_LayerForceDrawDepth) {
    if (!LayerFn_Count(argc, 2, "layer_force_draw_depth", "takes two parameters")) return;
    // The flag and the depth are stored together, and the depth is kept even when the flag is
    // false. It is read as an integer before it becomes a float, so a fraction is not preserved.
    Layer_ForceDrawDepth = ZVGetBool(args, 0);
    Layer_ForcedDrawDepth = static_cast<float>(ZVGetInt32(args, 1));
}

BUILTIN(F_LayerIsDrawDepthForced) { LayerFn_SetReal(result, Layer_ForceDrawDepth ? 1 : 0); }

// Gives the stored depth whether or not it is in force; layer_is_draw_depth_forced tells that.
BUILTIN(F_LayerGetForcedDepth) { LayerFn_SetReal(result, Layer_ForcedDrawDepth); }

// Each row holds the script name, its signature text, the function and the argument count.
// layer_create also carries ArgCounts({1, 2}) because its name may be left out. A field row must
// pair a getter field with F_LayerGetField and a setter field with F_LayerSetField.
constexpr BuiltinRow kLayerRowsFirst[] = {
    {"layer_get_id", "name S -> id", F_LayerGetId, 1},
    {"layer_get_id_at_depth", "depth I -> array", F_LayerGetIdAtDepth, 1},
    {"layer_get_depth", "layer V -> real", F_LayerGetField<kGetDepth>, 1},
    {"layer_create", "depth I, [name S] -> id", F_LayerCreate, 2, ArgCounts({1, 2})},
    {"layer_destroy", "layer V", F_LayerDestroy, 1},
    {"layer_destroy_instances", "layer V", F_LayerDestroyInstances, 1},
    {"layer_add_instance", "layer V, instance id I", F_LayerAddInstance, 2},
    {"layer_has_instance", "layer V, instance or object I -> bool", F_LayerHasInstance, 2},
    {"layer_set_visible", "layer V, flag B", F_LayerSetField<kSetVisible>, 2},
    {"layer_get_visible", "layer V -> bool", F_LayerGetField<kGetVisible>, 1},
    {"layer_exists", "layer V -> bool", F_LayerExists, 1},
    {"layer_x", "layer V, value F", F_LayerSetField<kX>, 2},
    {"layer_y", "layer V, value F", F_LayerSetField<kY>, 2},
    {"layer_get_x", "layer V -> real", F_LayerGetField<kGetX>, 1},
    {"layer_get_y", "layer V -> real", F_LayerGetField<kGetY>, 1},
    {"layer_hspeed", "layer V, value F", F_LayerSetField<kHSpeed>, 2},
    {"layer_vspeed", "layer V, value F", F_LayerSetField<kVSpeed>, 2},
    {"layer_get_hspeed", "layer V -> real", F_LayerGetField<kGetHSpeed>, 1},
    {"layer_get_vspeed", "layer V -> real", F_LayerGetField<kGetVSpeed>, 1},
    {"layer_script_begin", "layer V, index I", F_LayerSetField<kScriptBegin>, 2},
    {"layer_script_end", "layer V, index I", F_LayerSetField<kScriptEnd>, 2},
    {"layer_shader", "layer V, index I", F_LayerSetField<kShader>, 2},
    {"layer_get_script_begin", "layer V -> id", F_LayerGetField<kGetScriptBegin>, 1},
    {"layer_get_script_end", "layer V -> id", F_LayerGetField<kGetScriptEnd>, 1},
    {"layer_get_shader", "layer V -> id", F_LayerGetField<kGetShader>, 1},
    {"layer_set_target_room", "room index I", F_LayerSetTargetRoom, 1},
    {"layer_get_target_room", "-> id", F_LayerGetTargetRoom, 0},
    {"layer_reset_target_room", "", F_LayerResetTargetRoom, 0},
    {"layer_get_all", "-> array", F_LayerGetAll, 0},
    {"layer_get_all_elements", "layer V -> array", F_LayerGetAllElements, 1},
    {"layer_get_name", "layer V -> string", F_LayerGetName, 1},
    {"layer_depth", "layer V, depth I", F_LayerDepth, 2},
    {"layer_get_element_layer", "element I -> id", F_LayerGetElementLayer, 1},
    {"layer_get_element_type", "element I -> real", F_LayerGetElementType, 1},
    {"layer_element_move", "element I, layer id I", F_LayerElementMove, 2},
    {"layer_force_draw_depth", "force B, depth I", F_LayerForceDrawDepth, 2},
    {"layer_is_draw_depth_forced", "-> bool", F_LayerIsDrawDepthForced, 0},
    {"layer_get_forced_depth", "-> real", F_LayerGetForcedDepth, 0},
};

// A table of its own, because the registration order puts the background and sprite rows between
// the first layer rows and these.
constexpr BuiltinRow kActivationRows[] = {
    {"instance_activate_layer", "layer V", F_InstanceActivateLayer, 1},
    {"instance_deactivate_layer", "layer V", F_InstanceDeactivateLayer, 1},
};

// Kept apart from the first table for the same reason: this row is registered after the tilemap
// and tile rows.
constexpr BuiltinRow kLayerRowsLast[] = {
    {"layer_instance_get_instance", "element I -> id", F_LayerInstanceGetInstance, 1},
};

}  // namespace

// The spans returned here and by the next two functions point into constant tables with static
// storage, so they stay valid for the whole run.
std::span<const BuiltinRow> LayerFn_LayerRowsFirst() { return kLayerRowsFirst; }
std::span<const BuiltinRow> LayerFn_ActivationRows() { return kActivationRows; }
std::span<const BuiltinRow> LayerFn_LayerRowsLast() { return kLayerRowsLast; }

void Layer_RegisterBuiltins() {
    // The list order is the registration order of the whole family; a new group has to be put in
    // at its proper place here.
    for (std::span<const BuiltinRow> rows :
         {LayerFn_LayerRowsFirst(), LayerFn_BackgroundSpriteRows(), LayerFn_ActivationRows(), LayerFn_TilemapRows(),
          LayerFn_TileElementRows(), LayerFn_LayerRowsLast()})
        Code_AddFunctions(rows.data(), rows.size());
}

void InitLayerFunctions() { Layer_RegisterBuiltins(); }
