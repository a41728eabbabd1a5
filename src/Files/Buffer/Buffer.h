// The binary buffer: a byte block with a seek position, read and written as typed little-endian
// values. The kinds differ only at the end of the data: fixed refuses, grow enlarges itself, wrap
// continues at the start. The fast kind trades every type but single bytes for speed.
//
// BufferSurface exchanges pixels with surfaces, its rows checked against the buffer in 64-bit
// arithmetic before any copy. FileHandle: buffer-backed file handles with the allow-lists of picked
// paths. BufferAsync: asynchronous save and load in groups. Also here: RValueSave (value
// save/load), BufferBlock (block operations), BufferTable.
#pragma once
#include <atomic>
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
    kBufferFastTypeRefused = -4,  // a fast buffer takes buffer_u8 only
};

// The number a failed read leaves in its value.
constexpr double kBufferReadOutside = -3.0;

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
    // Reads at an explicit offset without alignment; position and phase stay. out becomes a
    // number whose payload is left alone when nothing is read.
    virtual void Peek(int32_t offset, int32_t type, RValue* out);
    // Writes at an explicit offset without alignment; position and phase stay.
    virtual void Poke(int32_t offset, int32_t type, const RValue* value);
    // The range (ExtractRange) into the save-area file of the name.
    virtual bool Save(const char* fileName, int32_t offset, int32_t size);
    // A whole file (save area first, then the game folder) copied in at destinationOffset.
    virtual bool Load(const char* fileName, int32_t sourceOffset, int32_t size, int32_t destinationOffset);
    virtual void Base64Encode(RValue* out, int32_t offset, int32_t size);
    virtual bool Base64Decode(const char* text, int32_t destinationOffset, int32_t size);
    virtual void Md5(RValue* out, int32_t offset, int32_t size);
    virtual void Sha1(RValue* out, int32_t offset, int32_t size);
    // Keeps min(old, new) bytes and zero-fills the rest. A negative size, or memory the manager
    // cannot give, leaves the buffer as it was.
    virtual void Resize(int32_t newSize);
    virtual void Copy(int32_t sourceOffset, int32_t size, IBuffer* destination, int32_t destinationOffset);
    // Repeats the value over the range, each copy at a multiple of the alignment; stride > 0 puts
    // each copy stride bytes after the last (cut to stride bytes).
    virtual void Fill(int32_t offset, int32_t size, int32_t type, const RValue* value, int32_t stride, bool clearGaps);
    // A surface's pixels (RGBA, rows top first) into the buffer from offset, each row of w x 4 bytes
    // followed by modulo bytes left alone (mode is not used); and back, w x h pixels taken
    // contiguously from offset (modulo not used). Nothing when the surface does not exist or the
    // rows would reach outside the buffer.
    virtual void GetSurface(int32_t surface, int32_t mode, int32_t offset, int32_t modulo);
    virtual void SetSurface(int32_t surface, int32_t offset, int32_t modulo);

    // Raw transfers: no alignment, no phase change. Return the bytes moved.
    int32_t ReadBytes(void* destination, int32_t elementSize, int32_t count);
    int32_t WriteBytes(const void* source, int32_t elementSize, int32_t count);

    // A new memory-manager copy of the string at the position, or null.
    char* ReadString();
    // Writes text with its NUL; a null text is written as the text "\x04".
    int32_t WriteString(const char* text);

    // Typed numbers of records written field by field (saved values, saved games), through Write
    // and Read: a number goes in as a real; u64 takes and gives the 64 bits as they are.
    void WriteNumber(int32_t type, double number);
    double ReadNumber(int32_t type);
    void WriteS32(int32_t number) { WriteNumber(buffer_s32, number); }
    int32_t ReadS32();
    void WriteF64(double number) { WriteNumber(buffer_f64, number); }
    void WriteU64(int64_t bits);
    int64_t ReadU64();

    // The bytes of a range as a new memory-manager block (free it), never wrapping: offset
    // clamped into the data, a negative size meaning all, clipped to the end. An empty buffer
    // gives an empty range. False only for null outputs.
    bool ExtractRange(uint8_t** block, int32_t* count, int32_t offset, int32_t size);

    // Whole-range helpers of the runner (not script built-ins): zlib streams of a range and the
    // runner's CRC-32 of it. Compress gives a new grow buffer (delete it) or null; Decompress
    // gives null for damaged data.
    IBuffer* Compress(int32_t offset, int32_t size);
    IBuffer* Decompress(int32_t offset, int32_t size);
    uint32_t Crc32(int32_t offset, int32_t size);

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
    // Unique over the run: a slot reused by a new buffer (even at the same address) is told apart.
    uint64_t serial = NextSerial();

    // Largest size a buffer can have: sizes are 32-bit and a block carries its alignment on top.
    static constexpr int64_t kLargestSize = INT32_MAX - 1024;

    // used size := min(max(used size, end), size).
    void RaiseUsedSize(int64_t end);

    // Where a typed read or write at offset starts: offset rounded up to the alignment, counted
    // with the wrap phase (no lap is taken here).
    int64_t AlignedOffset(int64_t offset) const;

    static uint64_t NextSerial() {
        static std::atomic<uint64_t> s_next{1};
        return s_next.fetch_add(1, std::memory_order_relaxed);
    }

private:
    void AlignPosition();
    void WrapPosition();
    bool GrowFor(int64_t end);
    void StoreBytes(const uint8_t* bytes, int32_t count);
    void LoadBytes(uint8_t* bytes, int32_t count);
    // The offset of a Peek or Poke of count bytes, or -1 when nothing is to be touched.
    int64_t ExplicitOffset(int32_t offset, int32_t count) const;
    // count bytes at offset, continuing at 0 on a wrap buffer.
    void StoreAt(int64_t offset, const uint8_t* bytes, int32_t count);
    void LoadAt(int64_t offset, uint8_t* bytes, int32_t count) const;
    // count zero bytes at offset, continuing at 0 on a wrap buffer.
    void ZeroAt(int64_t offset, int64_t count);
    // Feeds the digest range to sink in pieces.
    template <class Sink>
    void DigestRange(int32_t offset, int32_t size, Sink&& sink) const;
};

// Fixed, grow, wrap and vbuffer (which behaves as fixed).
class Buffer_Standard : public IBuffer {
public:
    using IBuffer::IBuffer;
};

// Single bytes only, no alignment, no used size.
class Buffer_Fast : public IBuffer {
public:
    using IBuffer::IBuffer;
    int32_t Write(int32_t type, const RValue* value) override;
    int32_t Read(int32_t type, RValue* out) override;
    void Peek(int32_t offset, int32_t type, RValue* out) override;
    void Poke(int32_t offset, int32_t type, const RValue* value) override;
};

// The encoded bytes of a value as Poke and Fill store it; 0 when the type stores nothing. Strings
// point into the value's text (*bytes), fixed types are written into fixed.
int32_t Buffer_EncodeValue(int32_t type, const RValue* value, uint8_t fixed[8], const uint8_t** bytes);

// Range copy into a buffer (returns the destination offset after the copy, or -1) and into
// plain memory. The seek position is never changed.
int32_t Buffer_CopyMemory(IBuffer* buffer, const uint8_t* source, int32_t sourceSize, int32_t sourceOffset, int32_t size,
                          int32_t destinationOffset, bool grow, bool wrapDestination, bool wrapSource);
int32_t Buffer_CopyToMemory(uint8_t* destination, int32_t destinationSize, const uint8_t* source, int32_t sourceSize,
                            int32_t sourceOffset, int32_t size, int32_t destinationOffset, bool wrapDestination,
                            bool wrapSource);
// The copy flags every caller derives from a destination buffer.
inline bool Buffer_CopyGrows(const IBuffer* destination) {
    return destination->kind == buffer_grow || destination->size == 0;
}
inline bool Buffer_CopyWraps(const IBuffer* destination) { return destination->kind == buffer_wrap; }

// The table of script buffers: indices name slots, freed slots are reused lowest first.
int32_t Buffer_AllocSlot();
// A kind outside 0..4 is a fatal script error and leaves the slot empty (the index is returned);
// a size whose memory cannot be had leaves it empty too and gives -1.
int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment);
IBuffer* Buffer_Get(int32_t index);
// Deletes the slot's buffer; indices outside the table are ignored.
void Buffer_Delete(int32_t index);
// A fixed buffer of alignment 1 over the caller's memory.
int32_t Buffer_WrapMemory(void* data, int32_t size, bool owns);
// Places a buffer made elsewhere in the lowest free slot.
int32_t Buffer_Place(IBuffer* buffer);
// IBuffer::Write on a valid index; otherwise "Illegal Buffer Index" and -1.
int32_t Buffer_Write(int32_t index, int32_t type, const RValue* value);
int32_t Buffer_TableCapacity();
// Deletes every buffer and the table (shutdown and tests).
void Buffer_FreeTable();
