// zip_unzip: the input as an archive in the save area, unpacked by the real command into a folder
// of a scratch folder below it. Nothing may be written outside that destination (its neighbours
// in the scratch folder included); what was written goes before the next input.
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "Files/IO/LoadSave.h"
#include "Files/Object/Commands/Command_Unzip.h"

namespace fs = std::filesystem;

namespace {

constexpr char kArchive[] = "in.zip";

// Every file under the fuzz folder (the save area's grandparent), the destination left out, must
// be the archive itself.
void ExpectNothingOutside(const fs::path& root, const fs::path& archive, const fs::path& destination) {
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (it->path() == destination) {
            it.disable_recursion_pending();
            continue;
        }
        if (!it->is_directory(error)) Fuzz_Expect(it->path() == archive, "entries land below the destination only");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Start(false);
    static const fs::path archive = LoadSave_ResolveSavePath(kArchive);
    static const fs::path scratch = LoadSave_ResolveSavePath("unz");
    static const fs::path destination = LoadSave_ResolveSavePath("unz/in");
    static const fs::path root = archive.parent_path().parent_path().parent_path();
    Fuzz_PutSaveFile(kArchive, data, size);
    Command_Unzip(archive.c_str(), destination.c_str());
    ExpectNothingOutside(root, archive, destination);
    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    fs::remove(archive, ignored);
    return 0;
}
