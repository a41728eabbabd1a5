#include "Files/Object/Commands/Command_Unzip.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "Files/IO/LoadSave.h"
#include "Files/Support/Common.h"
#include "Zip/ZipArchive.h"

namespace {

// The longest target path an entry may have, as "<destination>/<name>".
constexpr size_t kMaxTargetBytes = 1023;
// Entries are copied through a block of this size, never held whole: an archive's size fields
// decide nothing about memory.
constexpr size_t kBlockBytes = 64 * 1024;
// An entry claiming more than this is refused: a small archive can claim any size, and the save
// area is the player's disk.
constexpr uint64_t kMaxEntryBytes = uint64_t{1} << 30;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A name that stays below the folder it is unpacked into: relative, no drive, no ".." part.
// Both separators count, as archives made on either system use either.
bool EntryNameIsSafe(const char* name) {
    if (name == nullptr || name[0] == '\0' || IsSeparator(name[0])) return false;
    if (name[1] == ':') return false;  // "C:..." names a drive
    const char* part = name;
    for (const char* p = name;; ++p) {
        if (*p == '\0' || IsSeparator(*p)) {
            if (p - part == 2 && part[0] == '.' && part[1] == '.') return false;
            if (*p == '\0') return true;
            part = p + 1;
        }
    }
}

// The resolver may still map a name elsewhere (a link, a case-insensitive match): the target
// must resolve below the destination folder.
bool TargetStaysBelow(const std::string& target, const std::string& folder) {
    const std::string resolved = LoadSave_ResolveSavePath(target.c_str());
    std::string prefix = folder;
    if (prefix.empty() || prefix.back() != '/') prefix += '/';
    return !resolved.empty() && resolved.size() > prefix.size() && resolved.compare(0, prefix.size(), prefix) == 0;
}

void ReportFailedEntry() { OutputConsole->Output("UNZIP: Failed to write compressed file entry :o\n"); }

// Copies one entry of known size to the target. False when it could not be written whole: a file
// left with part of an entry would pass for the real one, so it is deleted.
bool ExtractEntry(ZipArchive* archive, int64_t index, uint64_t size, const std::string& target) {
    ZipEntryReader* entry = Zip_OpenEntry(archive, index);
    if (entry == nullptr) return false;
    FILE* out = LoadSave_CreateSaveFile(target.c_str());
    if (out == nullptr) {
        Zip_CloseEntry(entry);
        return false;
    }
    std::vector<char> block(kBlockBytes);
    bool whole = true;
    uint64_t copied = 0;
    while (copied < size) {
        const int64_t n = Zip_ReadEntry(entry, block.data(), block.size());
        if (n <= 0) {
            whole = false;  // damaged data or a checksum that does not match
            break;
        }
        if (std::fwrite(block.data(), 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) {
            whole = false;
            break;
        }
        copied += static_cast<uint64_t>(n);
    }
    if (whole && copied < size) whole = false;
    // The checksum is checked once the data ends: ask for the end explicitly.
    char probe = 0;
    if (whole && Zip_ReadEntry(entry, &probe, 1) != 0) whole = false;
    if (copied < size) std::printf("read underflow detected\n");
    Zip_CloseEntry(entry);
    if (std::fclose(out) != 0) whole = false;
    if (!whole) LoadSave_DeleteFile(target.c_str());
    return whole;
}

}  // namespace

int32_t Command_Unzip(const char* archivePath, const char* destination) {
    ZipArchive* archive = Zip_Open(archivePath);
    if (archive == nullptr) {
        OutputConsole->Output("Unable to open %s for decompression\n", archivePath != nullptr ? archivePath : "");
        return 0;
    }
    const int64_t count = Zip_EntryCount(archive);
    const std::string folder = destination != nullptr ? destination : "";
    for (int64_t index = 0; index < count; ++index) {
        const char* name = nullptr;
        uint64_t size = 0;
        if (!Zip_EntryInfo(archive, index, &name, &size)) {
            ReportFailedEntry();
            continue;
        }
        // A folder entry, or an empty file: nothing to write.
        if (size == 0) continue;
        const std::string target = folder + "/" + name;
        if (!EntryNameIsSafe(name) || target.size() > kMaxTargetBytes || size > kMaxEntryBytes ||
            !TargetStaysBelow(target, folder) || !ExtractEntry(archive, index, size, target))
            ReportFailedEntry();
    }
    Zip_Close(archive);
    // Every entry counts, whether it was written, empty, refused or failed: games compare the
    // result with the archive's entry count.
    return static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(count, 0), INT32_MAX));
}
