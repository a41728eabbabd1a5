// The debug-symbol file: its chunk walk, and every line table and source text it claims to hold.
#include <vector>

#include "Files/Code/DebugSymbols.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Start(false);
    std::vector<uint8_t> file(data, data + size);  // the loader hands over its own copy
    DebugSymbols_PrePass(file.data(), static_cast<uint32_t>(file.size()));
    for (int32_t index = -1; index < 64; ++index) {
        DebugLineTable table;
        if (DebugSymbols_GetLineTable(index, table))
            for (uint32_t i = 0; i < table.count && i < 1024; ++i) (void)table.At(i);
        (void)DebugSymbols_GetSourceText(index);
    }
    DebugSymbols_Clear();
    return 0;
}
