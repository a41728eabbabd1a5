#include "Files/IO/Posix/PosixLibrary.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

thread_local std::string t_errorText;

std::string Text(const char* text) { return text != nullptr ? text : ""; }

void Fail(int32_t* errorCode, int32_t code, const char* text) {
    if (errorCode != nullptr) *errorCode = code;
    t_errorText = Text(text);
}

std::string CurrentDirectory() {
    std::string folder(4096, '\0');
    if (getcwd(folder.data(), folder.size()) == nullptr) return {};
    folder.resize(std::strlen(folder.c_str()));
    return folder;
}

// dlopen, with the current directory put back afterwards: a library's start-up code may change
// it, and every relative name the runner resolves later would follow.
PosixLibrary* Open(const char* name, bool searched, int32_t* errorCode) {
    const std::string folder = CurrentDirectory();
    dlerror();
    void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    const std::string text = handle == nullptr ? Text(dlerror()) : std::string();
    if (!folder.empty() && CurrentDirectory() != folder && chdir(folder.c_str()) != 0) {
        // The folder is gone or closed to us: nothing better to go back to.
    }
    if (handle == nullptr) {
        // The loader does not promise errno: a file that cannot be reached gives stat's code, one
        // that is there but does not load ENOEXEC. A searched name has no one path to ask about.
        struct stat info;
        const int32_t code = searched ? ENOENT : stat(name, &info) != 0 ? errno : ENOEXEC;
        Fail(errorCode, code, text.c_str());
        return nullptr;
    }
    if (errorCode != nullptr) *errorCode = 0;
    return static_cast<PosixLibrary*>(handle);
}

}  // namespace

PosixLibrary* Posix_OpenLibrary(const char* path, int32_t* errorCode) {
    if (path == nullptr || path[0] != '/') {
        Fail(errorCode, EINVAL, "not an absolute path");
        return nullptr;
    }
    return Open(path, false, errorCode);
}

PosixLibrary* Posix_OpenSystemLibrary(const char* name, int32_t* errorCode) {
    if (name == nullptr || name[0] == '\0' || std::strchr(name, '/') != nullptr) {
        Fail(errorCode, EINVAL, "not a bare library name");
        return nullptr;
    }
    return Open(name, true, errorCode);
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

void Posix_PinLoadedLibraries() {
    std::vector<std::string> paths;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
                static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
            return 0;
        },
        &paths);
    // RTLD_NOLOAD only raises the flags of a library already present.
    for (const std::string& path : paths) dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
