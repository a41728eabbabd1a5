// Extraction of zip archives into the save area (zip_unzip).
#pragma once
#include <cstdint>

// Writes every entry of the archive at archivePath to "<destination>/<entry name>" in the save
// area and returns the archive's number of entries, each counted whether it was written, was
// empty (folders, empty files write nothing) or was refused or failed to write. 0, with "Unable to open %s for decompression" on the output
// console, when the archive cannot be opened. An entry whose name would lead outside the
// destination (absolute, a drive, a ".." part, or resolving elsewhere), that claims more than
// 1 GiB, or that cannot be read or written whole writes nothing (a part written is deleted) and
// is reported on the output console. Both paths come resolved from the caller.
int32_t Command_Unzip(const char* archivePath, const char* destination);
