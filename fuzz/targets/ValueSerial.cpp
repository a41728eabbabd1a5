// The value serial form (a value as a buffer holds it, arrays and structures nested): read back
// from any bytes, the value is whole or undefined, never a wild read.
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "Files/Buffer/Buffer.h"
#include "Files/Buffer/RValueSave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Start(false);
    std::vector<uint8_t> bytes(data, data + size);
    IBuffer buffer(bytes.data(), static_cast<int32_t>(bytes.size()), buffer_fixed, 1, false);
    while (buffer.position < buffer.usedSize) {
        const int32_t before = buffer.position;
        RValue value = RValue_MakeReal(0.0);
        RValue_Load(&value, &buffer);
        RValue_Release(&value);
        if (buffer.position <= before) break;
    }
    return 0;
}
