// The built-in function table and the function index ranges.
//
// Code_AddNumberForms: a built-in may register what its handler computes from its fixed count of
// number arguments, with no other effect; a call whose arguments are all numbers runs that form
// without the handler's set-up, and anything else (another kind, another count, a form that
// refuses) runs the handler.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "Files/Variable/RValue.h"

// Every built-in fills result from argc consecutive arguments; it never frees the arguments.
using TRoutine = void (*)(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// Declares or defines a built-in handler: BUILTIN(F_Abs) { ... }. A handler uses what it needs of
// the five parameters.
#define BUILTIN(name)                                                                              \
    void name([[maybe_unused]] RValue* result, [[maybe_unused]] CInstance* self,                  \
              [[maybe_unused]] CInstance* other, [[maybe_unused]] int32_t argc, [[maybe_unused]] RValue* args)

// The argument counts a built-in's handler does its work with, where they are not just its
// registered count: the handler checks the count itself or reads optional arguments
// (`shader_reset` is registered with 1 and refuses any argument). Bit n stands for n arguments,
// the top bit for kTop or more. Empty: the registered count alone (any number for -1). The
// interpreter passes every count through to the handler; corvane-pack refuses a call with a count
// outside these, so a row that leaves this out makes the pack tool hold calls to its table count.
struct BuiltinArgCounts {
    static constexpr int32_t kTop = 31;
    uint32_t bits = 0;

    constexpr bool Empty() const { return bits == 0; }
    constexpr bool Holds(int32_t n) const { return n >= 0 && ((bits >> (n < kTop ? n : kTop)) & 1u) != 0; }
};
// Exactly the counts listed.
constexpr BuiltinArgCounts ArgCounts(std::initializer_list<int32_t> counts) {
    BuiltinArgCounts takes;
    for (int32_t n : counts) takes.bits |= 1u << (n < BuiltinArgCounts::kTop ? n : BuiltinArgCounts::kTop);
    return takes;
}
// Every count from fewest to most; without most, any number from fewest.
constexpr BuiltinArgCounts ArgCountRange(int32_t fewest, int32_t most = BuiltinArgCounts::kTop) {
    BuiltinArgCounts takes;
    for (int32_t n = fewest; n <= most; ++n) takes.bits |= 1u << n;
    return takes;
}
// What a registered count alone takes.
constexpr BuiltinArgCounts ArgCountsRegistered(int32_t argc) { return argc < 0 ? ArgCountRange(0) : ArgCounts({argc}); }

// One row of a family's registration table: the name scripts call, its signature, its handler, its
// argument count (-1 any number) and, where they differ from that count, the counts its handler
// takes. Families list their rows in the order their names are registered.
//
// The signature is what `corvane-pack --builtins` shows a game's author: each argument by name and
// kind, then what the call returns, e.g. "path I, speed F, end action I, absolute B" or
// "x F, y F, obj I -> id". Kinds: I a whole number (also a resource, instance or structure id),
// F a real number, B a bool (0 or 1), S a string, A an array, V any value. "[name K]" may be left
// out, "..." stands for any number more. The return is one of real, bool, id, string, array,
// value; none is written for a call whose result means nothing.
struct BuiltinRow {
    const char* name;
    const char* signature;
    TRoutine handler;
    int32_t argc;
    BuiltinArgCounts takes{};
};

// Row lists written once as ROW(name, signature, handler, argc) lines give both the handlers'
// declarations and the rows: LIST(BUILTIN_ROW_DECLARE) and { LIST(BUILTIN_ROW_ENTRY) }. An alias
// repeats its handler, which only declares it again.
#define BUILTIN_ROW_DECLARE(name, signature, handler, argc) BUILTIN(handler);
#define BUILTIN_ROW_ENTRY(name, signature, handler, argc) BuiltinRow{name, signature, handler, argc},

// A family's table joined at compile time from segments kept in separate headers, in order:
//   inline constexpr auto kRows = JoinRows(kFirstRows, kSecondRows, kThirdRows);
template <size_t Total, size_t N>
constexpr void JoinRows_Append(std::array<BuiltinRow, Total>& joined, size_t& at,
                               const std::array<BuiltinRow, N>& segment) {
    for (const BuiltinRow& row : segment) joined[at++] = row;
}
template <size_t... N>
constexpr std::array<BuiltinRow, (N + ... + 0)> JoinRows(const std::array<BuiltinRow, N>&... segments) {
    std::array<BuiltinRow, (N + ... + 0)> joined{};
    size_t at = 0;
    (JoinRows_Append(joined, at, segments), ...);
    return joined;
}

// A built-in's number form: what its handler computes from exactly its fixed argument count of
// arguments that are all numbers (real or bool values, each read as the handler reads it), without
// any other effect. False when the handler must run instead (it reports what the form refuses).
// The call instruction's fast form runs it for calls whose arguments are all numbers.
using TNumberForm = bool (*)(const double* x, double& out);
// A number form takes at most this many arguments.
constexpr int32_t kNumberFormMaxArgs = 6;

// Number forms the interpreter works out in place, a machine instruction or two, instead of
// calling them (each computes exactly what its form does from one number and never refuses).
enum BuiltinNumberInline : uint8_t {
    kNumberCalled,  // the form is called
    kNumberAbs,     // fabs(x)
    kNumberSqr,     // x * x
};
constexpr int kNumberInlineLast = kNumberSqr;  // the interpreter's in-place call knows these two

// A family's number forms, each for the entries of that handler registered with argc arguments.
struct BuiltinNumberRow {
    TRoutine handler;
    TNumberForm form;
    int32_t argc;
    BuiltinNumberInline inlined = kNumberCalled;
};

// A built-in's text form: the string record its handler's result holds for one argument that is a
// real number value (not a bool), made with one reference and no other effect; null when the
// handler must run instead. The call instruction's fast form runs it for such calls.
using TTextForm = RValueString* (*)(double x);

// A family's text forms, each for the entries of that handler registered with one argument.
struct BuiltinTextRow {
    TRoutine handler;
    TTextForm form;
};

constexpr int32_t kFunctionNameBytes = 64;

struct BuiltinFunction {
    char name[kFunctionNameBytes];
    TRoutine handler;
    int32_t argc;  // -1: any number
    int32_t id;    // -1 for every entry
    TNumberForm number;  // null, or the handler's number form for exactly argc arguments
    TTextForm text;      // null, or the handler's text form (argc is 1)
    BuiltinNumberInline numberInline;  // how the interpreter may work out number in place
    BuiltinArgCounts takes;            // never empty: the registered count's when the row gave none
    const char* signature;             // the row's (BuiltinRow), or null for an entry added without one
};

// Changes whenever an entry may have moved or taken another handler (the table grew, a handler
// was replaced, the table was freed): whoever keeps an entry's address keeps it with the
// generation it was found in and looks it up again when that is no longer current. Never 0.
extern uint32_t g_FunctionTableGeneration;

// Function index ranges shared by the function chunk, the call instruction and script_execute.
enum : int32_t {
    kFunctionScriptBase = 100000,   // script index + 100000
    kFunctionScriptExecute = 499999,
    kFunctionExtensionBase = 500000,  // extension function id + 500000
};

// The table grows by this many entries whenever an add finds it full.
constexpr int32_t kFunctionTableGrowth = 500;

// Appends an entry even when the name is already there: lookups find the first one, so the first
// registration of a name is the one that runs. Names are cut to 63 bytes. The signature (as in
// BuiltinRow) is kept as given, not copied.
void Code_AddFunction(const char* name, TRoutine handler, int32_t argc, BuiltinArgCounts takes = {},
                      const char* signature = nullptr);
// Adds every row in order.
void Code_AddFunctions(const BuiltinRow* rows, size_t count);
template <size_t N>
void Code_AddFunctions(const BuiltinRow (&rows)[N]) {
    Code_AddFunctions(rows, N);
}
template <size_t N>
void Code_AddFunctions(const std::array<BuiltinRow, N>& rows) {
    Code_AddFunctions(rows.data(), N);
}
// Gives every entry of each row's handler and argument count its number form (rows whose count
// lies outside 1..kNumberFormMaxArgs are ignored). Run after the family's rows were added.
void Code_AddNumberForms(const BuiltinNumberRow* rows, size_t count);
template <size_t N>
void Code_AddNumberForms(const BuiltinNumberRow (&rows)[N]) {
    Code_AddNumberForms(rows, N);
}
// Gives every entry of each row's handler registered with one argument its text form. Run after
// the family's rows were added.
void Code_AddTextForms(const BuiltinTextRow* rows, size_t count);
template <size_t N>
void Code_AddTextForms(const BuiltinTextRow (&rows)[N]) {
    Code_AddTextForms(rows, N);
}
// Gives the first entry of that exact name the new handler (and no number or text form); an unknown name
// changes nothing.
void Code_ReplaceFunction(const char* name, TRoutine handler);
// The function index of a name: a script, then an extension function, then script_execute, then
// the first built-in of that exact name. False with index -1 when none.
bool Code_FindFunction(const char* name, int32_t& index);
// The table index of the first built-in of exactly that name, or -1: what a call by that name
// reaches when no script or extension function shadows it, and script_execute's own entry.
int32_t Code_FindBuiltin(const char* name);
// The argument count of a function index: a built-in's registered count (-1: any), an extension
// function's (Extension_GetArgCount, -100 for an unknown id), -1 for scripts and script_execute,
// which take any number; -100 for a built-in index outside the table.
int32_t Code_GetArgCount(int32_t index);
// The argument counts built-in index takes (BuiltinArgCounts); empty outside the table.
BuiltinArgCounts Code_GetArgCounts(int32_t index);
// The signature of built-in index (BuiltinRow); null outside the table or for an entry without one.
const char* Code_GetSignature(int32_t index);
// The fields of a built-in entry; false (outputs untouched) outside 0..count-1.
bool Code_GetFunctionEntry(int32_t index, const char*& name, TRoutine& handler, int32_t& argc);
// The entry of a function index, or null outside the table (the call instruction's lookup).
BuiltinFunction* Code_GetFunction(int32_t index);
// The table index of an entry of the table (the profiler names call zones by it); -1 for any other.
int32_t Code_FunctionIndexOf(const BuiltinFunction* entry);
int32_t Code_FunctionCount();
int32_t Code_FunctionCapacity();
// Frees the entries; count and capacity become 0.
void Code_Function_Free();
