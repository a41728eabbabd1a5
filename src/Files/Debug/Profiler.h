// The frame profiler as the rest of the runner sees it: zones opened and closed around work while
// profiling is active, the dump at the end of a run and freeing. Profiling is never switched on
// yet, so the zone calls cost one test of the active flag.
#pragma once
#include <cstdint>

// Zone types, and the internal zones (type 6) by number.
enum : int32_t {
    kZoneBuiltin = 0,
    kZoneCode = 1,
    kZoneInternal = 6,
};
enum : int32_t {
    kZonePhysicsWorldUpdate = 6,
    kZoneParticleUpdate = 11,
    kZoneSpriteDraw = 15,
    kZoneSpriteDrawSimple = 16,
    kZoneStartFrame = 25,
    kZoneEndFrame = 26,
};

extern bool g_ProfilerActive;

// Zone calls while inactive do nothing; a zone is closed by the EndZone of its BeginZone.
void CProfiler_BeginZone(int32_t type, int32_t index);
void CProfiler_EndZone();
// Open zones (tests).
int32_t CProfiler_Depth();
// Writes the report when a dump was asked for on the command line and the profiler ran.
void CProfiler_DumpIfRequested();
void CProfiler_Free();

// The debugger's side of the profiler. Until the zone tree is kept these are their least forms:
// Init and Enable only record their settings, SetPaused clears the active flag, and Send writes
// what it writes right after a reset (s32 0: no frame counted).
class IBuffer;
void CProfiler_Init(const char* dumpPath, int32_t dumpIntervalSeconds);
void CProfiler_Enable(bool on);
void CProfiler_SetPaused(bool paused);
void CProfiler_Send(IBuffer* buffer);
