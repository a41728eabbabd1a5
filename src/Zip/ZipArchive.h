// The zip door: the one place that calls libzip. Archives are opened for reading only; an entry is
// read in blocks the caller supplies, never held whole, and checked against its checksum when its
// data ends.
#pragma once
#include <cstddef>
#include <cstdint>

struct ZipArchive;
struct ZipEntryReader;

// Null when the file is missing or is not a readable archive.
ZipArchive* Zip_Open(const char* path);
void Zip_Close(ZipArchive* archive);
int64_t Zip_EntryCount(ZipArchive* archive);

// The stored name and uncompressed size of entry index; false when the archive does not record
// both. The name stays valid until the archive closes.
bool Zip_EntryInfo(ZipArchive* archive, int64_t index, const char** name, uint64_t* size);

// Null when the entry cannot be opened (an unsupported method, a damaged header).
ZipEntryReader* Zip_OpenEntry(ZipArchive* archive, int64_t index);
// Bytes read into buffer: 0 at the end of the data, -1 on damaged data or a checksum that does not
// match (the checksum is known only once the data ends: read until 0 to have it checked).
int64_t Zip_ReadEntry(ZipEntryReader* entry, void* buffer, size_t capacity);
void Zip_CloseEntry(ZipEntryReader* entry);
