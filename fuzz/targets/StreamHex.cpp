// The hex text of a stream, then the stream's typed reads over whatever bytes it spelled (the
// legacy data-structure texts are read this way).
#include "FuzzSupport.h"
#include "Files/Support/Stream.h"
#include "Platform/MemoryManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Start(false);
    const std::string text = Fuzz_Text(data, size);
    CStream stream(0);
    stream.FromHex(text.c_str());
    for (int round = 0; round < 64; ++round) {
        switch (round % 6) {
            case 0: (void)stream.ReadInteger(); break;
            case 1: (void)stream.ReadReal(); break;
            case 2: (void)stream.ReadBoolean(); break;
            case 3: (void)stream.ReadInt64(); break;
            case 4: MemoryManager::Free(stream.ReadString()); break;
            case 5: delete stream.ReadStream(); break;
        }
    }
    return 0;
}
