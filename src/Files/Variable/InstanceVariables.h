// The built-in variables of an instance: position and motion, identity and flags, depth and
// bounding box, sprite and image, mask, path and time line, plus the few entries registered with
// them that show global state (event maps, display and timing facts, the layer).
//
// Every accessor takes the instance as self. A self that is no instance (null: the global object,
// a script object, the interpreter's built-in push) reads as the number 0 and writes nothing, so
// a stray access neither crashes nor reports.
#pragma once
#include <cstdint>

// Global state shown by instance-registered variables. The values live here, below the code that
// writes them: the gesture and skeleton events write event_data, the frame step delta_time, the
// store's event step iap_data (with async_load, while event 66 runs). display_aa lives with the
// graphics start-up that records it (Graphics/Graphics.h), async_load with the pending requests
// (g_AsyncLoadMap, Services/AsyncRequests.h), below everything that posts.
extern int32_t g_EventDataMap;     // event_data: the map of the gesture or skeleton event being run
extern int32_t g_IapDataMap;       // iap_data: the map of the in-app purchase event being run
extern int64_t g_DeltaTime;        // delta_time: microseconds between the last two frame steps

// Registers the instance family in index order, so that x is index 0, with the physics run handed
// over (phy_*, BuiltinVariableRuns) between iap_data and display_aa.
void Variable_BuiltIn_InitInstance();
