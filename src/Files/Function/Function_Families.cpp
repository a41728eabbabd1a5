#include "Files/Function/Function_Families.h"

// Families whose built-ins have not been written yet register nothing; each moves to its own
// source file with its built-ins.
void InitGameFunctions() {}
void InitGraphicFunctions() {}
void InitActionFunctions() {}
void InitResourceFunctions() {}
void InitInteractionFunctions() {}
void Init3DFunctions() {}
void InitParticleFunctions() {}
void InitSoundFunctions() {}
void InitPhysicsFunctions() {}
void InitGamepadFunctions() {}
void InitVertexBufferFunctions() {}
void InitNetworkFunctions() {}
void InitShaderFunctions() {}
void InitVertexFormatFunctions() {}
void InitSteamFunctions() {}
void InitPushFunctions() {}
void InitZarvoFunctions() {}
void InitWin8Functions() {}
void InitLayerFunctions() {}
