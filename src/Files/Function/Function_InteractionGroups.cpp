#include "Files/Function/Function_Interaction.h"

// Groups whose built-ins are not written yet register nothing; each moves to its own source file.
void Interaction_RegisterSplash() {}
void Interaction_RegisterMessages() {}
void Interaction_RegisterHighScore() {}
void Interaction_RegisterDialogSettings() {}
void Interaction_RegisterGpio() {}
