#include "Files/Function/Function_Interaction.h"

// Groups whose built-ins are not written yet register nothing; each moves to its own source file.
