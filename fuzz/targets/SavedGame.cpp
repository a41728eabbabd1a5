// A whole saved game, as game_load and game_load_buffer hand it to the load at the next step:
// every block parsed into staging records and, when all of them read, applied to the world (a
// player can edit a saved game at will). Each input replaces what the last one loaded. It is read as
// a file's bytes (alignment 1) and as a script's buffer of alignment 4 would hold them.
#include <vector>

#include "FuzzSupport.h"
#include "Files/Buffer/Buffer.h"
#include "Files/Variable/SaveGame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (Fuzz_Start(false), Fuzz_DefineWorld(), true);
    (void)ready;
    std::vector<uint8_t> bytes(data, data + size);
    for (const int32_t alignment : {1, 4}) {
        IBuffer buffer(bytes.data(), static_cast<int32_t>(bytes.size()), buffer_fixed, alignment, false);
        SaveGame_ReadAll(&buffer);
    }
    return 0;
}
