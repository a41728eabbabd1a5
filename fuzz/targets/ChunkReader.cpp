// One chunk reader alone (kFuzzChunkTags, the line each chunk target adds, names its tags): the
// pre-pass gives it the header, strings, variables and code list it reads against, then the main
// walk reads only those chunks.
#include <sstream>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "Files/Runner/Exit.h"
#include "Files/Runner/GameLoader.h"
#include "Files/Runner/Package.h"
#include "Files/Runner/Startup.h"

extern const char kFuzzChunkTags[];

namespace {

std::vector<uint32_t> TargetTags() {
    std::vector<uint32_t> tags;
    std::istringstream words(kFuzzChunkTags);
    for (std::string word; words >> word;) {
        char letters[5] = {};
        word.copy(letters, 4);
        tags.push_back(Chunk_Tag(letters));
    }
    return tags;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<uint32_t> tags = TargetTags();
    Fuzz_Start(false);
    Fuzz_HoldPackage(data, size);
    if (Chunk_PrePass(g_Package.data, g_Package.size)) Chunk_Process(g_Package.data, g_Package.size, &tags);
    Runner_Shutdown();
    return 0;
}
