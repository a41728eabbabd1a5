// Saved-game records: the globals record, an instance record and a variable list, each read from
// the same bytes (a player can edit a saved game at will).
#include <memory>
#include <vector>

#include "FuzzSupport.h"
#include "Files/Buffer/Buffer.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/SaveGameRecords.h"
#include "Files/Variable/VariableList.h"

namespace {

// A fixed buffer over exactly the bytes, alignment 1 as the records are written.
std::unique_ptr<IBuffer> Over(std::vector<uint8_t>& bytes) {
    return std::make_unique<IBuffer>(bytes.data(), static_cast<int32_t>(bytes.size()), buffer_fixed, 1, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (Fuzz_Start(false), Fuzz_DefineWorld(), true);
    (void)ready;
    std::vector<uint8_t> bytes(data, data + size);
    {
        std::vector<uint8_t> flags;
        Variable_LoadGlobals(Over(bytes).get(), &flags);
    }
    {
        std::unique_ptr<CInstance> instance(new CInstance(0, 0, 1, 0, false));
        Instance_LoadFromBuffer(instance.get(), Over(bytes).get(), false);
    }
    {
        CVariableList list;
        list.Load(Over(bytes).get());
    }
    return 0;
}
