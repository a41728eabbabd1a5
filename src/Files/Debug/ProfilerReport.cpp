/*
 * Turns the profiler's record and node list into two forms: little-endian words for a debugger
 * reply and a text table in a file. CProfiler_Send writes the nodes as they lie, links included,
 * and then restarts the counts. CProfiler_Dump folds nodes of one key into one row, sorts the rows
 * by time and leaves the counts running, so a later dump covers the earlier time as well.
 */
#include "Files/Debug/ProfilerReport.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "Files/Code/Code_Code.h"
#include "Files/Code/Code_Function.h"
#include "Files/IO/LoadSave.h"
#include "Files/Services/Profiler.h"
#include "Files/Support/Common.h"

namespace {

// A zone key holds its type in the top 4 bits and its index in the low 28: 0x60000019 is type 6,
// index 25.
constexpr int32_t kTypeShift = 28;
constexpr uint32_t kIndexMask = (1u << kTypeShift) - 1;

// The platform table of the report's first line, by operating-system type; this one is type 0.
constexpr const char* kPlatformNames[19] = {"Win32", "MacOS", "PSP", "iOS", "Android", "Symbian", "Linux",
                                            "WinPhone", "Tizen", "Win8Native", "WiiU", "3DS", "PSVita",
                                            "BB10", "PS4", "XboxOne", "PS3", "Xbox360", "UWP"};
constexpr int32_t kPlatformType = 0;

int32_t TypeOf(uint32_t key) { return static_cast<int32_t>(key >> kTypeShift); }
int32_t IndexOf(uint32_t key) { return static_cast<int32_t>(key & kIndexMask); }

void Append32(std::vector<uint8_t>& out, uint32_t word) {
    // Shifting sends the low byte first whatever the host's byte order: 0x11223344 is appended as
    // 44 33 22 11.
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(word >> shift));
}
void AppendFloat(std::vector<uint8_t>& out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    Append32(out, bits);
}

// The code entries' names by index, gathered afresh for each report (a restarted game loads its
// entries again).
using CodeNames = std::unordered_map<int32_t, const char*>;
// The map borrows the entries' name pointers, so it must not outlive them. When two entries share
// an index, emplace keeps the first.
CodeNames GatherCodeNames() {
    CodeNames names;
    for (CCode* code = Code_FirstEntry(); code != nullptr; code = code->next)
        if (code->name != nullptr) names.emplace(code->index, code->name);
    return names;
}

// Internal zones are put in brackets to set them apart from code and built-in functions. A key
// that no table knows still gets a row, named "<?>".
std::string ZoneName(uint32_t key, const CodeNames& codeNames) {
    const int32_t index = IndexOf(key);
    switch (TypeOf(key)) {
        case kZoneInternal: {
            const char* name = CProfiler_InternalZoneName(index);
            return name != nullptr ? std::string("[") + name + "]" : "<?>";
        }
        case kZoneCode: {
            const auto found = codeNames.find(index);
            return found != codeNames.end() ? found->second : "<?>";
        }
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
    // The finished line goes through fputs, not a second format call, because a name in it may
    // contain a percent sign.
    std::fputs(line, file);
    std::fputc('\n', file);
}

}  // namespace

void CProfiler_Send(std::vector<uint8_t>& out) {
    const ProfileRecord& r = CProfiler_Record();
    // This early return skips the restart at the end, so the counts gathered so far stay for a
    // later reply.
    if (r.frameOpen || r.frames == 0) {
        Append32(out, 0);
        return;
    }
    Append32(out, static_cast<uint32_t>(r.frames));
    // Totals are kept in microseconds and sent as milliseconds: 16667 becomes 16.667.
    AppendFloat(out, static_cast<float>(r.frameTotal) / 1000.0f);
    AppendFloat(out, static_cast<float>(r.stepTotal) / 1000.0f);
    AppendFloat(out, static_cast<float>(r.wallTotal) / 1000.0f);
    const std::span<const ProfileNode> nodes = CProfiler_GetNodes();
    Append32(out, static_cast<uint32_t>(nodes.size()));
    // A lone node is announced by the count of 1 but not written, so a reader must expect node
    // records only for counts above 1. Otherwise each node, the first included, takes five words:
    // 3 nodes make 15.
    if (nodes.size() > 1) {
        for (const ProfileNode& node : nodes) {
            Append32(out, CProfiler_ReportId(node.key));
            Append32(out, static_cast<uint32_t>(node.calls));
            Append32(out, static_cast<uint32_t>(node.totalTime));
            Append32(out, static_cast<uint32_t>(node.firstChild));
            Append32(out, static_cast<uint32_t>(node.nextSibling));
        }
    }
    if (r.samplingMode) {
        Append32(out, 1);
        for (uint32_t word : CProfiler_Samples()) Append32(out, word);
    } else {
        Append32(out, 0);
    }
    // Must stay last: r is a reference and nodes a span, both looking into the profiler's own
    // storage, which the restart may change.
    CProfiler_StartAfresh();
}

void CProfiler_Dump() {
    const ProfileRecord& r = CProfiler_Record();
    OutputConsole->Output("Dumping profile data to %s\n", r.dumpPath.c_str());
    FILE* file = nullptr;
    // A save name takes precedence over the dump path. With both empty, file stays null and the
    // failure branch below ends the dump.
    if (!r.saveName.empty())
        file = LoadSave_CreateSaveFile(r.saveName.c_str());
    else if (!r.dumpPath.empty())
        file = LoadSave_FOpenUtf8(r.dumpPath.c_str(), "w");
    if (file == nullptr) {
        OutputConsole->Output("...FAILED to open file\n");
        return;
    }
    struct Row {
        uint32_t key;
        uint64_t calls, time;
    };
    std::vector<Row> rows;
    const std::span<const ProfileNode> nodes = CProfiler_GetNodes();
    // Node 0 gets no row. The same key can occur at several places in the tree, so its nodes are
    // added up: 3 calls in one and 5 in another give one row with 8.
    for (size_t i = 1; i < nodes.size(); ++i) {
        const ProfileNode& node = nodes[i];
        auto same = std::find_if(rows.begin(), rows.end(), [&](const Row& row) { return row.key == node.key; });
        if (same == rows.end())
            rows.push_back(Row{node.key, node.calls, node.totalTime});
        else
            same->calls += node.calls, same->time += node.totalTime;
    }
    // Longest total time first; rows with equal times keep the order in which their keys were
    // first met.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.time > b.time; });

    // A report before the first frame (a game that ended at once) divides by one frame, not none.
    const float frames = static_cast<float>(std::max(r.frames, 1));
    const std::string game = LoadSave_GameFile();
    WriteLine(file, "%s (%s)", game.c_str(), kPlatformType < 19 ? kPlatformNames[kPlatformType] : "?");
    WriteLine(file, "%-30s %d", "Frame Count:", r.frames);
    // Integer division drops the remainder, so 1999 microseconds print as 1; the averages below
    // are computed in float and keep their fraction.
    WriteLine(file, "%-30s %d", "Frame total ms:", static_cast<int32_t>(r.frameTotal / 1000));
    WriteLine(file, "%-30s %.2f", "Average frame time(ms):", static_cast<double>(static_cast<float>(r.frameTotal) / 1000.0f / frames));
    WriteLine(file, "%-30s %.2f", "Average step time(ms):", static_cast<double>(static_cast<float>(r.stepTotal) / 1000.0f / frames));
    WriteLine(file, "%s", "");
    WriteLine(file, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    const CodeNames codeNames = GatherCodeNames();
    for (const Row& row : rows) {
        const float time = static_cast<float>(row.time), calls = static_cast<float>(row.calls);
        // For example, 30000 microseconds in 20 calls over 10 frames give 3.000 ms per frame,
        // 1.500 ms per call and 2.000 calls per frame.
        const float perFrame = time / frames * 0.001f;
        // A row without calls shows 0 here instead of dividing by zero.
        const float perCall = calls > 0.0f ? time / calls * 0.001f : 0.0f;
        WriteLine(file, "%-50s %-12.3f %-12.3f %.3f", ZoneName(row.key, codeNames).c_str(), static_cast<double>(perFrame),
                  static_cast<double>(perCall), static_cast<double>(calls / frames));
    }
    std::fclose(file);
}

void CProfiler_DumpIfDue() {
    if (CProfiler_TakeDumpDue()) CProfiler_Dump();
}

void CProfiler_DumpAtExit() {
    const ProfileRecord& r = CProfiler_Record();
    // Tested before the call because CProfiler_Dump prints to the console even when it has no file
    // to open; a run outside dump mode thus ends without those lines.
    if (r.initialised && r.dumpMode) CProfiler_Dump();
}
