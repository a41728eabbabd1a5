// The binary buffer: a byte block with a seek position, read and written as typed little-endian
// values. The kinds differ only at the end of the data: fixed refuses, grow enlarges itself, wrap
// continues at the start.
#pragma once
#include <cstdint>

#include "Files/Variable/RValue.h"

enum BufferKind : int32_t {
    buffer_fixed = 0,
    buffer_grow = 1,
    buffer_wrap = 2,
    buffer_fast = 3,
    buffer_vbuffer = 4,
};

enum BufferType : int32_t {
    buffer_u8 = 1,
    buffer_s8 = 2,
    buffer_u16 = 3,
    buffer_s16 = 4,
    buffer_u32 = 5,
    buffer_s32 = 6,
    buffer_f16 = 7,
    buffer_f32 = 8,
    buffer_f64 = 9,
    buffer_bool = 10,
    buffer_string = 11,
    buffer_u64 = 12,
    buffer_text = 13,
};

// Results of the typed operations.
enum : int32_t {
    kBufferDone = 0,
    kBufferUnsupported = -1,  // also: a read past the end (the value is then the number -3)
    kBufferNoRoom = -2,
};

// Bytes of a type for codes 1 to 10 and 12; 0 for the string types and unknown codes.
int32_t Buffer_TypeSize(int32_t type);

class IBuffer {
public:
    // size zero-filled bytes aligned to the alignment (only the low nine bits of the request
    // count: 512 and 1024 give 1, 600 gives 128).
    IBuffer(int32_t size, int32_t kind, int32_t alignmentRequest);
    // Wraps foreign memory, used as it is; freed with the buffer only when owns is set.
    IBuffer(void* data, int32_t size, int32_t kind, int32_t alignmentRequest, bool owns);
    // No memory: size 0, alignment 1, a grow buffer.
    IBuffer();
    virtual ~IBuffer();

    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    // Writes value as type at the (aligned) position. Never writes part of a value.
    virtual int32_t Write(int32_t type, const RValue* value);
    // Reads type at the (aligned) position into out, which must hold nothing that needs
    // releasing. Past the end: -1 and the number -3.
    virtual int32_t Read(int32_t type, RValue* out);
    // base 0 from the start, 1 relative, 2 from the end; returns the new position.
    virtual int32_t Seek(int32_t base, int32_t offset);
    // Keeps min(old, new) bytes and zero-fills the rest. A negative size is refused.
    virtual void Resize(int32_t newSize);

    // A new memory-manager copy of the string at the position, or null.
    char* ReadString();
    // Writes text with its NUL; a null text is written as the text "\x04".
    int32_t WriteString(const char* text);

    // Fields in this order; the block operations and the buffer table build on them.
    void* rawBlock = nullptr;
    int32_t blockSize = 0;
    uint8_t* data = nullptr;
    int32_t size = 0;
    int32_t alignment = 1;
    int32_t kind = buffer_grow;
    int32_t position = 0;
    int32_t usedSize = 0;  // high-water mark of written bytes, never above size
    int32_t wrapPhase = 0;
    int32_t inUseCount = 0;
    RValue scratch;
    bool ownsData = true;

private:
    void AlignPosition();
    void WrapPosition();
    bool GrowFor(int64_t end);
    void StoreBytes(const uint8_t* bytes, int32_t count);
    void LoadBytes(uint8_t* bytes, int32_t count);
};
