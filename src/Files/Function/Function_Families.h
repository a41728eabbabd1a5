// Registration of the built-in function families, in the order start-up calls them.
#pragma once

void InitGameFunctions();
void InitMathFunctions();
void InitGraphicFunctions();
void InitActionFunctions();
void InitFileFunctions();
void InitResourceFunctions();
void InitInteractionFunctions();
void Init3DFunctions();
void InitParticleFunctions();
void InitMiscFunctions();
void InitDataStructureFunctions();
void InitSoundFunctions();
void InitPhysicsFunctions();
void InitGamepadFunctions();
// The 22 gesture_* names, registered by the interaction family.
void InitGestureFunctions();
void InitBufferFunctions();
void InitVertexBufferFunctions();
void InitNetworkFunctions();
void InitShaderFunctions();
void InitVertexFormatFunctions();
void InitSteamFunctions();
void InitPushFunctions();
void InitZarvoFunctions();
void InitWin8Functions();
void InitLayerFunctions();
// The camera and view names, registered by the start-up's first steps, before the package loads.
void InitCameraFunctions();
