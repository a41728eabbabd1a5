#include "SDL/DriverPin.h"

#include "Platform/Sanitizers.h"

#if defined(CORVANE_ASAN)
#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

void Driver_PinLoadedLibraries() {
    std::vector<std::string> paths;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
                static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
            return 0;
        },
        &paths);
    // RTLD_NOLOAD only raises the flags of a library already present; the handle's reference is
    // kept on purpose.
    for (const std::string& path : paths) dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
#else
void Driver_PinLoadedLibraries() {}
#endif
