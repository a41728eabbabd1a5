// Which sanitizers this build runs under, whichever compiler made it (g++ names AddressSanitizer
// with a macro of its own, clang answers through __has_feature).
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define CORVANE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVANE_ASAN 1
#endif
#endif
