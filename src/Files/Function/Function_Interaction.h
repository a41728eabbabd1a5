// The input and dialog family: InitInteractionFunctions registers these groups of names in its
// fixed order; each group lives with its built-ins.
#pragma once
#include "Files/Code/Code_Function.h"

void Interaction_RegisterSplash();          // splash, image, text and video names
void Interaction_RegisterMessages();        // message and question dialogs
void Interaction_RegisterHighScore();       // high-score names
void Interaction_RegisterDialogSettings();  // message settings, menus, file and input dialogs
void Interaction_RegisterGpio();            // general-purpose I/O pins

// The device-mouse built-ins live with the mouse built-ins; the platform-service family registers
// them (device_mouse_check_button, ..._pressed, ..._released, device_mouse_x, device_mouse_y).
BUILTIN(F_DeviceMouseCheckButton);
BUILTIN(F_DeviceMouseCheckButtonPressed);
BUILTIN(F_DeviceMouseCheckButtonReleased);
BUILTIN(F_DeviceMouseX);
BUILTIN(F_DeviceMouseY);
