// Secure map files from the save area: the header, the base64 body and the JSON inside it.
// Inputs that carry this machine's header reach the body: the first byte chooses.
#include <string>

#include "FuzzSupport.h"
#include "Files/Support/DsMap.h"
#include "Files/Support/DsTable.h"
#include "Files/Support/SecureMap.h"
#include "Platform/MemoryManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Start(false);
    std::string file;
    if (size > 0 && (data[0] & 1)) {
        char* header = SecureMap_MachineHeader();
        file = header;
        MemoryManager::Free(header);
        file.append(reinterpret_cast<const char*>(data + 1), size - 1);
    } else {
        file.assign(reinterpret_cast<const char*>(data), size);
    }
    Fuzz_PutSaveFile("secure.dat", reinterpret_cast<const uint8_t*>(file.data()), file.size());
    const int32_t map = SecureMap_Load("secure.dat");
    if (map >= 0) {
        CDsScopedLock lock;
        g_DsMaps.Free(map);
    }
    return 0;
}
