// The predecode pass with its stack-type verifier over arbitrary words: bytes that are not sound
// code must be refused with a reason, never read past or decoded into a handler that misbehaves.
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "Files/Code/Code_Code.h"
#include "Files/Code/VM.h"
#include "Files/Code/VM_Verify.h"

// Starts tried besides the first instruction: enough to reach each kind of join point, few enough
// to keep an input's run short.
constexpr int32_t kSharedStarts = 16;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Start(true);  // call instructions name built-ins by index
    if (size < 2) return 0;
    // The first two bytes are the entry's locals and arguments; the rest, whole words, the code.
    const size_t length = (size - 2) & ~size_t{3};
    std::vector<uint8_t> words(data + 2, data + 2 + length);  // sized exactly: overreads show
    VMBuffer blob;
    blob.locals = data[0];
    blob.arguments = data[1];
    blob.size = static_cast<int32_t>(length);
    blob.words = words.data();
    VM_Prepare(&blob);
    if (blob.fault != nullptr) return 0;
    for (int32_t o = 0; o <= blob.size; o += 4) (void)blob.IsInstructionStart(o);
    // An entry that shares these words may begin at any instruction: the stack check from there.
    const auto wordAt = [](const VMBuffer* b, int32_t offset) { return b->WordAt(offset); };
    for (int32_t o = 4, checked = 0; o < blob.size && checked < kSharedStarts; o += 4) {
        if (!blob.IsInstructionStart(o)) continue;
        blob.start = o;
        int32_t at = 0;
        (void)VM_VerifyStackTypes(&blob, wordAt, &at);
        ++checked;
    }
    blob.start = 0;
    return 0;
}
