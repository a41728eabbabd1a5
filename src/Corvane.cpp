#include <cstdlib>
#include <cstring>

#include "Files/Runner/EntryPoint.h"
#include "Files/Runner/Exit.h"
#include "SDL/Dialog.h"

int main(int argc, char** argv) {
    // A message box shown for a game runs as this program started again (SDL/Dialog.cpp).
    if (argc > 1 && std::strcmp(argv[1], kMessageBoxOption) == 0) std::_Exit(Dialog_MessageBoxMain(argc, argv));
    Runner_Exit(Runner_Main(argc, argv), ExitMode::Orderly);
}
