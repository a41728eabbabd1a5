// Extension packages: the EXTN chunk's table of packages, files and functions, their binding to
// external library functions, their initialization and finalization runs, and the calls scripts
// make by function index (500000 + the function's id).
//
// The EXTN chunk (offsets absolute into the package, little-endian 32-bit words, a text offset
// names a NUL-terminated text, 0 meaning none):
//
//   chunk body        N, then N offsets of package records (0: an empty slot)
//   package record    name, second text, third text, F, then F offsets of file records
//                     (0: an empty file)
//   file record       file name, finalization name, initialization name, kind, M, then M
//                     offsets of function records
//   function record   name, id, call type, return type, external name, A, then A argument types
//                     (the first 16 are kept)
//
// Every offset and count is checked against the package: a chunk that does not fit is refused.
//
// The EXTN reader is bounds-checked; functions bind by id, calls from function index 500000 up,
// with the initialization and finalization runs. ExternalDll: definitions loaded once per resolved
// path from the game folder or the system's search, never the save area or the working directory;
// the callbacks handed to "RegisterCallbacks". ExternalCallShapes: the 86 typed call signatures
// from one table. The pairs callback DsMap_CreateFromPairs takes C varargs as existing libraries
// call it: its argument kinds cannot be checked.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Files/Variable/RValue.h"

class CExtensionPackage;

constexpr int32_t kExtensionArgumentSlots = 16;
constexpr int32_t kExtensionTypeString = 1;  // argument and return types: 1 text, anything else a real

// File kinds.
enum : int32_t {
    kExtensionFileLibrary = 1,      // functions bound to the library the file names
    kExtensionFilePlaceholder = 4,  // functions that do nothing
};

class CExtensionFunction {
public:
    virtual ~CExtensionFunction() = default;
    std::string name;
    std::string externalName;  // the library's entry point
    int32_t callType = 0;      // stored; the call follows the entry point's signature
    int32_t id = 0;
    int32_t argCount = -1;
    int32_t argTypes[kExtensionArgumentSlots] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    int32_t returnType = 2;
    std::string implementation;  // cleared when bound as a placeholder
    CExtensionPackage* package = nullptr;  // set when the table is bound
};

class CExtensionConstant {
public:
    virtual ~CExtensionConstant() = default;
    std::string name;
    std::string value;
};

class CExtensionFile {
public:
    virtual ~CExtensionFile() = default;
    std::string fileName;
    int32_t kind = 0;
    std::string initFunction;
    std::string finalFunction;
    std::vector<std::unique_ptr<CExtensionFunction>> functions;
    std::vector<std::unique_ptr<CExtensionConstant>> constants;  // none come from the chunk
};

class CExtensionPackage {
public:
    virtual ~CExtensionPackage() = default;
    std::string secondText;  // kept, not used
    std::string name;
    std::string thirdText;  // kept, not used
    std::vector<std::unique_ptr<CExtensionFile>> files;
};

// The chunk loader. A package named exactly "ZarvoGames" is reserved: its slot is emptied as
// soon as it is read, so nothing finds its functions. False (table empty) when the chunk does
// not fit the package.
bool Extension_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
// Binds every function of a kept package by id: library files define their functions (the
// library loaded beside the game), placeholder files answer without a call. Always true.
bool Extension_Prepare();
// Runs each file's initialization (finalization) function: a script of that name, else a function
// of the same package. A name that is neither shows "Could not locate initialization function %s"
// ("... finalization ...") as a fatal error and stops the walk: false.
bool Extension_RunInitFunctions();
bool Extension_RunFinalFunctions();

// Calls the function of id: false when the id lies outside 0 .. largest id. result must hold a
// value (the caller's real 0); a library function replaces it, a placeholder leaves it.
bool Extension_Call(int32_t id, int32_t argc, const RValue* args, RValue* result);
bool Extension_CallByFunctionIndex(int32_t functionIndex, int32_t argc, const RValue* args, RValue* result);

// The id of the first function of that exact name in table order, or -1.
int32_t Extension_FindFunction(const char* name);
// The argument count of the first function of id, or -100 when no function has it.
int32_t Extension_GetArgCount(int32_t id);

int32_t Extension_Count();
// The package of a slot, or null for an empty slot or one outside the table.
const CExtensionPackage* Extension_GetPackage(int32_t slot);
// Empties the table and the bindings.
void Extension_Clear();
