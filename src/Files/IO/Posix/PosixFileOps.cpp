/*
 * Renames and copies whole files, reporting failure through the return value alone. A copy opens
 * and checks its source before it touches the destination, so an unreadable source leaves an
 * existing destination as it was. Once the destination has been opened its old contents are gone,
 * even when the copy then fails.
 */
#include "Files/IO/Posix/PosixFileOps.h"

#include "Files/IO/Posix/PosixChild.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

constexpr size_t kCopyBlockBytes = 4096;

}  // namespace

bool Posix_RenameNoReplace(const std::string& from, const std::string& to) {
    // The kernel checks and renames in one step; with a separate check, a file created in between
    // would be overwritten.
    return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

PosixCopyResult Posix_CopyFile(const std::string& from, const std::string& to) {
    const int source = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) return PosixCopyResult::SourceFailed;
    struct stat st;
    if (fstat(source, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(source);
        return PosixCopyResult::SourceFailed;
    }
    struct stat target;
    const bool existed = stat(to.c_str(), &target) == 0;
    // Device and inode together identify a file, so a hard link or symbolic link to the source is
    // recognised too.
    if (existed && target.st_dev == st.st_dev && target.st_ino == st.st_ino) {
        // A file copied onto itself: truncating the destination would destroy the source.
        close(source);
        return PosixCopyResult::Done;
    }
    const int destination = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (destination < 0) {
        close(source);
        return PosixCopyResult::DestinationFailed;
    }
    bool ok = true;
    bool readFailed = false;
    char block[kCopyBlockBytes];
    for (;;) {
        const ssize_t n = read(source, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) readFailed = true;
        if (n <= 0) break;
        if (!Posix_WriteAll(destination, block, static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    close(source);
    // A write can still fail when the data reaches the disk: close tells.
    if (close(destination) != 0) ok = false;
    if (ok && !readFailed) return PosixCopyResult::Done;
    if (!existed) unlink(to.c_str());
    // A read error counts as the source's failure only if closing the destination succeeded as
    // well.
    return readFailed && ok ? PosixCopyResult::SourceFailed : PosixCopyResult::DestinationFailed;
}
