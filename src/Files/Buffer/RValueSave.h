// One script value in a buffer, for saved games: the kind word as s32, then the payload by kind
// (number and bool f64, string text with its NUL, array rows of length-prefixed elements,
// pointer u64, int32 s32, int64 u64; nothing for the other kinds). Flags are not saved.
#pragma once

#include "Files/Variable/RValue.h"

class IBuffer;

void RValue_Save(const RValue* value, IBuffer* buffer);
// value must hold nothing that needs releasing; its flags are kept unless it becomes a string.
void RValue_Load(RValue* value, IBuffer* buffer);
// Reads one value that has no place to go and drops it, so the stream stays in step.
void RValue_Skip(IBuffer* buffer);

// An object value keeps only its kind word in the stream and loads as a null object. A saved game
// carries what the objects were elsewhere: while it is written or read, a codec installed here is
// told of every object value in stream order, so that the n-th one read is the n-th one written.
// A value read by RValue_Skip is counted with a null place (it has none to be given back to).
class RValueObjectCodec {
public:
    virtual void Saved(const RValue* value) = 0;
    virtual void Loaded(RValue* value) = 0;

protected:
    ~RValueObjectCodec() = default;
};
// Installs the codec (null: none) and gives back the one it replaces.
RValueObjectCodec* RValue_SetObjectCodec(RValueObjectCodec* codec);
