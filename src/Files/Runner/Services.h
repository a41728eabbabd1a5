// Shutdown steps of services that keep state across a run: achievements, networking, Steam and
// open files.
#pragma once

void Achievement_SaveCache();
void Network_Shutdown();
// Steam_Shutdown lives with Steam (Files/Steam/Steam.h).
void File_CloseAll();
