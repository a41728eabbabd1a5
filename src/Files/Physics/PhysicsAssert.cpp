// The library's failed assertions in debug mode: each becomes a non-fatal error report naming the
// asserted expression, and the library goes on, as it does unreported outside debug mode.
#include <cstdio>

#include "Files/Physics/PhysicsLibrary.h"
#include "Files/Support/ErrorReport.h"

namespace {

// What the runner was doing when the library asserted, reported after the expression; emptied
// when the hook is installed.
char s_assertContext[512];

}  // namespace

void Physics_AssertHook(int32_t condition, const wchar_t* expression) {
    if ((condition & 0xFF) != 0) return;
    char text[1024];
    std::snprintf(text, sizeof text, "%ls %s", expression != nullptr ? expression : L"", s_assertContext);
    ErrorReport(text, false);
}

void Physics_SetAssertHook() {
    s_assertContext[0] = '\0';
    b2SetAssertHandler(Physics_AssertHook);
}

void Physics_ResetAssertHook() { b2SetAssertHandler(nullptr); }
