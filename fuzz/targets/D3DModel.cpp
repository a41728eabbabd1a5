// 3D model texts: the version line, the count and command lines of any shape, read into a model,
// then written back to a buffer and read again.
#include "FuzzSupport.h"
#include "Files/Buffer/Buffer.h"
#include "Files/Graphics/Model3D.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Start(true);
    const int32_t model = GR_3D_ModelCreate();
    if (GR_3D_ModelLoadText(model, reinterpret_cast<const char*>(data), size)) {
        const int32_t buffer = Buffer_Create(64, buffer_grow, 1);
        GR_3D_ModelSaveBuffer(model, buffer);
        GR_3D_ModelLoadBuffer(model, buffer);
        Buffer_Delete(buffer);
    }
    GR_3D_ModelDestroy(model);
    return 0;
}
