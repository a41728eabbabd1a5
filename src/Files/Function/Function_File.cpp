// The File family's registration. Today it holds the INI and JSON built-ins; the file,
// text-file and binary-file built-ins join the table as they are written.
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_Ini.h"
#include "Files/Function/Function_Json.h"

namespace {
constexpr BuiltinRow kFileBuiltins[] = {
    {"ini_open_from_string", F_IniOpenFromString, 1},
    {"ini_open", F_IniOpen, 1},
    {"ini_close", F_IniClose, 0},
    {"ini_read_string", F_IniReadString, 3},
    {"ini_read_real", F_IniReadReal, 3},
    {"ini_write_string", F_IniWriteString, 3},
    {"ini_write_real", F_IniWriteReal, 3},
    {"ini_key_exists", F_IniKeyExists, 2},
    {"ini_section_exists", F_IniSectionExists, 1},
    {"ini_key_delete", F_IniKeyDelete, 2},
    {"ini_section_delete", F_IniSectionDelete, 1},
    {"json_encode", F_JsonEncode, 1},
    {"json_decode", F_JsonDecode, 1},
};
}  // namespace

void InitFileFunctions() {
    Code_AddFunctions(kFileBuiltins);
}
