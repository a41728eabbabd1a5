// What the register-resident loop's script call learns about a callee once per call record.
#pragma once

class VMBuffer;

// True when no instruction of the blob (predecoded, with records) can read or make the frame's
// locals object: a call into it may then run without one.
bool VM_NeedsNoLocals(const VMBuffer* blob);
