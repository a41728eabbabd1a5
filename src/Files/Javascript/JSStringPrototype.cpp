// String objects and the String prototype's methods. Positions of indexOf, lastIndexOf, slice,
// substring and the character methods count UTF-16 units; replace and split work on the bytes of
// the UTF-8 text.
#include <cmath>
#include <cstring>
#include <string>

#include "Files/Javascript/JSArray.h"
#include "Files/Javascript/JSBuiltins.h"
#include "Files/Javascript/JSConvert.h"
#include "Files/Javascript/JSString.h"
#include "Files/Javascript/JSThrow.h"
#include "Files/Support/UnicodeCharTable.h"
#include "Files/Variable/ObjectBase.h"
#include "Files/Variable/RValueString.h"

namespace {

// Three things hang on this text: the class each String object is given, the name its prototype is
// looked up by, and the class test in StringToString.
constexpr const char kStringClass[] = "String";

// The old value is released first, because the plain assignment would overwrite a string or object
// reference without giving it up.
void SetNumber(RValue* result, double number) {
    RValue_Release(result);
    *result = RValue_MakeReal(number);
}

// The text of a value through ToString; false when it threw or (TypeError "NoMessage" raised)
// could not be converted. A missing value is undefined.
bool Text(const RValue* value, std::string* text) {
    const RValue undefined = RValue_MakeUndefined();
    RValue converted;
    RValue_InitUnset(&converted);
    const int32_t answer = JS_ToString(&converted, value != nullptr ? value : &undefined);
    // A conversion that succeeds with a null text pointer counts as the empty text. The characters
    // are copied into text before converted is released, since the pointer belongs to it.
    const char* chars = answer == kJSDone ? RValue_GetStringText(&converted) : nullptr;
    if (answer == kJSDone) *text = chars != nullptr ? chars : "";
    RValue_Release(&converted);
    // A kJSFailed answer has raised nothing yet, so the TypeError is raised here. For an answer
    // that is neither done nor failed an exception is already under way, and a second must not
    // replace it.
    if (answer == kJSFailed) JS_ThrowNoMessage();
    return answer == kJSDone;
}

// Converts this for the methods below. self borrows the object: it takes no reference, so it must
// not be released. On false an exception has been raised, and callers return with result
// untouched.
bool ThisText(ZVObjectBase* thisObject, std::string* text) {
    RValue self = RValue_MakeUndefined();
    if (thisObject != nullptr) {
        self.obj = thisObject;
        self.kind = VALUE_OBJECT;
    }
    return Text(&self, text);
}

// Null stands for a missing argument, which Text then converts as undefined.
const RValue* Argument(int32_t argc, RValue* args, int32_t at) { return at < argc ? &args[at] : nullptr; }

double IntegerArgument(int32_t argc, RValue* args, int32_t at) {
    const RValue undefined = RValue_MakeUndefined();
    return JS_ToInteger(at < argc ? &args[at] : &undefined);
}

// Casting a double outside the int32 range, or a NaN, is undefined in C++, so those cases are
// settled before the cast. 2.9 gives 2, 3e9 gives INT32_MAX, and NaN, which would fail both
// comparisons, gives 0.
int32_t Clamp32(double x) {
    if (std::isnan(x)) return 0;
    return x < -2147483648.0 ? INT32_MIN : x > 2147483647.0 ? INT32_MAX : static_cast<int32_t>(x);
}

// Appends code point cp as this runtime writes UTF-8 (points above 0x1FFFFF are dropped).
void AppendCodePoint(std::string& text, uint32_t cp) {
    // The four-byte form carries 21 bits, so whatever passes this test fits in bytes.
    if (cp > 0x1FFFFF) return;
    char bytes[4];
    const int32_t n = JS_Utf8Encode(cp, bytes);
    text.append(bytes, static_cast<size_t>(n));
}

// --- String objects ------------------------------------------------------------------------------

// The character at unit index of a UTF-16 form: one unit as UTF-8 (a lone surrogate in 3 bytes).
void UnitText(const C_UTF16String& units, int32_t index, RValue* result) {
    // A position outside the text is no error: charAt answers the empty text for it.
    if (index < 0 || index >= units.count) return RValue_SetString(result, "");
    std::string text;
    AppendCodePoint(text, units.units[index]);
    RValue_SetString(result, text.c_str());
}

// Fills a String object: its value, one read-only enumerable property per UTF-16 unit holding that
// unit's character, and length. The object is new, so the index properties are appended without a
// search: a text of n units makes its object in time linear in n.
void FillStringObject(ZVObjectBase* object, const char* text) {
    RValue value;
    RValue_InitUnset(&value);
    RValue_SetString(&value, text);
    object->AddRValue(kJSPrimitiveValue, &value, 0);
    RValue_Release(&value);
    // The index properties and length both come from this one UTF-16 form, so they agree. The
    // letter a followed by U+1F600 has three units: properties 0, 1 and 2, and length 3, with each
    // surrogate half stored as its own character.
    const C_UTF16String units(text);
    // Room enough for the largest index, 2147483647: ten digits and the NUL.
    char name[16];
    for (int32_t i = 0; i < units.count; ++i) {
        RValue character;
        RValue_InitUnset(&character);
        UnitText(units, i, &character);
        std::snprintf(name, sizeof name, "%d", i);
        object->AppendNamed(name, &character, kRValueEnumerable);
        RValue_Release(&character);
    }
    object->AddReal("length", units.count, 0);
}

// Makes a String object with its internal slots but no value, characters or length.
// FillStringObject must run on it once, and before anything else adds index properties, because it
// appends those without looking for duplicates.
ZVObjectBase* NewStringObjectShell(RValue* result) {
    ZVObjectBase* object = JS_NewObjectValue(result);
    object->AddString(kJSClass, kStringClass, 0);
    object->AddObject(kJSPrototype, JS_NamedPrototype(kStringClass), 0);
    object->AddReal(kJSExtensible, 1.0, 0);
    object->AddPtr(kJSGetOwnPropertyHook, reinterpret_cast<void*>(&JS_StringGetOwnProperty), 0);
    return object;
}

// --- Character access ----------------------------------------------------------------------------

// fromCharCode's unit of a value: 0 for 0, NaN and the infinities, else the low 16 bits of its
// truncation.
uint32_t CodeUnit(const RValue* value) {
    RValue number;
    RValue_InitUnset(&number);
    JS_ToNumber(&number, value);
    // A conversion that leaves no real number, for instance because it threw, counts as 0.
    const double x = number.Kind() == VALUE_REAL ? number.real : 0;
    RValue_Release(&number);
    if (!std::isfinite(x) || x == 0) return 0;
    // fmod brings the number within 2^32 of zero, so the cast to int64 cannot overflow, and the
    // unsigned cast wraps negatives. 65601 is 0x10041 and gives 0x41, the letter A; -1 gives
    // 0xFFFF.
    return static_cast<uint32_t>(static_cast<int64_t>(std::trunc(std::fmod(x, 4294967296.0)))) & 0xFFFF;
}

// A high surrogate waits for the next unit: a low one completes the pair; another high one (not
// the last unit) waits in its place; anything else is written and the waiting one dropped. A high
// surrogate that is the last unit is written alone.
std::string FromCharCodes(int32_t argc, RValue* args) {
    std::string text;
    uint32_t pending = 0;
    for (int32_t i = 0; i < argc; ++i) {
        const uint32_t u = CodeUnit(&args[i]);
        uint32_t cp = u;
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < argc) {
            // pending holds the code point the pair would have with the lowest low surrogate.
            // 0xD83D gives 0x1F400, and a following 0xDE00 adds 0x200 to make 0x1F600. It is at
            // least 0x10000, so 0 can mean that nothing waits.
            pending = ((u - 0xD800) << 10) + 0x10000;
            continue;
        }
        if (pending != 0 && u >= 0xDC00 && u <= 0xDFFF) cp = pending + (u - 0xDC00);
        pending = 0;
        if (cp == 0) break;  // a zero byte ends the string
        AppendCodePoint(text, cp);
    }
    return text;
}

JS_METHOD(FromCharCode) { RValue_SetString(result, FromCharCodes(argc, args).c_str()); }

// Serves both toString and valueOf. It reads the stored primitive value instead of calling
// ThisText, because converting an object to text goes through its toString and could come straight
// back here. A this of another class, or one without a string value, raises a TypeError.
JS_METHOD(StringToString) {
    const RValue* value = thisObject != nullptr && std::strcmp(JS_ClassOf(thisObject), kStringClass) == 0
                              ? JS_OwnPropertySlot(thisObject, kJSPrimitiveValue)
                              : nullptr;
    if (value == nullptr || value->Kind() != VALUE_STRING) return JS_ThrowNoMessage();
    const char* text = RValue_GetStringText(value);
    RValue_SetString(result, text != nullptr ? text : "");
}

JS_METHOD(CharAt) {
    std::string text;
    if (!ThisText(thisObject, &text)) return;
    UnitText(C_UTF16String(text.c_str()), Clamp32(IntegerArgument(argc, args, 0)), result);
}

JS_METHOD(CharCodeAt) {
    std::string text;
    if (!ThisText(thisObject, &text)) return;
    // Reads the unit straight from the UTF-8 text, so no UTF-16 copy is made for a single
    // character.
    SetNumber(result, JS_Utf16UnitAt(text.c_str(), Clamp32(IntegerArgument(argc, args, 0))));
}

// --- Text methods --------------------------------------------------------------------------------

JS_METHOD(Concat) {
    std::string text;
    if (!ThisText(thisObject, &text)) return;
    for (int32_t i = 0; i < argc; ++i) {
        std::string part;
        // When a part throws, the text joined so far is discarded and result stays as it was.
        if (!Text(&args[i], &part)) return;
        text += part;
    }
    RValue_SetString(result, text.c_str());
}

JS_METHOD(IndexOf) {
    std::string text, search;
    // The order matters to scripts, since either conversion may run their code: this is converted
    // first, and the search text is not converted at all if that threw.
    if (!ThisText(thisObject, &text) || !Text(Argument(argc, args, 0), &search)) return;
    const C_UTF16String s(text.c_str());
    const C_UTF16String t(search.c_str());
    double position = argc >= 2 ? JS_ToInteger(&args[1]) : 0;
    // fmax passes over a NaN and gives 0, and fmin holds Infinity at the text's end, so the cast
    // below is in range. Searching "abc" for an empty text from position 9 thus answers 3.
    position = std::fmin(std::fmax(position, 0.0), s.count);
    SetNumber(result, s.IndexOf(t, static_cast<int32_t>(position)));
}

JS_METHOD(LastIndexOf) {
    std::string text, search;
    if (!ThisText(thisObject, &text) || !Text(Argument(argc, args, 0), &search)) return;
    const C_UTF16String s(text.c_str());
    const C_UTF16String t(search.c_str());
    // A position of 2^31 or more (Infinity too) is held at the largest, so the search starts at the
    // end: cut to 32 bits it would turn negative and find nothing. A negative one finds nothing.
    int64_t position = argc >= 2 ? Clamp32(JS_ToInteger(&args[1])) : s.count;
    // Not found is the answer until a match replaces it, so the early return and a loop that runs
    // out need no code of their own.
    SetNumber(result, -1);
    if (position < 0) return;
    // The last place where the whole search text still fits. For "abcabc" and "bc" that is 6 - 2 =
    // 4; with position 3 the search tries 3 and 2, then answers 1. A search text longer than the
    // text makes this negative, and the loop does not run.
    const int64_t from = std::min<int64_t>(position, s.count - t.count);
    // An empty search text is found where the search starts (its units may be null: no compare).
    if (t.count == 0) return SetNumber(result, static_cast<double>(from));
    for (int64_t at = from; at >= 0; --at) {
        if (std::memcmp(s.units + at, t.units, static_cast<size_t>(t.count) * 2) == 0)
            return SetNumber(result, static_cast<double>(at));
    }
}

JS_METHOD(LocaleCompare) {
    std::string text, that;
    if (!ThisText(thisObject, &text) || !Text(Argument(argc, args, 0), &that)) return;
    // A plain byte comparison that knows no locale: "Z" (0x5A) sorts before "a" (0x61). strcmp
    // promises only the sign of its answer, hence the reduction to -1, 0 or 1 below.
    const int c = std::strcmp(text.c_str(), that.c_str());
    SetNumber(result, c < 0 ? -1 : c > 0 ? 1 : 0);
}

// replace: the first occurrence only; the replacement text's "$" forms are expanded. A pattern that
// does not occur leaves the text as it is, without calling a function.
JS_METHOD(Replace) {
    std::string text, pattern;
    if (!ThisText(thisObject, &text) || !Text(Argument(argc, args, 0), &pattern)) return;
    // An empty pattern is found at 0, so its replacement goes in front of the text.
    const size_t at = text.find(pattern);
    if (at == std::string::npos) return RValue_SetString(result, text.c_str());
    const std::string before = text.substr(0, at);
    const std::string after = text.substr(at + pattern.size());
    std::string middle;
    if (argc >= 2 && JS_IsCallable(&args[1])) {
        // The function receives the matched text, its place and the whole text. What it answers is
        // inserted as it stands, with no "$" expansion.
        RValue call[3];
        RValue_InitUnset(&call[0]);
        RValue_SetString(&call[0], pattern.c_str());
        call[1] = RValue_MakeReal(static_cast<double>(at));
        RValue_InitUnset(&call[2]);
        RValue_SetString(&call[2], text.c_str());
        RValue answer;
        RValue_InitUnset(&answer);
        // The answer is converted only if the call succeeded. Success or not, the values made for
        // the call are released before the method can return.
        const bool called = JS_CallValue(thisObject, &answer, &args[1], 3, call) == 0 && Text(&answer, &middle);
        RValue_Release(&answer);
        for (RValue& value : call) RValue_Release(&value);
        if (!called) return;
    } else {
        std::string replacement;
        if (!Text(Argument(argc, args, 1), &replacement)) return;
        // Expanded into a growing text: no working buffer bounds the result.
        for (size_t i = 0; i < replacement.size(); ++i) {
            // A "$" that ends the replacement has nothing to combine with and stays a plain
            // character.
            if (replacement[i] != '$' || i + 1 == replacement.size()) {
                middle += replacement[i];
                continue;
            }
            // Takes the second character as well, so it is not read again: "$$&" gives "$&", not
            // "$" and the pattern.
            const char next = replacement[++i];
            switch (next) {
                case '$': middle += '$'; break;
                case '&': middle += pattern; break;
                case '`': middle += before; break;
                case '\'': middle += after; break;
                // An unknown form is kept whole, so "$1" stays "$1": the pattern is plain text and
                // has no groups.
                default: middle += '$'; middle += next; break;
            }
        }
    }
    // Replacing "b" in "abcb" with "[$&$']" has before "a", after "cb" and middle "[bcb]", so the
    // result is "a[bcb]cb".
    RValue_SetString(result, (before + middle + after).c_str());
}

// slice and substring over UTF-16 units.
void Cut(RValue* result, int32_t argc, RValue* args, ZVObjectBase* thisObject, bool fromEnd) {
    std::string text;
    if (!ThisText(thisObject, &text)) return;
    const C_UTF16String s(text.c_str());
    const double n = s.count;
    // Brings a position into 0 .. n. With n = 5, -2 becomes 3 for slice and 0 for substring, and
    // -9 becomes 0 for both. NaN has to be caught first, because fmin would ignore it and answer
    // n.
    auto place = [&](double x) {
        if (std::isnan(x)) return 0.0;
        if (x < 0) return fromEnd ? std::fmax(n + x, 0.0) : 0.0;
        return std::fmin(x, n);
    };
    double start = place(IntegerArgument(argc, args, 0));
    double end = argc >= 2 && args[1].Kind() != VALUE_UNDEFINED ? place(JS_ToInteger(&args[1])) : n;
    // Swapped after both ends are placed, so substring(4, 1) equals substring(1, 4), while
    // slice(4, 1) falls through to the empty answer below.
    if (!fromEnd && start > end) std::swap(start, end);
    if (end <= start) return RValue_SetString(result, "");
    s.Substring(result, static_cast<int32_t>(start), static_cast<int32_t>(end - start));
}

JS_METHOD(Slice) { Cut(result, argc, args, thisObject, true); }
JS_METHOD(Substring) { Cut(result, argc, args, thisObject, false); }

// count is both the index the piece is stored at and the number of pieces so far, so it must start
// at 0 for a new array.
void AppendPiece(ZVObjectBase* array, uint32_t& count, const std::string& piece) {
    RValue value;
    RValue_InitUnset(&value);
    RValue_SetString(&value, piece.c_str());
    JS_ElementStore_Set(array, count++, &value);
    RValue_Release(&value);
}

JS_METHOD(Split) {
    std::string text;
    if (!ThisText(thisObject, &text)) return;
    int32_t limit = -1;
    if (argc >= 2) {
        RValue converted;
        RValue_InitUnset(&converted);
        JS_ToUint32(&converted, &args[1]);
        const double l = converted.Kind() == VALUE_REAL ? converted.real : 0;
        RValue_Release(&converted);
        // -1 means no limit. A limit of 2^31 or more would not fit in an int32_t and is treated as
        // none; a script's -1 arrives here as 4294967295 and so lifts the limit too.
        limit = l >= 2147483648.0 ? -1 : static_cast<int32_t>(l);
    }
    RValue made;
    RValue_InitUnset(&made);
    if (!JS_NewArray(&made, 0)) return JS_ThrowRangeError("NoMessage");
    uint32_t count = 0;
    std::string separator;
    if (argc == 0) {
        AppendPiece(made.obj, count, text);
    } else if (!Text(&args[0], &separator)) {
        // The separator's conversion threw: the unfinished array is given up and result is left
        // alone.
        return RValue_Release(&made);
    } else if (limit != 0) {
        if (text.empty()) {
            // An empty text gives one empty piece, but no pieces at all when the separator is
            // empty too.
            if (!separator.empty()) AppendPiece(made.obj, count, text);
        } else {
            // p is where the current piece begins and q is where a separator is being looked for.
            // The bytes from p up to a match become a piece, and both then move past the
            // separator.
            size_t p = 0;
            bool stopped = false;
            for (size_t q = 0; q < text.size() && !stopped;) {
                const bool match = text.size() >= q + separator.size() && text.compare(q, separator.size(), separator) == 0;
                const size_t e = q + separator.size();
                // e equals p only for an empty separator at the start of a piece. Stepping on
                // there keeps the loop from adding empty pieces forever: "abc" gives "a" at q = 1,
                // "b" at q = 2, and "c" as the rest.
                if (!match || e == p) {
                    ++q;
                    continue;
                }
                AppendPiece(made.obj, count, text.substr(p, q - p));
                if (limit > 0 && count >= static_cast<uint32_t>(limit)) stopped = true;
                p = e;
                q = p;
            }
            // The rest after the last separator is a piece even when empty: "a," gives "a" and "".
            // It is left out once the limit is reached, so "a,b,c" with limit 2 ends at "b".
            if (!stopped) AppendPiece(made.obj, count, text.substr(p));
        }
    }
    // The finished array moves into result, reference and all, so made must not be released after
    // this.
    RValue_Release(result);
    *result = made;
}

template <uint32_t (*Map)(uint32_t)>
JS_METHOD(ChangeCase) {
    std::string text;
    if (!ThisText(thisObject, &text)) return;
    std::string changed;
    Utf8Cursor cursor = JS_Utf8Cursor(text.c_str());
    // Each code point maps to exactly one other, so a letter whose other case needs several cannot
    // grow here. The byte length can still change, which is why the text is built anew and not
    // altered in place.
    for (uint32_t cp; (cp = JS_Utf8NextCodePoint(cursor)) != 0;) AppendCodePoint(changed, Map(cp));
    RValue_SetString(result, changed.c_str());
}

bool IsTrimmedSpace(uint32_t cp) {
    switch (cp) {
        case 0x09: case 0x0A: case 0x0C: case 0x0D: case 0x20: case 0xA0: case 0x2028: case 0x2029: return true;
        default: return false;
    }
}

JS_METHOD(Trim) {
    std::string text;
    if (!ThisText(thisObject, &text)) return;
    std::string kept;
    // The length of kept up to its last character that is not a space. Spaces are kept as they
    // come, since they may turn out to be inner ones, and the final resize cuts the trailing run.
    // " a b  " collects "a b  " and is cut to 3 bytes; a text of spaces ends empty.
    size_t keptEnd = 0;
    Utf8Cursor cursor = JS_Utf8Cursor(text.c_str());
    bool leading = true;
    for (uint32_t cp; (cp = JS_Utf8NextCodePoint(cursor)) != 0;) {
        const bool space = IsTrimmedSpace(cp);
        if (leading && space) continue;
        leading = false;
        AppendCodePoint(kept, cp);
        if (!space) keptEnd = kept.size();
    }
    kept.resize(keptEnd);
    RValue_SetString(result, kept.c_str());
}

const JSMethodRow kPrototypeMethods[] = {
    {"toString", StringToString, 0},
    {"valueOf", StringToString, 0},
    {"charAt", CharAt, 1},
    {"charCodeAt", CharCodeAt, 1},
    {"concat", Concat, 1},
    {"indexOf", IndexOf, 1},
    {"lastIndexOf", LastIndexOf, 1},
    {"localeCompare", LocaleCompare, 1},
    {"match", JS_Unimplemented, 1},
    {"replace", Replace, 1},
    {"search", JS_Unimplemented, 1},
    {"slice", Slice, 2},
    {"split", Split, 2},
    {"substring", Substring, 2},
    {"toLowerCase", ChangeCase<Unicode_ToLower>, 0},
    {"toLocaleLowerCase", JS_Unimplemented, 0},
    {"toUpperCase", ChangeCase<Unicode_ToUpper>, 0},
    {"toLocaleUpperCase", JS_Unimplemented, 0},
    {"trim", Trim, 0},
};

}  // namespace

// Walks the text from its start, so the cost grows with index, and a script that reads every unit
// this way takes quadratic time.
uint32_t JS_Utf16UnitAt(const char* text, int32_t index) {
    if (index < 0) return 0;
    Utf8Cursor cursor = JS_Utf8Cursor(text);
    int32_t count = 0;
    for (uint32_t cp; (cp = JS_Utf8NextCodePoint(cursor)) != 0;) {
        if (cp <= 0xFFFF) {
            if (count == index) return cp;
            ++count;
            continue;
        }
        // For U+1F600 as the first character, index 0 answers 0xD83D here and index 1 answers
        // 0xDE00 on the next line. Both tests must come before count moves past the pair.
        if (count == index) return 0xD800 + ((cp - 0x10000) >> 10);
        if (count + 1 == index) return 0xDC00 + ((cp - 0x10000) & 0x3FF);
        count += 2;
    }
    // 0 is also the answer for a position past the end. It cannot be mistaken for a unit of the
    // text, because a NUL ends the text.
    return 0;
}

// The characters are ordinary properties put there by FillStringObject, so the default lookup
// finds them without special treatment of index names.
void JS_StringGetOwnProperty(ZVObjectBase* object, RValue* result, const char* name) {
    JS_DefaultGetOwnProperty(object, result, name);
}

void JS_MakeStringObject(RValue* result, const char* text) {
    RValue made;
    RValue_InitUnset(&made);
    // The object is completed before result is released, so text may point into the string result
    // holds. A null text makes an object for the empty text.
    FillStringObject(NewStringObjectShell(&made), text != nullptr ? text : "");
    RValue_Release(result);
    *result = made;
}

BUILTIN(JS_NewStringObject) {
    RValue made;
    RValue_InitUnset(&made);
    ZVObjectBase* object = NewStringObjectShell(&made);
    std::string text;
    // Without an argument the value is the empty text; an undefined that is passed explicitly goes
    // through the conversion instead.
    if (argc >= 1) {
        RValue converted;
        RValue_InitUnset(&converted);
        const int32_t answer = JS_ToString(&converted, &args[0]);
        if (answer == kJSDone && RValue_GetStringText(&converted) != nullptr) text = RValue_GetStringText(&converted);
        RValue_Release(&converted);
        if (answer == kJSFailed) JS_ThrowTypeError("Could not convert argument to a string in new String");
        // The shell already exists by now, so it is released when the argument cannot be
        // converted, and result keeps its old value.
        if (answer != kJSDone) return RValue_Release(&made);
    }
    FillStringObject(object, text.c_str());
    RValue_Release(result);
    *result = made;
}

void JS_InitString() {
    // The same named prototype that NewStringObjectShell links to, so methods defined here reach
    // every String object.
    ZVObjectBase* prototype = JS_NamedPrototype(kStringClass);
    prototype->AddString(kJSClass, "[[String]]", 0);
    prototype->AddObject(kJSPrototype, JS_ObjectPrototype(), 0);
    prototype->AddReal(kJSExtensible, 1.0, 0);
    JS_DefineMethods(prototype, kPrototypeMethods);
    prototype->AddReal("length", 0, 0);
    prototype->AddString(kJSPrimitiveValue, "", 0);
    ZVObjectBase* constructor = JS_NewRoutineFunction(F_JS_String, 1, false);
    // Calling String runs F_JS_String, while constructing with it runs JS_NewStringObject, which
    // makes an object.
    constructor->AddPtr("[[Construct]]", reinterpret_cast<void*>(&JS_NewStringObject), 0);
    constructor->AddObject("fromCharCode", JS_NewMethod(FromCharCode, 1), 0);
    JS_LinkConstructor(constructor, prototype, 0);
    // Published last, when the constructor has its construct routine, fromCharCode and its link to
    // the prototype.
    JS_DefineGlobalObject("String", constructor, 0);
}
