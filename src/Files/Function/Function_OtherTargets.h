// Built-ins of other targets that this runner answers with fixed results: Windows 8 store-app
// features, local push notifications and general-purpose I/O pins. Their registration functions
// are declared with the other families (Function_Families.h, Function_Interaction.h).
#pragma once
#include <cstdint>

// The push module's event queue, for platforms whose notifications arrive on other threads.
// Queuing logs "Queue PushEvent: type=%d\n"; nothing on this platform queues.
void Push_QueueEvent(int32_t type, const char* text);
// The asynchronous pass's call: nothing is delivered on this platform.
void Push_ProcessEvents();
int32_t Push_QueuedCount();
// Drops every queued event (shutdown and tests).
void Push_ClearQueue();
