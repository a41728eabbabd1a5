/*
 * Wraps libzip handles in opaque types by casting pointers, so callers never see zip.h. An archive
 * handle gives entry counts, details and readers by index, and a reader then yields the entry's
 * bytes block by block. Null handles are answered with a neutral or failure value.
 */
#include "Zip/ZipArchive.h"

#include <zip.h>

// The door's handles are libzip's own, under names of ours.
struct ZipArchive {};
struct ZipEntryReader {};

namespace {

zip_t* Handle(ZipArchive* archive) { return reinterpret_cast<zip_t*>(archive); }

}  // namespace

ZipArchive* Zip_Open(const char* path) {
    if (path == nullptr) return nullptr;
    int error = 0;
    // The libzip error code stays local, so callers learn only that the open failed.
    return reinterpret_cast<ZipArchive*>(zip_open(path, ZIP_RDONLY, &error));
}

void Zip_Close(ZipArchive* archive) {
    if (archive != nullptr) zip_discard(Handle(archive));  // opened for reading: nothing to write back
}

int64_t Zip_EntryCount(ZipArchive* archive) {
    return archive != nullptr ? zip_get_num_entries(Handle(archive), 0) : 0;
}

bool Zip_EntryInfo(ZipArchive* archive, int64_t index, const char** name, uint64_t* size) {
    // Negatives are refused before the cast, which would turn -1 into 2^64 - 1.
    if (archive == nullptr || index < 0) return false;
    zip_stat_t stat;
    zip_stat_init(&stat);
    // Both bits must be set in stat.valid: an entry with only its name known fails, and the
    // outputs stay untouched.
    constexpr zip_uint64_t kNeeded = ZIP_STAT_NAME | ZIP_STAT_SIZE;
    if (zip_stat_index(Handle(archive), static_cast<zip_uint64_t>(index), ZIP_FL_UNCHANGED, &stat) != 0 ||
        (stat.valid & kNeeded) != kNeeded) {
        return false;
    }
    *name = stat.name;
    *size = stat.size;
    return true;
}

ZipEntryReader* Zip_OpenEntry(ZipArchive* archive, int64_t index) {
    if (archive == nullptr || index < 0) return nullptr;
    // Flags of 0 make libzip deliver decompressed data.
    return reinterpret_cast<ZipEntryReader*>(zip_fopen_index(Handle(archive), static_cast<zip_uint64_t>(index), 0));
}

int64_t Zip_ReadEntry(ZipEntryReader* entry, void* buffer, size_t capacity) {
    if (entry == nullptr) return -1;
    const zip_int64_t n = zip_fread(reinterpret_cast<zip_file_t*>(entry), buffer, capacity);
    return n < 0 ? -1 : n;
}

void Zip_CloseEntry(ZipEntryReader* entry) {
    if (entry != nullptr) zip_fclose(reinterpret_cast<zip_file_t*>(entry));
}
