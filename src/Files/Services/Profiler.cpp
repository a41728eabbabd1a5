#include "Files/Services/Profiler.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/VM.h"
#include "Files/Context/Clock.h"
#include "Files/IO/LoadSave.h"
#include "Files/Support/Common.h"

#include "Files/Buffer/Buffer.h"

bool g_ProfilerActive = false;

namespace {

constexpr int32_t kTypeShift = 28;
constexpr uint32_t kIndexMask = (1u << kTypeShift) - 1;
constexpr size_t kFirstNodes = 128;
constexpr size_t kFirstStack = 10, kStackStep = 10;
constexpr size_t kFirstSampleWords = 131072 / 4;
// The debugger and the report name a zone as type x 100000 + index.
constexpr uint32_t kTypeScale = 100000;
constexpr int64_t kMicrosPerSecond = 1000000;

constexpr const char* kInternalNames[] = {
#define PROFILER_ZONE_NAME(id, text) text,
    PROFILER_INTERNAL_ZONES(PROFILER_ZONE_NAME)
#undef PROFILER_ZONE_NAME
};
static_assert(sizeof kInternalNames / sizeof kInternalNames[0] == kInternalZoneCount);

// The platform table of the report's first line, by operating-system type; this one is type 0.
constexpr const char* kPlatformNames[19] = {"Win32", "MacOS", "PSP", "iOS", "Android", "Symbian", "Linux",
                                            "WinPhone", "Tizen", "Win8Native", "WiiU", "3DS", "PSVita",
                                            "BB10", "PS4", "XboxOne", "PS3", "Xbox360", "UWP"};
constexpr int32_t kPlatformType = 0;

struct ZoneEntry {
    int32_t type;
    int32_t index;
    int32_t node;
    uint64_t start;  // microseconds, less the overhead at the time
};

struct Profiler {
    bool initialised = false, enabled = false, paused = false, frameOpen = false;
    bool samplingMode = false, dumpMode = false;
    std::string dumpPath;
    std::string saveName;  // a bare name given: the save-area file, made with its folder
    int32_t dumpInterval = 0;
    int64_t lastDump = -1;  // -1: not timed yet
    uint64_t overhead = 0, lastOverhead = 0;
    std::vector<ZoneEntry> stack;
    std::vector<ProfileNode> nodes;
    int32_t current = 0;
    int32_t frames = 0;
    int64_t frameStart = 0;  // 0: no frame timed since the last stop
    uint64_t frameTotal = 0, stepTotal = 0, wallTotal = 0;
    uint64_t stepStart = 0, stepDuration = 0;
    std::unordered_map<int32_t, const char*> codeNames;
    bool codeNamesBuilt = false;
    std::vector<uint32_t> samples;
};
Profiler s_profiler;

uint64_t Now() { return static_cast<uint64_t>(Timer_Now()); }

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

uint32_t KeyOf(int32_t type, int32_t index) {
    return static_cast<uint32_t>(type) << kTypeShift | (static_cast<uint32_t>(index) & kIndexMask);
}
int32_t TypeOf(uint32_t key) { return static_cast<int32_t>(key >> kTypeShift); }
int32_t IndexOf(uint32_t key) { return static_cast<int32_t>(key & kIndexMask); }
uint32_t ReportId(uint32_t key) { return static_cast<uint32_t>(TypeOf(key)) * kTypeScale + static_cast<uint32_t>(IndexOf(key)); }

// The child of the current node with the key, added behind its last sibling when there is none.
int32_t ChildWithKey(uint32_t key) {
    Profiler& p = s_profiler;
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
    if (last < 0)
        p.nodes[static_cast<size_t>(p.current)].firstChild = added;
    else
        p.nodes[static_cast<size_t>(last)].nextSibling = added;
    return added;
}

void Append32(std::vector<uint8_t>& out, uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(word >> shift));
}
void AppendFloat(std::vector<uint8_t>& out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    Append32(out, bits);
}

void SampleFrame(uint64_t frameTime) {
    Profiler& p = s_profiler;
    const size_t need = p.samples.size() + 3 * (p.nodes.size() + 1);
    if (need > p.samples.capacity()) {
        size_t capacity = std::max(p.samples.capacity(), kFirstSampleWords);
        while (capacity < need) capacity *= 2;
        p.samples.reserve(capacity);
    }
    p.samples.push_back(static_cast<uint32_t>(frameTime));
    p.samples.push_back(static_cast<uint32_t>(p.stepDuration));
    p.samples.push_back(static_cast<uint32_t>(p.nodes.size()));
    if (p.nodes.size() <= 1) return;
    for (ProfileNode& node : p.nodes) {
        p.samples.push_back(ReportId(node.key));
        p.samples.push_back(node.frameTime);
        node.frameTime = 0;
        p.samples.push_back((static_cast<uint32_t>(node.firstChild) & 0xFFFF) |
                            static_cast<uint32_t>(node.nextSibling) << 16);
    }
}

const char* CodeName(int32_t index) {
    Profiler& p = s_profiler;
    if (!p.codeNamesBuilt) {
        for (CCode* code = Code_FirstEntry(); code != nullptr; code = code->next)
            if (code->name != nullptr) p.codeNames.emplace(code->index, code->name);
        p.codeNamesBuilt = true;
    }
    const auto found = p.codeNames.find(index);
    return found != p.codeNames.end() ? found->second : "<?>";
}

std::string ZoneName(uint32_t key) {
    const int32_t index = IndexOf(key);
    switch (TypeOf(key)) {
        case kZoneInternal: {
            const char* name = CProfiler_InternalZoneName(index);
            return name != nullptr ? std::string("[") + name + "]" : "<?>";
        }
        case kZoneCode:
            return CodeName(index);
        case kZoneBuiltin: {
            const BuiltinFunction* entry = Code_GetFunction(index);
            return entry != nullptr ? entry->name : "<?>";
        }
        default:
            return "<?>";
    }
}

// One report line, cut to 1022 characters as the report's lines are, then a line feed.
void WriteLine(FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));
void WriteLine(FILE* file, const char* format, ...) {
    char line[1023];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fputs(line, file);
    std::fputc('\n', file);
}

bool HasFolder(const std::string& path) { return path.find_first_of("/\\") != std::string::npos; }

}  // namespace

const char* CProfiler_InternalZoneName(int32_t index) {
    return index >= 0 && index < kInternalZoneCount ? kInternalNames[index] : nullptr;
}

void CProfiler_Init(const char* dumpPath, int32_t dumpIntervalSeconds) {
    Profiler& p = s_profiler;
    p = Profiler{};
    p.initialised = true;
    if (dumpPath != nullptr && dumpPath[0] != '\0') {
        p.dumpMode = p.enabled = true;
        // Safety: a bare name is written into the save area only; any other path is the user's.
        if (HasFolder(dumpPath)) {
            p.dumpPath = dumpPath;
        } else {
            p.saveName = dumpPath;
            p.dumpPath = LoadSave_ResolveSavePath(dumpPath);
        }
        p.dumpInterval = dumpIntervalSeconds;
    } else {
        p.samplingMode = true;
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
    if (!p.initialised || !p.enabled || p.paused) {
        g_ProfilerActive = false;
        p.frameStart = 0;
        return;
    }
    g_ProfilerActive = true;
    VM_BreakPasses();
    p.lastOverhead = p.overhead;
    p.overhead = 0;
    p.frameOpen = true;
    p.stack.clear();
    p.current = 0;
    const int64_t now = Timer_Now();
    if (p.frameStart != 0) p.wallTotal += static_cast<uint64_t>(now - p.frameStart);
    p.frameStart = now;
}

int64_t CProfiler_LastFrameOverhead() { return static_cast<int64_t>(s_profiler.lastOverhead); }

void CProfiler_BeginStep() {
    Profiler& p = s_profiler;
    p.stepStart = Now() - p.overhead;
    p.stepDuration = 0;
    CProfiler_BeginZone(kZoneInternal, kZoneDoAStep);
}

void CProfiler_EndStep() {
    Profiler& p = s_profiler;
    CProfiler_EndZone();
    p.stepDuration = Now() - p.overhead - p.stepStart;
    p.stepTotal += p.stepDuration;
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
    p.current = p.stack.empty() ? 0 : p.stack.back().node;
}

void CProfiler_EndFrame() {
    Profiler& p = s_profiler;
    p.frameOpen = false;
    if (!g_ProfilerActive) return;
    ++p.frames;
    const uint64_t frameTime = Now() - p.overhead - static_cast<uint64_t>(p.frameStart);
    p.frameTotal += frameTime;
    if (p.samplingMode) SampleFrame(frameTime);
    if (p.dumpMode && p.dumpInterval > 0) {
        const int64_t now = Timer_Now();
        if (p.lastDump < 0) {
            p.lastDump = now;
        } else if (now - p.lastDump > int64_t{p.dumpInterval} * kMicrosPerSecond) {
            CProfiler_Dump();
            p.lastDump = now;
        }
    }
}

void CProfiler_Send(std::vector<uint8_t>& out) {
    Profiler& p = s_profiler;
    if (p.frameOpen || p.frames == 0) {
        Append32(out, 0);
        return;
    }
    Append32(out, static_cast<uint32_t>(p.frames));
    AppendFloat(out, static_cast<float>(p.frameTotal) / 1000.0f);
    AppendFloat(out, static_cast<float>(p.stepTotal) / 1000.0f);
    AppendFloat(out, static_cast<float>(p.wallTotal) / 1000.0f);
    Append32(out, static_cast<uint32_t>(p.nodes.size()));
    if (p.nodes.size() > 1) {
        for (const ProfileNode& node : p.nodes) {
            Append32(out, ReportId(node.key));
            Append32(out, static_cast<uint32_t>(node.calls));
            Append32(out, static_cast<uint32_t>(node.totalTime));
            Append32(out, static_cast<uint32_t>(node.firstChild));
            Append32(out, static_cast<uint32_t>(node.nextSibling));
        }
    }
    if (p.samplingMode) {
        Append32(out, 1);
        for (uint32_t word : p.samples) Append32(out, word);
    } else {
        Append32(out, 0);
    }
    p.samples.clear();
    p.frames = 0;
    p.frameTotal = p.stepTotal = p.wallTotal = 0;
    ResetTree();
}

void CProfiler_Dump() {
    Profiler& p = s_profiler;
    OutputConsole->Output("Dumping profile data to %s\n", p.dumpPath.c_str());
    FILE* file = nullptr;
    if (!p.saveName.empty())
        file = LoadSave_CreateSaveFile(p.saveName.c_str());
    else if (!p.dumpPath.empty())
        file = LoadSave_FOpenUtf8(p.dumpPath.c_str(), "w");
    if (file == nullptr) {
        OutputConsole->Output("...FAILED to open file\n");
        return;
    }
    struct Row {
        uint32_t key;
        uint64_t calls, time;
    };
    std::vector<Row> rows;
    for (size_t i = 1; i < p.nodes.size(); ++i) {
        const ProfileNode& node = p.nodes[i];
        auto same = std::find_if(rows.begin(), rows.end(), [&](const Row& row) { return row.key == node.key; });
        if (same == rows.end())
            rows.push_back(Row{node.key, node.calls, node.totalTime});
        else
            same->calls += node.calls, same->time += node.totalTime;
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.time > b.time; });

    // A report before the first frame (a game that ended at once) divides by one frame, not none.
    const float frames = static_cast<float>(std::max(p.frames, 1));
    const std::string game = LoadSave_GameFile();
    WriteLine(file, "%s (%s)", game.c_str(), kPlatformType < 19 ? kPlatformNames[kPlatformType] : "?");
    WriteLine(file, "%-30s %d", "Frame Count:", p.frames);
    WriteLine(file, "%-30s %d", "Frame total ms:", static_cast<int32_t>(p.frameTotal / 1000));
    WriteLine(file, "%-30s %.2f", "Average frame time(ms):", static_cast<double>(static_cast<float>(p.frameTotal) / 1000.0f / frames));
    WriteLine(file, "%-30s %.2f", "Average step time(ms):", static_cast<double>(static_cast<float>(p.stepTotal) / 1000.0f / frames));
    WriteLine(file, "%s", "");
    WriteLine(file, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    for (const Row& row : rows) {
        const float time = static_cast<float>(row.time), calls = static_cast<float>(row.calls);
        const float perFrame = time / frames * 0.001f;
        const float perCall = calls > 0.0f ? time / calls * 0.001f : 0.0f;
        WriteLine(file, "%-50s %-12.3f %-12.3f %.3f", ZoneName(row.key).c_str(), static_cast<double>(perFrame),
                  static_cast<double>(perCall), static_cast<double>(calls / frames));
    }
    std::fclose(file);
}

void CProfiler_DumpAtExit() {
    const Profiler& p = s_profiler;
    if (p.initialised && p.dumpMode) CProfiler_Dump();
}

void CProfiler_Shutdown() {
    s_profiler = Profiler{};
    g_ProfilerActive = false;
}

int32_t CProfiler_Depth() { return static_cast<int32_t>(s_profiler.stack.size()); }
std::span<const ProfileNode> CProfiler_GetNodes() { return s_profiler.nodes; }
int32_t CProfiler_FrameCount() { return s_profiler.frames; }
