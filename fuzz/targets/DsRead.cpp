// The data-structure text readers: every ds_*_read on the text, in the current and the legacy form.
#include "FuzzSupport.h"
#include "Files/Variable/RValueString.h"

namespace {

// Built-in function names for one kind of structure, called by name through Fuzz_Call, so another
// kind needs only a new row in the table.
struct Structure {
    const char* create;
    const char* read;
    const char* destroy;
};
const Structure kStructures[] = {
    {"ds_map_create", "ds_map_read", "ds_map_destroy"},
    {"ds_list_create", "ds_list_read", "ds_list_destroy"},
    {"ds_grid_create", "ds_grid_read", "ds_grid_destroy"},
    {"ds_queue_create", "ds_queue_read", "ds_queue_destroy"},
    {"ds_stack_create", "ds_stack_read", "ds_stack_destroy"},
    {"ds_priority_create", "ds_priority_read", "ds_priority_destroy"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Start(true);
    RValue text = RValue_MakeString(Fuzz_Text(data, size).c_str());
    for (const Structure& s : kStructures) {
        // 0 asks for the current form, 1 for the legacy one. Each pass creates its own structure,
        // so the second read does not start from what the first left.
        for (double legacy : {0.0, 1.0}) {
            // All kinds get the same two arguments; ds_grid_create takes them as width and height,
            // a 2 by 2 grid.
            const double index = Fuzz_TakeReal(Fuzz_Call(s.create, {RValue_MakeReal(2), RValue_MakeReal(2)}));
            Fuzz_CallAndRelease(s.read, {RValue_MakeReal(index), text, RValue_MakeReal(legacy)});
            Fuzz_CallAndRelease(s.destroy, {RValue_MakeReal(index)});
        }
    }
    // One text value serves all twelve reads (six kinds, two forms), so it is released only after
    // the loops.
    RValue_Release(&text);
    return 0;
}
