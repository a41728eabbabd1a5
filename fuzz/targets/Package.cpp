// The whole package: the pre-pass, the main walk, the room order, the declared globals and every
// preparation step, as a good or refused load; then the shutdown frees it all for the next input.
#include "FuzzSupport.h"
#include "Files/Runner/GameLoader.h"
#include "Files/Runner/Package.h"
#include "Files/Runner/Startup.h"
#include "Files/Variable/Variables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Start(false);
    Fuzz_HoldPackage(data, size);
    if (Chunk_PrePass(g_Package.data, g_Package.size) && LoadGameData()) {
        Variable_InitDeclaredGlobals();
        PrepareGame();
    }
    Runner_Shutdown();
    return 0;
}
