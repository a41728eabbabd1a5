#include "Files/Script/Script.h"

#include "Files/Runner/ResourceChunk.h"

namespace {
ResourceChunk s_scripts;
}

void Script_ClearTable() {
    s_scripts.Clear();
}
bool Script_Load(const uint8_t* body, uint32_t length, const uint8_t* base) {
    (void)base;
    return s_scripts.Load(body, length);
}
bool Script_Prepare() {
    return true;
}
void Script_FreeAll() {
    s_scripts.Clear();
}
int32_t Script_Count() {
    return s_scripts.Count();
}
