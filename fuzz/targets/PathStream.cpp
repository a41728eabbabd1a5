// The path table read from a stream: versions 420 and 800 (each slot in a zlib sub-stream).
#include "FuzzSupport.h"
#include "Files/Path/Path.h"
#include "Files/Support/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Start(false);
    CStream stream;
    stream.SetExternal(data, static_cast<int64_t>(size));
    Path_LoadStream(&stream);
    Path_FreeAll();
    return 0;
}
