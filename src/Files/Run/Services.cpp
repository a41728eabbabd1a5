/*
 * Gives four shutdown and saving calls empty bodies without effect.
 */
#include "Files/Run/Services.h"

void Achievement_SaveCache() {}
void Network_Shutdown() {}
void Steam_Shutdown() {}
void File_CloseAll() {}
