#include "Files/Function/Function_Families.h"

#include "Files/Function/Function_TimeLine.h"
#include "Files/Function/Function_Window.h"

// Families whose built-ins have not been written yet register nothing; each moves to its own
// source file with its built-ins.
void InitGraphicFunctions() {}
void InitActionFunctions() {}
// Path and object names join the time-line names here with their built-ins.
void InitResourceFunctions() { TimeLine_RegisterFunctions(); }
void Init3DFunctions() {}
void InitParticleFunctions() {}
void InitPhysicsFunctions() {}
void InitGamepadFunctions() {}
void InitVertexBufferFunctions() {}
void InitShaderFunctions() {}
void InitZarvoFunctions() { Url_RegisterOpenFunctions(); }
void InitLayerFunctions() {}
