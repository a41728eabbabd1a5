#include "Files/Language/Language.h"

#include "Files/Runner/ResourceChunk.h"

namespace {
ResourceChunk s_languages;
}

bool Language_Load(const uint8_t* body, uint32_t length, const uint8_t* base) {
    (void)base;
    return s_languages.Load(body, length);
}
