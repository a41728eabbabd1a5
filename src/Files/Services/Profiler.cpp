/*
 * Times nested zones and folds them into one call tree, kept across frames, in which equal paths
 * share a node. BeginFrame raises the active flag, BeginZone finds or adds a child of the current
 * node and pushes an entry, EndZone pops it and books the elapsed time, and EndFrame closes the
 * totals. The state sits in one static record beside the flag; Init has to run before a frame can
 * be timed, as it makes the root the tree hangs from. Depending on the mode Init chose, EndFrame
 * appends the tree to the sample words or marks a dump as due.
 */
#include "Files/Services/Profiler.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Files/Context/Clock.h"
#include "Files/IO/LoadSave.h"

bool g_ProfilerActive = false;

namespace {

constexpr int32_t kTypeShift = 28;
constexpr uint32_t kIndexMask = (1u << kTypeShift) - 1;
constexpr size_t kFirstNodes = 128;
constexpr size_t kFirstStack = 10, kStackStep = 10;
constexpr size_t kFirstSampleWords = 131072 / 4;
constexpr uint32_t kTypeScale = 100000;
constexpr int64_t kMicrosPerSecond = 1000000;

constexpr const char* kInternalNames[] = {
#define PROFILER_ZONE_NAME(id, text) text,
    PROFILER_INTERNAL_ZONES(PROFILER_ZONE_NAME)
#undef PROFILER_ZONE_NAME
};
static_assert(sizeof kInternalNames / sizeof kInternalNames[0] == kInternalZoneCount);

struct ZoneEntry {
    int32_t type;
    int32_t index;
    // An index rather than a pointer, because adding a node may move the array while zones are
    // open.
    int32_t node;
    uint64_t start;  // microseconds, less the overhead at the time
};

struct Profiler {
    ProfileRecord record;
    bool enabled = false, paused = false;
    int32_t dumpInterval = 0;
    int64_t lastDump = -1;  // -1: not timed yet
    bool dumpDue = false;
    uint64_t overhead = 0, lastOverhead = 0;
    std::vector<ZoneEntry> stack;
    std::vector<ProfileNode> nodes;
    int32_t current = 0;
    int64_t frameStart = 0;  // 0: no frame timed since the last stop
    uint64_t stepStart = 0, stepDuration = 0;
    std::vector<uint32_t> samples;
};
Profiler s_profiler;

uint64_t Now() { return static_cast<uint64_t>(Timer_Now()); }

// Leaves the root alone at index 0, where current points whenever no zone is open.
void ResetTree() {
    Profiler& p = s_profiler;
    p.stack.clear();
    p.nodes.clear();
    p.nodes.emplace_back();
    p.current = 0;
}

// Storage only grows: the node array doubles, the stack grows by ten entries, so nothing is
// allocated per zone once a frame's tree has settled.
void GrowNodes() {
    std::vector<ProfileNode>& nodes = s_profiler.nodes;
    if (nodes.size() == nodes.capacity()) nodes.reserve(std::max(kFirstNodes, nodes.capacity() * 2));
}
void GrowStack() {
    std::vector<ZoneEntry>& stack = s_profiler.stack;
    if (stack.size() == stack.capacity()) stack.reserve(stack.capacity() + kStackStep);
}

// Type 6 with index 21 gives 0x60000015. The mask keeps a negative or large index out of the type
// bits.
uint32_t KeyOf(int32_t type, int32_t index) {
    return static_cast<uint32_t>(type) << kTypeShift | (static_cast<uint32_t>(index) & kIndexMask);
}

// The child of the current node with the key, added behind its last sibling when there is none.
int32_t ChildWithKey(uint32_t key) {
    Profiler& p = s_profiler;
    // The search starts among the children, so built-in 0, whose key is 0 like the root's, is
    // never taken for the root.
    int32_t child = p.nodes[static_cast<size_t>(p.current)].firstChild;
    int32_t last = -1;
    while (child >= 0) {
        if (p.nodes[static_cast<size_t>(child)].key == key) return child;
        last = child;
        child = p.nodes[static_cast<size_t>(child)].nextSibling;
    }
    GrowNodes();
    const auto added = static_cast<int32_t>(p.nodes.size());
    ProfileNode node;
    node.key = key;
    p.nodes.push_back(node);
    // Linked by index after the push, as the push may have moved the parent and the sibling.
    if (last < 0)
        p.nodes[static_cast<size_t>(p.current)].firstChild = added;
    else
        p.nodes[static_cast<size_t>(last)].nextSibling = added;
    return added;
}

void SampleFrame(uint64_t frameTime) {
    Profiler& p = s_profiler;
    // Three header words plus three per node: a tree of 5 nodes needs room for 18 more.
    const size_t need = p.samples.size() + 3 * (p.nodes.size() + 1);
    if (need > p.samples.capacity()) {
        size_t capacity = std::max(p.samples.capacity(), kFirstSampleWords);
        while (capacity < need) capacity *= 2;
        p.samples.reserve(capacity);
    }
    p.samples.push_back(static_cast<uint32_t>(frameTime));
    p.samples.push_back(static_cast<uint32_t>(p.stepDuration));
    p.samples.push_back(static_cast<uint32_t>(p.nodes.size()));
    // With the root alone only the header is written, so a node count of 1 has no node words after
    // it.
    if (p.nodes.size() <= 1) return;
    for (ProfileNode& node : p.nodes) {
        p.samples.push_back(CProfiler_ReportId(node.key));
        p.samples.push_back(node.frameTime);
        node.frameTime = 0;
        // First child in the low half, next sibling in the high half; -1 becomes 0xFFFF. First
        // child 5 and no sibling give 0xFFFF0005.
        p.samples.push_back((static_cast<uint32_t>(node.firstChild) & 0xFFFF) |
                            static_cast<uint32_t>(node.nextSibling) << 16);
    }
}

bool HasFolder(const std::string& path) { return path.find_first_of("/\\") != std::string::npos; }

}  // namespace

// Key 0x60000015 becomes 6 x 100000 + 21 = 600021.
uint32_t CProfiler_ReportId(uint32_t key) {
    return (key >> kTypeShift) * kTypeScale + (key & kIndexMask);
}

const char* CProfiler_InternalZoneName(int32_t index) {
    return index >= 0 && index < kInternalZoneCount ? kInternalNames[index] : nullptr;
}

void CProfiler_Init(const char* dumpPath, int32_t dumpIntervalSeconds) {
    Profiler& p = s_profiler;
    p = Profiler{};
    ProfileRecord& r = p.record;
    r.initialised = true;
    if (dumpPath != nullptr && dumpPath[0] != '\0') {
        r.dumpMode = p.enabled = true;
        // Safety: a bare name is written into the save area only; any other path is the user's.
        if (HasFolder(dumpPath)) {
            r.dumpPath = dumpPath;
        } else {
            r.saveName = dumpPath;
            r.dumpPath = LoadSave_ResolveSavePath(dumpPath);
        }
        p.dumpInterval = dumpIntervalSeconds;
    } else {
        r.samplingMode = true;
        p.samples.reserve(kFirstSampleWords);
    }
    p.stack.reserve(kFirstStack);
    p.nodes.reserve(kFirstNodes);
    ResetTree();
    g_ProfilerActive = false;
}

void CProfiler_Enable(bool on) {
    s_profiler.enabled = on;
    if (!on) g_ProfilerActive = false;
}

void CProfiler_SetPaused(bool paused) {
    s_profiler.paused = paused;
    if (paused) g_ProfilerActive = false;
}

bool CProfiler_Enabled() { return s_profiler.enabled; }

void CProfiler_BeginFrame() {
    Profiler& p = s_profiler;
    if (!p.record.initialised || !p.enabled || p.paused) {
        g_ProfilerActive = false;
        // Forgetting the start keeps a stopped or paused stretch out of wallTotal when timing
        // begins again.
        p.frameStart = 0;
        return;
    }
    // The interpreter's event passes read the flag too: a pass's run in progress ends the long way.
    g_ProfilerActive = true;
    p.lastOverhead = p.overhead;
    p.overhead = 0;
    p.record.frameOpen = true;
    // Entries left open when the flag dropped mid-frame go here: their starts were taken against
    // the old overhead count, which has just been zeroed.
    p.stack.clear();
    p.current = 0;
    const int64_t now = Timer_Now();
    // Wall time runs from one frame start to the next, so unlike frameTotal it includes the wait
    // between frames and the profiler's overhead.
    if (p.frameStart != 0) p.record.wallTotal += static_cast<uint64_t>(now - p.frameStart);
    p.frameStart = now;
}

int64_t CProfiler_LastFrameOverhead() { return static_cast<int64_t>(s_profiler.lastOverhead); }

void CProfiler_BeginStep() {
    Profiler& p = s_profiler;
    // Taken before the zone opens; the overhead that opening adds is subtracted again in EndStep.
    p.stepStart = Now() - p.overhead;
    p.stepDuration = 0;
    CProfiler_BeginZone(kZoneInternal, kZoneDoAStep);
}

void CProfiler_EndStep() {
    Profiler& p = s_profiler;
    CProfiler_EndZone();
    p.stepDuration = Now() - p.overhead - p.stepStart;
    p.record.stepTotal += p.stepDuration;
}

void CProfiler_BeginZone(int32_t type, int32_t index) {
    if (!g_ProfilerActive) return;
    Profiler& p = s_profiler;
    const uint64_t t0 = Now();
    const int32_t node = ChildWithKey(KeyOf(type, index));
    p.current = node;
    GrowStack();
    p.stack.push_back(ZoneEntry{type, index, node, 0});
    const uint64_t t1 = Now();
    p.overhead += t1 - t0;
    // Start and end are both read on a clock that stands still during overhead. A opens from 100
    // to 103: overhead 3, start 100. B opens inside it from 110 to 114: overhead 7, start 107. B
    // ends at 120 with 120 - 7 - 107 = 6, A at 130 with 130 - 7 - 100 = 23.
    p.stack.back().start = t1 - p.overhead;
}

void CProfiler_EndZone() {
    Profiler& p = s_profiler;
    if (!g_ProfilerActive || p.stack.empty()) return;
    const ZoneEntry entry = p.stack.back();
    p.stack.pop_back();
    // 32-bit arithmetic, as a zone never lasts an hour.
    const uint32_t elapsed = static_cast<uint32_t>(Now() - p.overhead - entry.start);
    ProfileNode& node = p.nodes[static_cast<size_t>(entry.node)];
    ++node.calls;
    node.totalTime += elapsed;
    node.frameTime += elapsed;
    // The parent comes from the stack, as nodes hold no link upwards.
    p.current = p.stack.empty() ? 0 : p.stack.back().node;
}

void CProfiler_EndFrame() {
    Profiler& p = s_profiler;
    ProfileRecord& r = p.record;
    r.frameOpen = false;
    // A frame whose flag was cleared on the way is closed but not counted.
    if (!g_ProfilerActive) return;
    ++r.frames;
    const uint64_t frameTime = Now() - p.overhead - static_cast<uint64_t>(p.frameStart);
    r.frameTotal += frameTime;
    if (r.samplingMode) SampleFrame(frameTime);
    if (r.dumpMode && p.dumpInterval > 0) {
        const int64_t now = Timer_Now();
        // The first timed frame only starts the interval. With 10 seconds, a dump falls due at the
        // first frame end more than 10000000 microseconds after the last mark.
        if (p.lastDump < 0) {
            p.lastDump = now;
        } else if (now - p.lastDump > int64_t{p.dumpInterval} * kMicrosPerSecond) {
            p.dumpDue = true;
            p.lastDump = now;
        }
    }
}

bool CProfiler_TakeDumpDue() { return std::exchange(s_profiler.dumpDue, false); }

const ProfileRecord& CProfiler_Record() { return s_profiler.record; }
std::span<const uint32_t> CProfiler_Samples() { return s_profiler.samples; }

// Zones open at this call are dropped with the stack, so their EndZone finds nothing to close. The
// mode, the dump path and the enabled state stay.
void CProfiler_StartAfresh() {
    Profiler& p = s_profiler;
    p.samples.clear();
    p.record.frames = 0;
    p.record.frameTotal = p.record.stepTotal = p.record.wallTotal = 0;
    ResetTree();
}

void CProfiler_Shutdown() {
    s_profiler = Profiler{};
    g_ProfilerActive = false;
}

int32_t CProfiler_Depth() { return static_cast<int32_t>(s_profiler.stack.size()); }
std::span<const ProfileNode> CProfiler_GetNodes() { return s_profiler.nodes; }
int32_t CProfiler_FrameCount() { return s_profiler.record.frames; }
