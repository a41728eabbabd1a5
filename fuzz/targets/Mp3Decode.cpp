// MP3 music as the media command layer plays it: the file decoded whole to 16-bit samples through
// the MP3 door (which reads files: the input is written into the save area first, kept in memory).
#include <string>

#include "FuzzSupport.h"
#include "Files/IO/LoadSave.h"
#include "Files/Sound/Mci/Mpg123/Mp3Decode.h"

namespace {

// Far below the player's half hour, so that the cut at the limit is reached too.
constexpr size_t kMostSamples = size_t(1) << 18;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Start(false);
    static const std::string path = LoadSave_ResolveSavePath("music.mp3");
    Fuzz_PutSaveFile("music.mp3", data, size);
    Mp3Samples decoded;
    if (Mp3Decode_File(path.c_str(), kMostSamples, &decoded)) {
        Fuzz_Expect(decoded.rate > 0 && (decoded.channels == 1 || decoded.channels == 2), "a decode names its format");
        Fuzz_Expect(!decoded.samples.empty() && decoded.samples.size() <= kMostSamples &&
                        decoded.samples.size() % size_t(decoded.channels) == 0,
                    "samples are whole frames within the limit");
    }
    return 0;
}
