// Compressed streams: zlib data inflated by the stream code and by the buffer's decompress.
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "Files/Buffer/Buffer.h"
#include "Files/Support/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Start(false);
    {
        CStream record;  // a compressed-stream record: its length, then the zlib data
        record.SetExternal(data, static_cast<int64_t>(size));
        delete ZDecompressStream(&record);
    }
    {
        CStream source;
        source.SetExternal(data, static_cast<int64_t>(size));
        CStream inflated;
        Stream_Inflate(&source, &inflated);
    }
    std::vector<uint8_t> bytes(data, data + size);
    IBuffer buffer(bytes.data(), static_cast<int32_t>(bytes.size()), buffer_fixed, 1, false);
    delete buffer.Decompress(0, static_cast<int32_t>(size));
    return 0;
}
