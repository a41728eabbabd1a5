/*
 * Defines breakpoint clearing as an empty call that changes no state.
 */
#include "Files/Code/Code.h"

void VM_ClearBreakpoints() {}
