// CSV files into a grid: quoted fields, empty lines, lines of unequal width.
#include "FuzzSupport.h"
#include "Files/Variable/RValueString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Start(true);
    RValue name = RValue_MakeString(Fuzz_PutSaveFile("table.csv", data, size));
    const double grid = Fuzz_TakeReal(Fuzz_Call("load_csv", {name}));
    if (grid >= 0) Fuzz_CallAndRelease("ds_grid_destroy", {RValue_MakeReal(grid)});
    RValue_Release(&name);
    return 0;
}
