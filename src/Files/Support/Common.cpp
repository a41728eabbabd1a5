#include "Files/Support/Common.h"

#include "Platform/MemoryManager.h"

char* Common_WideToChar(const char16_t* text) {
    uint32_t units = 0;
    if (text != nullptr)
        while (text[units] != 0) ++units;
    char* out = static_cast<char*>(MemoryManager::Alloc(units + 1, __FILE__, __LINE__, true));
    if (out == nullptr) return nullptr;
    for (uint32_t i = 0; i < units; ++i) out[i] = static_cast<char>(text[i] & 0xFF);
    out[units] = '\0';
    return out;
}
