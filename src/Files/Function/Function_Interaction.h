// The input and dialog family: InitInteractionFunctions registers these groups of names in its
// fixed order; each group lives with its built-ins.
#pragma once
#include "Files/Variable/RValue.h"

void Interaction_RegisterSplash();          // splash, image, text and video names
void Interaction_RegisterMessages();        // message and question dialogs
void Interaction_RegisterHighScore();       // high-score names
void Interaction_RegisterDialogSettings();  // message settings, menus, file and input dialogs
void Interaction_RegisterGpio();            // general-purpose I/O pins

// The device-mouse built-ins live with the mouse built-ins; the platform-service family registers
// them (device_mouse_check_button, ..._pressed, ..._released, device_mouse_x, device_mouse_y).
void F_DeviceMouseCheckButton(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DeviceMouseCheckButtonPressed(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DeviceMouseCheckButtonReleased(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DeviceMouseX(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_DeviceMouseY(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
