#include "Files/Extension/Extension.h"

#include "Files/Runner/ResourceChunk.h"

namespace {
ResourceChunk s_extensions;
}

bool Extension_Load(const uint8_t* body, uint32_t length, const uint8_t* base) {
    (void)base;
    return s_extensions.Load(body, length);
}
bool Extension_Prepare() {
    return true;
}
int32_t Extension_Count() {
    return s_extensions.Count();
}
