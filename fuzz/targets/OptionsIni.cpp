// "options.ini" beside the game: the document parsed from the file and every key the runner reads
// from it (window, orientation, virtual buttons and the rest).
#include "FuzzSupport.h"
#include "Files/IO/Input.h"
#include "Files/IO/LoadSave.h"
#include "Files/Runner/Options.h"
#include "Files/Support/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Start(false);
    Fuzz_PutSaveFile("options.ini", data, size);
    static const std::string path = LoadSave_ResolveSavePath("options.ini");
    CIniFile ini(path.c_str(), true);
    IO_LoadVirtualButtonsIni(&ini);
    Runner_ReadOptionsIni(&ini);
    return 0;
}
