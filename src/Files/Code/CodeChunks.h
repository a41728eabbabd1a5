// Linking the code, function, variable and texture chunks of the package.
#pragma once
#include <cstdint>

struct VariableCounts {
    int32_t globals = 0;
    int32_t instances = 0;
    int32_t locals = 0;
};
extern VariableCounts g_VariableCounts;

bool VARI_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
bool CODE_Link(const uint8_t* body, uint32_t length, const uint8_t* base);
bool FUNC_Load(const uint8_t* body, uint32_t length, const uint8_t* base);
bool TXTR_Load(const uint8_t* body, uint32_t length);
// Value slots of the global object: the larger of the global and instance variable counts.
int32_t Code_Variable_GlobalSlotCount();
void Code_FreeAll();
