// A growable array of pointers to texts or other blocks. Emptying it frees the memory manager's
// blocks among them, pooled short texts included; anything else (a name inside the loaded
// package) is left alone.
#pragma once
#include "Files/Platform/cARRAY_STRUCTURE.h"

struct cARRAY_MEMORY_POLICY {
    static constexpr const char* kFile = "Files/Platform/cARRAY_MEMORY.h";
    static constexpr int32_t kLine = 92;
    static void Release(char*& slot) {
        if (MemoryManager::Owns(slot)) MemoryManager::Free(slot);
        slot = nullptr;
    }
};

class cARRAY_MEMORY : public cARRAY_BASE<char*, cARRAY_MEMORY_POLICY> {};
