// The code tables as start-up and shutdown see them: built-in constants, the built-in function
// table and the breakpoint table.
#pragma once

#include "Files/Code/Code_Constant.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/VM_Break.h"
