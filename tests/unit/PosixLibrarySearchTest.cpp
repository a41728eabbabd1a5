// Libraries opened by bare name through the system's search: only bare names are taken.
#include <gtest/gtest.h>

#include <cerrno>

#include "Files/IO/Posix/PosixLibrary.h"

namespace {

TEST(PosixLibrarySearch, BareNamesGoThroughTheSystemSearch) {
    // Starts at -1, so the check for 0 shows that a successful open writes the code itself.
    int32_t code = -1;
    PosixLibrary* libc = Posix_OpenSystemLibrary("libc.so.6", &code);
    ASSERT_NE(libc, nullptr) << Posix_LibraryErrorText();
    EXPECT_EQ(code, 0);
    EXPECT_NE(Posix_FindSymbol(libc, "strlen", &code), nullptr);
    Posix_CloseLibrary(libc);

    struct Case {
        const char* name;
        int32_t code;
    };
    const Case refused[] = {
        {"./libc.so.6", EINVAL}, {"/lib/x86_64-linux-gnu/libc.so.6", EINVAL}, {"", EINVAL},
        {nullptr, EINVAL},       {"libcorvane-no-such-library.so", ENOENT},
    };
    for (const Case& c : refused) {
        // Reset for each row, so the code left by the row before cannot pass for this one's:
        // without it the three rows after the first would match on a stale EINVAL.
        code = 0;
        EXPECT_EQ(Posix_OpenSystemLibrary(c.name, &code), nullptr) << (c.name ? c.name : "null");
        EXPECT_EQ(code, c.code) << (c.name ? c.name : "null");
    }
}

}  // namespace
