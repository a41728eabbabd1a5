#include "Files/Runner/Services.h"

#include "Files/Function/Function_File.h"
#include "Files/Networking/Network.h"

void Achievement_SaveCache() {}
void Network_Shutdown() { Network_ShutdownAll(); }
void File_CloseAll() { FileFunctions_Shutdown(); }
