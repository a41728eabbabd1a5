// Bitmaps from files and records: a BMP file read into the platform bitmap, and the 32-bit bitmap's
// stream record (both come from files a script names).
#include <memory>

#include "FuzzSupport.h"
#include "Files/Graphics/Bitmap32.h"
#include "Files/Platform/TBitmap.h"
#include "Files/Support/Stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Start(false);
    {
        CStream stream;
        stream.SetExternal(data, static_cast<int64_t>(size));
        TBitmap bitmap;
        bitmap.LoadFromStream(&stream);
        std::unique_ptr<CBitmap32> converted(CBitmap32::FromBitmap(&bitmap, size > 0 && (data[0] & 1), size > 0 && (data[0] & 2)));
    }
    {
        CStream stream;
        stream.SetExternal(data, static_cast<int64_t>(size));
        std::unique_ptr<CBitmap32> record(CBitmap32::FromStream(&stream));
    }
    return 0;
}
