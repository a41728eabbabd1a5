/*
 * Keeps the time lines in one table indexed by time-line number, fills it from the TMLN chunk and
 * runs single moments on request. Loading goes from the chunk's list to each record, its name, its
 * step and action-list pairs and one event per pair; damage on the way empties the table. Moments
 * hold their events as raw pointers, and dropping one goes through RetireMomentEvent, which
 * deletes it at once or parks it while a moment runs. Compiling and running publish the current
 * moment in the shared CurrentEvent, which EventScope restores. The table, run counter and parked
 * list have no locking, so they belong to one thread.
 */
#include "Files/TimeLine/TimeLine.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "Files/Code/AssetKinds.h"
#include "Files/Code/Code_Error.h"
#include "Files/Context/RunState.h"
#include "Files/Object/Object.h"
#include "Files/Support/Common.h"
#include "Files/Runner/Package.h"
#include "Files/Script/Script.h"
#include "Files/Variable/Instance.h"
#include "Files/Variable/RValue.h"

namespace {

constexpr char kUndefinedName[] = "<undefined>";
constexpr char kNewNameFormat[] = "__newtimeline%d";

// Package layout, in 32-bit words.
constexpr uint32_t kWordBytes = 4;
constexpr uint32_t kRecordHeaderBytes = 8;  // {name offset, moment count}
constexpr uint32_t kMomentPairBytes = 8;    // {step, action-list offset}

bool Damaged(const char* why) {
    return Chunk_Damaged("TMLN", "%s", why);
}

// --- Moment events -----------------------------------------------------------------------------
// A package moment runs the event its action list defines. Events retired while a moment runs
// (its own code may clear or delete its time line) are kept until the outermost moment returns,
// so no running code loses its event under it.

int32_t s_runningMoments = 0;
// Owns the parked events. It gains entries only while s_runningMoments is above 0 and is emptied
// when that count returns to 0.
std::vector<CEvent*> s_retiredEvents;

// A package moment's event from its action list; an event without code (a package without
// bytecode) is dropped, leaving a moment with nothing to run. False, with the reason, when the
// action list is damaged.
bool LoadMomentEvent(const uint8_t* base, uint32_t actionList, CEvent** out, const char** why) {
    *out = nullptr;
    // The unique_ptr deletes the event on both the damaged and the no-code path; only release()
    // hands ownership to the caller.
    auto event = std::make_unique<CEvent>();
    if (!event->Load(base + actionList, base, why)) return false;
    if (event->defined != nullptr) *out = event.release();
    return true;
}
void RunMomentEvent(CEvent* event, CInstance* self, CInstance* other) { event->Execute(self, other); }
void CompileMomentEvent(CEvent* event) { event->Compile(); }
void DestroyMomentEvent(CEvent* event) { delete event; }

// Takes over ownership of the event. Null is accepted because script moments, and package moments
// without code, have none.
void RetireMomentEvent(CEvent* event) {
    if (event == nullptr) return;
    if (s_runningMoments > 0) s_retiredEvents.push_back(event);
    else DestroyMomentEvent(event);
}

void FreeRetiredEvents() {
    std::vector<CEvent*> retired;
    // Emptying the shared list before the first delete keeps the loop valid even if a destructor
    // were to reach this list again.
    retired.swap(s_retiredEvents);
    for (CEvent* event : retired) DestroyMomentEvent(event);
}

// Saves event_object, event_type and event_number and puts them back when it goes.
class EventScope {
public:
    EventScope() : m_type(CurrentEvent.type), m_number(CurrentEvent.number), m_object(CurrentEvent.object) {}
    ~EventScope() {
        CurrentEvent.type = m_type;
        CurrentEvent.number = m_number;
        CurrentEvent.object = m_object;
    }
    // A copy would write the saved values back a second time, when it goes itself.
    EventScope(const EventScope&) = delete;
    EventScope& operator=(const EventScope&) = delete;

private:
    int32_t m_type, m_number, m_object;
};

// --- The table ---------------------------------------------------------------------------------

struct TimeLineSlot {
    std::unique_ptr<CTimeLine> line;  // null: no time line at this index
    std::string name;
};
std::vector<TimeLineSlot> s_table;

}  // namespace

// --- CTimeLine ----------------------------------------------------------------------------------

CTimeLine::~CTimeLine() { Clear(); }

// With recordOffset 100 and a count of 3, the count is read at 104 and the pairs fill bytes 108 to
// 131. The name offset at 100 is left to TimeLine_Load.
bool CTimeLine::Load(const uint8_t* base, uint32_t size, uint32_t recordOffset) {
    Clear();
    ChunkReader package(base, size);
    const uint32_t count = package.U32(uint64_t(recordOffset) + kWordBytes);
    const uint64_t pairs = uint64_t(recordOffset) + kRecordHeaderBytes;
    // The 64-bit sums cannot wrap for a large offset or count. The check also comes before
    // reserve, so a damaged count cannot request more memory than the package size justifies.
    if (!package.ok || !package.Has(pairs, uint64_t(count) * kMomentPairBytes))
        return Damaged("a time line's moments lie outside the package");
    m_moments.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t pair = pairs + uint64_t(i) * kMomentPairBytes;
        TimeLineMoment moment;
        moment.step = package.S32(pair);
        const uint32_t actionList = package.U32(pair + kWordBytes);
        // Equal steps are accepted: 5, 5 loads, 5, 3 does not. Of two equal steps FindMoment
        // reports the first.
        if (!m_moments.empty() && moment.step < m_moments.back().step) {
            Clear();
            return Damaged("a time line's moments are not in step order");
        }
        if (actionList == 0 || !package.Has(actionList, kWordBytes)) {
            Clear();
            return Damaged("a moment's action list lies outside the package");
        }
        // This reason stands unless the event's loader puts a more exact one in its place.
        const char* why = "a moment's action list is damaged";
        if (!LoadMomentEvent(base, actionList, &moment.event, &why)) {
            Clear();
            return Damaged(why);
        }
        // From here the list owns the event. A moment whose event was dropped is stored too, so it
        // keeps its index and step, and HasWork makes the run skip it.
        m_moments.push_back(moment);
    }
    return true;
}

// The list is already empty when the events are retired, so a moment's own code may clear its time
// line while its event stays parked.
void CTimeLine::Clear() {
    std::vector<TimeLineMoment> moments;
    moments.swap(m_moments);
    for (TimeLineMoment& moment : moments) RetireMomentEvent(moment.event);
}

// Overwrites CurrentEvent without restoring it; TimeLine_Prepare sets the object and holds the
// EventScope around the call.
bool CTimeLine::Compile() {
    for (const TimeLineMoment& moment : m_moments) {
        CurrentEvent.type = kEventTypeTimeLine;
        CurrentEvent.number = moment.step;
        if (moment.event != nullptr) CompileMomentEvent(moment.event);
    }
    return true;
}

const TimeLineMoment* CTimeLine::GetMoment(int32_t index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return &m_moments[static_cast<size_t>(index)];
}

// 0 is also a valid step, so a caller that must tell the two apart needs GetMoment.
int32_t CTimeLine::GetTime(int32_t index) const {
    const TimeLineMoment* moment = GetMoment(index);
    return moment != nullptr ? moment->step : 0;
}

int32_t CTimeLine::FindMoment(int32_t step) const {
    for (size_t i = 0; i < m_moments.size(); ++i)
        if (m_moments[i].step == step) return static_cast<int32_t>(i);
    return -1;
}

// For steps 0, 10, 20, position 10.5 gives 2 and position 25 gives 3. A double holds every int32
// step exactly, so fractional positions compare correctly.
int32_t CTimeLine::FindFirstAtOrAfter(double position) const {
    const auto at = std::find_if(m_moments.begin(), m_moments.end(),
                                 [position](const TimeLineMoment& m) { return double(m.step) >= position; });
    return static_cast<int32_t>(at - m_moments.begin());
}

// Finds the first step above position and goes back one: for steps 0, 10, 20, position 10.5 gives
// 2 - 1 = 1, and -1 gives 0 - 1 = -1.
int32_t CTimeLine::FindLastAtOrBefore(double position) const {
    const auto after = std::find_if(m_moments.begin(), m_moments.end(),
                                    [position](const TimeLineMoment& m) { return double(m.step) > position; });
    return static_cast<int32_t>(after - m_moments.begin()) - 1;
}

void CTimeLine::AddScriptMoment(int32_t step, int32_t script) {
    if (FindMoment(step) >= 0) return;
    TimeLineMoment moment;
    moment.step = step;
    moment.script = script;
    const auto after = std::find_if(m_moments.begin(), m_moments.end(),
                                    [step](const TimeLineMoment& m) { return m.step > step; });
    // Inserting before the first larger step keeps the order. It may move the list's storage, so
    // pointers from GetMoment do not survive this call.
    m_moments.insert(after, moment);
}

void CTimeLine::SetMomentScript(int32_t step, int32_t script) {
    (void)step;
    (void)script;
}

void CTimeLine::ClearMoment(int32_t step) {
    const int32_t index = FindMoment(step);
    if (index < 0) return;
    // The pointer is taken first because erase destroys the entry that holds it.
    CEvent* event = m_moments[static_cast<size_t>(index)].event;
    m_moments.erase(m_moments.begin() + index);
    RetireMomentEvent(event);
}

// --- The table ----------------------------------------------------------------------------------

void TimeLine_InitTable() { s_table.clear(); }
void TimeLine_ClearTable() { TimeLine_InitTable(); }
void TimeLine_FreeAll() { s_table.clear(); }

bool TimeLine_Load(const uint8_t* body, uint32_t length, const uint8_t* base) {
    s_table.clear();
    // Offsets are absolute into the loaded package; any other base has no known extent.
    const uint32_t size = base != nullptr && base == g_Package.data ? g_Package.size : 0;
    ChunkReader chunk(body, length);
    const uint32_t count = chunk.U32(0);
    // A 12-byte chunk has room for (12 - 4) / 4 = 2 offsets. chunk.ok is tested first, since the
    // subtraction would wrap for a length under 4.
    if (!chunk.ok || count > (length - kWordBytes) / kWordBytes)
        return Damaged("the time-line count does not fit the chunk");
    s_table.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t record = chunk.U32(kWordBytes + uint64_t(i) * kWordBytes);
        // The slot stays without a time line, so the later ones keep their package indices.
        if (record == 0) continue;
        ChunkReader package(base, size);
        TimeLineSlot& slot = s_table[i];
        if (!package.Has(record, kRecordHeaderBytes) || !Package_ReadString(base, size, package.U32(record), slot.name)) {
            s_table.clear();
            return Damaged("a time line's record or name lies outside the package");
        }
        slot.line = std::make_unique<CTimeLine>();
        if (!slot.line->Load(base, size, record)) {
            // CTimeLine::Load has already reported the reason. The table is emptied so that no
            // partly loaded one remains.
            s_table.clear();
            return false;
        }
    }
    return true;
}

bool TimeLine_Prepare() {
    EventScope scope;
    for (size_t i = 0; i < s_table.size(); ++i) {
        if (s_table[i].line == nullptr) continue;
        CurrentEvent.object = static_cast<int32_t>(i);
        s_table[i].line->Compile();
    }
    return true;
}

// Slots of deleted time lines are not reused: with three slots, whatever they hold, the new index
// is 3 and the name "__newtimeline3". Growing the table moves the slots but not the CTimeLine
// objects, so pointers from TimeLine_Get stay valid.
int32_t TimeLine_Add() {
    const auto index = static_cast<int32_t>(s_table.size());
    char name[32];
    std::snprintf(name, sizeof name, kNewNameFormat, index);
    s_table.push_back({std::make_unique<CTimeLine>(), name});
    return index;
}

bool TimeLine_Delete(int32_t index) {
    if (!TimeLine_Exists(index)) return false;
    // The slot stays: later time lines keep their indices, which scripts and instances hold.
    s_table[static_cast<size_t>(index)] = TimeLineSlot{};
    return true;
}

// Null covers both an index outside the table and an empty slot, which is what TimeLine_Exists
// relies on.
CTimeLine* TimeLine_Get(int32_t index) {
    if (index < 0 || index >= TimeLine_Count()) return nullptr;
    return s_table[static_cast<size_t>(index)].line.get();
}

bool TimeLine_Exists(int32_t index) { return TimeLine_Get(index) != nullptr; }

int32_t TimeLine_Find(const char* name) {
    if (name == nullptr) return -1;
    for (size_t i = 0; i < s_table.size(); ++i)
        if (s_table[i].line != nullptr && s_table[i].name == name) return static_cast<int32_t>(i);
    return -1;
}

// The text belongs to the slot, so the pointer holds only until the table grows or the time line
// goes.
const char* TimeLine_GetName(int32_t index) {
    if (!TimeLine_Exists(index)) return kUndefinedName;
    return s_table[static_cast<size_t>(index)].name.c_str();
}

int32_t TimeLine_Count() { return static_cast<int32_t>(s_table.size()); }

// --- Running a moment ---------------------------------------------------------------------------

void TimeLine_RunMoment(CInstance* self, CInstance* other, int32_t timeLine, int32_t moment) {
    if (Run_NewRoom != kRoomNone) return;
    const CTimeLine* line = TimeLine_Get(timeLine);
    const TimeLineMoment* found = line != nullptr ? line->GetMoment(moment) : nullptr;
    if (found == nullptr || !found->HasWork()) return;
    // The moment's code may change the time line; run from a copy.
    const TimeLineMoment run = *found;

    EventScope scope;
    CurrentEvent.object = timeLine;
    CurrentEvent.type = kEventTypeTimeLine;
    CurrentEvent.number = run.step;
    // Counts nesting, as a moment's code may run another moment. Raised before any code runs, so
    // events dropped by that code are parked.
    ++s_runningMoments;
    if (run.event != nullptr) {
        RunMomentEvent(run.event, self, other);
    } else {
        // HasWork passed and there is no event, so script is a valid index or at least not
        // negative. The result is unused but must be released.
        RValue result;
        RValue_InitUnset(&result);
        Script_Execute(run.script, self, other, 0, &result, nullptr);
        RValue_Release(&result);
    }
    // An inner moment takes the count from 2 to 1 and frees nothing, because the outer event is
    // still executing; only the step to 0 deletes the parked events.
    if (--s_runningMoments == 0) FreeRetiredEvents();
}

namespace {
// The time-line table's row of the asset-kind registry.
[[maybe_unused]] const bool kAssetKindRow =
    AssetKind_Register({AssetKind::TimeLine, TimeLine_Count, TimeLine_Exists, TimeLine_GetName, TimeLine_Find});
}  // namespace
