// "-playback" files: headerless fixed-size frames, the last maybe cut short, replayed frame by
// frame into the visible input state.
#include <string>

#include "FuzzSupport.h"
#include "Files/IO/InputRecord.h"
#include "Files/IO/LoadSave.h"
#include "Files/Runner/CommandLine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Start(false);
    static const std::string path = (Fuzz_PutSaveFile("input.rec", data, 0), LoadSave_ResolveSavePath("input.rec"));
    Fuzz_PutSaveFile("input.rec", data, size);
    g_CommandLine.playback = true;
    g_CommandLine.recordFile = path;
    IO_OpenRecordFile();
    for (size_t frame = 0; frame <= size / kInputFrameBytes + 1; ++frame) IO_ReadPlaybackFrame();
    IO_CloseRecordFile();
    return 0;
}
