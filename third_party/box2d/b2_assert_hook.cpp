// The library's handler of failed assertions (b2_assert_hook.h).
#include "box2d/b2_common.h"

namespace {
void IgnoreAssertion(int, const wchar_t*) {}
}  // namespace

b2AssertHandler b2_assertHandler = IgnoreAssertion;

void b2SetAssertHandler(b2AssertHandler handler) { b2_assertHandler = handler != nullptr ? handler : IgnoreAssertion; }
