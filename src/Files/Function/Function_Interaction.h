// The input and dialog family: InitInteractionFunctions registers these groups of names in its
// fixed order; each group lives with its built-ins.
#pragma once

void Interaction_RegisterSplash();          // splash, image, text and video names
void Interaction_RegisterMessages();        // message and question dialogs
void Interaction_RegisterHighScore();       // high-score names
void Interaction_RegisterDialogSettings();  // message settings, menus, file and input dialogs
void Interaction_RegisterGpio();            // general-purpose I/O pins
