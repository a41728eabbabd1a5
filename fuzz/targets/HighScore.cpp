// "hiscore.dat": the table read from the save area, then its names and values as games ask.
#include "FuzzSupport.h"
#include "Files/Run/HighScore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Start(true);
    HighScore_Load(Fuzz_PutSaveFile("hiscore.dat", data, size));
    for (int place = 0; place <= 11; ++place) {
        Fuzz_CallAndRelease("highscore_name", {RValue_MakeReal(place)});
        Fuzz_CallAndRelease("highscore_value", {RValue_MakeReal(place)});
    }
    HighScore_Clear();
    return 0;
}
