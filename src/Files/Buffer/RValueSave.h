// One script value in a buffer, for saved games: the kind word as s32, then the payload by kind
// (number and bool f64, string text with its NUL, array rows of length-prefixed elements,
// pointer u64, int32 s32, int64 u64; nothing for the other kinds). Flags are not saved.
#pragma once

#include "Files/Variable/RValue.h"

class IBuffer;

void RValue_Save(const RValue* value, IBuffer* buffer);
// value must hold nothing that needs releasing; its flags are kept unless it becomes a string.
void RValue_Load(RValue* value, IBuffer* buffer);
