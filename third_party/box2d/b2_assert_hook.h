// Put in place of the assertion macro of the library's b2_common.h (whose C assert aborts the
// process) when the library is built: a failed assertion calls one replaceable handler with the
// condition (0) and the asserted expression as wide text, and the library goes on after it. The
// default handler does nothing.
#ifndef B2_ASSERT_HOOK_H
#define B2_ASSERT_HOOK_H

#include "b2_api.h"

typedef void (*b2AssertHandler)(int condition, const wchar_t* expression);

/// Installs the handler of failed assertions; null restores the default, which ignores them.
B2_API void b2SetAssertHandler(b2AssertHandler handler);

B2_API extern b2AssertHandler b2_assertHandler;

// Only a failure calls the handler: a held condition would tell it nothing, and assertions sit on
// the library's hottest paths.
#define b2Assert(A) ((A) ? (void)0 : b2_assertHandler(0, L"" #A))

#endif
