#include "Files/Object/Event.h"

// Placeholder bodies while the dispatcher is written.
void Event_Perform(CInstance*, CInstance*, int32_t, int32_t) {}
void Event_PerformObject(CInstance*, CInstance*, int32_t, int32_t, int32_t) {}
void Event_PerformAll(int32_t, int32_t) {}
void PerformEvent(CInstance*, CInstance*, int32_t, int32_t, int32_t) {}
CEvent* Event_FindHandler(int32_t, int32_t, int32_t, int32_t*) { return nullptr; }
const char* Event_GetName(int32_t, int32_t) { return "<Unknown Event>"; }
const char* Event_GetShortName(int32_t, int32_t) { return "<Unknown Event>"; }
const char* Event_GetKeyName(int32_t) { return "<unknown>"; }
const char* Event_GetMouseName(int32_t) { return "<unknown>"; }
const char* Event_GetOtherName(int32_t) { return "<unknown>"; }
const char* Event_GetAsyncName(int32_t) { return "<unknown>"; }
const char* Event_GetStepPrefix(int32_t) { return ""; }
