// Time lines: lists of moments (a step number and what to run there), the time-line table and the
// running of one moment. The per-instance time-line state belongs to the instance; the frame step
// decides which moments an instance passes and runs each with TimeLine_RunMoment.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CEvent;
class CInstance;

// One moment: its step and what runs there, a package event or (for moments added at run time) a
// script. A moment with neither runs nothing.
struct TimeLineMoment {
    int32_t step = 0;
    CEvent* event = nullptr;  // owned by the time line
    int32_t script = -1;      // script index, or -1
    bool HasWork() const { return event != nullptr || script >= 0; }
};

class CTimeLine {
public:
    CTimeLine() = default;
    virtual ~CTimeLine();
    CTimeLine(const CTimeLine&) = delete;
    CTimeLine& operator=(const CTimeLine&) = delete;

    // Reads the moments of a package record {name offset, moment count n, n pairs {step,
    // action-list offset}} at an absolute offset of the package [base, base + size). False, with
    // the time line left empty, when a pair or an action list lies outside the package.
    bool Load(const uint8_t* base, uint32_t size, uint32_t recordOffset);
    // Drops every moment (the events are deleted).
    void Clear();
    // Compiles the moments' events with event_type and event_number set as a report would name
    // them; always true.
    bool Compile();

    int32_t GetCount() const { return static_cast<int32_t>(m_moments.size()); }
    // The moment at index, or null outside the range.
    const TimeLineMoment* GetMoment(int32_t index) const;
    // The moment's step, or 0 outside the range.
    int32_t GetTime(int32_t index) const;
    // The index of the moment at exactly that step, or -1.
    int32_t FindMoment(int32_t step) const;
    // The first moment at or after position: the count when every step is below it.
    int32_t FindFirstAtOrAfter(double position) const;
    // The last moment at or before position: -1 when every step is above it.
    int32_t FindLastAtOrBefore(double position) const;

    // A new script moment at a step no moment has yet; at an existing step nothing changes.
    void AddScriptMoment(int32_t step, int32_t script);
    // What timeline_moment_add_script does at an existing step: the moment stays as it is.
    void SetMomentScript(int32_t step, int32_t script);
    // Removes the moment at that step; the later moments move down one place.
    void ClearMoment(int32_t step);

private:
    std::vector<TimeLineMoment> m_moments;  // ascending steps
};

// The table. Indices are the time lines' identities: deleting one leaves its slot empty.
void TimeLine_InitTable();
void TimeLine_ClearTable();  // the same as TimeLine_InitTable
// The TMLN chunk: {count, count record offsets (0: no time line there)}. False, with a message on
// the runner console, when the list, a record or an action list lies outside the package.
bool TimeLine_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
// Compiles every time line; always true.
bool TimeLine_Prepare();
// Appends an empty time line named "__newtimeline<index>"; its index.
int32_t TimeLine_Add();
// Deletes the time line at index; false when there is none.
bool TimeLine_Delete(int32_t index);
CTimeLine* TimeLine_Get(int32_t index);
bool TimeLine_Exists(int32_t index);
// The first existing time line of exactly that name, or -1.
int32_t TimeLine_Find(const char* name);
// The name, or "<undefined>" when the index holds no time line.
const char* TimeLine_GetName(int32_t index);
int32_t TimeLine_Count();
void TimeLine_FreeAll();

// Runs moment `moment` of time line `timeLine` for self and other, with event_object, event_type
// and event_number naming the moment while it runs. Nothing while a room change is pending, for a
// missing time line, or for a moment outside the range or with nothing to run.
void TimeLine_RunMoment(CInstance* self, CInstance* other, int32_t timeLine, int32_t moment);
