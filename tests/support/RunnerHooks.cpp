// The unit tests run the runner's code without its entry point: the layers below the runner get
// the runner's consoles, error paths and message pump before any test starts.
#include "Files/Runner/Startup.h"

namespace {
[[maybe_unused]] const bool kHooksInstalled = (Runner_InstallHooks(), true);
}  // namespace
