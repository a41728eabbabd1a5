// The code tables as start-up and shutdown see them: built-in constants, the built-in function
// table and the breakpoint table.
#pragma once

void Code_Constant_Init();
bool Code_Constant_Prepare();
void Code_Constant_Free();
void Code_Function_Free();
void VM_ClearBreakpoints();
