// The frame profiler: zones opened and closed around work (built-in calls, code entries, the
// frame step's passes, drawing, sound) build a call tree with counts and microsecond totals per
// distinct path of zones. The tree goes to the remote debugger with every status reply
// (CProfiler_Send, sampling mode) or into a text report ("-profiledump", dump mode).
//
// Zones are recorded only while g_ProfilerActive is set: CProfiler_BeginFrame sets it at the start
// of each main-loop iteration when the profiler is enabled and not paused. Callers test the flag
// before they open a zone, so a run without the profiler pays one predictable branch per place.
// Time spent inside CProfiler_BeginZone (finding or adding the node) is counted as overhead and
// kept out of every measurement.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

// Zone types (the top 4 bits of a key) and the internal zones of type 6 by number. The numbers
// are what reports and the debugger show: the order of this table is fixed.
enum : int32_t {
    kZoneBuiltin = 0,  // index: the built-in's place in the function table
    kZoneCode = 1,     // index: the code entry's index
    kZoneInternal = 6,
};
#define PROFILER_INTERNAL_ZONES(X)                           \
    X(kZoneHandleCollision, "HandleCollision")               \
    X(kZoneCollisionInstance, "Collision_Instance")          \
    X(kZoneComputeBoundingBox, "Compute_BoundingBox")        \
    X(kZonePreciseCollision, "PreciseCollision")             \
    X(kZoneHandleStep, "HandleStep")                         \
    X(kZoneHandleInstanceMovement, "HandleInstanceMovement") \
    X(kZonePhysicsWorldUpdate, "PhysicsWorldUpdate")         \
    X(kZoneUpdateActiveLists, "UpdateActiveLists")           \
    X(kZoneHandleAlarm, "HandleAlarm")                       \
    X(kZoneHandleMouse, "HandleMouse")                       \
    X(kZoneHandleOther, "HandleOther")                       \
    X(kZoneParticleUpdate, "ParticleSystem_UpdateAll")       \
    X(kZoneDrawRoom, "DrawRoom")                             \
    X(kZoneDrawTheRoom, "DrawTheRoom")                       \
    X(kZoneGraphicsFlush, "GraphicsFlush")                   \
    X(kZoneSpriteDraw, "SpriteDraw")                         \
    X(kZoneSpriteDrawSimple, "SpriteDrawSimple")             \
    X(kZoneSoundTick, "SoundTick")                           \
    X(kZoneProcessMessages, "ProcessMessages")               \
    X(kZoneMainloopProcess, "Mainloop_Process")              \
    X(kZoneRoomSpeedSync, "RoomSpeedSync")                   \
    X(kZoneDoAStep, "DoAStep")                               \
    X(kZoneRoundTrip, "RoundTrip")                           \
    X(kZoneProfileCode, "ProfileCode")                       \
    X(kZoneTickDebugger, "TickDebugger")                     \
    X(kZoneStartFrame, "Start_Frame")                        \
    X(kZoneEndFrame, "End_Frame")
enum : int32_t {
#define PROFILER_ZONE_ENUM(id, text) id,
    PROFILER_INTERNAL_ZONES(PROFILER_ZONE_ENUM)
#undef PROFILER_ZONE_ENUM
        kInternalZoneCount
};
// The report name of an internal zone, or null for a number outside the table.
const char* CProfiler_InternalZoneName(int32_t index);

extern bool g_ProfilerActive;

// One node per distinct path of zones; node 0 is the root (key 0).
struct ProfileNode {
    uint32_t key = 0;  // type << 28 | index
    uint64_t calls = 0;
    uint64_t totalTime = 0;  // microseconds
    int32_t firstChild = -1;
    int32_t nextSibling = -1;
    uint32_t frameTime = 0;  // this frame's microseconds, cleared by each frame's sample
};

// Starts a game run's profiler: dump mode (and enabled) with a path, whose bare name goes into the
// save area; sampling mode (the debugger's) without one. The active flag is cleared either way.
void CProfiler_Init(const char* dumpPath, int32_t dumpIntervalSeconds);
void CProfiler_Enable(bool on);
void CProfiler_SetPaused(bool paused);
bool CProfiler_Enabled();

// The main loop's bracket of one iteration, and the frame step's inside it ("DoAStep").
void CProfiler_BeginFrame();
void CProfiler_EndFrame();
void CProfiler_BeginStep();
void CProfiler_EndStep();
// The profiler's own time in the last frame it timed (the pacing leaves it out of the wait).
int64_t CProfiler_LastFrameOverhead();

// Zone calls while inactive do nothing; a zone is closed by the EndZone of its BeginZone, and an
// EndZone with none open does nothing.
void CProfiler_BeginZone(int32_t type, int32_t index);
void CProfiler_EndZone();

// Appends the profile to a debugger reply, little-endian, and starts the counts afresh (a reply
// with an open frame or before any frame carries only s32 0).
void CProfiler_Send(std::vector<uint8_t>& out);
// Writes the text report to the dump file; the totals go on.
void CProfiler_Dump();
// The report at the end of a run, in dump mode.
void CProfiler_DumpAtExit();
void CProfiler_Shutdown();

// What tests look at: open zones, the node tree, frames counted.
int32_t CProfiler_Depth();
std::span<const ProfileNode> CProfiler_GetNodes();
int32_t CProfiler_FrameCount();

// A zone for a scope, opened only when the profiler is active as the scope begins.
class CProfilerZone {
public:
    explicit CProfilerZone(int32_t index, int32_t type = kZoneInternal) : m_open(g_ProfilerActive) {
        if (m_open) CProfiler_BeginZone(type, index);
    }
    ~CProfilerZone() {
        if (m_open) CProfiler_EndZone();
    }
    CProfilerZone(const CProfilerZone&) = delete;
    CProfilerZone& operator=(const CProfilerZone&) = delete;

private:
    bool m_open;
};
