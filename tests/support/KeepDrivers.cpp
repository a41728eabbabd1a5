// Preloaded into the processes of the sanitized test run (./build.sh test): Mesa's GL driver
// libraries are never unloaded. SDL unloads the driver whenever a window closes; what the driver
// allocated would then be reported at exit as leaks from an unknown module, which no suppression can
// name, since the sanitizer's fast unwinder stops in the driver's own frames. Kept loaded, the
// driver's blocks stay reachable from its globals or are suppressed by its name (tests/lsan.supp).
// Every other library is unloaded as usual.
#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace {

bool IsGlDriver(const char* path) {
    static const char* const kDrivers[] = {"/dri/", "libEGL_mesa", "libGLX_mesa", "libgallium", "libglapi"};
    for (const char* part : kDrivers)
        if (std::strstr(path, part) != nullptr) return true;
    return false;
}

}  // namespace

extern "C" int dlclose(void* handle) {
    static const auto next = reinterpret_cast<int (*)(void*)>(dlsym(RTLD_NEXT, "dlclose"));
    link_map* map = nullptr;
    if (handle != nullptr && dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr && map->l_name != nullptr &&
        IsGlDriver(map->l_name))
        return 0;
    return next(handle);
}
