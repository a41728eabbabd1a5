// File operations of the POSIX layer that act on whole files: renaming without replacing and
// copying. Paths are taken as they are (callers resolve them first).
#pragma once
#include <string>

// Renames from to to, refusing (false) when to exists already: POSIX rename would replace it.
bool Posix_RenameNoReplace(const std::string& from, const std::string& to);

enum class PosixCopyResult { Done, SourceFailed, DestinationFailed };

// Copies the file's bytes in blocks into a new or emptied destination file (mode 0666 before
// the umask). Every read, write and the final close are checked; a failed destination is removed
// when this call created it.
PosixCopyResult Posix_CopyFile(const std::string& from, const std::string& to);
