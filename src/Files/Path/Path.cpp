#include "Files/Path/Path.h"

#include "Files/Runner/ResourceChunk.h"

namespace {
ResourceChunk s_paths;
}

void Path_ResetTable() {
    s_paths.Clear();
}
void Path_ClearTable() {
    s_paths.Clear();
}
bool Path_Load(const uint8_t* body, uint32_t length, const uint8_t* base) {
    (void)base;
    return s_paths.Load(body, length);
}
int32_t Path_Count() {
    return s_paths.Count();
}
