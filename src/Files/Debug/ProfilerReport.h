// The readers of the frame profiler's records (Services/Profiler.h): the profile a debugger reply
// carries, and the text report of "-profiledump". They name zones through the function table and
// the code entries, which the profiler itself, below every subsystem, does not see.
#pragma once
#include <cstdint>
#include <vector>

// Appends the profile to a debugger reply, little-endian, and starts the counts afresh (a reply
// with an open frame or before any frame carries only s32 0).
void CProfiler_Send(std::vector<uint8_t>& out);
// Writes the text report to the dump file; the totals go on.
void CProfiler_Dump();
// After each main-loop frame: the report again once the dump interval has passed.
void CProfiler_DumpIfDue();
// The report at the end of a run, in dump mode.
void CProfiler_DumpAtExit();
