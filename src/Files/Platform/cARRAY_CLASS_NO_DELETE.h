// A growable array of pointers to objects owned elsewhere: emptying it only clears the slots.
#pragma once
#include "Files/Platform/cARRAY_STRUCTURE.h"

struct cARRAY_CLASS_NO_DELETE_POLICY {
    static constexpr const char* kFile = "Files/Platform/cARRAY_CLASS_NO_DELETE.h";
    static constexpr int32_t kLine = 76;
    template <class T>
    static void Release(T*& slot) {
        slot = nullptr;
    }
};

template <class T>
class cARRAY_CLASS_NO_DELETE : public cARRAY_BASE<T*, cARRAY_CLASS_NO_DELETE_POLICY> {};
