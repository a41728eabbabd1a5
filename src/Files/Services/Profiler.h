// The frame profiler's records: zones opened and closed around work (built-in calls, code entries,
// the frame step's passes, drawing, sound) build a call tree with counts and microsecond totals
// per distinct path of zones. Every subsystem opens zones, so this service sits below them all and
// calls nothing above it: it reads the clock and writes its records. The readers sit above: the
// debugger's reply and the "-profiledump" report (Debug/ProfilerReport.h) take the records from here.
//
// Zones are recorded only while g_ProfilerActive is set: CProfiler_BeginFrame sets it at the start
// of each main-loop iteration when the profiler is enabled and not paused. Callers test the flag
// before they open a zone, so a run without the profiler pays one predictable branch per place.
// Time spent inside CProfiler_BeginZone (finding or adding the node) is counted as overhead and
// kept out of every measurement.
#pragma once
#include <cstdint>
#include <span>
#include <string>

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

void CProfiler_Shutdown();

// What the readers take: the mode, the totals since the counts last started afresh (microseconds),
// and where the report goes.
struct ProfileRecord {
    bool initialised = false;
    bool samplingMode = false;  // the debugger's: each frame's tree is sampled
    bool dumpMode = false;      // "-profiledump": a text report
    bool frameOpen = false;
    int32_t frames = 0;
    uint64_t frameTotal = 0, stepTotal = 0, wallTotal = 0;
    std::string dumpPath;  // as given, or resolved into the save area for a bare name
    std::string saveName;  // the bare name given, else empty
};
const ProfileRecord& CProfiler_Record();
// Each sampled frame: its time, its step's time, its node count, then (id, frame time, links)
// per node.
std::span<const uint32_t> CProfiler_Samples();
// The frames, totals, samples and tree start afresh (a debugger reply carried them).
void CProfiler_StartAfresh();
// True once after the frame that passed the dump interval (dump mode with an interval): the
// report's reader writes the report then.
bool CProfiler_TakeDumpDue();
// A zone's number as the debugger and the report show it: type x 100000 + index.
uint32_t CProfiler_ReportId(uint32_t key);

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
