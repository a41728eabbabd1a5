#include "Files/Runner/EntryPoint.h"
#include "Files/Runner/Exit.h"

int main(int argc, char** argv) { Runner_Exit(Runner_Main(argc, argv), ExitMode::Orderly); }
