// INI documents: parsed from a string, then read back by section and key as games do.
#include "FuzzSupport.h"
#include "Files/Variable/RValueString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Start(true);
    RValue text = RValue_MakeString(Fuzz_Text(data, size).c_str());
    Fuzz_CallAndRelease("ini_open_from_string", {text});
    RValue section = RValue_MakeString("a");
    RValue key = RValue_MakeString("b");
    RValue fallback = RValue_MakeString("");
    Fuzz_CallAndRelease("ini_section_exists", {section});
    Fuzz_CallAndRelease("ini_read_string", {section, key, fallback});
    Fuzz_CallAndRelease("ini_read_real", {section, key, RValue_MakeReal(0)});
    Fuzz_CallAndRelease("ini_close", {});  // gives back the document as text
    for (RValue* v : {&text, &section, &key, &fallback}) RValue_Release(v);
    return 0;
}
