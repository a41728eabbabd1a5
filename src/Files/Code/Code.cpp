#include "Files/Code/Code.h"

void Code_Constant_Init() {}
bool Code_Constant_Prepare() { return true; }
void Code_Constant_Free() {}
void Code_Function_Free() {}
void VM_ClearBreakpoints() {}
