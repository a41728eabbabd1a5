// Base64 text: the decoder into a block of the capacity its callers give, and into a buffer.
#include <vector>

#include "FuzzSupport.h"
#include "Files/Support/TextBuffer.h"
#include "Files/Variable/RValueString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Start(true);
    const std::string text = Fuzz_Text(data, size);
    std::vector<uint8_t> out(Base64_DecodeCapacity(text.size()));  // sized exactly: overruns show
    Base64_Decode(text.c_str(), static_cast<int32_t>(out.size()), out.data(), true);
    RValue value = RValue_MakeString(text.c_str());
    const double buffer = Fuzz_TakeReal(Fuzz_Call("buffer_base64_decode", {value}));
    if (buffer >= 0) Fuzz_CallAndRelease("buffer_delete", {RValue_MakeReal(buffer)});
    RValue_Release(&value);
    return 0;
}
