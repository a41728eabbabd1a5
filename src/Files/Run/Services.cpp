#include "Files/Run/Services.h"

void Achievement_SaveCache() {}
void Network_Shutdown() {}
void File_CloseAll() {}
void DebugOverlay_Free() {}
void CProfiler_DumpIfRequested() {}
void CProfiler_Free() {}
