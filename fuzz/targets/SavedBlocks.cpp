// The blocks a saved game carries beside its records: the camera block and a room's layer block
// (a player can edit a saved game at will). Only parsing is driven here: a block that parses whole
// is what the load then applies.
#include <vector>

#include "FuzzSupport.h"
#include "Files/Buffer/Buffer.h"
#include "Files/Graphics/Camera.h"
#include "Files/Room/LayerSave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Start(false);
    std::vector<uint8_t> bytes(data, data + size);
    {
        IBuffer buffer(bytes.data(), static_cast<int32_t>(bytes.size()), buffer_fixed, 1, false);
        CCameraManager cameras;
        cameras.Deserialise(&buffer);
    }
    {
        IBuffer buffer(bytes.data(), static_cast<int32_t>(bytes.size()), buffer_fixed, 1, false);
        std::vector<SavedLayer> layers;
        Layer_ParseRoomLayers(&buffer, &layers);
    }
    return 0;
}
