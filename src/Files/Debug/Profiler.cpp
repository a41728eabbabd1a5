/*
 * Open zones are kept as a stack that changes only while g_ProfilerActive is set, apart from
 * CProfiler_Free, which empties it. Initialising, disabling, pausing and freeing all clear the
 * flag.
 */
#include "Files/Debug/Profiler.h"

#include <vector>

#include "Files/Buffer/Buffer.h"

bool g_ProfilerActive = false;

namespace {
struct OpenZone {
    int32_t type;
    int32_t index;
};
std::vector<OpenZone> s_zones;
}  // namespace

void CProfiler_BeginZone(int32_t type, int32_t index) {
    if (g_ProfilerActive) s_zones.push_back({type, index});
}

void CProfiler_EndZone() {
    // The empty test covers a zone whose BeginZone came while the flag was off: nothing was pushed
    // for it, and pop_back on an empty vector is undefined.
    if (g_ProfilerActive && !s_zones.empty()) s_zones.pop_back();
}

int32_t CProfiler_Depth() { return static_cast<int32_t>(s_zones.size()); }

// The profiler never runs before it is switched on, so there is nothing to report yet.
void CProfiler_DumpIfRequested() {}

void CProfiler_Free() {
    g_ProfilerActive = false;
    s_zones.clear();
    // clear() keeps the capacity, so the memory is asked back separately.
    s_zones.shrink_to_fit();
}

namespace {
bool s_enabled = false;
bool s_paused = false;
}  // namespace

void CProfiler_Init(const char* dumpPath, int32_t dumpIntervalSeconds) {
    (void)dumpIntervalSeconds;
    s_enabled = dumpPath != nullptr;
    g_ProfilerActive = false;
}

void CProfiler_Enable(bool on) {
    s_enabled = on;
    if (!on) g_ProfilerActive = false;
}

void CProfiler_SetPaused(bool paused) {
    s_paused = paused;
    if (paused) g_ProfilerActive = false;
}

void CProfiler_Send(IBuffer* buffer) {
    if (buffer != nullptr) buffer->WriteS32(0);
}
