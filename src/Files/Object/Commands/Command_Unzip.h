// Extraction of zip archives into the save area (zip_unzip).
#pragma once
#include <cstdint>

// Writes every entry of the archive at archivePath to "<destination>/<entry name>" in the save
// area and returns the number of entries, counting folders, empty files and entries that could
// not be written. 0, with "Unable to open %s for decompression" on the output console, when the
// archive cannot be opened. An entry whose name would lead outside the destination (absolute, a
// drive, a ".." part) writes nothing and is reported like a failed write. Both paths come
// resolved from the caller.
int32_t Command_Unzip(const char* archivePath, const char* destination);
