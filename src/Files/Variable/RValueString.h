// Strings of script values: the shared RValueString record (defined in RValue.h), the
// constructors that make a value a string, and the small memory helpers of the value code.
#pragma once
#include <cstdint>

#include "Files/Variable/RValue.h"

// A new record of length bytes with its text in the same block (uninitialised, NUL-terminated,
// one reference); null when the memory is not there or the length does not fit a record.
RValueString* RValueString_Alloc(int64_t length);

// Appends length bytes of text to a record that one holder alone refers to and that keeps its text
// in its own block (RValueString_Alloc's): the block grows, in place while the memory manager's
// block has room. The record (moved when the block moved), or null with the record unchanged when
// it is not such a record or the memory is not there.
RValueString* RValueString_AppendSole(RValueString* record, const char* text, int32_t length);
// The same, with the text put in front of the record's own.
RValueString* RValueString_PrependSole(RValueString* record, const char* text, int32_t length);

// RValueString::Release when the record is not null; always null, for the caller's payload.
RValueString* RValueString_SafeRelease(RValueString* record);

// Makes the value a new string (kind 1) holding a copy of text, without releasing what it held
// and without touching the flags. A null text gives a record with a null text and length 0; when
// no record can be had the payload is null and the kind is still 1.
void RValue_CreateString(RValue* value, const char* text);

// A fresh string value holding a copy of text (the rules of RValue_CreateString).
RValue RValue_MakeString(const char* text);

// Releases the value, then makes it a new string with flags 0: the constructor of every string
// result. text may be the value's own text.
void RValue_SetString(RValue* value, const char* text);

// Releases the value and makes it share record (one more reference); flags 0, kind 1. A null
// record leaves a string value without a record.
void RValue_ShareString(RValue* value, RValueString* record);
// The same, the value taking over the caller's reference to record instead of adding one.
void RValue_TakeString(RValue* value, RValueString* record);

// A stored string record (a caption, the last error text) takes the record of a string value, one
// reference more, and lets go of the one it held; any other kind changes nothing, so what is
// stored stays a string record or null.
void RValueString_Store(RValueString*& stored, const RValue* value);

// The text of a string value with a record; null for every other value.
const char* RValue_GetStringText(const RValue* value);

// Copies of a C string on the memory manager ("string copy"); null gives null. The second form
// also stores the byte length (0 for null).
char* VM_StrDup(const char* text);
char* VM_StrDupLen(const char* text, int32_t& length);

// Memory-manager blocks for the code and value helpers. Code_Alloc does not clear; the frees
// ignore null.
void* Code_Alloc(uint32_t size);
void* Code_Realloc(void* block, uint32_t size);
void Code_Free(void* block);
void VM_Free(void* block);
