// The world-asset built-ins: legacy sound assets, scripts, paths, object types, rooms and the
// asset lookup. Thin readers of script arguments over the tables of their owners.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "Files/Background/Background.h"
#include "Files/Code/AssetKinds.h"
#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Error.h"
#include "Files/Function/Function_Arguments.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Graphics/Bitmap32.h"
#include "Files/Javascript/JSObject.h"
#include "Files/Object/CollisionTree.h"
#include "Files/Object/Object.h"
#include "Files/Path/Path.h"
#include "Files/Room/Room.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Script/Script.h"
#include "Files/Sound/Audio.h"
#include "Files/Sound/LegacySound.h"
#include "Files/Support/Common.h"
#include "Files/Variable/RValueArray.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"

namespace {

using enum RowFormat;

void SetReal(RValue* result, double value) { RValue_SetReal(result, value); }
// Script booleans travel as reals, so each yes/no built-in here answers 1.0 or 0.0 rather than a
// separate boolean kind.
void SetFlag(RValue* result, bool value) { RValue_SetReal(result, value ? 1.0 : 0.0); }

// --- Legacy sound assets ------------------------------------------------------------------------

BUILTIN(F_SoundName) {
    // The index is read once and means a different table depending on the mode: with the audio
    // system active it names an entry of Audio, otherwise one of the legacy sounds. F_SoundExists
    // makes the same choice, so the two must stay in step or a sound could exist without its own
    // name.
    const int32_t index = ZVGetInt32(args, 0);
    RValue_SetString(result, Audio_IsActive() ? Audio_GetName(index) : Sound_GetName(index));
}
BUILTIN(F_SoundExists) {
    const int32_t index = ZVGetInt32(args, 0);
    SetFlag(result, Audio_IsActive() ? Audio_Exists(index) : Sound_Exists(index));
}
BUILTIN(F_SoundGetKind) {
    // A missing legacy sound gives -1, which lets a script tell it from a stored kind without a
    // prior sound_exists call.
    const CSound* sound = Sound_Get(ZVGetInt32(args, 0));
    SetReal(result, sound != nullptr ? sound->kind : -1);
}
BUILTIN(F_SoundGetPreload) {
    const CSound* sound = Sound_Get(ZVGetInt32(args, 0));
    // The null test comes first, so a missing sound reads as not preloaded and the record is not
    // dereferenced.
    SetFlag(result, sound != nullptr && sound->preload);
}
BUILTIN(F_SoundDiscard) {
    // Discard and restore act on legacy sounds alone; with the audio system active they do
    // nothing, and an unknown index is passed over without a report.
    if (Audio_IsActive()) return;
    if (CSound* sound = Sound_Get(ZVGetInt32(args, 0))) sound->Discard();
}
BUILTIN(F_SoundRestore) {
    if (Audio_IsActive()) return;
    if (CSound* sound = Sound_Get(ZVGetInt32(args, 0))) sound->Restore();
}
BUILTIN(F_SoundAdd) {
    // With the audio system active nothing is added and result is left as the caller prepared it.
    if (Audio_IsActive()) return;
    const char* file = ZVGetString(args, 0);
    const int32_t kind = ZVGetInt32(args, 1);
    SetReal(result, Sound_Add(file, kind, ZVGetBool(args, 2)));
}
BUILTIN(F_SoundReplace) {
    if (Audio_IsActive()) return;
    const int32_t index = ZVGetInt32(args, 0);
    // An unknown index ends the call before the file name is read and without a report.
    // F_SoundDelete differs: it reports the missing sound and answers 0.
    if (!Sound_Exists(index)) return;
    const char* file = ZVGetString(args, 1);
    const int32_t kind = ZVGetInt32(args, 2);
    SetFlag(result, Sound_Replace(index, file, kind, ZVGetBool(args, 3)));
}
BUILTIN(F_SoundDelete) {
    if (Audio_IsActive()) return;
    const int32_t index = ZVGetInt32(args, 0);
    // Resource_Require reports and writes the 0 itself when the sound is missing, so the delete
    // and its own answer run only for an existing index. The path and object deletes below follow
    // the same pattern.
    if (Resource_Require(result, Sound_Exists(index), "Trying to delete non-existing sound.", 0))
        SetFlag(result, Sound_Delete(index));
}

// Each row states the argument count twice, once for the WithArgumentCount wrapper and once as the
// last field, and the two have to agree: sound_add has 3 in both places. Two names may share one
// handler, as sound_name and sound_get_name do.
constexpr ResourceRow kSoundRows[] = {
    {{"sound_name", "sound I -> string", WithArgumentCount<F_SoundName, 1>, 1}},
    {{"sound_get_name", "sound I -> string", WithArgumentCount<F_SoundName, 1>, 1}},
    {{"sound_exists", "sound I -> bool", WithArgumentCount<F_SoundExists, 1>, 1}},
    {{"sound_get_kind", "sound I -> real", WithArgumentCount<F_SoundGetKind, 1>, 1}},
    {{"sound_get_preload", "sound I -> bool", WithArgumentCount<F_SoundGetPreload, 1>, 1}},
    {{"sound_discard", "sound I", WithArgumentCount<F_SoundDiscard, 1>, 1}},
    {{"sound_restore", "sound I", WithArgumentCount<F_SoundRestore, 1>, 1}},
    {{"sound_add", "file S, kind I, preload B -> id", WithArgumentCount<F_SoundAdd, 3>, 3}},
    {{"sound_replace", "sound I, file S, kind I, preload B -> bool", WithArgumentCount<F_SoundReplace, 4>, 4}},
    {{"sound_delete", "sound I -> bool", WithArgumentCount<F_SoundDelete, 1>, 1}},
    {{"audio_delete", "sound I -> bool", WithArgumentCount<F_SoundDelete, 1>, 1}},
};

// --- Scripts ------------------------------------------------------------------------------------

// The script index and up to 15 of its own arguments; the rest are dropped.
constexpr int32_t kScriptExecuteArguments = 15;

}  // namespace

// The script consumes its arguments, and the caller's stay the caller's: it runs on copies.
void Resource_ExecuteScript(int32_t index, CInstance* self, CInstance* other, int32_t count, const RValue* args,
                            RValue* result) {
    // Only the first count slots are filled below, and the release loop at the end covers the same
    // range, so the unused slots are neither retained nor released.
    RValue copies[kScriptExecuteArguments];
    // Clamping comes before the copy loop because the array has a fixed size: a count of 20
    // becomes 15 and a negative count becomes 0, which skips both loops.
    count = std::clamp(count, 0, kScriptExecuteArguments);
    for (int32_t i = 0; i < count; ++i) copies[i] = RValue_Retained(&args[i]);
    // The return slot starts as real 0, so a script that leaves it alone yields 0 to the caller.
    RValue value = RValue_MakeReal(0.0);
    Script_Execute(index, self, other, count, &value, copies);
    // An error raised by the script is reported here and does not end the function: the value is
    // still copied out and the copies are still released.
    if (g_ErrorFlag && g_LastErrorText != nullptr) {
        // The holder is a temporary value wrapped around g_LastErrorText so that
        // RValue_GetStringText can read it. It borrows the string without retaining it, which is
        // why it is not released; releasing it would drop a reference that belongs to the global.
        RValue holder = RValue_MakeReal(0.0);
        holder.kind = VALUE_STRING;
        holder.str = g_LastErrorText;
        Resource_Report(RValue_GetStringText(&holder));
    }
    // The script's value goes to result before the local one is released; the other order would
    // copy from a value already given up. The argument copies come last, balancing the retains
    // made above.
    RValue_Copy(result, &value);
    RValue_Release(&value);
    for (int32_t i = 0; i < count; ++i) RValue_Release(&copies[i]);
}

namespace {

// The script readers take their index through Function_ScriptArg, while script_execute sorts out a
// callable object itself and otherwise reads a plain integer.
BUILTIN(F_ScriptExists) { SetFlag(result, Script_Exists(Function_ScriptArg(args, 0))); }
BUILTIN(F_ScriptName) { RValue_SetString(result, Script_GetName(Function_ScriptArg(args, 0))); }
BUILTIN(F_ScriptGetText) {
    const CScript* script = Script_Get(Function_ScriptArg(args, 0));
    // A missing script reads as empty text, so a script cannot tell it from one whose text is
    // empty; script_exists answers that question.
    RValue_SetString(result, script != nullptr ? Script_GetText(script) : "");
}

BUILTIN(F_ScriptExecute) {
    // The table registers this handler with a count of -1 and without the counting wrapper, so it
    // has to check for the first argument itself before touching args[0].
    if (argc < 1) return;
    // In object mode the first argument may be a callable object instead of a script index. The
    // tests run from cheap to specific: the kind must be known before obj is read, and obj must be
    // non-null before it is asked for a call entry.
    if (g_GameHeader.objectMode && args[0].Kind() == VALUE_OBJECT && args[0].obj != nullptr &&
        JS_HasCallEntry(args[0].obj)) {
        // The callee is not one of its own arguments, so the list starts at args + 1 and is one
        // shorter than argc. The limit of 15 is not applied on this path.
        JS_CallValue(self, result, &args[0], argc - 1, args + 1);
        return;
    }
    const int32_t index = ZVGetInt32(args, 0);
    // A missing script is reported and result keeps what the caller put there; no substitute value
    // is written.
    if (!Script_Exists(index)) {
        Resource_Report("Trying to execute non-existing script.");
        return;
    }
    // With a script index and 20 further arguments argc is 21, and min(20, 15) passes on the first
    // 15. Resource_ExecuteScript clamps again, as it can also be called from outside this file
    // with a count of its own.
    Resource_ExecuteScript(index, self, other, std::min(argc - 1, kScriptExecuteArguments), args + 1, result);
}

// --- Paths --------------------------------------------------------------------------------------

CPath* ArgPath(const RValue* args) { return Path_Get(ZVGetInt32(args, 0)); }

// Getters answer `missing` for an index that names no path.
template <double (*Get)(const CPath&, const RValue*), int Missing>
BUILTIN(F_PathGet) {
    // One body serves the path getters: the template argument Get reads the value, and args is
    // handed on because some getters need argument 1, a position or a point number. Get runs only
    // once the path is known to exist, so the small functions below can take it by reference.
    const CPath* path = ArgPath(args);
    SetReal(result, path != nullptr ? Get(*path, args) : Missing);
}
double PathLength(const CPath& p, const RValue*) { return p.GetLength(); }
// The time is the given share of the path's whole time: position 0.5 on a path whose GetTime is
// 200 gives 100.
double PathTime(const CPath& p, const RValue* args) { return ZVGetFloat(args, 1) * p.GetTime(); }
double PathKind(const CPath& p, const RValue*) { return p.GetKind(); }
double PathClosed(const CPath& p, const RValue*) { return p.GetClosed() ? 1.0 : 0.0; }
double PathPrecision(const CPath& p, const RValue*) { return p.GetPrecision(); }
double PathNumber(const CPath& p, const RValue*) { return p.GetCount(); }
// Argument 1 is the point number here, read as an integer, whereas PathX, PathY and PathSpeed read
// the same argument as a fractional position along the path. The two families are easy to confuse
// when adding a getter.
double PathPointX(const CPath& p, const RValue* args) { return p.GetPoint(ZVGetInt32(args, 1)).x; }
double PathPointY(const CPath& p, const RValue* args) { return p.GetPoint(ZVGetInt32(args, 1)).y; }
double PathPointSpeed(const CPath& p, const RValue* args) { return p.GetPoint(ZVGetInt32(args, 1)).speed; }
double PathX(const CPath& p, const RValue* args) { return p.GetX(ZVGetFloat(args, 1)); }
double PathY(const CPath& p, const RValue* args) { return p.GetY(ZVGetFloat(args, 1)); }
double PathSpeed(const CPath& p, const RValue* args) { return p.GetSpeed(ZVGetFloat(args, 1)); }

// The mutating counterpart of F_PathGet: it looks up the path, then lets Change read its own
// arguments from position 1 on. A missing path is ignored without a report, and result is not
// written in either case.
template <void (*Change)(CPath&, const RValue*)>
BUILTIN(F_PathChange) {
    if (CPath* path = ArgPath(args)) Change(*path, args);
}
void PathSetKind(CPath& p, const RValue* a) { p.SetKind(ZVGetInt32(a, 1)); }
void PathSetClosed(CPath& p, const RValue* a) { p.SetClosed(ZVGetBool(a, 1)); }
void PathSetPrecision(CPath& p, const RValue* a) { p.SetPrecision(ZVGetInt32(a, 1)); }
// A new point needs no position, so x, y and speed sit at arguments 1 to 3. Insert and change take
// the point number at 1, which moves the same three values to 2 to 4.
void PathAddPoint(CPath& p, const RValue* a) { p.AddPoint(ZVGetFloat(a, 1), ZVGetFloat(a, 2), ZVGetFloat(a, 3)); }
void PathInsertPoint(CPath& p, const RValue* a) {
    p.InsertPoint(ZVGetInt32(a, 1), ZVGetFloat(a, 2), ZVGetFloat(a, 3), ZVGetFloat(a, 4));
}
void PathChangePoint(CPath& p, const RValue* a) {
    p.ChangePoint(ZVGetInt32(a, 1), ZVGetFloat(a, 2), ZVGetFloat(a, 3), ZVGetFloat(a, 4));
}
void PathDeletePoint(CPath& p, const RValue* a) { p.DeletePoint(ZVGetInt32(a, 1)); }
void PathClear(CPath& p, const RValue*) { p.Clear(); }
void PathReverse(CPath& p, const RValue*) { p.Reverse(); }
void PathMirror(CPath& p, const RValue*) { p.Mirror(); }
void PathFlip(CPath& p, const RValue*) { p.Flip(); }
void PathRotate(CPath& p, const RValue* a) { p.Rotate(ZVGetFloat(a, 1)); }
void PathRescale(CPath& p, const RValue* a) { p.Rescale(ZVGetFloat(a, 1), ZVGetFloat(a, 2)); }
void PathShift(CPath& p, const RValue* a) { p.Shift(ZVGetFloat(a, 1), ZVGetFloat(a, 2)); }

BUILTIN(F_PathExists) { SetFlag(result, Path_Exists(ZVGetInt32(args, 0))); }
BUILTIN(F_PathName) { RValue_SetString(result, Path_GetName(ZVGetInt32(args, 0))); }
BUILTIN(F_PathAdd) { SetReal(result, Path_Add()); }
BUILTIN(F_PathDuplicate) {
    const int32_t index = ZVGetInt32(args, 0);
    // A missing path is reported and answered with 0. F_RoomDuplicate treats the same case
    // differently: it stays silent and answers -1.
    if (Resource_Require(result, Path_Exists(index), "Trying to duplicate non-existing path.", 0))
        SetReal(result, Path_Duplicate(index));
}
BUILTIN(F_PathAssign) {
    const int32_t destination = ZVGetInt32(args, 0), source = ZVGetInt32(args, 1);
    // Neither index is checked here; Path_Assign judges both, and its false return is what leads
    // to the report.
    if (!Path_Assign(destination, source)) Resource_Report("Error assigning a path.");
}
BUILTIN(F_PathAppend) {
    CPath* destination = ArgPath(args);
    const CPath* source = Path_Get(ZVGetInt32(args, 1));
    // The two ends are tested separately rather than with an else, so a call in which both paths
    // are missing produces both reports. The append itself needs both.
    if (destination == nullptr) Resource_Report("Appending to non-existing path.");
    if (source == nullptr) Resource_Report("Appending a non-existing path.");
    if (destination != nullptr && source != nullptr) destination->Append(source);
}
BUILTIN(F_PathDelete) {
    const int32_t index = ZVGetInt32(args, 0);
    if (Resource_Require(result, Path_Exists(index), "Trying to delete non-existing path.", 0))
        SetFlag(result, Path_Delete(index));
}

// Shortens the tables below: the argument count is written once, as a template argument, and the
// format falls back to kAll when a row names none.
template <TRoutine Handler, int32_t Count>
constexpr ResourceRow Row(const char* name, const char* signature, RowFormat format = kAll) {
    return Resource_Row<Handler, Count>(name, signature, format);
}

// The count in each row includes the path itself, so it is one more than the highest argument
// position its handler reads: PathInsertPoint reads up to argument 4 and its row says 5. Only
// script_execute is spelled out by hand, because its argument count varies.
constexpr ResourceRow kScriptAndPathRows[] = {
    Row<F_ScriptExists, 1>("script_exists", "script I -> bool"),
    Row<F_ScriptName, 1>("script_name", "script I -> string"),
    Row<F_ScriptName, 1>("script_get_name", "script I -> string"),
    Row<F_ScriptGetText, 1>("script_get_text", "script I -> string"),
    {{"script_execute", "[script I], [argument V], ... -> value", F_ScriptExecute, -1}},
    Row<F_PathExists, 1>("path_exists", "path I -> bool"),
    Row<F_PathName, 1>("path_name", "path I -> string"),
    Row<F_PathName, 1>("path_get_name", "path I -> string"),
    Row<F_PathGet<PathLength, -1>, 1>("path_get_length", "path I -> real"),
    Row<F_PathGet<PathTime, -1>, 2>("path_get_time", "path I, position F -> real"),
    Row<F_PathGet<PathKind, -1>, 1>("path_get_kind", "path I -> real"),
    Row<F_PathGet<PathClosed, 0>, 1>("path_get_closed", "path I -> bool"),
    Row<F_PathGet<PathPrecision, -1>, 1>("path_get_precision", "path I -> real"),
    Row<F_PathGet<PathNumber, -1>, 1>("path_get_number", "path I -> real"),
    Row<F_PathGet<PathPointX, -1>, 2>("path_get_point_x", "path I, point I -> real"),
    Row<F_PathGet<PathPointY, -1>, 2>("path_get_point_y", "path I, point I -> real"),
    Row<F_PathGet<PathPointSpeed, -1>, 2>("path_get_point_speed", "path I, point I -> real"),
    Row<F_PathGet<PathX, -1>, 2>("path_get_x", "path I, position 0..1 F -> real"),
    Row<F_PathGet<PathY, -1>, 2>("path_get_y", "path I, position 0..1 F -> real"),
    Row<F_PathGet<PathSpeed, -1>, 2>("path_get_speed", "path I, position 0..1 F -> real"),
    Row<F_PathChange<PathSetKind>, 2>("path_set_kind", "path I, kind I"),
    Row<F_PathChange<PathSetClosed>, 2>("path_set_closed", "path I, closed B"),
    Row<F_PathChange<PathSetPrecision>, 2>("path_set_precision", "path I, precision I"),
    Row<F_PathAdd, 0>("path_add", "-> id"),
    Row<F_PathDuplicate, 1>("path_duplicate", "path I -> id"),
    Row<F_PathAssign, 2>("path_assign", "destination I, source I"),
    Row<F_PathAppend, 2>("path_append", "destination I, source I"),
    Row<F_PathDelete, 1>("path_delete", "path I -> bool"),
    Row<F_PathChange<PathAddPoint>, 4>("path_add_point", "path I, x F, y F, speed F"),
    Row<F_PathChange<PathInsertPoint>, 5>("path_insert_point", "path I, n I, x F, y F, speed F"),
    Row<F_PathChange<PathChangePoint>, 5>("path_change_point", "path I, n I, x F, y F, speed F"),
    Row<F_PathChange<PathDeletePoint>, 2>("path_delete_point", "path I, n I"),
    Row<F_PathChange<PathClear>, 1>("path_clear_points", "path I"),
    Row<F_PathChange<PathReverse>, 1>("path_reverse", "path I"),
    Row<F_PathChange<PathMirror>, 1>("path_mirror", "path I"),
    Row<F_PathChange<PathFlip>, 1>("path_flip", "path I"),
    Row<F_PathChange<PathRotate>, 2>("path_rotate", "path I, angle F"),
    Row<F_PathChange<PathRescale>, 3>("path_rescale", "path I, x scale F, y scale F"),
    Row<F_PathChange<PathShift>, 3>("path_shift", "path I, dx F, dy F"),
};

// --- Object types -------------------------------------------------------------------------------

// Parents are looked up for indices below this; larger ones store the index with no record.
constexpr int32_t kParentLookupLimit = 1000000;

// Returns null for an index that names no object; the handlers below test for it before using the
// record.
CObjectType* ArgObject(const RValue* args) { return Object_Get(ZVGetInt32(args, 0)); }

// The field is chosen at compile time by a member pointer, so sprite, mask and parent share this
// one body. A missing object gives -1.
template <int32_t CObjectType::*Field>
BUILTIN(F_ObjectGetIndex) {
    const CObjectType* object = ArgObject(args);
    SetReal(result, object != nullptr ? object->*Field : -1);
}
// Used for the sprite and the mask only. The parent must not be set this way: it needs the cycle
// check and the event list rebuild that F_ObjectSetParent performs.
template <int32_t CObjectType::*Field>
BUILTIN(F_ObjectSetIndex) {
    // The number is stored as given, without checking that it names an asset, and only the type's
    // record is written here.
    if (CObjectType* object = ArgObject(args)) object->*Field = ZVGetInt32(args, 1);
}
template <uint32_t Bit>
BUILTIN(F_ObjectGetFlag) {
    const CObjectType* object = ArgObject(args);
    // Comparing the masked bits with 0 turns a bit at whatever position into a plain true or
    // false; a missing object counts as not having the flag.
    SetFlag(result, object != nullptr && (object->flags & Bit) != 0);
}
template <uint32_t Bit>
BUILTIN(F_ObjectSetFlag) {
    CObjectType* object = ArgObject(args);
    if (object == nullptr) return;
    // Only the chosen bit changes and the other flags keep their state: with flags 0b101 and Bit
    // 0b100, false leaves 0b001 and true leaves 0b101.
    if (ZVGetBool(args, 1)) object->flags |= Bit;
    else object->flags &= ~Bit;
}

// The collision tree keeps the instances' entries as the switch requires.
BUILTIN(F_ObjectSetCollisions) {
    CObjectType* object = ArgObject(args);
    if (object == nullptr) return;
    // The switch goes through the collision module and not through F_ObjectSetFlag, since writing
    // a bit alone would leave the tree's entries out of step with the object.
    Collision_SetObjectCollisions(object, ZVGetBool(args, 1));
}

BUILTIN(F_ObjectName) { RValue_SetString(result, Object_GetName(ZVGetInt32(args, 0))); }
BUILTIN(F_ObjectExists) { SetFlag(result, Object_Exists(ZVGetInt32(args, 0))); }
BUILTIN(F_ObjectGetPhysics) {
    const CObjectType* object = ArgObject(args);
    // Physics use is a member of its own and not a bit in flags, which is why F_ObjectGetFlag does
    // not cover it.
    SetFlag(result, object != nullptr && object->usesPhysics);
}
BUILTIN(F_ObjectIsAncestor) {
    const CObjectType* object = ArgObject(args);
    // The ancestor is passed as a bare index and is not looked up first, so an index without an
    // object raises no report here.
    SetFlag(result, object != nullptr && object->IsDescendantOf(ZVGetInt32(args, 1)));
}
BUILTIN(F_ObjectSetParent) {
    const int32_t index = ZVGetInt32(args, 0);
    const int32_t parentIndex = ZVGetInt32(args, 1);
    CObjectType* object = Object_Get(index);
    // An object named as its own parent is refused here without a report. The test also has to
    // precede the cycle check below, which speaks of descendants and reports what it finds.
    if (index == parentIndex || object == nullptr) return;
    // Any negative parent means no parent and is stored as -1, so readers of parentIndex meet a
    // single value for it.
    if (parentIndex < 0) {
        object->SetParent(-1, nullptr);
        // The handlers it inherited leave the per-event lists with the parent.
        Object_BuildEventLists();
        return;
    }
    CObjectType* parent = Object_Get(parentIndex);
    if (parent == nullptr) {
        Resource_Report("Setting a non-existing parent.");
        return;
    }
    // The chain is searched upward from the new parent. If object 5 is a child of 3, making 5 the
    // parent of 3 finds 3 among the ancestors of 5, so the call is reported and nothing changes.
    if (parent->IsDescendantOf(index)) {
        Resource_Report("Creating a cycle in the parent relation.");
        return;
    }
    // The parent exists at this point, so the limit decides only whether the record goes along:
    // index 999999 passes the pointer, 1000000 passes null with the index still stored.
    object->SetParent(parentIndex, parentIndex < kParentLookupLimit ? parent : nullptr);
    // Inherited handlers come and go with the parent, so the per-event lists are rebuilt after the
    // change; built before it, they would still reflect the old parent.
    Object_BuildEventLists();
}
BUILTIN(F_ObjectAdd) { SetReal(result, Object_Add()); }
BUILTIN(F_ObjectDelete) {
    const int32_t index = ZVGetInt32(args, 0);
    if (Resource_Require(result, Object_Exists(index), "Trying to delete non-existing object.", 0))
        SetFlag(result, Object_Delete(index));
}
BUILTIN(F_ObjectEventClear) {
    const CObjectType* object = ArgObject(args);
    if (object == nullptr) return;
    const int32_t type = ZVGetInt32(args, 1), subtype = ZVGetInt32(args, 2);
    // An object without a handler for this type and subtype is left alone, which also spares the
    // rebuild of the lists. When there is one, it is cleared first so that the rebuild sees it
    // empty.
    if (CEvent* event = object->GetEvent(type, subtype)) {
        event->Clear();
        Object_BuildEventLists();
    }
}
// The name stays callable with its four arguments but only prints the notice: no event is added
// and result is not written.
BUILTIN(F_ObjectEventAdd) { OutputConsole->Output("object_event_add :: deprecated function\n"); }

// The depth is kept as a whole number of the record; scripts see it as it was given.
BUILTIN(F_ObjectGetDepth) {
    const CObjectType* object = ArgObject(args);
    SetReal(result, object != nullptr ? object->depth : -1);
}
BUILTIN(F_ObjectSetDepth) {
    // The value is converted to a whole number before it is stored, so a later object_get_depth
    // returns the converted depth.
    if (CObjectType* object = ArgObject(args)) object->depth = ZVGetInt32(args, 1);
}

// --- Rooms --------------------------------------------------------------------------------------

CRoom* ArgRoom(const RValue* args) { return Room_Get(ZVGetInt32(args, 0)); }
// The view or background record n of a room, or null for no room or n outside 0..7.
CRoomView* ArgView(const RValue* args) {
    CRoom* room = ArgRoom(args);
    const int32_t n = ZVGetInt32(args, 1);
    // The null and range tests run before the address is formed, so views[n] is reached only with
    // a valid slot. Callers therefore need a single null check for both kinds of bad argument.
    return room != nullptr && n >= 0 && n < kRoomViews ? &room->views[n] : nullptr;
}
CRoomBackground* ArgRoomBackground(const RValue* args) {
    CRoom* room = ArgRoom(args);
    const int32_t n = ZVGetInt32(args, 1);
    return room != nullptr && n >= 0 && n < kRoomBackgrounds ? &room->backgrounds[n] : nullptr;
}

BUILTIN(F_RoomName) { RValue_SetString(result, Room_GetName(ZVGetInt32(args, 0))); }
BUILTIN(F_RoomExists) { SetFlag(result, Room_Exists(ZVGetInt32(args, 0))); }
BUILTIN(F_RoomAdd) { SetReal(result, Room_Add()); }
BUILTIN(F_RoomDuplicate) {
    const int32_t index = ZVGetInt32(args, 0);
    // A missing room is answered with -1 and no report, unlike path_duplicate.
    SetReal(result, Room_Exists(index) ? Room_Duplicate(index) : -1);
}
BUILTIN(F_RoomAssign) {
    const int32_t index = ZVGetInt32(args, 0), sourceIndex = ZVGetInt32(args, 1);
    // As with path_assign, the check of both indices is left to the call, and a false return is
    // reported.
    if (!Room_Assign(index, sourceIndex)) Resource_Report("Error assigning a room.");
}
BUILTIN(F_RoomSetWidth) {
    if (CRoom* room = ArgRoom(args)) room->width = ZVGetInt32(args, 1);
}
BUILTIN(F_RoomSetHeight) {
    if (CRoom* room = ArgRoom(args)) room->height = ZVGetInt32(args, 1);
}
BUILTIN(F_RoomSetPersistent) {
    if (CRoom* room = ArgRoom(args)) room->persistent = ZVGetBool(args, 1);
}
BUILTIN(F_RoomSetCaption) {
    CRoom* room = ArgRoom(args);
    const char* text = ZVGetString(args, 1);
    // A null text is stored as an empty caption, so the assignment does not receive a null
    // pointer. F_RoomSetCode does the same for the creation code text.
    if (room != nullptr) room->caption = text != nullptr ? text : "";
}
BUILTIN(F_RoomSetCode) {
    CRoom* room = ArgRoom(args);
    const char* text = ZVGetString(args, 1);
    if (room != nullptr) room->creationCodeText = text != nullptr ? text : "";
}
BUILTIN(F_RoomSetBackgroundColour) {
    CRoom* room = ArgRoom(args);
    if (room == nullptr) return;
    room->colour = ZVGetUint32(args, 1);
    // The colour is stored even when it is not to be shown, so the record holds the latest colour
    // either way.
    room->showColour = ZVGetBool(args, 2);
}
BUILTIN(F_RoomSetBackground) {
    // Arguments 0 and 1 pick the room and the slot, so the values to store begin at argument 2.
    // The view setters share this layout.
    CRoomBackground* b = ArgRoomBackground(args);
    if (b == nullptr) return;
    b->visible = ZVGetBool(args, 2);
    b->foreground = ZVGetBool(args, 3);
    b->index = ZVGetInt32(args, 4);
    b->x = ZVGetFloat(args, 5);
    b->y = ZVGetFloat(args, 6);
    b->htiled = ZVGetBool(args, 7);
    b->vtiled = ZVGetBool(args, 8);
    b->hspeed = ZVGetFloat(args, 9);
    b->vspeed = ZVGetFloat(args, 10);
    b->alpha = ZVGetFloat(args, 11);
    // The call has no scale arguments, so any earlier scale of the slot is reset to 1; otherwise a
    // replaced background would inherit the stretch of the one before it.
    b->xscale = 1.0f;
    b->yscale = 1.0f;
}
BUILTIN(F_RoomSetViewEnabled) {
    if (CRoom* room = ArgRoom(args)) room->viewsEnabled = ZVGetBool(args, 1);
}
BUILTIN(F_RoomSetView) {
    CRoomView* v = ArgView(args);
    if (v == nullptr) return;
    v->visible = ZVGetBool(args, 2);
    // The view rectangle is kept in fractions while the port, border and speed values are whole
    // numbers, so the readers change from ZVGetFloat to ZVGetInt32 at argument 7. The slot's
    // camera is not touched.
    v->xview = ZVGetFloat(args, 3);
    v->yview = ZVGetFloat(args, 4);
    v->wview = ZVGetFloat(args, 5);
    v->hview = ZVGetFloat(args, 6);
    v->xport = ZVGetInt32(args, 7);
    v->yport = ZVGetInt32(args, 8);
    v->wport = ZVGetInt32(args, 9);
    v->hport = ZVGetInt32(args, 10);
    v->hborder = ZVGetInt32(args, 11);
    v->vborder = ZVGetInt32(args, 12);
    v->hspeed = ZVGetInt32(args, 13);
    v->vspeed = ZVGetInt32(args, 14);
    v->object = ZVGetInt32(args, 15);
}
BUILTIN(F_RoomSetViewport) {
    CRoomView* v = ArgView(args);
    if (v == nullptr) return;
    v->visible = ZVGetBool(args, 2);
    // This form has no view rectangle, so the port values sit at arguments 3 to 6, where
    // F_RoomSetView has them at 7 to 10. The remaining view fields keep their values.
    v->xport = ZVGetInt32(args, 3);
    v->yport = ZVGetInt32(args, 4);
    v->wport = ZVGetInt32(args, 5);
    v->hport = ZVGetInt32(args, 6);
}
BUILTIN(F_RoomGetViewport) {
    const CRoomView* v = ArgView(args);
    // The values are gathered before result is touched, in the order visible, x, y, width, height.
    // A missing room or slot still yields an array of five elements, all 0, so a script can index
    // the answer without testing it.
    const double values[5] = {v != nullptr && v->visible ? 1.0 : 0.0, v != nullptr ? double(v->xport) : 0.0,
                              v != nullptr ? double(v->yport) : 0.0, v != nullptr ? double(v->wport) : 0.0,
                              v != nullptr ? double(v->hport) : 0.0};
    // What result held is given up first, then it becomes a plain real 0 that the indexed writes
    // below turn into an array.
    RValue_Release(result);
    *result = RValue_MakeReal(0.0);
    // The last element first, so the row is allocated once.
    for (int32_t i = 4; i >= 0; --i) {
        const RValue element = RValue_MakeReal(values[i]);
        RValue_SetIndexed(result, &element, i);
    }
}
BUILTIN(F_RoomGetCamera) {
    const CRoomView* v = ArgView(args);
    // An unusable room or slot reads as -1.
    SetReal(result, v != nullptr ? v->cameraId : -1);
}
BUILTIN(F_RoomSetCamera) {
    if (CRoomView* v = ArgView(args)) v->cameraId = ZVGetInt32(args, 2);
}
BUILTIN(F_RoomInstanceAdd) {
    CRoom* room = ArgRoom(args);
    if (room == nullptr) {
        // A missing room is answered with -1 without a report, and the remaining arguments are not
        // read.
        SetReal(result, -1);
        return;
    }
    const float x = ZVGetFloat(args, 1), y = ZVGetFloat(args, 2);
    // This adds a definition to the room's record and returns what AddInstanceDefinition gives;
    // the object index is passed on unchecked.
    SetReal(result, room->AddInstanceDefinition(x, y, ZVGetInt32(args, 3)));
}
BUILTIN(F_RoomInstanceClear) {
    // Only the definitions stored in the room record are dropped; this line does not touch running
    // instances.
    if (CRoom* room = ArgRoom(args)) room->instanceDefinitions.clear();
}

// room_tile_add and room_tile_add_ext (extended: the scales and alpha after the nine plain
// arguments); the plain form draws unscaled in opaque white.
void AddTile(RValue* result, const RValue* args, bool extended) {
    CRoom* room = ArgRoom(args);
    const int32_t background = ZVGetInt32(args, 1);
    // The failure answer is written up front, so both early returns below leave -1 behind and only
    // a completed add replaces it.
    SetReal(result, -1);
    // The background is tested before the room, so when both are missing the report concerns the
    // background. A missing room alone ends the call silently.
    if (!Background_Exists(background)) {
        Resource_Report("Background does not exist.");
        return;
    }
    if (room == nullptr) return;
    const int32_t left = ZVGetInt32(args, 2), top = ZVGetInt32(args, 3), width = ZVGetInt32(args, 4),
                  height = ZVGetInt32(args, 5);
    // Position and depth are read as whole numbers and only then widened to float, so a fractional
    // position does not reach the tile definition. Scales and alpha, by contrast, are read as
    // floats.
    const float x = float(ZVGetInt32(args, 6)), y = float(ZVGetInt32(args, 7)), depth = float(ZVGetInt32(args, 8));
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t blend = 0xFFFFFFFFu;
    // Arguments 9 to 11 exist only in the extended call. The plain row is registered with nine
    // arguments, 0 to 8, so reading them there would run past its list.
    if (extended) {
        xscale = ZVGetFloat(args, 9);
        yscale = ZVGetFloat(args, 10);
        // The tile stays white and only its alpha varies: the alpha is turned into a byte and
        // combined with the colour. The plain form skips this and keeps the opaque constant.
        blend = GR_ColourWithAlpha(0xFFFFFF, GR_AlphaToByte(ZVGetFloat(args, 11)));
    }
    SetReal(result, room->AddTileDefinition(background, left, top, width, height, x, y, depth, xscale, yscale, blend));
}
BUILTIN(F_RoomTileAdd) { AddTile(result, args, false); }
BUILTIN(F_RoomTileAddExt) { AddTile(result, args, true); }
BUILTIN(F_RoomTileClear) {
    if (CRoom* room = ArgRoom(args)) room->ClearTileDefinitions();
}

// --- Asset lookup -------------------------------------------------------------------------------

BUILTIN(F_AssetGetIndex) { Code_Constant_Lookup(ZVGetString(args, 0), result); }

// First match wins, in this order; the result is the kind's type number.
constexpr AssetKind kAssetTypeOrder[] = {
    AssetKind::Object, AssetKind::Sprite,   AssetKind::Sound,  AssetKind::Audio, AssetKind::Background, AssetKind::Path,
    AssetKind::Font,   AssetKind::TimeLine, AssetKind::Script, AssetKind::Room,  AssetKind::Shader,
};

BUILTIN(F_AssetGetType) {
    // The search stops at the first kind that knows the name, so a name shared by an object and a
    // sound gives the object's type number. A name found in none of the kinds gives -1.
    const AssetFound asset = AssetKind_Find(ZVGetString(args, 0), kAssetTypeOrder);
    SetReal(result, asset.row != nullptr ? asset.row->type : -1);
}

// The format mark limits some rows: the object depth pair and room_set_view carry kOlderOnly, the
// viewport and camera calls kNewerOnly, and rows without a mark use kAll. Both spellings of the
// background colour setter lead to the same handler.
constexpr ResourceRow kObjectRoomAssetRows[] = {
    Row<F_ObjectName, 1>("object_name", "object I -> string"),
    Row<F_ObjectName, 1>("object_get_name", "object I -> string"),
    Row<F_ObjectExists, 1>("object_exists", "object I -> bool"),
    Row<F_ObjectGetIndex<&CObjectType::spriteIndex>, 1>("object_get_sprite", "object I -> id"),
    Row<F_ObjectGetIndex<&CObjectType::maskIndex>, 1>("object_get_mask", "object I -> id"),
    Row<F_ObjectGetIndex<&CObjectType::parentIndex>, 1>("object_get_parent", "object I -> id"),
    Row<F_ObjectGetDepth, 1>("object_get_depth", "object I -> real", kOlderOnly),
    Row<F_ObjectGetFlag<kObjectFlagSolid>, 1>("object_get_solid", "object I -> bool"),
    Row<F_ObjectGetFlag<kObjectFlagVisible>, 1>("object_get_visible", "object I -> bool"),
    Row<F_ObjectGetFlag<kObjectFlagPersistent>, 1>("object_get_persistent", "object I -> bool"),
    Row<F_ObjectGetPhysics, 1>("object_get_physics", "object I -> bool"),
    Row<F_ObjectIsAncestor, 2>("object_is_ancestor", "object I, ancestor I -> bool"),
    Row<F_ObjectSetIndex<&CObjectType::spriteIndex>, 2>("object_set_sprite", "object I, sprite I"),
    Row<F_ObjectSetIndex<&CObjectType::maskIndex>, 2>("object_set_mask", "object I, sprite I"),
    Row<F_ObjectSetDepth, 2>("object_set_depth", "object I, depth I", kOlderOnly),
    Row<F_ObjectSetFlag<kObjectFlagSolid>, 2>("object_set_solid", "object I, solid B"),
    Row<F_ObjectSetFlag<kObjectFlagVisible>, 2>("object_set_visible", "object I, visible B"),
    Row<F_ObjectSetFlag<kObjectFlagPersistent>, 2>("object_set_persistent", "object I, persistent B"),
    Row<F_ObjectSetCollisions, 2>("object_set_collisions", "object I, collisions B"),
    Row<F_ObjectSetParent, 2>("object_set_parent", "object I, parent I"),
    Row<F_ObjectAdd, 0>("object_add", "-> id"),
    Row<F_ObjectDelete, 1>("object_delete", "object I -> bool"),
    Row<F_ObjectEventClear, 3>("object_event_clear", "object I, type I, subtype I"),
    Row<F_ObjectEventAdd, 4>("object_event_add", "object V, type V, subtype V, code V"),
    Row<F_RoomName, 1>("room_name", "room I -> string"),
    Row<F_RoomName, 1>("room_get_name", "room I -> string"),
    Row<F_RoomExists, 1>("room_exists", "room I -> bool"),
    Row<F_RoomAdd, 0>("room_add", "-> id"),
    Row<F_RoomDuplicate, 1>("room_duplicate", "room I -> id"),
    Row<F_RoomAssign, 2>("room_assign", "destination I, source I"),
    Row<F_RoomSetWidth, 2>("room_set_width", "room I, width I"),
    Row<F_RoomSetHeight, 2>("room_set_height", "room I, height I"),
    Row<F_RoomSetPersistent, 2>("room_set_persistent", "room I, persistent B"),
    Row<F_RoomSetCaption, 2>("room_set_caption", "room I, text S"),
    Row<F_RoomSetCode, 2>("room_set_code", "room I, text S"),
    Row<F_RoomSetBackgroundColour, 3>("room_set_background_color", "room I, colour I, show B"),
    Row<F_RoomSetBackgroundColour, 3>("room_set_background_colour", "room I, colour I, show B"),
    Row<F_RoomSetBackground, 12>("room_set_background", "room I, n I, visible B, foreground B, background I, x F, y F, htiled B, vtiled B, hspeed F, vspeed F, alpha F"),
    Row<F_RoomSetViewEnabled, 2>("room_set_view_enabled", "room I, enabled B"),
    Row<F_RoomSetView, 16>("room_set_view", "room I, n I, visible B, xview F, yview F, wview F, hview F, xport I, yport I, wport I, hport I, hborder I, vborder I, hspeed I, vspeed I, object I", kOlderOnly),
    Row<F_RoomSetViewport, 7>("room_set_viewport", "room I, n I, visible B, x I, y I, w I, h I", kNewerOnly),
    Row<F_RoomGetViewport, 2>("room_get_viewport", "room I, n I -> array", kNewerOnly),
    Row<F_RoomGetCamera, 2>("room_get_camera", "room I, n I -> id", kNewerOnly),
    Row<F_RoomSetCamera, 3>("room_set_camera", "room I, n I, camera I", kNewerOnly),
    Row<F_RoomInstanceAdd, 4>("room_instance_add", "room I, x F, y F, object I -> id"),
    Row<F_RoomInstanceClear, 1>("room_instance_clear", "room I"),
    Row<F_RoomTileAdd, 9>("room_tile_add", "room I, background I, left I, top I, width I, height I, x I, y I, depth I -> id"),
    Row<F_RoomTileAddExt, 12>("room_tile_add_ext", "room I, background I, left I, top I, width I, height I, x I, y I, depth I, x scale F, y scale F, alpha F -> id"),
    Row<F_RoomTileClear, 1>("room_tile_clear", "room I"),
    Row<F_AssetGetIndex, 1>("asset_get_index", "name S -> value"),
    Row<F_AssetGetType, 1>("asset_get_type", "name S -> real"),
};

}  // namespace

// On success result is left untouched, so the caller must write its own answer. On failure the
// report has been made and missing stored, and the caller only has to skip its work.
bool Resource_Require(RValue* result, bool exists, const char* text, double missing) {
    if (exists) return true;
    Resource_Report(text);
    RValue_SetReal(result, missing);
    return false;
}

void Resource_Report(const char* text) {
    if (text == nullptr) text = "";  // error_last may hold a string without a text
    const size_t length = std::strlen(text);
    // Text that ends in a line break counts as finished console output; other text, the empty one
    // included, goes to ErrorReport. The length test keeps an empty text from being read at
    // position -1, and the "%s" format prints percent signs in the text literally.
    if (length > 0 && text[length - 1] == '\n') OutputConsole->Output("%s", text);
    else ErrorReport(text, false);
}

// The spans point into constant tables with static lifetime, so callers may keep them and have
// nothing to free. These three functions are the way out for tables that are otherwise local to
// this file.
std::span<const ResourceRow> Resource_SoundRows() { return kSoundRows; }
std::span<const ResourceRow> Resource_ScriptAndPathRows() { return kScriptAndPathRows; }
std::span<const ResourceRow> Resource_ObjectRoomAssetRows() { return kObjectRoomAssetRows; }
