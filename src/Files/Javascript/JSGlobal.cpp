// The global object's standard values and functions (parseInt, parseFloat, the URI stubs), the cv
// object through which scripts reach the runner's built-in functions and variables, the resource
// object of asset names, and the RegExp stub objects.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "Files/Code/AssetKinds.h"
#include "Files/Code/Code_Variable.h"
#include "Files/Javascript/JSBuiltins.h"
#include "Files/Javascript/JSConvert.h"
#include "Files/Javascript/JSThrow.h"
#include "Files/Variable/BuiltinVariables.h"
#include "Files/Variable/ObjectBase.h"
#include "Files/Variable/RValueConvert.h"
#include "Files/Variable/RValueString.h"

namespace {

// Both tables are indexed by digit value, so entry i is the same digit in either case. Their 36
// characters are what limits the radix to 36 in JS_DigitValue and ParseInt.
constexpr const char kDigitsLower[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr const char kDigitsUpper[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// CvAccessorFunction stores the variable index under this name and CvVariable reads it back, so
// the two must keep using the same key.
constexpr const char kCvVariableEntry[] = "[[CvVariable]]";

// The built-in variables the cv object serves as live accessors.
constexpr const char* kCvVariables[] = {
    "application_surface", "argument", "argument0", "argument1", "argument2", "argument3", "argument4", "argument5",
    "argument6", "argument7", "argument8", "argument9", "argument10", "argument11", "argument12", "argument13",
    "argument14", "argument15", "argument_count", "argument_relative", "async_load", "background_alpha",
    "background_blend", "background_color", "background_colour", "background_foreground", "background_height",
    "background_hspeed", "background_htiled", "background_index", "background_showcolor", "background_showcolour",
    "background_visible", "background_vspeed", "background_vtiled", "background_width", "background_x",
    "background_xscale", "background_y", "background_yscale", "browser_height", "browser_width", "caption_health",
    "caption_lives", "caption_score", "current_day", "current_hour", "current_minute", "current_month",
    "current_second", "current_time", "current_weekday", "current_year", "cursor_sprite", "debug_mode",
    "delta_time", "display_aa", "error_last", "error_occurred", "event_action", "event_number", "event_object",
    "event_type", "fps", "fps_real", "game_display_name", "game_id", "game_project_name", "game_save_id",
    "corvane_version", "health", "iap_data", "instance_count", "instance_id", "keyboard_key", "keyboard_lastchar",
    "keyboard_lastkey", "keyboard_string", "lives", "mouse_button", "mouse_lastbutton", "mouse_x", "mouse_y",
    "os_browser", "os_device", "os_type", "os_version", "pointer_invalid", "pointer_null", "program_directory",
    "room", "room_caption", "room_first", "room_height", "room_last", "room_persistent", "room_speed", "room_width",
    "score", "secure_mode", "show_health", "show_lives", "show_score", "temp_directory", "transition_color",
    "transition_kind", "transition_steps", "undefined", "view_angle", "view_current", "view_enabled",
    "view_hborder", "view_hport", "view_hspeed", "view_hview", "view_object", "view_surface_id", "view_camera",
    "view_vborder", "view_visible", "view_vspeed", "view_wport", "view_wview", "view_xport", "view_xview",
    "view_yport", "view_yview",
};

// The old value is released first because the assignment overwrites it whole, and whatever it held
// would be lost.
void SetNumber(RValue* result, double number) {
    RValue_Release(result);
    *result = RValue_MakeReal(number);
}

// The text of the first argument for parseInt and parseFloat; false with the TypeError raised.
bool ArgumentText(int32_t argc, RValue* args, RValue* text, const char* failure) {
    // Callers must have checked that there is an argument, since args[0] is read without a test.
    // On true the caller owns the text and must release it; on false it has already been released
    // here.
    RValue_InitUnset(text);
    const int32_t answer = JS_ToString(text, &args[0]);
    if (answer == kJSDone && text->Kind() == VALUE_STRING && RValue_GetStringText(text) != nullptr) return true;
    RValue_Release(text);
    // A conversion that is done but gave no usable string is treated like a failed one. For any
    // other answer nothing is raised here, and the caller still gets false.
    if (answer == kJSFailed || answer == kJSDone) JS_ThrowTypeError(failure);
    (void)argc;
    return false;
}

// Reads whitespace, sign, radix, hex prefix and digits, in that order, and stops at the first
// character that is no digit of the radix: "12px" gives 12. A text with no leading digit gives
// NaN.
JS_METHOD(ParseInt) {
    const double kNaN = JS_NaN();
    if (argc < 1) return SetNumber(result, kNaN);
    RValue text;
    if (!ArgumentText(argc, args, &text, "parseInt expects a string as the first argument")) return;
    // The pointer runs inside the text's own storage, so the text may be released only after the
    // last read through it. Each exit below does that.
    const char* p = RValue_GetStringText(&text);
    while (*p == '\t' || *p == '\n' || *p == '\f' || *p == '\r' || *p == ' ') ++p;
    int32_t sign = 1;
    if (*p == '-') {
        sign = -1;
        ++p;
    } else if (*p == '+') {
        ++p;
    }
    // Zero stands for no radix given, and then the prefix decides: "0x1F" reads as 31, while "010"
    // reads as 10 because a leading zero alone does not change the base.
    int32_t radix = 0;
    if (argc > 1) {
        RValue r;
        RValue_InitUnset(&r);
        if (JS_ToInt32(&r, &args[1]) == kJSDone) radix = static_cast<int32_t>(r.real);
        RValue_Release(&r);
    }
    // The second character is looked at only when the first is '0', so an empty text is never read
    // past its terminator.
    const bool hexPrefix = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    if (radix == 0) {
        radix = 10;
        if (hexPrefix) {
            radix = 16;
            p += 2;
        }
    } else if (radix < 2 || radix > 36) {
        RValue_Release(&text);
        return SetNumber(result, kNaN);
    } else if (radix == 16 && hexPrefix) {
        // An explicit 16 also accepts the prefix. With radix 10 it is not skipped, so "0x1F" reads
        // as 0 and stops at the 'x'.
        p += 2;
    }
    // Tested before the loop, because a loop that reads no digit would leave 0, the same as a real
    // "0". A bare "0x" ends here as well, its prefix having been skipped.
    if (JS_DigitValue(*p, radix) < 0) {
        RValue_Release(&text);
        return SetNumber(result, kNaN);
    }
    // A 32-bit accumulator that wraps, as games see it (4294967297 reads as 1), and the sign
    // applied in the same arithmetic: -2147483648 reads as itself, not as its positive twin.
    uint32_t value = 0;
    // Unsigned arithmetic makes the overflow a defined wrap modulo 2^32. The terminator counts as
    // no digit, which ends the loop at the end of the text.
    for (int32_t digit; (digit = JS_DigitValue(*p, radix)) >= 0; ++p)
        value = value * static_cast<uint32_t>(radix) + static_cast<uint32_t>(digit);
    RValue_Release(&text);
    // The negation is done unsigned and only then reinterpreted as signed: "4294967295" gives -1,
    // and "-4294967295" gives 1.
    const double number = static_cast<double>(static_cast<int32_t>(sign < 0 ? 0u - value : value));
    // An integer has no negative zero, so "-0" is answered separately as a double.
    SetNumber(result, sign < 0 && value == 0 ? -0.0 : number);
}

// Converts the number at the start of the text; end is compared with p to tell whether anything
// was read, and if not the result is NaN.
JS_METHOD(ParseFloat) {
    const double kNaN = JS_NaN();
    if (argc < 1) return SetNumber(result, kNaN);
    RValue text;
    if (!ArgumentText(argc, args, &text, "parseFloat expects a string as the first argument")) return;
    const char* p = RValue_GetStringText(&text);
    while ((*p >= 0x09 && *p <= 0x0D) || *p == ' ') ++p;
    char* end = nullptr;
    // Library calls set errno but do not clear it, so a range error left from earlier work could
    // turn a genuine infinity into NaN below.
    errno = 0;
    const double number = Text_StrtodC(p, &end);
    // Only an infinity that comes with a range error counts as overflow and becomes NaN; one
    // without it is kept.
    const bool overflow = std::isinf(number) && errno == ERANGE;
    SetNumber(result, end == p || overflow ? kNaN : number);
    RValue_Release(&text);
}

// The cv object's accessors of built-in variables: the variable index lives on the function.
int32_t CvVariable() {
    // The index is taken from the function being called, which lets a single getter and a single
    // setter routine serve every variable. Without a callee, or without a numeric entry on it, the
    // index is -1.
    ZVObjectBase* callee = JS_CurrentCallee();
    const RValue* index = callee != nullptr ? JS_OwnPropertySlot(callee, kCvVariableEntry) : nullptr;
    return index != nullptr && index->Kind() == VALUE_REAL ? static_cast<int32_t>(index->real) : -1;
}

JS_METHOD(CvGetter) {
    if (!Variable_BuiltIn_Read(CvVariable(), self, kBuiltinNoArrayIndex, result)) RValue_SetUndefined(result);
}

// The result is undefined whether or not a write happens; a call without arguments writes nothing.
JS_METHOD(CvSetter) {
    RValue_SetUndefined(result);
    if (argc >= 1) Variable_BuiltIn_Write(CvVariable(), self, kBuiltinNoArrayIndex, &args[0]);
}

// A built-in variable's routine: called as the getter or setter, not by scripts.
ZVObjectBase* CvAccessorFunction(JSNativeFunction native, int32_t index) {
    // The index is stored as a real because CvVariable accepts no other kind; a 32-bit integer is
    // exact in a double.
    ZVObjectBase* function = JS_NewBuiltinFunction(native, 0);
    function->AddReal(kCvVariableEntry, index, 0);
    return function;
}

// Fills the object in three passes: built-in functions, global variables, then accessors for the
// listed variables. The accessors read and write at the time of use.
ZVObjectBase* MakeCvObject() {
    RValue holder;
    RValue_InitUnset(&holder);
    ZVObjectBase* cv = JS_NewObjectValue(&holder);
    const char* name = nullptr;
    TRoutine handler = nullptr;
    int32_t length = 0;
    // The function table is walked once, until the lookup returns false, so functions registered
    // after this call do not appear on the object. Rows without a name or handler are passed over.
    for (int32_t i = 0; Code_GetFunctionEntry(i, name, handler, length); ++i)
        if (name != nullptr && handler != nullptr) cv->AddObject(name, JS_NewRoutineFunction(handler, length, false, Code_GetArgCounts(i)), 1);
    // The package's global variables as they stand now.
    for (int32_t slot = 0; slot < g_GlobalObject->slotCount; ++slot) {
        const RValue* value = g_GlobalObject->VariableRef(slot);
        // Names are looked up by variable id, which is the slot plus 100000: slot 3 is asked for
        // as 100003.
        const char* variable = Code_Variable_GetName(nullptr, kVariableKindGlobal, slot + 100000);
        if (value == nullptr || value->Kind() == VALUE_UNSET || variable == nullptr || std::strcmp(variable, "global") == 0)
            continue;
        cv->AddRValue(variable, value, 1);
    }
    for (const char* variable : kCvVariables) {
        // A listed name that the variable table does not know is skipped, so the list may be wider
        // than the table.
        const int32_t index = Variable_BuiltIn_Find(variable);
        const BuiltinVariable* entry = index >= 0 ? Variable_BuiltIn_Get(index) : nullptr;
        if (entry == nullptr) continue;
        ZVObjectBase* getter = CvAccessorFunction(CvGetter, index);
        // The table entry decides whether a variable can be written: without a setter there, the
        // accessor is made with a null one.
        ZVObjectBase* setter = entry->setter != nullptr ? CvAccessorFunction(CvSetter, index) : nullptr;
        cv->AddObject(variable, JS_MakeAccessor(getter, setter), 1);
    }
    return cv;
}

// The asset kinds in the order the resource object takes them (a later kind's name replaces an
// earlier one's).
constexpr AssetKind kResourceOrder[] = {
    AssetKind::Object, AssetKind::Sprite,   AssetKind::Sound,  AssetKind::Audio, AssetKind::Background, AssetKind::Path,
    AssetKind::Font,   AssetKind::TimeLine, AssetKind::Script, AssetKind::Room,  AssetKind::Shader,
};

JS_METHOD(RegExpConstructorCall) { JS_Unimplemented(result, self, other, argc, args, thisObject); }
BUILTIN(F_JS_RegExpConstruct) { JS_ThrowReferenceError("unimplemented function"); }

// A null routine marks a row that JS_InitGlobal builds from a TRoutine instead. It tells the two
// apart by testing for "isNaN" and gives F_JS_IsFinite to any other null row, so a further one
// needs its own case there.
const JSMethodRow kGlobalFunctions[] = {
    {"isNaN", nullptr, 0},  // the conversions' wrappers, filled below
    {"isFinite", nullptr, 0},
    {"parseInt", ParseInt, 0},
    {"parseFloat", ParseFloat, 0},
    {"decodeURI", JS_Unimplemented, 0},
    {"decodeURIComponent", JS_Unimplemented, 0},
    {"encodeURI", JS_Unimplemented, 0},
    {"encodeURIComponent", JS_Unimplemented, 0},
};

const JSMethodRow kRegExpMethods[] = {
    {"toString", JS_Unimplemented, 0},
    {"exec", JS_Unimplemented, 0},
    {"test", JS_Unimplemented, 0},
};

}  // namespace

bool JS_IsRadixDigit(char character, int32_t radix) { return JS_DigitValue(character, radix) >= 0; }

// Gives the digit's value by searching both tables up to the radix: with radix 16, 'f' and 'F'
// give 15 and 'g' gives -1.
int32_t JS_DigitValue(char character, int32_t radix) {
    // A radix above 36 would index past the tables.
    if (character == '\0' || radix < 1 || radix > 36) return -1;
    for (int32_t i = 0; i < radix; ++i)
        if (kDigitsLower[i] == character || kDigitsUpper[i] == character) return i;
    return -1;
}

// Consults the list alone, with exact case, so it also answers true for a name MakeCvObject
// skipped because the variable table lacks it.
bool JS_IsCvVariableName(const char* name) {
    if (name == nullptr) return false;
    for (const char* variable : kCvVariables)
        if (std::strcmp(variable, name) == 0) return true;
    return false;
}

// The global object must exist before this runs, as it is used without a test.
void JS_InitGlobal() {
    ZVObjectBase* global = g_GlobalObject;
    RValue undefined = RValue_MakeUndefined();
    global->AddRValue("undefined", &undefined, 0);
    global->AddReal("NaN", JS_NaN(), 0);
    global->AddReal("Infinity", std::numeric_limits<double>::infinity(), 0);
    for (const JSMethodRow& row : kGlobalFunctions) {
        ZVObjectBase* function = nullptr;
        if (row.native != nullptr) function = JS_NewMethod(row.native, row.length);
        else function = JS_NewRoutineFunction(std::strcmp(row.name, "isNaN") == 0 ? F_JS_IsNaN : F_JS_IsFinite, 0, false);
        global->AddObject(row.name, function, kJSAttributesMethod);
    }
    global->AddObject(kJSPrototype, JS_ObjectPrototype(), 0);
    global->AddString(kJSClass, "Object", 0);
    global->AddPtr(kJSGetOwnPropertyHook, reinterpret_cast<void*>(&JS_DefaultGetOwnProperty), 0);
    global->AddPtr(kJSDeleteHook, reinterpret_cast<void*>(&JS_DefaultDelete), 0);
    global->AddPtr(kJSDefineOwnPropertyHook, reinterpret_cast<void*>(&JS_DefaultDefineOwnProperty), 0);
    ZVObjectBase* cv = MakeCvObject();
    global->AddObject("cv", cv, 1);
    // The object holds itself under this name, so code that follows object values from it meets a
    // cycle.
    global->AddObject("global", global, 1);
    // Bare names that scripts do not define resolve on the cv object.
    global->outerScope = cv;
    // The cv object is the end of the scope chain.
    cv->outerScope = nullptr;
}

void JS_InitRegExp() {
    ZVObjectBase* prototype = JS_NamedPrototype("RegExp");
    prototype->AddString(kJSClass, "RegExp", 0);
    prototype->AddReal(kJSExtensible, 1.0, 0);
    JS_DefineMethods(prototype, kRegExpMethods);
    ZVObjectBase* constructor = JS_NewMethod(RegExpConstructorCall, 0);
    // F_JS_New looks for this entry, so constructing with new reaches F_JS_RegExpConstruct, while
    // a plain call goes to RegExpConstructorCall.
    constructor->AddPtr("[[Construct]]", reinterpret_cast<void*>(&F_JS_RegExpConstruct), 0);
    JS_LinkConstructor(constructor, prototype, kJSAttributesMethod);
    JS_DefineGlobalObject("RegExp", constructor, 0);
}

void JS_InitResource() {
    if (g_GlobalObject == nullptr) return;
    RValue holder;
    RValue_InitUnset(&holder);
    ZVObjectBase* resource = JS_NewObjectValue(&holder);
    for (AssetKind kind : kResourceOrder) {
        const AssetKindRow& row = AssetKind_Get(kind);
        // A kind without a count function counts as empty, so its exists and name functions are
        // not called.
        const int32_t count = row.count != nullptr ? row.count() : 0;
        for (int32_t i = 0; i < count; ++i) {
            // Indexes may have gaps, so existence is checked before the name is asked for, and the
            // index itself is stored rather than a running count.
            const char* name = row.exists(i) ? row.name(i) : nullptr;
            if (name != nullptr && *name != '\0') resource->AddReal(name, i, 1);
        }
    }
    JS_DefineGlobalObject("resource", resource, 1);
}
