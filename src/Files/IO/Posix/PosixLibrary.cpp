#include "Files/IO/Posix/PosixLibrary.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

namespace {

thread_local std::string t_errorText;

std::string Text(const char* text) { return text != nullptr ? text : ""; }

void Fail(int32_t* errorCode, int32_t code, const char* text) {
    if (errorCode != nullptr) *errorCode = code;
    t_errorText = Text(text);
}

}  // namespace

PosixLibrary* Posix_OpenLibrary(const char* path, int32_t* errorCode) {
    if (path == nullptr || path[0] != '/') {
        Fail(errorCode, EINVAL, "not an absolute path");
        return nullptr;
    }
    dlerror();
    void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // The loader does not promise errno: a file that cannot be reached gives stat's code, one
        // that is there but does not load ENOEXEC.
        const std::string text = Text(dlerror());
        struct stat info;
        const int32_t code = stat(path, &info) != 0 ? errno : ENOEXEC;
        Fail(errorCode, code, text.c_str());
        return nullptr;
    }
    if (errorCode != nullptr) *errorCode = 0;
    return static_cast<PosixLibrary*>(handle);
}

void* Posix_FindSymbol(PosixLibrary* library, const char* name, int32_t* errorCode) {
    if (library == nullptr || name == nullptr) {
        Fail(errorCode, EINVAL, "no library or no name");
        return nullptr;
    }
    dlerror();
    void* address = dlsym(library, name);
    if (address == nullptr) {
        const std::string text = Text(dlerror());
        Fail(errorCode, ENOENT, text.empty() ? name : text.c_str());
        return nullptr;
    }
    if (errorCode != nullptr) *errorCode = 0;
    return address;
}

void Posix_CloseLibrary(PosixLibrary* library) {
    if (library != nullptr) dlclose(library);
}

const char* Posix_LibraryErrorText() { return t_errorText.c_str(); }
