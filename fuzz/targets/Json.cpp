// JSON decode into nested maps and lists, and the encode of whatever came out.
#include "FuzzSupport.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/DsTable.h"
#include "Files/Support/Json.h"
#include "Platform/MemoryManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Start(false);
    const std::string text = Fuzz_Text(data, size);
    const int32_t map = Json_DecodeToDsMap(text.c_str(), -1);
    if (map < 0) return 0;
    char* encoded = nullptr;
    Json_EncodeDsMap(map, &encoded);
    MemoryManager::Free(encoded);
    CDsScopedLock lock;
    g_DsMaps.Free(map);
    return 0;
}
