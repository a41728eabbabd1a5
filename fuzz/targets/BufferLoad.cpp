// buffer_load and its partial and offset forms on a file of any bytes, then reads of every type
// across it: the file's own bytes choose the types, so strings, texts and numbers meet at every
// offset and at the end.
#include "FuzzSupport.h"
#include "Files/Buffer/Buffer.h"
#include "Files/Variable/RValueString.h"

namespace {

constexpr int kReads = 256;  // bounds the work on a long file

void ReadAcross(double buffer, const uint8_t* data, size_t size) {
    const RValue index = RValue_MakeReal(buffer);
    for (int i = 0; i < kReads; ++i) {
        const int32_t type = size > 0 ? 1 + data[static_cast<size_t>(i) % size] % buffer_text : buffer_u8;
        RValue value = Fuzz_Call("buffer_read", {index, RValue_MakeReal(type)});
        const bool outside = (value.kind & kKindMask) == VALUE_REAL && value.real == kBufferReadOutside;
        RValue_Release(&value);
        if (outside) break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Start(true);
    RValue name = RValue_MakeString(Fuzz_PutSaveFile("load.bin", data, size));
    const double loaded = Fuzz_TakeReal(Fuzz_Call("buffer_load", {name}));
    if (loaded >= 0) {
        ReadAcross(loaded, data, size);
        Fuzz_CallAndRelease("buffer_seek", {RValue_MakeReal(loaded), RValue_MakeReal(0), RValue_MakeReal(size / 2)});
        ReadAcross(loaded, data + size / 2, size - size / 2);
        Fuzz_CallAndRelease("buffer_delete", {RValue_MakeReal(loaded)});
    }
    // Into a buffer of its own: a part of the file at an offset, and the whole at an offset.
    const double into = Fuzz_TakeReal(Fuzz_Call("buffer_create", {RValue_MakeReal(16), RValue_MakeReal(1), RValue_MakeReal(1)}));
    const double offset = size > 0 ? data[0] % 32 : 0;
    Fuzz_CallAndRelease("buffer_load_partial",
                        {RValue_MakeReal(into), name, RValue_MakeReal(offset), RValue_MakeReal(size), RValue_MakeReal(3)});
    Fuzz_CallAndRelease("buffer_load_ext", {RValue_MakeReal(into), name, RValue_MakeReal(offset)});
    ReadAcross(into, data, size);
    Fuzz_CallAndRelease("buffer_delete", {RValue_MakeReal(into)});
    RValue_Release(&name);
    return 0;
}
