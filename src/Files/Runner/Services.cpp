/*
 * Plain forwarders that give the runner's shutdown one name per service's own closing call.
 */
#include "Files/Runner/Services.h"

#include "Files/Function/Function_File.h"
#include "Files/Networking/Network.h"
#include "Files/Run/Achievements.h"

void Achievement_SaveCache() { AchievementCacheSave(); }
void Network_Shutdown() { Network_ShutdownAll(); }
void File_CloseAll() { FileFunctions_Shutdown(); }
