#include "Files/TimeLine/TimeLine.h"

#include "Files/Runner/ResourceChunk.h"

namespace {
ResourceChunk s_timeLines;
}

void TimeLine_ClearTable() {
    s_timeLines.Clear();
}
bool TimeLine_Load(const uint8_t* body, uint32_t length, const uint8_t* base) {
    (void)base;
    return s_timeLines.Load(body, length);
}
bool TimeLine_Prepare() {
    return true;
}
void TimeLine_FreeAll() {
    s_timeLines.Clear();
}
int32_t TimeLine_Count() {
    return s_timeLines.Count();
}
