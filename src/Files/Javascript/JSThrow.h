// Raising the runtime's error objects as script exceptions. The caller returns as soon as it can
// after a raise.
#pragma once

void JS_ThrowTypeError(const char* message);
void JS_ThrowReferenceError(const char* message);
