#include "Files/Object/Commands/Command_Unzip.h"

#include <zip.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "Files/IO/LoadSave.h"
#include "Files/Runner/Console.h"

namespace {

// The longest target path an entry may have, as "<destination>/<name>".
constexpr size_t kMaxTargetBytes = 1023;
// Entries are copied through a block of this size, never held whole: an archive's size fields
// decide nothing about memory.
constexpr size_t kBlockBytes = 64 * 1024;
// An entry claiming more than this is refused: a small archive can claim any size, and the save
// area is the player's disk.
constexpr zip_uint64_t kMaxEntryBytes = zip_uint64_t{1} << 30;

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
bool ExtractEntry(zip_t* archive, zip_uint64_t index, zip_uint64_t size, const std::string& target) {
    zip_file_t* entry = zip_fopen_index(archive, index, 0);
    if (entry == nullptr) return false;
    FILE* out = LoadSave_CreateSaveFile(target.c_str());
    if (out == nullptr) {
        zip_fclose(entry);
        return false;
    }
    std::vector<char> block(kBlockBytes);
    bool whole = true;
    zip_uint64_t copied = 0;
    while (copied < size) {
        const zip_int64_t n = zip_fread(entry, block.data(), block.size());
        if (n <= 0) {
            whole = false;  // damaged data or a checksum that does not match
            break;
        }
        if (std::fwrite(block.data(), 1, static_cast<size_t>(n), out) != static_cast<size_t>(n)) {
            whole = false;
            break;
        }
        copied += static_cast<zip_uint64_t>(n);
    }
    if (whole && copied < size) whole = false;
    // The checksum is checked once the data ends: ask for the end explicitly.
    char probe = 0;
    if (whole && zip_fread(entry, &probe, 1) != 0) whole = false;
    if (copied < size) std::printf("read underflow detected\n");
    zip_fclose(entry);
    if (std::fclose(out) != 0) whole = false;
    if (!whole) LoadSave_DeleteFile(target.c_str());
    return whole;
}

}  // namespace

int32_t Command_Unzip(const char* archivePath, const char* destination) {
    int error = 0;
    zip_t* archive = archivePath != nullptr ? zip_open(archivePath, 0, &error) : nullptr;
    if (archive == nullptr) {
        OutputConsole->Output("Unable to open %s for decompression\n", archivePath != nullptr ? archivePath : "");
        return 0;
    }
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    const std::string folder = destination != nullptr ? destination : "";
    int32_t unpacked = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const zip_uint64_t index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, index, ZIP_FL_UNCHANGED, &stat) != 0 ||
            (stat.valid & (ZIP_STAT_NAME | ZIP_STAT_SIZE)) != (ZIP_STAT_NAME | ZIP_STAT_SIZE)) {
            ReportFailedEntry();
            continue;
        }
        // A folder entry, or an empty file: nothing to write, and it counts.
        if (stat.size == 0) {
            if (unpacked < INT32_MAX) ++unpacked;
            continue;
        }
        const std::string target = folder + "/" + stat.name;
        if (!EntryNameIsSafe(stat.name) || target.size() > kMaxTargetBytes || stat.size > kMaxEntryBytes ||
            !TargetStaysBelow(target, folder) || !ExtractEntry(archive, index, stat.size, target)) {
            ReportFailedEntry();
            continue;
        }
        if (unpacked < INT32_MAX) ++unpacked;
    }
    zip_discard(archive);  // opened for reading: nothing to write back
    return unpacked;
}
