/*
 * Holds the installed callback table; installing copies and replaces it whole.
 */
#include "OpenGL/GraphicsHooks.h"

GraphicsHooks g_GraphicsHooks;

void GraphicsM_SetHooks(const GraphicsHooks& hooks) { g_GraphicsHooks = hooks; }
