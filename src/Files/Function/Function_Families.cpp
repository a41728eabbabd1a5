#include "Files/Function/Function_Families.h"

// Not built yet: the built-ins of the families below that register nothing; each family moves to
// its own source file with its built-ins.
void InitVertexBufferFunctions() {}
void InitShaderFunctions() {}
